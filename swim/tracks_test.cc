#include "swim/tracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Keys(const KeyTrack& t) {
  std::string out;
  for (const Key& k : t) {
    if (!out.empty()) out += ' ';
    out += "(" + std::to_string(k.frame) + ", " + std::to_string(k.angle) + ")";
  }
  return out;
}

// A run's settings and the tracks it must produce; the right fin's tracks and finblade2 are checked
// against these by the rules that tie them together.
struct TrackCase {
  const char* name;
  int32_t w, ncycles, startomit, endomit, downleg, upleg, bendfin;
  const char* r_thigh;
  const char* l_thigh;
  const char* l_finblade1;  // also left finblade2
  const char* l_finblade;
  int32_t length;  // -99999: no thigh key, so no length
};
constexpr int32_t kNone = -99999;

const TrackCase kCases[] = {
    {"defaults", 20, 1, 0, 0, 25, 25, 40, "(0, 25) (10, -25) (20, 25)",
     "(0, -25) (10, 25) (20, -25)", "(0, 20) (2, -20) (10, -20) (12, 20) (20, 20)",
     "(0, 40) (2, -40) (10, -40) (12, 40) (20, 40)", 21},
    {"quarters left off, unequal angles", 20, 2, 1, 3, 30, 20, 41,
     "(0, 0) (5, -20) (15, 30) (20, 0)", "(0, 0) (5, 30) (15, -20) (20, 0)",
     "(0, -20) (5, -20) (7, 20) (15, 20) (17, -20) (20, -20)",
     "(0, -41) (5, -41) (7, 41) (15, 41) (17, -41) (20, -41)", 21},
    {"short cycle suppresses the first midway fin key", 5, 1, 1, 0, 25, 25, 40,
     "(0, 0) (1, -25) (4, 25)", "(0, 0) (1, 25) (4, -25)", "(1, -20) (2, 20) (4, 20)",
     "(1, -40) (2, 40) (4, 40)", 5},
    {"no cycles: one key at frame 0", 20, 0, 0, 0, 25, 25, 40, "(0, 25)", "(0, -25)", "(0, 20)",
     "(0, 40)", 1},
    {"k 0 at quarter 2", 20, 1, 2, 2, 25, 25, 40, "(0, -25)", "(0, 25)", "(0, -20)", "(0, -40)", 1},
    {"k below 0, startomit 3: the midway at j 0 is keyed", 20, 1, 3, 3, 25, 25, 40, "(0, 0)",
     "(0, 0)", "(0, 20)", "(0, 40)", 1},
    {"k below 0, startomit 1", 20, 1, 1, 4, 25, 25, 40, "(0, 0)", "(0, 0)", "(0, -20)", "(0, -40)",
     1},
    {"k below 0, startomit 2: empty", 20, 1, 2, 3, 25, 25, 40, "", "", "", "", kNone},
    {"k below 0, startomit 0: empty", 20, 1, 0, 5, 25, 25, 40, "", "", "", "", kNone},
    {"k below 0, startomit 4: empty", 20, 0, 4, 0, 25, 25, 40, "", "", "", "", kNone},
    {"negative ncycles: empty", 20, -1, 0, 0, 25, 25, 40, "", "", "", "", kNone},
    {"startomit 4 leaves off the first cycle", 20, 2, 4, 0, 25, 25, 40,
     "(0, 25) (10, -25) (20, 25)", "(0, -25) (10, 25) (20, -25)",
     "(0, 20) (2, -20) (10, -20) (12, 20) (20, 20)", "(0, 40) (2, -40) (10, -40) (12, 40) (20, 40)",
     21},
    {"W 6: the last fin key is the lag", 6, 1, 0, 1, 25, 25, 40, "(0, 25) (3, -25) (4, 0)",
     "(0, -25) (3, 25) (4, 0)", "(0, 20) (1, -20) (3, -20) (4, 20)",
     "(0, 40) (1, -40) (3, -40) (4, 40)", 5},
    {"W 2: pairs of keys on one frame", 2, 1, 0, 0, 25, 25, 40, "(0, 25) (1, -25) (2, 25)",
     "(0, -25) (1, 25) (2, -25)", "(0, 20) (1, -20) (1, -20) (2, 20) (2, 20)",
     "(0, 40) (1, -40) (1, -40) (2, 40) (2, 40)", 3},
    {"W 0: quarters on frame 0, lags on frame 1", 0, 1, 0, 0, 25, 25, 40,
     "(0, 25) (0, -25) (0, 25)", "(0, -25) (0, 25) (0, -25)",
     "(0, 20) (1, -20) (0, -20) (1, 20) (0, 20)", "(0, 40) (1, -40) (0, -40) (1, 40) (0, 40)", 1},
    {"bendfin 41 halves to 20", 20, 1, 0, 0, 25, 25, 41, "(0, 25) (10, -25) (20, 25)",
     "(0, -25) (10, 25) (20, -25)", "(0, 20) (2, -20) (10, -20) (12, 20) (20, 20)",
     "(0, 41) (2, -41) (10, -41) (12, 41) (20, 41)", 21},
    {"negative angles give the magnitudes", 20, 1, 0, 0, -30, -20, -41,
     "(0, 30) (10, -20) (20, 30)", "(0, -20) (10, 30) (20, -20)",
     "(0, 20) (2, -20) (10, -20) (12, 20) (20, 20)", "(0, 41) (2, -41) (10, -41) (12, 41) (20, 41)",
     21},
    {"bendfin 1 halves to 0", 20, 1, 0, 0, 25, 25, 1, "(0, 25) (10, -25) (20, 25)",
     "(0, -25) (10, 25) (20, -25)", "(0, 0) (2, 0) (10, 0) (12, 0) (20, 0)",
     "(0, 1) (2, -1) (10, -1) (12, 1) (20, 1)", 21},
    {"endomit -3 runs on to quarter 3 of the extra pass", 20, 1, 0, -3, 25, 25, 40,
     "(0, 25) (10, -25) (20, 25) (30, -25) (35, 0)", "(0, -25) (10, 25) (20, -25) (30, 25) (35, 0)",
     "(0, 20) (2, -20) (10, -20) (12, 20) (20, 20) (22, -20) (30, -20) (32, 20) (35, 20)",
     "(0, 40) (2, -40) (10, -40) (12, 40) (20, 40) (22, -40) (30, -40) (32, 40) (35, 40)", 36},
    {"endomit -5: the last step is never reached", 20, 1, 0, -5, 25, 25, 40,
     "(0, 25) (10, -25) (20, 25) (30, -25)", "(0, -25) (10, 25) (20, -25) (30, 25)",
     "(0, 20) (2, -20) (10, -20) (12, 20) (20, 20) (22, -20) (30, -20) (32, 20)",
     "(0, 40) (2, -40) (10, -40) (12, 40) (20, 40) (22, -40) (30, -40) (32, 40)", 31},
    {"negative W runs backwards", -20, 1, 0, 0, 25, 25, 40, "(0, 25) (-10, -25) (-20, 25)",
     "(0, -25) (-10, 25) (-20, -25)", "(0, 20) (-2, -20) (-10, -20) (-12, 20) (-20, 20)",
     "(0, 40) (-2, -40) (-10, -40) (-12, 40) (-20, 40)", -19},
};

TEST(KeyTracks, EveryTrackOfEachCase) {
  for (const TrackCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SwimSettings s;
    s.wavelength = c.w;
    s.ncycles = c.ncycles;
    s.startomit = c.startomit;
    s.endomit = c.endomit;
    s.downleg = c.downleg;
    s.upleg = c.upleg;
    s.bendfin = c.bendfin;
    std::string err;
    ASSERT_TRUE(CheckSettings(s, &err)) << err;
    NormalizeAngles(&s);
    const CycleMarks m = MakeCycleMarks(s);

    std::optional<int32_t> n;
    EXPECT_EQ(Keys(ThighTrack(s, m, Side::kRight, &n)), c.r_thigh);
    EXPECT_EQ(Keys(ThighTrack(s, m, Side::kLeft, &n)), c.l_thigh);
    const KeyTrack left1 = FinBladeTrack(s, m, FinQuarter0Angle(s, Side::kLeft, true));
    const KeyTrack left = FinBladeTrack(s, m, FinQuarter0Angle(s, Side::kLeft, false));
    EXPECT_EQ(Keys(left1), c.l_finblade1);
    EXPECT_EQ(Keys(left), c.l_finblade);

    // The right fin is the left one with every angle negated.
    for (bool half : {true, false}) {
      KeyTrack mirrored = half ? left1 : left;
      for (Key& k : mirrored) k.angle = -k.angle;
      EXPECT_EQ(Keys(FinBladeTrack(s, m, FinQuarter0Angle(s, Side::kRight, half))), Keys(mirrored));
    }

    if (c.length == kNone) {
      EXPECT_EQ(n, std::nullopt);
      EXPECT_EQ(AnimationLength(s, m), std::nullopt);
    } else {
      ASSERT_TRUE(n.has_value());
      EXPECT_EQ(*n + 1, c.length);
      EXPECT_EQ(AnimationLength(s, m), c.length);
    }
  }
}

TEST(KeyTracks, HalfBendTruncatesTowardZero) {
  const struct { int32_t bendfin, half; } cases[] = {{40, 20}, {41, 20}, {25, 12}, {1, 0}, {0, 0}};
  for (const auto& c : cases) {
    SwimSettings s;
    s.bendfin = c.bendfin;
    EXPECT_EQ(HalfBend(s), c.half) << c.bendfin;
    EXPECT_EQ(FinQuarter0Angle(s, Side::kRight, true), -c.half) << c.bendfin;
    EXPECT_EQ(FinQuarter0Angle(s, Side::kLeft, false), c.bendfin) << c.bendfin;
  }
}

// KeyCount and AnimationLength against the keys produced, for every small timing: cycles of either
// sign and too short for a lag, quarters left off that leave keys, none, or only the ends' midway
// keys.
TEST(KeyCount, EqualsTheKeysProducedForEverySmallTiming) {
  for (int32_t w : {-13, -8, -3, -1, 0, 1, 2, 3, 4, 7, 8, 20}) {
    for (int32_t n = -2; n <= 5; ++n) {
      for (int32_t so = 0; so <= 4; ++so) {
        for (int32_t eo = -6; eo <= 9; ++eo) {
          SwimSettings s;
          s.wavelength = w;
          s.ncycles = n;
          s.startomit = so;
          s.endomit = eo;
          std::string err;
          if (!CheckSettings(s, &err)) continue;
          NormalizeAngles(&s);
          const CycleMarks m = MakeCycleMarks(s);
          // The length is one past the frame of the last thigh key produced.
          std::optional<int32_t> last;
          ProduceKeys(s, m, ThighRecipe(s, Side::kLeft), [&](Key k) { last = k.frame + 1; });
          EXPECT_EQ(AnimationLength(s, m), last)
              << "W " << w << " cycles " << n << " omit " << so << "/" << eo;
          for (const TrackRecipe& r : {ThighRecipe(s, Side::kLeft), FinBladeRecipe(20),
                                       TrackRecipe{TrackKind::kEveryMark, 1, 2, 3, 4, 5, 6}}) {
            SCOPED_TRACE(testing::Message() << "W " << w << " cycles " << n << " omit " << so << "/"
                                            << eo << " kind " << static_cast<int>(r.kind));
            int64_t produced = 0;
            ProduceKeys(s, m, r, [&](Key) { ++produced; });
            EXPECT_EQ(KeyCount(s, m, r), produced);

            // The cursor's floor, taken before each key, lies at or before every key still to
            // come,
            std::vector<int64_t> floors;
            std::vector<int32_t> frames;
            KeyCursor t = StartKeys(s, m, r);
            floors.push_back(KeyFloor(t));
            for (Key key; NextKey(&t, &key);) {
              frames.push_back(key.frame);
              floors.push_back(KeyFloor(t));
            }
            ASSERT_EQ(static_cast<int64_t>(frames.size()), produced);
            for (size_t a = 0; a < frames.size(); ++a) {
              for (size_t b = a; b < frames.size(); ++b) EXPECT_LE(floors[a], frames[b]);
            }
            // and, for a cycle that runs forward, never more than a cycle behind the next key,
            // so a reader waiting on it holds no more than a cycle or two of keys.
            for (size_t a = 0; w > 0 && a < frames.size(); ++a) {
              EXPECT_GE(floors[a], int64_t{frames[a]} - w);
            }
          }
        }
      }
    }
  }
}

}  // namespace

// The longest accepted runs, whose keys are never produced here: the length follows from the last
// pass alone (with nothing left off, the last thigh key is quarter 0 of pass ncycles).
TEST(AnimationLength, LongestRunsFromTheirLastPass) {
  const struct {
    int32_t w, ncycles, startomit, endomit;
    int32_t length;
  } cases[] = {
      {1, 536870910, 0, 0, 536870911},
      {20, 100000000, 0, 0, 2000000001},
      {4, 536870910, 1, 3, 2147483637},  // quarter 1 of the second-last pass, at frame 4n - 4
      {0, 536870910, 2, 5, 1},           // every pass on the same frames
  };
  for (const auto& c : cases) {
    SwimSettings s;
    s.wavelength = c.w;
    s.ncycles = c.ncycles;
    s.startomit = c.startomit;
    s.endomit = c.endomit;
    std::string err;
    ASSERT_TRUE(CheckSettings(s, &err)) << err;
    EXPECT_EQ(AnimationLength(s, MakeCycleMarks(s)), c.length) << c.w << " x " << c.ncycles;
  }
}
