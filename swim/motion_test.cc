#include "swim/motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

SwimSettings Cycles(int32_t w, int32_t ncycles) {
  SwimSettings s;
  s.wavelength = w;
  s.ncycles = ncycles;
  return s;
}

MotionSettings Motion(KickStyle kick, std::optional<int32_t> knee = std::nullopt,
                      std::optional<int32_t> ankle = std::nullopt,
                      KickCurve curve = KickCurve::kStraight) {
  MotionSettings m;
  m.kick = kick;
  m.knee = knee;
  m.ankle = ankle;
  m.curve = curve;
  return m;
}

// What a channel plays at frame f, as Poser plays the keys: straight between the keys around f by
// frame, the later of two keys on one frame counting, the first key's angle before it and the last
// one's after it; the rest value for a rest channel.
double PlayedAt(const SwimSettings& s, const ChannelPlay& play, int64_t f) {
  if (!play.keyed) return play.rest;
  std::map<int64_t, int32_t> keys;
  for (const Key& k : ChannelTrack(s, MakeCycleMarks(s), play)) keys[k.frame] = k.angle;
  if (keys.empty()) return play.rest;
  const auto hi = keys.lower_bound(f);
  if (hi == keys.end()) return keys.rbegin()->second;
  if (hi->first == f || hi == keys.begin()) return hi->second;
  const auto lo = std::prev(hi);
  return lo->second + (hi->second - lo->second) * static_cast<double>(f - lo->first) /
                          static_cast<double>(hi->first - lo->first);
}

// The body pose's rest values of the channels the motion can key.
constexpr int32_t kFootRest[2] = {66, 70};  // by Side: right, left

int32_t Rest(Side side, LegPart part, char axis) {
  return part == LegPart::kFoot && axis == 'X' ? kFootRest[static_cast<int>(side)] : 0;
}

ChannelPlay Leg(const SwimSettings& s, const MotionSettings& m, Side side, LegPart part,
                char axis) {
  return LegChannel(s, m, side, part, axis, Rest(side, part, axis));
}

struct LegChannelId {
  LegPart part;
  char axis;
  const char* name;
};
constexpr LegChannelId kLegChannels[] = {{LegPart::kThigh, 'X', "thigh X"},
                                         {LegPart::kThigh, 'Y', "thigh Y"},
                                         {LegPart::kThigh, 'Z', "thigh Z"},
                                         {LegPart::kShin, 'X', "shin X"},
                                         {LegPart::kFoot, 'X', "foot X"}};

TEST(MotionDefaults, AreTheSevenSettingsTracksAndRestsElsewhere) {
  // Unset, and set explicitly to the flutter kick's own 0: the same.
  for (const MotionSettings& m : {MotionSettings{}, Motion(KickStyle::kFlutter, 0, 0)}) {
    const SwimSettings s;
    for (Side side : {Side::kRight, Side::kLeft}) {
      const ChannelPlay thigh = Leg(s, m, side, LegPart::kThigh, 'X');
      ASSERT_TRUE(thigh.keyed);
      EXPECT_EQ(thigh.curve, KickCurve::kStraight);
      const TrackRecipe r = ThighRecipe(s, side);
      EXPECT_EQ(ChannelTrack(s, MakeCycleMarks(s), thigh), ThighTrack(s, MakeCycleMarks(s), side));
      EXPECT_EQ(thigh.recipe.kind, r.kind);
      for (const LegChannelId& ch : kLegChannels) {
        if (ch.part == LegPart::kThigh && ch.axis == 'X') continue;
        const ChannelPlay p = Leg(s, m, side, ch.part, ch.axis);
        EXPECT_FALSE(p.keyed) << ch.name;
        EXPECT_EQ(p.rest, Rest(side, ch.part, ch.axis)) << ch.name;
      }
      for (FinSegment seg : {FinSegment::kRoot, FinSegment::kTip, FinSegment::kWhole}) {
        const bool half = seg != FinSegment::kWhole;
        const ChannelPlay fin = FinChannel(s, m, side, seg);
        EXPECT_EQ(ChannelTrack(s, MakeCycleMarks(s), fin),
                  FinBladeTrack(s, MakeCycleMarks(s), FinQuarter0Angle(s, side, half)));
      }
    }
  }
  // Every actor but the legs rests, whatever the kick.
  for (KickStyle kick : {KickStyle::kFlutter, KickStyle::kFrog}) {
    const ChannelPlay p = BodyChannel(SwimSettings{}, Motion(kick), "neck", 'X', -32);
    EXPECT_FALSE(p.keyed);
    EXPECT_EQ(p.rest, -32);
  }
  EXPECT_TRUE(BodyChannel(SwimSettings{}, Motion(KickStyle::kFrog), "lThigh", 'Z', 0).keyed);
  EXPECT_TRUE(BodyChannel(SwimSettings{}, Motion(KickStyle::kModified), "rShin", 'X', 0).keyed);
}

// The styles and settings whose tracks the properties below are checked on; W a multiple of 8, so
// that half a cycle later is the same marks, and of every eighth a whole number of frames.
struct StyleCase {
  const char* name;
  MotionSettings m;
  int32_t w, ncycles;
};
const StyleCase kStyleCases[] = {
    {"flutter with a knee whip", Motion(KickStyle::kFlutter, 20, 10), 24, 3},
    {"flutter, smooth", Motion(KickStyle::kFlutter, 25, 12, KickCurve::kSmooth), 40, 2},
    {"modified flutter", Motion(KickStyle::kModified), 24, 2},
    {"modified flutter, smooth", Motion(KickStyle::kModified, 80, 0, KickCurve::kSmooth), 32, 2},
    {"frog", Motion(KickStyle::kFrog), 40, 2},
    {"frog, smooth", Motion(KickStyle::kFrog, 100, 20, KickCurve::kSmooth), 48, 2},
    {"dolphin", Motion(KickStyle::kDolphin), 24, 3},
    {"dolphin, smooth", Motion(KickStyle::kDolphin, 45, 20, KickCurve::kSmooth), 16, 2},
};

TEST(MotionStyles, LeftAndRightAsEachKickMovesThem) {
  for (const StyleCase& c : kStyleCases) {
    SCOPED_TRACE(c.name);
    const SwimSettings s = Cycles(c.w, c.ncycles);
    const int64_t end = int64_t{c.w} * c.ncycles;
    const int64_t half = c.w / 2;
    for (const LegChannelId& ch : kLegChannels) {
      SCOPED_TRACE(ch.name);
      const ChannelPlay r = Leg(s, c.m, Side::kRight, ch.part, ch.axis);
      const ChannelPlay l = Leg(s, c.m, Side::kLeft, ch.part, ch.axis);
      EXPECT_EQ(r.keyed, l.keyed);
      const double r_rest = Rest(Side::kRight, ch.part, ch.axis);
      const double l_rest = Rest(Side::kLeft, ch.part, ch.axis);
      for (int64_t f = 0; f <= end; ++f) {
        const double rv = PlayedAt(s, r, f) - r_rest, lv = PlayedAt(s, l, f) - l_rest;
        switch (c.m.kick) {
          case KickStyle::kDolphin:  // in phase
            EXPECT_NEAR(lv, rv, 1e-9) << "frame " << f;
            break;
          case KickStyle::kFrog:  // mirrored: the turns about the long and the up axis negated
            EXPECT_NEAR(lv, ch.axis == 'X' ? rv : -rv, 1e-9) << "frame " << f;
            break;
          default:  // the left leg is the right one half a cycle later
            if (f + half <= end) {
              EXPECT_NEAR(lv, PlayedAt(s, r, f + half) - r_rest, 1e-9) << "frame " << f;
            }
        }
      }
    }
    // The fins: in phase for the dolphin and the frog kick, half a cycle apart for the flutters.
    for (FinSegment seg : {FinSegment::kRoot, FinSegment::kTip, FinSegment::kWhole}) {
      const ChannelPlay r = FinChannel(s, c.m, Side::kRight, seg);
      const ChannelPlay l = FinChannel(s, c.m, Side::kLeft, seg);
      const bool together = c.m.kick == KickStyle::kDolphin || c.m.kick == KickStyle::kFrog;
      for (int64_t f = 0; f + half <= end; ++f) {
        EXPECT_EQ(PlayedAt(s, l, f), PlayedAt(s, r, together ? f : f + half)) << "frame " << f;
      }
    }
  }
}

TEST(MotionStyles, FrogThighsOpenByTheSameAngleAndTheLegsCloseForTheGlide) {
  SwimSettings s = Cycles(40, 1);
  s.upleg = 22;
  s.downleg = 18;
  for (KickCurve curve : {KickCurve::kStraight, KickCurve::kSmooth}) {
    const MotionSettings m = Motion(KickStyle::kFrog, 80, 25, curve);
    const CycleMarks c = MakeCycleMarks(s);
    const ChannelPlay rz = Leg(s, m, Side::kRight, LegPart::kThigh, 'Z');
    const ChannelPlay lz = Leg(s, m, Side::kLeft, LegPart::kThigh, 'Z');
    // Knees wide at the end of the recovery (quarter 2), by the backward hip angle, the right leg
    // to his right (negative), the left to his left; the thighs turned back by a third of the
    // forward angle, as the flutter kicks turn them, and in by up to a third of the ankle turn
    // (25 * 80 / 270: the knee not bent 90), so that the bent knees carry the feet out.
    EXPECT_EQ(PlayedAt(s, rz, c.p[2]), -22);
    EXPECT_EQ(PlayedAt(s, lz, c.p[2]), 22);
    EXPECT_EQ(PlayedAt(s, Leg(s, m, Side::kLeft, LegPart::kShin, 'X'), c.p[2]), 80);
    EXPECT_EQ(PlayedAt(s, Leg(s, m, Side::kLeft, LegPart::kThigh, 'X'), c.p[2]), 6);
    EXPECT_EQ(PlayedAt(s, Leg(s, m, Side::kLeft, LegPart::kFoot, 'X'), c.p[2]), 70 - 25);
    EXPECT_EQ(PlayedAt(s, Leg(s, m, Side::kRight, LegPart::kThigh, 'Y'), c.p[2]), 7);
    // The glide, from quarter 3 to the lag after the next quarter 0: legs straight, together, the
    // feet at rest.
    for (int64_t f = c.p[3]; f <= c.p[4] + c.q[0]; ++f) {
      for (Side side : {Side::kRight, Side::kLeft}) {
        for (const LegChannelId& ch : kLegChannels) {
          EXPECT_EQ(PlayedAt(s, Leg(s, m, side, ch.part, ch.axis), f), Rest(side, ch.part, ch.axis))
              << ch.name << " frame " << f;
        }
      }
    }
  }
}

TEST(MotionStyles, KneePeaksAtItsMarkAndIsStraightWhereTheKickHasItStraight) {
  for (KickStyle kick : {KickStyle::kFlutter, KickStyle::kDolphin}) {
    for (KickCurve curve : {KickCurve::kStraight, KickCurve::kSmooth}) {
      const SwimSettings s = Cycles(32, 2);
      const CycleMarks c = MakeCycleMarks(s);
      const MotionSettings m = Motion(kick, 27, std::nullopt, curve);
      for (Side side : {Side::kRight, Side::kLeft}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(kick)) + (side == Side::kLeft ? " left" : ""));
        const ChannelPlay knee = Leg(s, m, side, LegPart::kShin, 'X');
        // The thigh's backward extreme: its largest rotateX, at quarter 0 (right) or 2 (left).
        const bool first_half = side == Side::kRight || kick == KickStyle::kDolphin;
        const int32_t extreme = first_half ? c.p[0] : c.p[2];
        const ChannelPlay thigh = Leg(s, m, side, LegPart::kThigh, 'X');
        EXPECT_EQ(PlayedAt(s, thigh, extreme), 25);
        const KeyTrack keys = ChannelTrack(s, c, knee);
        int32_t peak = 0;
        for (const Key& k : keys) peak = std::max(peak, k.angle);
        EXPECT_EQ(peak, 27);
        for (int32_t cycle = 0; cycle < 2; ++cycle) {
          const int64_t at = int64_t{cycle} * 32 + extreme;
          EXPECT_EQ(PlayedAt(s, knee, at + c.m), 27);  // an eighth after the extreme
          // Straight from the middle of the downbeat, a quarter after the extreme, through the
          // upbeat to the next backward extreme.
          for (int64_t f = at + c.p[1]; f <= at + c.p[4]; ++f) {
            EXPECT_EQ(PlayedAt(s, knee, f), 0) << "frame " << f;
          }
          for (int64_t f = at; f < at + c.m; ++f) EXPECT_LT(PlayedAt(s, knee, f), 27);
        }
      }
    }
  }
  // The modified flutter keeps the knees bent throughout: from half the bend to the whole.
  const SwimSettings s = Cycles(24, 2);
  const ChannelPlay knee = Leg(s, Motion(KickStyle::kModified), Side::kRight, LegPart::kShin, 'X');
  for (int64_t f = 0; f <= 48; ++f) {
    EXPECT_GE(PlayedAt(s, knee, f), 30) << f;
    EXPECT_LE(PlayedAt(s, knee, f), 60) << f;
  }
}

TEST(MotionStyles, EveryChannelClosesOnItselfAtEachWholeCycle) {
  for (const StyleCase& c : kStyleCases) {
    SCOPED_TRACE(c.name);
    const SwimSettings s = Cycles(c.w, c.ncycles);
    std::vector<std::pair<std::string, ChannelPlay>> plays;
    for (Side side : {Side::kRight, Side::kLeft}) {
      for (const LegChannelId& ch : kLegChannels)
        plays.push_back({ch.name, Leg(s, c.m, side, ch.part, ch.axis)});
      plays.push_back({"finblade1", FinChannel(s, c.m, side, FinSegment::kRoot)});
      plays.push_back({"finblade2", FinChannel(s, c.m, side, FinSegment::kTip)});
      plays.push_back({"finblade", FinChannel(s, c.m, side, FinSegment::kWhole)});
    }
    for (const auto& [name, play] : plays) {
      for (int32_t cycle = 1; cycle <= c.ncycles; ++cycle) {
        // The run ends at the start of the last cycle's successor.
        for (int64_t f = 0; f < (cycle < c.ncycles ? c.w : 1); ++f) {
          EXPECT_EQ(PlayedAt(s, play, int64_t{cycle} * c.w + f), PlayedAt(s, play, f))
              << name << " cycle " << cycle << " frame " << f;
        }
      }
    }
  }
}

TEST(SmoothCurve, GoesThroughTheStraightKeysWithEasedKeysBetween) {
  for (const StyleCase& c : kStyleCases) {
    if (c.m.curve != KickCurve::kSmooth) continue;
    SCOPED_TRACE(c.name);
    SwimSettings s = Cycles(c.w, c.ncycles);
    s.startomit = 1;  // the ends too
    s.endomit = 2;
    const CycleMarks marks = MakeCycleMarks(s);
    MotionSettings straight = c.m;
    straight.curve = KickCurve::kStraight;
    for (Side side : {Side::kRight, Side::kLeft}) {
      for (const LegChannelId& ch : kLegChannels) {
        const ChannelPlay smooth = Leg(s, c.m, side, ch.part, ch.axis);
        if (!smooth.keyed) continue;
        const KeyTrack eased = ChannelTrack(s, marks, smooth);
        const KeyTrack keys = ChannelTrack(s, marks, Leg(s, straight, side, ch.part, ch.axis));
        EXPECT_EQ(ChannelKeyCount(s, marks, smooth), static_cast<int64_t>(eased.size()));
        // Every straight key is there, in order, and between two of them the eased keys stay
        // within their angles, move one way, and lie on frames strictly between theirs.
        size_t at = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
          while (at < eased.size() && !(eased[at] == keys[i])) {
            ASSERT_GT(i, 0u);
            const Key a = keys[i - 1], b = keys[i];
            EXPECT_GT(eased[at].frame, a.frame);
            EXPECT_LT(eased[at].frame, b.frame);
            EXPECT_GE(eased[at].angle, std::min(a.angle, b.angle));
            EXPECT_LE(eased[at].angle, std::max(a.angle, b.angle));
            const Key before = eased[at - 1];
            EXPECT_GT(eased[at].frame, before.frame);
            EXPECT_GE((eased[at].angle - before.angle) * (b.angle - a.angle), 0);
            ++at;
          }
          ASSERT_LT(at, eased.size()) << ch.name << " key " << i << " missing";
          ++at;
        }
        EXPECT_EQ(at, eased.size());
        EXPECT_GT(eased.size(), keys.size()) << ch.name;
      }
    }
  }
}

// The cursor's floor, taken before each key, lies at or before every key still to come, and for
// a cycle that runs forward never more than a cycle behind the next one.
TEST(SmoothCurve, CursorFloorLiesBeforeEveryKeyToCome) {
  for (int32_t w : {-9, 0, 3, 7, 8, 20, 33}) {
    for (int32_t so = 0; so <= 4; ++so) {
      SwimSettings s = Cycles(w, 3);
      s.startomit = so;
      s.endomit = 1;
      const CycleMarks c = MakeCycleMarks(s);
      for (const StyleCase& sc : kStyleCases) {
        MotionSettings m = sc.m;
        m.curve = KickCurve::kSmooth;
        const ChannelPlay play = Leg(s, m, Side::kLeft, LegPart::kShin, 'X');
        SCOPED_TRACE(testing::Message() << sc.name << " W " << w << " omit " << so);
        std::vector<int64_t> floors;
        std::vector<int32_t> frames;
        ChannelCursor t = StartChannelKeys(s, c, play);
        floors.push_back(ChannelKeyFloor(t));
        for (Key k; NextChannelKey(&t, &k);) {
          frames.push_back(k.frame);
          floors.push_back(ChannelKeyFloor(t));
        }
        EXPECT_EQ(static_cast<int64_t>(frames.size()), ChannelKeyCount(s, c, play));
        for (size_t i = 0; i < frames.size(); ++i) {
          for (size_t j = i; j < frames.size(); ++j) EXPECT_LE(floors[i], frames[j]);
          if (w > 0) {
            EXPECT_GE(floors[i], int64_t{frames[i]} - w);
          }
        }
      }
    }
  }
}

TEST(SmoothCurve, EasedAngleIsSymmetricExactAndFitsAnyAngles) {
  const struct {
    int32_t a, b, i, n;
  } cases[] = {
      {0, 8, 4, 8},
      {0, 1, 4, 8},
      {0, -1, 4, 8},
      {0, 64, 1, 8},
      {0, 64, 7, 8},
      {10, 10, 3, 8},
      {-25, 25, 2, 8},
      {0, 100, 1, 2},
      {0, 7, 1, 3},
      {INT32_MIN + 1, INT32_MAX, 4, 8},
      {INT32_MAX, INT32_MIN + 1, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b) + " at " + std::to_string(c.i));
    const double t = static_cast<double>(c.i) / c.n;
    const double exact = c.a + (static_cast<double>(c.b) - c.a) * (3 * t * t - 2 * t * t * t);
    EXPECT_LE(std::abs(EasedAngle(c.a, c.b, c.i, c.n) - exact), 0.5);
    EXPECT_EQ(EasedAngle(-c.a, -c.b, c.i, c.n), -EasedAngle(c.a, c.b, c.i, c.n));
    EXPECT_EQ(EasedAngle(c.b, c.a, c.n - c.i, c.n), EasedAngle(c.a, c.b, c.i, c.n));
  }
  EXPECT_EQ(EasedAngle(0, 8, 4, 8), 4);  // the middle is the mean
  EXPECT_EQ(EasedAngle(0, 1, 4, 8), 1);  // a half rounds away from zero
  EXPECT_EQ(EasedAngle(0, -1, 4, 8), -1);
  EXPECT_EQ(EasedAngle(0, 64, 1, 8), 3);   // 64 * (3/64 - 2/512) = 2.75
  EXPECT_EQ(EasedAngle(0, 64, 7, 8), 61);  // 64 - 2.75
}

// A smooth channel's key count, worked out from short runs, against its keys counted, for timings
// of either sign, quarters left off that leave many steps, none, or only the ends.
TEST(SmoothCurve, KeyCountIsTheKeysProducedWhateverTheCycles) {
  MotionSettings flutter = Motion(KickStyle::kFlutter, 30, 10, KickCurve::kSmooth);
  MotionSettings frog = Motion(KickStyle::kFrog, std::nullopt, std::nullopt, KickCurve::kSmooth);
  for (int32_t w : {-17, -8, -1, 0, 1, 3, 5, 8, 13, 20}) {
    for (int32_t n : {0, 1, 2, 7, 9, 15, 40}) {
      for (int32_t so = 0; so <= 4; ++so) {
        for (int32_t eo : {-41, -9, -4, -3, -1, 0, 2, 3, 5, 30, 200}) {
          SwimSettings s = Cycles(w, n);
          s.startomit = so;
          s.endomit = eo;
          std::string err;
          if (!CheckSettings(s, &err)) continue;
          const CycleMarks c = MakeCycleMarks(s);
          for (const MotionSettings& m : {flutter, frog}) {
            for (const LegPart part : {LegPart::kThigh, LegPart::kShin, LegPart::kFoot}) {
              const ChannelPlay play = Leg(s, m, Side::kLeft, part, 'X');
              int64_t produced = 0;
              ProduceChannelKeys(s, c, play, [&](Key) { ++produced; });
              EXPECT_EQ(ChannelKeyCount(s, c, play), produced)
                  << "W " << w << " cycles " << n << " omit " << so << "/" << eo << " part "
                  << static_cast<int>(part) << " kick " << static_cast<int>(m.kick);
            }
          }
        }
      }
    }
  }
}

// The keys an every-mark track makes, by runs and one by one, for every small timing.
TEST(EveryMarkTrack, RunsHoldTheKeysProduced) {
  for (int32_t w : {-9, -1, 0, 1, 3, 4, 5, 7, 8, 20}) {
    for (int32_t n = -1; n <= 3; ++n) {
      for (int32_t so = 0; so <= 4; ++so) {
        for (int32_t eo = -5; eo <= 8; ++eo) {
          SwimSettings s = Cycles(w, n);
          s.startomit = so;
          s.endomit = eo;
          std::string err;
          if (!CheckSettings(s, &err)) continue;
          const CycleMarks c = MakeCycleMarks(s);
          const TrackRecipe r{TrackKind::kEveryMark, 1, 2, 3, 4, 5, 6};
          struct Runs {
            std::multiset<std::pair<int64_t, int32_t>> keys;
            int64_t w;
          } runs{{}, w};
          std::multiset<std::pair<int64_t, int32_t>> produced;
          ProduceKeys(s, c, r, [&](Key k) { produced.insert({k.frame, k.angle}); });
          ForEachKeyRun(
              s, c, r,
              [](void* ctx, int64_t first, int64_t count, int32_t angle) {
                Runs* out = static_cast<Runs*>(ctx);
                for (int64_t i = 0; i < count; ++i) out->keys.insert({first + i * out->w, angle});
              },
              &runs);
          EXPECT_EQ(runs.keys, produced)
              << "W " << w << " cycles " << n << " omit " << so << "/" << eo;
        }
      }
    }
  }
}

TEST(MotionFields, TakeWhatTheyAcceptAndRefuseTheRestWithTheRangeSaid) {
  const struct {
    MotionFieldId id;
    const char* typed;
    bool ok;
    const char* shown;  // the field's text afterwards, or a piece of the message
  } cases[] = {
      {MotionFieldId::kKick, "frog", true, "frog"},
      {MotionFieldId::kKick, "  Dolphin\t", true, "dolphin"},
      {MotionFieldId::kKick, "modified", true, "modified"},
      {MotionFieldId::kKick, "crawl", false,
       "The kick style must be flutter, modified, frog or dolphin; 'crawl' is none of them"},
      {MotionFieldId::kKick, "", false, "'' is none of them"},
      {MotionFieldId::kCurve, "SMOOTH", true, "smooth"},
      {MotionFieldId::kCurve, "round", false, "The curve must be straight or smooth"},
      {MotionFieldId::kKnee, "0", true, "0"},
      {MotionFieldId::kKnee, " 140 ", true, "140"},
      {MotionFieldId::kKnee, "+35", true, "35"},
      {MotionFieldId::kKnee, "", true, ""},
      {MotionFieldId::kKnee, "141", false,
       "The knee bend must be a whole number from 0 to 140 (degrees); 141 is outside that range"},
      {MotionFieldId::kKnee, "-1", false, "from 0 to 140 (degrees); -1 is outside"},
      {MotionFieldId::kKnee, "ten", false, "The knee bend: 'ten' is not a whole number"},
      {MotionFieldId::kAnkle, "45", true, "45"},
      {MotionFieldId::kAnkle, "46", false,
       "The ankle turn must be a whole number from 0 to 45 (degrees); 46 is outside that range"},
      {MotionFieldId::kAnkle, "99999999999", false, "out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    MotionSettings m;
    m.knee = 7;
    m.ankle = 7;
    const MotionSettings before = m;
    std::string err;
    EXPECT_EQ(SetMotionField(&m, c.id, c.typed, &err), c.ok);
    if (c.ok) {
      EXPECT_EQ(MotionFieldText(m, c.id), c.shown);
      EXPECT_TRUE(CheckMotion(m, &err)) << err;
    } else {
      EXPECT_NE(err.find(c.shown), std::string::npos) << err;
      EXPECT_EQ(m, before);
    }
  }
  // A record set past its range by code is refused with the same message.
  MotionSettings m;
  m.ankle = 50;
  std::string err;
  EXPECT_FALSE(CheckMotion(m, &err));
  EXPECT_EQ(
      err,
      "The ankle turn must be a whole number from 0 to 45 (degrees); 50 is outside that range");
  EXPECT_TRUE(CheckMotion(MotionSettings{}, &err));
}

TEST(KickStyles, EachRowIsWhatItsWordChoosesAndWhatItsKickPlays) {
  std::set<std::string> words, captions;
  for (const KickStyleRow& k : kKickStyles) {
    SCOPED_TRACE(k.word);
    words.insert(k.word);
    captions.insert(k.caption);
    // The word chooses the style, in any case, and is what the field shows.
    MotionSettings m;
    std::string upper = k.word, err;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(SetMotionField(&m, MotionFieldId::kKick, upper, &err)) << err;
    EXPECT_EQ(m.kick, k.style);
    EXPECT_EQ(MotionFieldText(m, MotionFieldId::kKick), k.word);
    EXPECT_NE(MotionPrompt(MotionFieldOf(MotionFieldId::kKick)).find(k.word), std::string::npos);
    EXPECT_EQ(MotionCaption(m).substr(0, std::string(k.caption).size()), k.caption);
    // Its own amounts lie in the fields' ranges and are what a run without them uses.
    EXPECT_TRUE(CheckMotion(Motion(k.style, k.knee, k.ankle), &err)) << err;
    EXPECT_EQ(KneeBend(m), k.knee);
    EXPECT_EQ(AnkleTurn(m), k.ankle);
    // Every channel is what its row's function gives.
    const SwimSettings s;
    for (Side side : {Side::kRight, Side::kLeft}) {
      for (const LegChannelId& ch : kLegChannels) {
        KickChannel which;
        which.side = side;
        which.part = ch.part;
        which.axis = ch.axis;
        which.rest = Rest(side, ch.part, ch.axis);
        const ChannelPlay a = Leg(s, m, side, ch.part, ch.axis), b = k.channels(s, m, which);
        EXPECT_EQ(a.keyed, b.keyed) << ch.name;
        EXPECT_EQ(ChannelTrack(s, MakeCycleMarks(s), a), ChannelTrack(s, MakeCycleMarks(s), b));
      }
      for (FinSegment seg : {FinSegment::kRoot, FinSegment::kTip, FinSegment::kWhole}) {
        KickChannel fin;
        fin.side = side;
        fin.fin = true;
        fin.segment = seg;
        EXPECT_EQ(ChannelTrack(s, MakeCycleMarks(s), FinChannel(s, m, side, seg)),
                  ChannelTrack(s, MakeCycleMarks(s), k.channels(s, m, fin)));
      }
    }
  }
  EXPECT_EQ(words.size(), kKickStyleCount) << "no two styles share a word";
  EXPECT_EQ(captions.size(), kKickStyleCount) << "nor a caption";
  EXPECT_EQ(MotionPrompt(MotionFieldOf(MotionFieldId::kKick)),
            "kick style? (flutter, modified, frog or dolphin)");
  EXPECT_EQ(MotionPrompt(MotionFieldOf(MotionFieldId::kCurve)),
            "curve of the keys? (straight or smooth)");
  // A value past the table is refused, however far past, and its caption and text are the first
  // row's rather than a read past the end.
  for (int32_t past : {static_cast<int32_t>(kKickStyleCount), -1, INT32_MAX}) {
    MotionSettings m;
    m.kick = static_cast<KickStyle>(past);
    std::string err;
    EXPECT_FALSE(CheckMotion(m, &err));
    EXPECT_EQ(err, "The kick style must be flutter, modified, frog or dolphin");
    EXPECT_EQ(MotionCaption(m), "flutter kick");
  }
  MotionSettings curve;
  curve.curve = static_cast<KickCurve>(std::size(kCurveWords));
  std::string err;
  EXPECT_FALSE(CheckMotion(curve, &err));
  EXPECT_EQ(err, "The curve must be straight or smooth");
}

// The speed in metres a second, up to three decimals, shown as typed without trailing zeros.
TEST(MotionFields, SpeedTakesMetresASecondAndRefusesTheRest) {
  const struct {
    const char* typed;
    bool ok;
    int32_t mm;
    const char* shown;
  } cases[] = {{"0.45", true, 450, "0.45"},
               {" 1 ", true, 1000, "1"},
               {".5", true, 500, "0.5"},
               {"5", true, 5000, "5"},
               {"0", true, 0, "0"},
               {"0.001", true, 1, "0.001"},
               {"5.001", false, 0, ""},
               {"0.4501", false, 0, ""},
               {"-1", false, 0, ""},
               {"", false, 0, ""},
               {".", false, 0, ""},
               {"1e3", false, 0, ""},
               {"99999999999999", false, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    MotionSettings m;
    m.speed = 7;
    std::string err;
    EXPECT_EQ(SetMotionField(&m, MotionFieldId::kSpeed, c.typed, &err), c.ok);
    if (c.ok) {
      EXPECT_EQ(m.speed, c.mm);
      EXPECT_EQ(MotionFieldText(m, MotionFieldId::kSpeed), c.shown);
    } else {
      EXPECT_EQ(m.speed, 7);
      EXPECT_NE(err.find("The speed must be a number of metres a second from 0 to 5"),
                std::string::npos)
          << err;
    }
  }
  MotionSettings m;
  m.speed = 5001;
  std::string err;
  EXPECT_FALSE(CheckMotion(m, &err));
  EXPECT_EQ(MotionCaption(MotionSettings{}), "flutter kick");
  m.speed = 450;
  EXPECT_EQ(MotionCaption(m), "flutter kick, 0.45 m/s");
}

TEST(MotionFields, UnsetAmountsAreTheKicksOwnAndZeroMeansNone) {
  for (KickStyle kick :
       {KickStyle::kFlutter, KickStyle::kModified, KickStyle::kFrog, KickStyle::kDolphin}) {
    MotionSettings m = Motion(kick);
    EXPECT_EQ(KneeBend(m), StyleKnee(kick));
    EXPECT_EQ(AnkleTurn(m), StyleAnkle(kick));
    EXPECT_EQ(StyleKnee(kick) != 0, kick != KickStyle::kFlutter);
    const SwimSettings s;
    EXPECT_EQ(Leg(s, m, Side::kLeft, LegPart::kShin, 'X').keyed, kick != KickStyle::kFlutter);
    m.knee = 0;
    m.ankle = 0;
    for (Side side : {Side::kRight, Side::kLeft}) {
      EXPECT_FALSE(Leg(s, m, side, LegPart::kShin, 'X').keyed);
      EXPECT_FALSE(Leg(s, m, side, LegPart::kFoot, 'X').keyed);
      EXPECT_FALSE(Leg(s, m, side, LegPart::kThigh, 'Y').keyed);
    }
  }
  EXPECT_EQ(MotionCaption(MotionSettings{}), "flutter kick");
  EXPECT_EQ(MotionCaption(Motion(KickStyle::kFrog, std::nullopt, 0, KickCurve::kSmooth)),
            "frog kick, knee 90\u00b0, smooth");
}

}  // namespace

namespace {

// Frame by frame, between two marks' keys a smooth channel speeds up to the middle of the stroke
// and slows down after it: each frame's change no smaller than the one before it (by more than the
// whole-degree keys' rounding) up to the middle, no larger after it, the fastest frame in the
// middle half.  Over cycle lengths whose eighths do and do not divide, for every style and part.
TEST(SmoothCurve, SpeedRisesToMidStrokeAndFallsWithNoHitch) {
  const MotionSettings styles[] = {
      Motion(KickStyle::kFlutter, 20, 12, KickCurve::kSmooth),
      Motion(KickStyle::kModified, std::nullopt, std::nullopt, KickCurve::kSmooth),
      Motion(KickStyle::kFrog, std::nullopt, std::nullopt, KickCurve::kSmooth),
      Motion(KickStyle::kDolphin, std::nullopt, std::nullopt, KickCurve::kSmooth),
  };
  for (int32_t w : {12, 20, 27, 36, 48, 61, 100, 250}) {
    for (const MotionSettings& m : styles) {
      const SwimSettings s = Cycles(w, 2);
      const CycleMarks c = MakeCycleMarks(s);
      for (Side side : {Side::kRight, Side::kLeft}) {
        std::vector<std::pair<std::string, ChannelPlay>> plays;
        for (const LegChannelId& ch : kLegChannels) {
          plays.push_back({ch.name, Leg(s, m, side, ch.part, ch.axis)});
        }
        plays.push_back({"finblade1", FinChannel(s, m, side, FinSegment::kRoot)});
        plays.push_back({"finblade2", FinChannel(s, m, side, FinSegment::kTip)});
        for (const auto& [name, play] : plays) {
          if (!play.keyed) continue;
          SCOPED_TRACE(testing::Message() << "W " << w << " kick " << static_cast<int>(m.kick)
                                          << " " << name << (side == Side::kLeft ? " left" : ""));
          ChannelPlay marks = play;
          marks.curve = KickCurve::kStraight;
          const KeyTrack keys = ChannelTrack(s, c, marks);
          for (size_t i = 1; i < keys.size(); ++i) {
            const Key a = keys[i - 1], b = keys[i];
            const int64_t len = int64_t{b.frame} - a.frame;
            if (len < 4 || a.angle == b.angle) continue;
            std::vector<double> speed;
            for (int64_t f = a.frame; f < b.frame; ++f) {
              speed.push_back(std::abs(PlayedAt(s, play, f + 1) - PlayedAt(s, play, f)));
            }
            const double tol = 1.0;
            const double top = *std::max_element(speed.begin(), speed.end());
            size_t first = speed.size(), last = 0;  // the frames of the top speed
            for (size_t f = 0; f < speed.size(); ++f) {
              if (speed[f] >= top - 1e-9) {
                first = std::min(first, f);
                last = f;
              }
              if (f == 0) continue;
              if (2 * f <= speed.size()) {
                EXPECT_GE(speed[f], speed[f - 1] - tol) << "frame " << a.frame + int64_t(f);
              } else {
                EXPECT_LE(speed[f], speed[f - 1] + tol) << "frame " << a.frame + int64_t(f);
              }
            }
            const size_t fastest = (first + last) / 2;
            EXPECT_GE(4 * fastest + 4, speed.size()) << "from frame " << a.frame;
            EXPECT_LE(4 * fastest, 3 * speed.size()) << "from frame " << a.frame;
          }
        }
      }
    }
  }
}

// The eased curve's angle at a frame far into a long stroke is the exact one, rounded.
TEST(SmoothCurve, EasedAngleIsExactAtAnyFrameOfALongStroke) {
  const struct {
    int32_t a, b;
    int64_t i, n;
    int32_t want;
  } cases[] = {
      {0, 50, 1, 10, 1},                    // 50 * 0.028 = 1.4
      {25, -25, 3, 10, 14},                 // 25 - 50 * 0.216 = 14.2
      {0, 1000, 1, 3, 259},                 // 1000 * 7/27 = 259.26
      {0, 90, 2147483647, 4294967295, 45},  // just below the middle: 44.99999997
      {0, 1, 2147483648, 4294967296 - 1, 1},
      {INT32_MIN + 1, INT32_MAX, 1, 4294967295, INT32_MIN + 1},
      {INT32_MAX, INT32_MIN + 1, 4294967294, 4294967295, INT32_MIN + 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EasedAngle(c.a, c.b, c.i, c.n), c.want) << c.a << " " << c.b << " " << c.i;
    EXPECT_EQ(EasedAngle(-c.a, -c.b, c.i, c.n), -c.want);
    EXPECT_EQ(EasedAngle(c.b, c.a, c.n - c.i, c.n), c.want);
  }
}

}  // namespace

namespace {

// Flexing blades, over the styles of the flutter's kind, cycle lengths and fin bends: the root
// bends against the foot's motion (toward the back while the thigh swings to the front) and is
// straight at each turn; the whole blade bends most within an eighth of each stroke's middle,
// more on the downbeat than on the upbeat (35 against 27 at 40); the tip crosses straight a lag
// after the root.
TEST(FlexingFins, BendTrailsTheFootPeaksMidStrokeAndTheTipFollowsTheRoot) {
  for (KickStyle kick : {KickStyle::kFlutter, KickStyle::kModified, KickStyle::kDolphin}) {
    for (int32_t w : {16, 24, 48}) {
      for (int32_t bend : {40, 90, 7}) {
        for (KickCurve curve : {KickCurve::kStraight, KickCurve::kSmooth}) {
          SwimSettings s = Cycles(w, 3);
          s.bendfin = bend;
          MotionSettings m = Motion(kick, std::nullopt, std::nullopt, curve);
          m.fins = FinMotion::kFlex;
          const CycleMarks c = MakeCycleMarks(s);
          for (Side side : {Side::kRight, Side::kLeft}) {
            SCOPED_TRACE(testing::Message()
                         << "kick " << static_cast<int>(kick) << " W " << w << " bend " << bend
                         << " curve " << static_cast<int>(curve) << " side "
                         << static_cast<int>(side));
            const ChannelPlay thigh = Leg(s, m, side, LegPart::kThigh, 'X');
            const ChannelPlay root = FinChannel(s, m, side, FinSegment::kRoot);
            const ChannelPlay tip = FinChannel(s, m, side, FinSegment::kTip);
            const ChannelPlay whole = FinChannel(s, m, side, FinSegment::kWhole);
            // The second cycle, clear of the run's ends; the downbeat from the thigh's backward
            // extreme.
            const bool later = side == Side::kLeft && kick != KickStyle::kDolphin;
            const int64_t down = w + (later ? c.p[2] : c.p[0]), up = down + c.p[2];
            double down_peak = 0, up_peak = 0;
            int64_t down_at = 0, up_at = 0;
            for (int64_t f = down; f < down + w; ++f) {
              const double v = PlayedAt(s, thigh, f + 1) - PlayedAt(s, thigh, f);
              const double r = (PlayedAt(s, root, f) + PlayedAt(s, root, f + 1)) / 2;
              EXPECT_LE(v * r, 0) << "frame " << f << ": the root bends with the foot's motion";
              const double b = PlayedAt(s, whole, f);
              if (f < up && b > down_peak) down_peak = b, down_at = f;
              if (f >= up && -b > up_peak) up_peak = -b, up_at = f;
            }
            EXPECT_EQ(PlayedAt(s, root, down), 0);
            EXPECT_EQ(PlayedAt(s, root, up), 0);
            EXPECT_EQ(down_peak, DownbeatBend(s));
            EXPECT_EQ(up_peak, UpbeatBend(s));
            EXPECT_GT(down_peak, up_peak);
            EXPECT_LE(std::abs(down_at - (down + c.p[1])), c.m);
            EXPECT_LE(std::abs(up_at - (up + c.p[1])), c.m);
            // The least bend of each stroke at or next to its turn.
            EXPECT_LT(std::abs(PlayedAt(s, whole, down)), down_peak / 2);
            EXPECT_LT(std::abs(PlayedAt(s, whole, up)), up_peak / 2);
            // Straight: the root at the turn, the tip a lag later, both bending toward the back
            // after it.
            EXPECT_LT(PlayedAt(s, tip, down), 0);
            EXPECT_EQ(PlayedAt(s, tip, down + c.m), 0);
            EXPECT_GT(PlayedAt(s, root, down + c.m), 0);
            EXPECT_GT(PlayedAt(s, tip, down + c.p[1]), 0);
            EXPECT_EQ(PlayedAt(s, tip, up + c.m), 0);
          }
        }
      }
    }
  }
}

SwimSettings s0() { return Cycles(40, 1); }

// The frog kick's flexing blades bend toward the shins through the push alone, most in its
// middle, and lie straight through the glide and the recovery; lagging ones bend through the
// recovery and the push.  Both legs alike.
TEST(FlexingFins, FrogBladesBendInThePushAndLieStraightInTheGlide) {
  for (int32_t w : {16, 40, 60}) {
    const SwimSettings s = Cycles(w, 2);
    const CycleMarks c = MakeCycleMarks(s);
    for (FinMotion fins : {FinMotion::kFlex, FinMotion::kLag}) {
      MotionSettings m = Motion(KickStyle::kFrog);
      m.fins = fins;
      for (FinSegment seg : {FinSegment::kRoot, FinSegment::kTip, FinSegment::kWhole}) {
        const ChannelPlay blade = FinChannel(s, m, Side::kRight, seg);
        EXPECT_EQ(ChannelTrack(s, c, blade),
                  ChannelTrack(s, c, FinChannel(s, m, Side::kLeft, seg)));
        for (int64_t f = w + c.p[3]; f <= 2 * w + c.q[0] && f <= 2 * w; ++f) {
          EXPECT_EQ(PlayedAt(s, blade, f), 0) << "glide frame " << f;
        }
        const double push_mid = PlayedAt(s, blade, w + c.q[2]);
        EXPECT_LT(push_mid, 0);
        for (int64_t f = w + c.p[2]; f <= w + c.p[3]; ++f) {
          EXPECT_GE(PlayedAt(s, blade, f), push_mid) << "push frame " << f;
        }
        if (fins == FinMotion::kFlex) {
          for (int64_t f = w + c.q[0]; f <= w + c.p[2]; ++f) {
            EXPECT_EQ(PlayedAt(s, blade, f), 0) << "recovery frame " << f;
          }
        }
      }
    }
  }
  // The frog kick bends the knees no further than its limit, past which the feet meet.
  const ChannelPlay knee =
      Leg(s0(), Motion(KickStyle::kFrog, 140), Side::kLeft, LegPart::kShin, 'X');
  EXPECT_EQ(PlayedAt(s0(), knee, MakeCycleMarks(s0()).p[2]), kFrogKneeLimit);
  // And the dolphin kick no further than its own, past which the fins reach the arching trunk.
  const ChannelPlay dolphin =
      Leg(s0(), Motion(KickStyle::kDolphin, 140), Side::kLeft, LegPart::kShin, 'X');
  EXPECT_EQ(PlayedAt(s0(), dolphin, MakeCycleMarks(s0()).m), kDolphinKneeLimit);
  // The kick's own: flexing for all but the flutter kick, whose blades lag as they always did.
  EXPECT_EQ(FinsOf(Motion(KickStyle::kFlutter)), FinMotion::kLag);
  for (KickStyle kick : {KickStyle::kModified, KickStyle::kFrog, KickStyle::kDolphin}) {
    EXPECT_EQ(FinsOf(Motion(kick)), FinMotion::kFlex);
  }
}

}  // namespace

namespace {

// Each ready-made swim is accepted, kicks at a diver's rate with fins, and sets what it says; the
// cruising flutter is the measured one (48 frames, knee 20, ankle 12, smooth, flexing fins).
TEST(ReadySwims, AreAcceptedKickAtADiversRateAndSetWhatTheySay) {
  std::set<std::string> names;
  for (const ReadySwim& r : kReadySwims) {
    SCOPED_TRACE(r.name);
    names.insert(r.name);
    SwimSettings s;
    MotionSettings m;
    m.speed = 450;
    m.loop = true;
    std::string err;
    std::string upper = r.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(SetReadySwim(" " + upper, &s, &m, &err)) << err;
    EXPECT_TRUE(CheckSettings(s, &err)) << err;
    EXPECT_TRUE(CheckMotion(m, &err)) << err;
    EXPECT_EQ(s.wavelength, r.wavelength);
    EXPECT_EQ(m.kick, r.kick);
    EXPECT_EQ(KneeBend(m), r.knee);
    EXPECT_EQ(AnkleTurn(m), r.ankle);
    EXPECT_EQ(FinsOf(m), r.fins);
    EXPECT_EQ(m.speed, 450);  // the speed and the loop stay the user's
    EXPECT_TRUE(m.loop);
    const double rate = 30.0 / r.wavelength;
    EXPECT_GE(rate, 0.5);
    EXPECT_LE(rate, 0.7);
  }
  EXPECT_EQ(names.size(), std::size(kReadySwims));
  const ReadySwim& cruising = kReadySwims[0];
  EXPECT_EQ(std::string(cruising.name), "cruising");
  EXPECT_EQ(cruising.wavelength, 48);
  EXPECT_EQ(cruising.kick, KickStyle::kFlutter);
  EXPECT_EQ(cruising.knee, 20);
  EXPECT_EQ(cruising.ankle, 12);
  EXPECT_EQ(cruising.curve, KickCurve::kSmooth);
  EXPECT_EQ(cruising.fins, FinMotion::kFlex);
  SwimSettings s;
  MotionSettings m;
  std::string err;
  EXPECT_FALSE(SetReadySwim("sprint", &s, &m, &err));
  EXPECT_EQ(err,
            "The ready-made swim must be cruising, modified, frog or dolphin; 'sprint' is "
            "none of them");
  EXPECT_EQ(s.wavelength, SwimSettings{}.wavelength);
  EXPECT_EQ(m, MotionSettings{});
}

TEST(ReadySwims, KickRateIsThirtyFramesASecondOverTheCycle) {
  const struct {
    int32_t w;
    const char* text;
  } cases[] = {{20, "1.5 kicks a second"},
               {48, "0.63 kicks a second"},
               {30, "1 kick a second"},
               {60, "0.5 kicks a second"},
               {7, "4.29 kicks a second"},
               {1, "30 kicks a second"},
               {0, "no kick"},
               {-5, "no kick"},
               {INT32_MAX, "0 kicks a second"}};
  for (const auto& c : cases) EXPECT_EQ(KickRateText(c.w), c.text) << c.w;
}

}  // namespace

namespace {

// Calls f(s, c) for every accepted timing of the lists given, each with startomit 0 to 4.
template <typename F>
void ForEachTiming(std::initializer_list<int32_t> ws, std::initializer_list<int32_t> ns,
                   std::initializer_list<int32_t> eos, F&& f) {
  for (int32_t w : ws) {
    for (int32_t n : ns) {
      for (int32_t so = 0; so <= 4; ++so) {
        for (int32_t eo : eos) {
          SwimSettings s = Cycles(w, n);
          s.startomit = so;
          s.endomit = eo;
          std::string err;
          if (CheckSettings(s, &err)) f(s, MakeCycleMarks(s));
        }
      }
    }
  }
}

// Every channel a run keys, for the properties over all of them: the legs' five of each side and
// the fins' blades, each with whether it is one of the seven settings' own tracks.
struct RunChannel {
  std::string name;
  ChannelPlay play;
  bool seven_own;
};

std::vector<RunChannel> RunChannels(const SwimSettings& s, const MotionSettings& m) {
  const bool flutter = m.kick == KickStyle::kFlutter && m.curve == KickCurve::kStraight;
  std::vector<RunChannel> out;
  for (Side side : {Side::kRight, Side::kLeft}) {
    const std::string sn = side == Side::kRight ? "right " : "left ";
    for (const LegChannelId& ch : kLegChannels) {
      const ChannelPlay p = Leg(s, m, side, ch.part, ch.axis);
      if (p.keyed)
        out.push_back({sn + ch.name, p, flutter && ch.part == LegPart::kThigh && ch.axis == 'X'});
    }
    for (FinSegment seg : {FinSegment::kRoot, FinSegment::kTip, FinSegment::kWhole}) {
      const char* names[] = {"fin root", "fin tip", "fin"};
      out.push_back({sn + names[static_cast<size_t>(seg)], FinChannel(s, m, side, seg),
                     flutter && FinsOf(m) == FinMotion::kLag});
    }
  }
  // The trunk's, which the dolphin kick waves.
  for (const auto& [actor, rest] : {std::pair{"abdomen", 0}, {"chest", 0}, {"neck", -32}}) {
    const ChannelPlay p = BodyChannel(s, m, actor, 'X', rest);
    if (p.keyed) out.push_back({actor, p, false});
  }
  return out;
}

const MotionSettings kEveryMotion[] = {
    MotionSettings{},
    Motion(KickStyle::kFlutter, 20, 10),
    Motion(KickStyle::kFlutter, 25, 12, KickCurve::kSmooth),
    Motion(KickStyle::kModified),
    Motion(KickStyle::kModified, 80, 0, KickCurve::kSmooth),
    Motion(KickStyle::kFrog),
    Motion(KickStyle::kFrog, 100, 20, KickCurve::kSmooth),
    Motion(KickStyle::kDolphin),
    Motion(KickStyle::kDolphin, 45, 20, KickCurve::kSmooth),
    [] {
      MotionSettings m = Motion(KickStyle::kFlutter, 20, 10);
      m.fins = FinMotion::kFlex;
      return m;
    }(),
};

// The completion message states the length (one past the last thigh key); no track the kick adds
// or changes keys a frame after it, for any style, curve or timing (the short cycles put lag keys
// past the last thigh key).  The seven settings' own tracks keep every key of their marks.
TEST(ChannelKeys, NoKeyAfterTheLengthButInTheSevenSettingsOwnTracks) {
  ForEachTiming(
      {-9, -3, -2, -1, 0, 1, 2, 3, 4, 5, 7, 8, 20}, {0, 1, 2, 5}, {-3, -1, 0, 1, 3},
      [](const SwimSettings& s, const CycleMarks& c) {
        const std::optional<int32_t> length = AnimationLength(s, c);
        if (!length) return;
        for (const MotionSettings& m : kEveryMotion) {
          for (const RunChannel& ch : RunChannels(s, m)) {
            SCOPED_TRACE(testing::Message()
                         << MotionCaption(m) << " " << ch.name << " W " << s.wavelength
                         << " cycles " << s.ncycles << " omit " << s.startomit << "/" << s.endomit);
            const KeyTrack keys = ChannelTrack(s, c, ch.play);
            if (ch.seven_own) {
              if (ch.name.find("thigh") != std::string::npos) {
                EXPECT_EQ(keys, ThighTrack(s, c, ch.name[0] == 'r' ? Side::kRight : Side::kLeft));
              } else {
                EXPECT_EQ(keys, FinBladeTrack(s, c, ch.play.recipe.quarter0));
              }
              continue;
            }
            for (const Key& k : keys) EXPECT_LT(k.frame, *length) << "at frame " << k.frame;
          }
        }
      });
}

// The key runs of every channel, straight or smooth, cut at the length or not, hold the keys the
// channel produces; the middle passes stand for one another from a few cycles on.
TEST(ChannelKeys, RunsHoldTheKeysProducedForEveryStyleCurveAndTiming) {
  ForEachTiming(
      {-17, -8, -1, 0, 1, 2, 3, 5, 8, 13, 20}, {0, 1, 2, 7, 40}, {-9, -4, -1, 0, 2, 5, 30},
      [](const SwimSettings& s, const CycleMarks& c) {
        for (const MotionSettings& m : kEveryMotion) {
          for (const RunChannel& ch : RunChannels(s, m)) {
            struct Runs {
              std::multiset<std::pair<int64_t, int32_t>> keys;
              int64_t w;
            } runs{{}, s.wavelength};
            std::multiset<std::pair<int64_t, int32_t>> produced;
            ProduceChannelKeys(s, c, ch.play, [&](Key k) { produced.insert({k.frame, k.angle}); });
            ForEachChannelKeyRun(
                s, c, ch.play,
                [](void* ctx, int64_t first, int64_t count, int32_t angle) {
                  Runs* out = static_cast<Runs*>(ctx);
                  for (int64_t i = 0; i < count; ++i) out->keys.insert({first + i * out->w, angle});
                },
                &runs);
            EXPECT_EQ(runs.keys, produced)
                << MotionCaption(m) << " " << ch.name << " W " << s.wavelength << " cycles "
                << s.ncycles << " omit " << s.startomit << "/" << s.endomit;
            EXPECT_EQ(ChannelKeyCount(s, c, ch.play), static_cast<int64_t>(produced.size()));
          }
        }
      });
}

// A cursor's ceiling, for a cycle that runs backward, lies at or after every key still to come.
TEST(ChannelKeys, CeilingLiesAfterEveryKeyToComeWhenTheCycleRunsBackward) {
  for (int32_t w : {-20, -9, -8, -3, -1, 0}) {
    SwimSettings s = Cycles(w, 4);
    s.startomit = 1;
    const CycleMarks c = MakeCycleMarks(s);
    for (const MotionSettings& m : kEveryMotion) {
      for (const RunChannel& ch : RunChannels(s, m)) {
        std::vector<int64_t> ceilings;
        std::vector<int32_t> frames;
        ChannelCursor t = StartChannelKeys(s, c, ch.play);
        ceilings.push_back(ChannelKeyCeiling(t));
        for (Key k; NextChannelKey(&t, &k);) {
          frames.push_back(k.frame);
          ceilings.push_back(ChannelKeyCeiling(t));
        }
        for (size_t i = 0; i < frames.size(); ++i) {
          for (size_t j = i; j < frames.size(); ++j)
            EXPECT_GE(ceilings[i], frames[j]) << MotionCaption(m) << " " << ch.name << " W " << w;
          EXPECT_LE(ceilings[i], int64_t{frames[i]} - w + 1);
        }
      }
    }
  }
}

// A producer stops at the first key its emit answers false to, straight or smooth, cut at the
// length or not; an emit that answers nothing takes every key.
TEST(ChannelKeys, ProducersStopWhereEmitAnswersFalse) {
  const SwimSettings s = Cycles(20, 1000);
  const CycleMarks c = MakeCycleMarks(s);
  for (const MotionSettings& m : kEveryMotion) {
    for (const RunChannel& ch : RunChannels(s, m)) {
      for (int64_t stop_at : {1, 7}) {
        int64_t given = 0;
        ProduceChannelKeys(s, c, ch.play, [&](Key) { return ++given < stop_at; });
        EXPECT_EQ(given, stop_at) << MotionCaption(m) << " " << ch.name;
      }
      int64_t all = 0;
      ProduceChannelKeys(s, c, ch.play, [&](Key) { ++all; });
      EXPECT_EQ(all, ChannelKeyCount(s, c, ch.play));
    }
  }
  int64_t given = 0;
  ProduceKeys(s, c, ThighRecipe(s, Side::kLeft), [&](Key) { return ++given < 3; });
  EXPECT_EQ(given, 3);
}

}  // namespace
