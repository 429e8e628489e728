#include "bvh/bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/sideview.h"
#include "pictures/topview.h"
#include "posefile/body_pose.h"
#include "sink/test_sinks.h"

namespace {

SwimSettings Settings(int32_t w, int32_t ncycles, int32_t so, int32_t eo, int32_t down = 25,
                      int32_t up = 25, int32_t bend = 40) {
  SwimSettings s;
  s.wavelength = w;
  s.ncycles = ncycles;
  s.startomit = so;
  s.endomit = eo;
  s.downleg = down;
  s.upleg = up;
  s.bendfin = bend;
  NormalizeAngles(&s);
  return s;
}

std::string Bvh(const SwimSettings& s) {
  std::string out;
  EXPECT_TRUE(WriteBvh(StringSink(&out), s, MakeCycleMarks(s)));
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The value of a channel at frame f as Poser plays its keys, worked out the plain way: the keys
// sorted by frame (stable, so of one frame the last produced is last), the key that counts at each
// frame the last of its frame, straight lines between, held before the first and after the last.
double Reference(const std::vector<Key>& produced, int64_t f) {
  std::vector<Key> keys = produced;
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return a.frame < b.frame; });
  std::vector<Key> counted;
  for (const Key& k : keys) {
    if (!counted.empty() && counted.back().frame == k.frame) {
      counted.back() = k;
    } else {
      counted.push_back(k);
    }
  }
  if (counted.empty()) return 0;
  if (f <= counted.front().frame) return counted.front().angle;
  if (f >= counted.back().frame) return counted.back().angle;
  for (size_t i = 1; i < counted.size(); ++i) {
    if (f <= counted[i].frame) {
      const Key& a = counted[i - 1];
      const Key& b = counted[i];
      return a.angle + (static_cast<double>(b.angle) - a.angle) * static_cast<double>(f - a.frame) /
                           static_cast<double>(b.frame - a.frame);
    }
  }
  return counted.back().angle;
}

TEST(BvhNumbers, FourDecimalsAtMostNoExponentNoTrailingZero) {
  const struct {
    int64_t v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {900000, "90"},
      {-320000, "-32"},
      {125000, "12.5"},
      {-3333, "-0.3333"},
      {1, "0.0001"},
      {-1, "-0.0001"},
      {10, "0.001"},
      {int64_t{2147483647} * 10000, "2147483647"},
      {int64_t{-2147483647} * 10000 - 5000, "-2147483647.5"},
      {9540000, "954"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendFixed4(&out, c.v);
    EXPECT_EQ(out, std::string("x") + c.text) << c.v;
  }
}

// The player against the plain reference, at every frame of the file, for every small timing:
// cycles too short for a lag or with keys that step back, both ends left off, none, one cycle.
TEST(TrackPlayer, PlaysEveryFrameAsTheKeysSortedAndJoinedByStraightLines) {
  for (int32_t w : {-9, -1, 0, 1, 2, 3, 5, 6, 7, 8, 10, 20}) {
    for (int32_t n : {-1, 0, 1, 2, 3}) {
      for (int32_t so = 0; so <= 4; ++so) {
        for (int32_t eo : {-5, -3, -1, 0, 1, 2, 3, 6}) {
          SwimSettings s = Settings(w, n, so, eo, 30, 20, 41);
          std::string err;
          if (!CheckSettings(s, &err)) continue;
          const CycleMarks c = MakeCycleMarks(s);
          const int64_t frames = BvhFrameCount(s, c);
          for (const TrackRecipe& r :
               {ThighRecipe(s, Side::kRight),
                FinBladeRecipe(FinQuarter0Angle(s, Side::kLeft, true)), FinBladeRecipe(-41)}) {
            SCOPED_TRACE(testing::Message() << "W " << w << " cycles " << n << " omit " << so << "/"
                                            << eo << " quarter-0 " << r.quarter0);
            std::vector<Key> keys;
            ProduceKeys(s, c, r, [&](Key k) { keys.push_back(k); });
            TrackPlayer t;
            StartTrackPlayer(&t, s, c, r, frames - 1);
            for (int64_t f = 0; f < frames; ++f) {
              EXPECT_NEAR(static_cast<double>(PlayTrack(&t, f)) / 10000, Reference(keys, f),
                          0.00005 + 1e-9)
                  << "frame " << f;
            }
          }
        }
      }
    }
  }
}

TEST(TrackPlayer, RoundsToTheNearestTenThousandthHalfAwayFromZero) {
  const SwimSettings s = Settings(6, 1, 0, 0, 1, 1, 40);  // thigh keys (0, 1) (3, -1) (6, 1)
  const CycleMarks c = MakeCycleMarks(s);
  TrackPlayer t;
  StartTrackPlayer(&t, s, c, ThighRecipe(s, Side::kRight), 6);
  const int64_t expect[] = {10000, 3333, -3333, -10000, -3333, 3333, 10000};
  for (int64_t f = 0; f < 7; ++f) EXPECT_EQ(PlayTrack(&t, f), expect[f]) << f;

  // Half a ten thousandth rounds away from zero: one degree over 32 frames, 1/32 = 0.03125.
  const SwimSettings s64 = Settings(64, 1, 0, 0, 0, 1, 40);  // right (0, 0) (32, -1) (64, 0)
  StartTrackPlayer(&t, s64, MakeCycleMarks(s64), ThighRecipe(s64, Side::kRight), 64);
  EXPECT_EQ(PlayTrack(&t, 1), -313);
  EXPECT_EQ(PlayTrack(&t, 3), -938);
  StartTrackPlayer(&t, s64, MakeCycleMarks(s64), ThighRecipe(s64, Side::kLeft), 64);
  EXPECT_EQ(PlayTrack(&t, 1), -9688);  // left (0, -1) (32, 0) (64, -1)
  EXPECT_EQ(PlayTrack(&t, 33), -313);
  // Angles as large as the settings take, and the greatest span between two keys.
  const SwimSettings big = Settings(20, 1, 0, 0, 2147483647, 2147483647, 40);
  StartTrackPlayer(&t, big, MakeCycleMarks(big), ThighRecipe(big, Side::kRight), 20);
  EXPECT_EQ(PlayTrack(&t, 0), int64_t{2147483647} * 10000);
  EXPECT_EQ(PlayTrack(&t, 5), 0);
  EXPECT_EQ(PlayTrack(&t, 7), int64_t{-2147483647} * 10000 * 4 / 10);
}

// A long run is played holding the keys of a cycle or two, never the track.
TEST(TrackPlayer, HoldsAFewKeysWhateverTheLength) {
  for (int32_t w : {3, 8, 20, 1000}) {
    const SwimSettings s = Settings(w, 20000 / w + 50, 1, 2);
    const CycleMarks c = MakeCycleMarks(s);
    const int64_t frames = BvhFrameCount(s, c);
    TrackPlayer t;
    StartTrackPlayer(&t, s, c, FinBladeRecipe(20), frames - 1);
    size_t most = 0;
    for (int64_t f = 0; f < frames; ++f) {
      PlayTrack(&t, f);
      most = std::max(most, t.ahead.size());
    }
    EXPECT_FALSE(t.more) << w;  // every key read by the last frame
    EXPECT_LE(most, 12u) << "W " << w << ": " << KeyCount(s, c, FinBladeRecipe(20)) << " keys";
  }
}

TEST(BvhFile, TheHierarchyHasOneRootJointsWithThreeChannelsAndEndSites) {
  const std::string text = Bvh(SwimSettings{});
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "HIERARCHY");
  EXPECT_EQ(lines[1], "ROOT hip");
  EXPECT_EQ(lines[2], "{");
  EXPECT_EQ(lines[3], "\tOFFSET 0 0 0");
  EXPECT_EQ(lines[4], "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation");
  EXPECT_EQ(lines[5], "\tJOINT abdomen");
  EXPECT_EQ(lines[6], "\t{");
  EXPECT_EQ(lines[7], "\t\tOFFSET 0 10 0");
  EXPECT_EQ(lines[8], "\t\tCHANNELS 3 Zrotation Xrotation Yrotation");

  // Each joint once, under the parent its depth gives, with braces that balance.
  std::vector<std::string> names;
  int joints = 0, ends = 0, depth = 0, deepest = 0;
  size_t motion = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i];
    l.erase(0, l.find_first_not_of('\t'));
    if (l == "MOTION") {
      motion = i;
      break;
    }
    if (l.rfind("JOINT ", 0) == 0 || l.rfind("ROOT ", 0) == 0) {
      names.push_back(l.substr(l.find(' ') + 1));
      ++joints;
    }
    if (l == "End Site") ++ends;
    if (l == "{") deepest = std::max(deepest, ++depth);
    if (l == "}") --depth;
    EXPECT_GE(depth, 0) << i;
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(joints, 25);
  EXPECT_EQ(ends, 7);  // head, both hands, both toes, both fin blade tips
  ASSERT_EQ(names.size(), size_t{kBvhJointCount});
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kBvhJoints[i].name);
  ASSERT_GT(motion, 0u);
  EXPECT_EQ(lines[motion + 1], "Frames: 21");
  EXPECT_EQ(lines[motion + 2], "Frame Time: 0.0333333");
  EXPECT_EQ(lines.size(), motion + 3 + 21);

  // Every line ends in CR LF; no other CR or LF.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << i;
    }
    if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << i;
    }
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Each joint's value at a frame: the frame lines of the defaults and of the worked example with
// quarters left off, the angles put in by hand from the keys.
TEST(BvhFile, FrameLinesHoldTheRestValuesAndTheTracksPlayed) {
  // Channels in the file's order: the root's place and turn, then each joint's Z X Y.
  auto line = [](const char* r_thigh, const char* r_fin, const char* l_thigh, const char* l_fin) {
    std::string l = "0 95.4 0 0 90 0";    // hip
    l += " 0 0 0 0 0 0 0 -32 0 0 -47 0";  // abdomen, chest, neck, head
    l += " 0 0 0 70 0 0 0 0 0 0 0 0";     // rCollar, rShldr, rForeArm, rHand
    l += " 0 0 0 -70 0 0 0 0 0 0 0 0";    // the left arm
    l += std::string(" 0 ") + r_thigh + " 0 0 0 0 0 66 0 0 0 0";  // rThigh, rShin, rFoot, rToe
    l += std::string(" 0 ") + r_fin + " 0 0 " + r_fin + " 0";     // rFinBlade1, rFinBlade2
    l += std::string(" 0 ") + l_thigh + " 0 0 0 0 0 70 0 0 0 0";
    l += std::string(" 0 ") + l_fin + " 0 0 " + l_fin + " 0";
    return l;
  };
  const struct {
    SwimSettings s;
    size_t frame;
    std::string text;
  } cases[] = {
      // (0, 25) (10, -25) (20, 25); left fin (0, 20) (2, -20) (10, -20) (12, 20) (20, 20).
      {Settings(20, 1, 0, 0), 0, line("25", "-20", "-25", "20")},
      {Settings(20, 1, 0, 0), 1, line("20", "0", "-20", "0")},
      {Settings(20, 1, 0, 0), 5, line("0", "20", "0", "-20")},
      {Settings(20, 1, 0, 0), 11, line("-20", "0", "20", "0")},
      {Settings(20, 1, 0, 0), 20, line("25", "-20", "-25", "20")},
      // rThigh (0, 0) (5, -20) (15, 30) (20, 0); left fin (0, -20) (5, -20) (7, 20) ...
      {Settings(20, 2, 1, 3, 30, 20, 41), 3, line("-12", "20", "18", "-20")},
      {Settings(20, 2, 1, 3, 30, 20, 41), 6, line("-15", "0", "25", "0")},
      {Settings(20, 2, 1, 3, 30, 20, 41), 18, line("12", "20", "-8", "-20")},
      // Negative angles are the same settings.
      {Settings(20, 2, 1, 3, -30, -20, -41), 18, line("12", "20", "-8", "-20")},
      // Thirds: (0, 25) (3, -25) (6, 25) with W 6; the right fin (0, -20) (1, 20) (3, 20) ...
      {Settings(6, 1, 0, 0), 1, line("8.3333", "20", "-8.3333", "-20")},
      // No cycle: one key a track, held.
      {Settings(20, 0, 0, 0), 0, line("25", "-20", "-25", "20")},
      // No key at all: one frame, the rest pose.
      {Settings(20, 1, 0, 5), 0, line("0", "0", "0", "0")},
      // Frames running backwards: one frame, frame 0 as its keys give it.
      {Settings(-20, 1, 0, 0), 0, line("25", "-20", "-25", "20")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "W " << c.s.wavelength << " frame " << c.frame);
    const std::vector<std::string> lines = Lines(Bvh(c.s));
    size_t motion = 0;
    while (motion < lines.size() && lines[motion] != "MOTION") ++motion;
    ASSERT_LT(motion + 3 + c.frame, lines.size());
    EXPECT_EQ(lines[motion + 3 + c.frame], c.text);
  }
}

// Every channel the kick keys is in the file, played as the pose files' keys play: for each style,
// straight and smooth, every joint's three turns at every frame; and the kicks' shapes read back
// from the file: the dolphin's legs in phase, the frog's mirrored, the flutter's half a cycle
// apart.
TEST(BvhFile, EveryChannelOfEachKickPlaysAsThePoseFilesKeys) {
  const struct {
    KickStyle kick;
    KickCurve curve;
  } cases[] = {{KickStyle::kFlutter, KickCurve::kSmooth},
               {KickStyle::kModified, KickCurve::kStraight},
               {KickStyle::kFrog, KickCurve::kStraight},
               {KickStyle::kFrog, KickCurve::kSmooth},
               {KickStyle::kDolphin, KickCurve::kStraight}};
  const SwimSettings s = Settings(24, 2, 0, 0);
  const CycleMarks c = MakeCycleMarks(s);
  constexpr char kAxisName[kBvhAxisCount] = {'Z', 'X', 'Y'};
  for (const auto& k : cases) {
    MotionSettings motion;
    motion.kick = k.kick;
    motion.curve = k.curve;
    if (k.kick == KickStyle::kFlutter) {
      motion.knee = 20;
      motion.ankle = 10;
    }
    SCOPED_TRACE(MotionCaption(motion));
    std::string text;
    ASSERT_TRUE(WriteBvh(StringSink(&text), s, c, motion));
    EXPECT_EQ(BvhBytes(s, c, motion), text.size());
    const std::vector<std::string> lines = Lines(text);
    size_t motion_line = 0;
    while (motion_line < lines.size() && lines[motion_line] != "MOTION") ++motion_line;
    const BvhMotion m = MakeBvhMotion(s, motion);
    // values[f][joint][axis]
    std::vector<std::vector<std::array<double, kBvhAxisCount>>> values;
    for (int64_t f = 0; f < 49; ++f) {
      std::istringstream in(lines.at(motion_line + 3 + static_cast<size_t>(f)));
      double v;
      for (int i = 0; i < 3; ++i) in >> v;  // the root's place
      values.emplace_back(kBvhJointCount);
      for (size_t j = 0; j < kBvhJointCount; ++j)
        for (size_t a = 0; a < kBvhAxisCount; ++a) in >> values.back()[j][a];
    }
    int keyed = 0;
    for (size_t j = 0; j < kBvhJointCount; ++j) {
      for (size_t a = 0; a < kBvhAxisCount; ++a) {
        const bool blade = j == kBvhRFinBlade1 || j == kBvhRFinBlade2 || j == kBvhLFinBlade1 ||
                           j == kBvhLFinBlade2;
        const Side side = kBvhJoints[j].name[0] == 'r' ? Side::kRight : Side::kLeft;
        const ChannelPlay want =
            blade && a == kBvhX
                ? FinChannel(s, motion, side,
                             j == kBvhRFinBlade1 || j == kBvhLFinBlade1 ? FinSegment::kRoot
                                                                        : FinSegment::kTip)
                : BodyChannel(s, motion, kBvhJoints[j].name, kAxisName[a], m.channel[j][a].rest);
        EXPECT_EQ(m.channel[j][a].keyed, want.keyed) << kBvhJoints[j].name << " " << kAxisName[a];
        if (want.keyed) ++keyed;
        const KeyTrack keys = ChannelTrack(s, c, want);
        for (int64_t f = 0; f < 49; ++f) {
          const double expected = want.keyed ? Reference(keys, f) : want.rest;
          EXPECT_NEAR(values[static_cast<size_t>(f)][j][a], expected, 5e-5)
              << kBvhJoints[j].name << " " << kAxisName[a] << " frame " << f;
        }
      }
    }
    // the thighs' X and the four blades, the knees' and feet's X; the frog's thighs' Z and Y too,
    // the dolphin's abdomen, chest and neck
    EXPECT_EQ(keyed, k.kick == KickStyle::kFrog ? 14 : k.kick == KickStyle::kDolphin ? 13 : 10);
    for (int64_t f = 0; f + 12 < 49; ++f) {
      const auto& now = values[static_cast<size_t>(f)];
      for (auto [r, l] : {std::pair{kBvhRThigh, kBvhLThigh}, {kBvhRShin, kBvhLShin}}) {
        for (size_t a = 0; a < kBvhAxisCount; ++a) {
          const double right = now[r][a], left = now[l][a];
          switch (k.kick) {
            case KickStyle::kDolphin:
              EXPECT_EQ(left, right) << f;
              break;
            case KickStyle::kFrog:
              EXPECT_EQ(left, a == kBvhX ? right : -right) << f;
              break;
            default:
              EXPECT_EQ(left, values[static_cast<size_t>(f + 12)][r][a]) << f;
          }
        }
      }
    }
  }
}

TEST(BvhFile, FrameCountIsTheAnimationLengthOrOne) {
  const struct {
    SwimSettings s;
    int64_t frames;
  } cases[] = {
      {Settings(20, 1, 0, 0), 21},     {Settings(20, 2, 1, 3), 21}, {Settings(20, 1, 0, -3), 36},
      {Settings(5, 1, 1, 0), 5},       {Settings(20, 0, 0, 0), 1},  {Settings(20, 1, 0, 5), 1},
      {Settings(20, -1, 0, 0), 1},     {Settings(-20, 1, 0, 0), 1}, {Settings(0, 3, 0, 0), 1},
      {Settings(20, 100, 0, 0), 2001},
  };
  for (const auto& c : cases) {
    const CycleMarks m = MakeCycleMarks(c.s);
    EXPECT_EQ(BvhFrameCount(c.s, m), c.frames) << c.s.wavelength << " " << c.s.ncycles;
    const std::string text = Bvh(c.s);
    EXPECT_NE(text.find("\r\nFrames: " + std::to_string(c.frames) + "\r\n"), std::string::npos);
    EXPECT_EQ(BvhBytes(c.s, m), text.size());
  }
}

// The rest values and the keyed channels are the body pose's, joint by joint and axis by axis.
TEST(BvhMotion, RestValuesAndTracksAreThoseOfThePoseFiles) {
  const SwimSettings s = Settings(20, 2, 1, 3, 30, 20, 41);
  const BvhMotion m = MakeBvhMotion(s);
  const struct {
    Channel channel;
    BvhAxis axis;
  } axes[] = {{Channel::kRotateZ, kBvhZ}, {Channel::kRotateX, kBvhX}, {Channel::kRotateY, kBvhY}};
  int rows = 0;
  for (const BodyActorRow& row : BodyActorTable) {
    SCOPED_TRACE(row.actor);
    size_t j = 0;
    while (j < kBvhJointCount && std::strcmp(kBvhJoints[j].name, row.actor) != 0) ++j;
    ASSERT_LT(j, size_t{kBvhJointCount});
    ++rows;
    for (const auto& a : axes) {
      const BvhChannel& ch = m.channel[j][a.axis];
      if (row.keyed_only) {  // a thigh: its rotateX keyed, by default nothing else
        EXPECT_EQ(ch.keyed, a.channel == Channel::kRotateX);
        if (ch.keyed) {
          const TrackRecipe want = ThighRecipe(s, row.actor[0] == 'r' ? Side::kRight : Side::kLeft);
          EXPECT_EQ(ch.recipe.quarter0, want.quarter0);
          EXPECT_EQ(ch.recipe.quarter2, want.quarter2);
        }
        continue;
      }
      int32_t rest = 0;
      for (size_t i = 0; i < row.count; ++i) {
        if (row.channels[i] == a.channel) rest = row.rest[i];
      }
      EXPECT_FALSE(ch.keyed);
      EXPECT_EQ(ch.rest, rest);
    }
  }
  EXPECT_EQ(rows, 21);
  // The fin blade joints: their side's half-bend track, the same for both segments; nothing else.
  for (const auto& [joint, side] : {std::pair{kBvhRFinBlade1, Side::kRight},
                                    {kBvhRFinBlade2, Side::kRight},
                                    {kBvhLFinBlade1, Side::kLeft},
                                    {kBvhLFinBlade2, Side::kLeft}}) {
    const BvhChannel& ch = m.channel[joint][kBvhX];
    ASSERT_TRUE(ch.keyed) << kBvhJoints[joint].name;
    EXPECT_EQ(ch.recipe.kind, TrackKind::kFinBlade);
    EXPECT_EQ(ch.recipe.quarter0, FinQuarter0Angle(s, side, true));
    EXPECT_FALSE(m.channel[joint][kBvhZ].keyed || m.channel[joint][kBvhY].keyed);
    EXPECT_EQ(m.channel[joint][kBvhZ].rest, 0);
  }
}

// The skeleton: a figure about 1.8 m tall standing on the floor, arms out along X, fins about 60
// cm.
TEST(BvhSkeleton, AStandingAdultWithFins) {
  int32_t y[kBvhJointCount], x[kBvhJointCount], z[kBvhJointCount];
  int32_t parent[kBvhJointCount];
  std::vector<int32_t> chain;  // the open joints by depth
  int32_t top = 0, bottom = 1 << 30, reach = 0, fin_tip = 0;
  for (int32_t i = 0; i < kBvhJointCount; ++i) {
    const BvhJoint& j = kBvhJoints[i];
    ASSERT_LE(static_cast<size_t>(j.depth), chain.size()) << j.name;
    chain.resize(static_cast<size_t>(j.depth));
    parent[i] = chain.empty() ? -1 : chain.back();
    const int32_t px = parent[i] < 0 ? 0 : x[parent[i]];
    const int32_t py = parent[i] < 0 ? kBvhHipHeightMm : y[parent[i]];
    const int32_t pz = parent[i] < 0 ? 0 : z[parent[i]];
    x[i] = px + j.offset_mm[0];
    y[i] = py + j.offset_mm[1];
    z[i] = pz + j.offset_mm[2];
    chain.push_back(i);
    const bool leaf = i + 1 == kBvhJointCount || kBvhJoints[i + 1].depth <= j.depth;
    if (leaf) {
      top = std::max(top, y[i] + j.end_mm[1]);
      reach = std::max(reach, std::abs(x[i] + j.end_mm[0]));
      fin_tip = std::max(fin_tip, z[i] + j.end_mm[2]);
    } else {
      EXPECT_EQ(j.end_mm[0] | j.end_mm[1] | j.end_mm[2], 0) << j.name;
    }
    bottom = std::min(bottom, y[i]);
  }
  EXPECT_EQ(top, 1800);
  EXPECT_GE(bottom, 0);
  EXPECT_LE(bottom, 30);               // the toes just above the floor
  EXPECT_NEAR(2 * reach, 1800, 200);   // arm span about the height
  EXPECT_NEAR(fin_tip + 50, 600, 50);  // from the heel, 5 cm behind the ankle, to the blade's tip
  EXPECT_EQ(parent[kBvhRFinBlade1], kBvhRFoot);
  EXPECT_EQ(parent[kBvhLFinBlade2], kBvhLFinBlade1);
  EXPECT_EQ(parent[kBvhHead], kBvhNeck);
  // Mirror images left and right.
  for (const auto& [r, l] : {std::pair{kBvhRHand, kBvhLHand},
                             {kBvhRFoot, kBvhLFoot},
                             {kBvhRFinBlade2, kBvhLFinBlade2}}) {
    EXPECT_EQ(x[r], -x[l]);
    EXPECT_EQ(y[r], y[l]);
    EXPECT_EQ(z[r], z[l]);
  }
}

TEST(BvhFile, ASinkThatRefusesStopsTheWriterWithTheBytesBeforeIt) {
  const SwimSettings s = Settings(20, 3000, 0, 0);  // about 13 MB: many blocks
  const std::string whole = Bvh(s);
  for (uint64_t limit :
       {uint64_t{0}, uint64_t{100}, uint64_t{300000}, uint64_t{whole.size() - 1}}) {
    FailAfter f;
    f.limit = limit;
    EXPECT_FALSE(WriteBvh(FailAfterSink(&f), s, MakeCycleMarks(s))) << limit;
    EXPECT_EQ(f.refused, 1) << limit;  // nothing offered after the refusal
    EXPECT_EQ(whole.compare(0, f.got.size(), f.got), 0) << limit;
  }
  FailAfter f;
  f.limit = whole.size();
  EXPECT_TRUE(WriteBvh(FailAfterSink(&f), s, MakeCycleMarks(s)));
  EXPECT_EQ(f.got, whole);
}

// Fixed4Bytes is the text's length, at every width, sign and number of decimals.
TEST(BvhSize, Fixed4BytesIsTheTextsLength) {
  for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{10}, int64_t{9999}, int64_t{10000},
                    int64_t{-10000}, int64_t{99990}, int64_t{100000}, int64_t{-125000},
                    int64_t{2147483647} * 10000, int64_t{-2147483647} * 10000 - 9999}) {
    std::string text;
    AppendFixed4(&text, v);
    EXPECT_EQ(Fixed4Bytes(v), text.size()) << v;
  }
}

// The bytes of a line between two keys, counted in closed form, are those of its values written
// one by one: short and long lines, rising and falling, across zero, across powers of ten, with
// ties, with the largest angles and the longest lines (windows of them).
TEST(BvhSize, LineBytesAreThoseOfTheValuesWritten) {
  const struct {
    int32_t a, b;
    int64_t d, t0, t1;
  } cases[] = {
      {0, 25, 5, 0, 5},
      {0, 25, 3, 0, 3},
      {25, -25, 500, 0, 500},
      {-25, 25, 777, 3, 771},
      {-1, 1, 20000, 0, 20000},  // ties at the halves, on both sides of zero
      {1, -1, 20000, 1, 19999},
      {7, 3, 64, 0, 64},
      {0, 1, 3, 0, 3},
      {-40, 40, 160000, 0, 160000},  // every value a multiple of 10^-4... and not
      {999, 1001, 4000, 0, 4000},    // whole digits change
      {-999, -1001, 4000, 0, 4000},
      {2147483647, -2147483647, 4294967294, 0, 5000},
      {2147483647, -2147483647, 4294967294, 2147483000, 2147486000},
      {2147483647, -2147483647, 4294967294, 4294960000, 4294967294},
      {-2147483647, 2147483647, 4294967293, 1073741000, 1073745000},
      {-2147483647, 2147483647, 3, 0, 3},
      {123456789, 123456788, 2000000000, 1000000000, 1000003000},
      {0, 2147483647, 1000000007, 999990000, 1000000007},
      {-3, 2147483647, 99991, 0, 99991},
  };
  for (const auto& c : cases) {
    uint64_t one_by_one = 0;
    for (int64_t t = c.t0; t < c.t1; ++t) {
      std::string text;
      AppendFixed4(&text, PlayedBetween(c.a, c.b, t, c.d));
      one_by_one += text.size();
    }
    EXPECT_EQ(LineBytes(c.a, c.b, c.d, c.t0, c.t1), one_by_one)
        << c.a << " to " << c.b << " over " << c.d << ", " << c.t0 << " .. " << c.t1;
  }
  // Many small lines of every shape.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int i = 0; i < 3000; ++i) {
    const int32_t a = static_cast<int32_t>(next(2001)) - 1000;
    const int32_t b = static_cast<int32_t>(next(2001)) - 1000;
    const int64_t d = 1 + next(3000);
    const int64_t t0 = next(static_cast<uint32_t>(d)),
                  t1 = t0 + next(static_cast<uint32_t>(d - t0 + 1));
    uint64_t one_by_one = 0;
    for (int64_t t = t0; t < t1; ++t) one_by_one += Fixed4Bytes(PlayedBetween(a, b, t, d));
    ASSERT_EQ(LineBytes(a, b, d, t0, t1), one_by_one) << a << " to " << b << " over " << d;
  }
}

// The motion file's listed size is the bytes it writes, for every style and curve, cycles that
// run forward and backward, short cycles whose keys crowd, long ones whose lines are long, many
// cycles (where a middle one stands for the rest) and the largest angles.
TEST(BvhSize, ListedSizeIsTheBytesWritten) {
  const MotionSettings motions[] = {
      MotionSettings{},
      [] {
        MotionSettings m;
        m.knee = 20;
        m.ankle = 10;
        m.curve = KickCurve::kSmooth;
        return m;
      }(),
      [] {
        MotionSettings m;
        m.kick = KickStyle::kModified;
        return m;
      }(),
      [] {
        MotionSettings m;
        m.kick = KickStyle::kFrog;
        m.curve = KickCurve::kSmooth;
        return m;
      }(),
      [] {
        MotionSettings m;
        m.kick = KickStyle::kDolphin;
        return m;
      }(),
      [] {  // travelling, the closing frame left off, the blades flexing, the trunk waving
        MotionSettings m;
        m.kick = KickStyle::kDolphin;
        m.curve = KickCurve::kSmooth;
        m.fins = FinMotion::kFlex;
        m.speed = 4999;
        m.loop = true;
        return m;
      }(),
      [] {
        MotionSettings m;
        m.speed = 7;
        m.fins = FinMotion::kFlex;
        return m;
      }(),
  };
  std::vector<SwimSettings> runs;
  for (int32_t w : {-9, -1, 0, 1, 2, 3, 4, 7, 8, 20, 33}) {
    for (int32_t n : {0, 1, 2, 6, 11}) {
      for (const auto& [so, eo] : {std::pair{0, 0}, std::pair{1, 3}, std::pair{4, -2},
                                   std::pair{3, 1}, std::pair{2, -9}}) {
        runs.push_back(Settings(w, n, so, eo, 25, 17, 41));
      }
    }
  }
  runs.push_back(Settings(20, 3, 0, 0, 2147483647, 2147483647, 2147483647));
  runs.push_back(Settings(997, 9, 1, 2, 33, 1000000, 7));              // lines of a hundred frames
  runs.push_back(Settings(60000, 2, 0, 1, 2147483647, 5, 123456789));  // lines of thousands
  runs.push_back(Settings(-715827882, 0, 0, -4, 2147483647, 2147483647, 2147483647));
  runs.push_back(Settings(1, 500000, 0, 0));
  for (const SwimSettings& s : runs) {
    std::string err;
    if (!CheckSettings(s, &err)) continue;
    const CycleMarks c = MakeCycleMarks(s);
    for (const MotionSettings& m : motions) {
      uint64_t written = 0;
      ASSERT_TRUE(WriteBvh(CountSink(&written), s, c, m));
      EXPECT_EQ(BvhBytes(s, c, m), written)
          << MotionCaption(m) << " W " << s.wavelength << " cycles " << s.ncycles << " omit "
          << s.startomit << "/" << s.endomit << " angles " << s.downleg << "/" << s.upleg << "/"
          << s.bendfin;
    }
  }
}

// Each cycle more adds the same bytes (the "Frames:" line aside), up to the longest run accepted:
// the size of a run too long to write, found as quickly as a short one, is the short one's grown
// cycle by cycle.
TEST(BvhSize, EachCycleAddsTheSameBytesUpToTheLongestRun) {
  for (int32_t w : {1, 2, 3}) {
    for (KickStyle kick : {KickStyle::kFlutter, KickStyle::kFrog}) {
      MotionSettings m;
      m.kick = kick;
      m.curve = KickCurve::kSmooth;
      auto grown = [&](int32_t n) {
        const SwimSettings s = Settings(w, n, 1, 2);
        const SwimSettings less = Settings(w, n - 1, 1, 2);
        std::string err;
        EXPECT_TRUE(CheckSettings(s, &err)) << err;
        const int64_t frames = BvhFrameCount(s, MakeCycleMarks(s));
        const int64_t frames_less = BvhFrameCount(less, MakeCycleMarks(less));
        const int64_t digits = static_cast<int64_t>(std::to_string(frames).size()) -
                               static_cast<int64_t>(std::to_string(frames_less).size());
        return static_cast<int64_t>(BvhBytes(s, MakeCycleMarks(s), m) -
                                    BvhBytes(less, MakeCycleMarks(less), m)) -
               digits;
      };
      const int32_t longest = w == 1 ? 536870910 : (INT32_MAX - 2) / w / 4;  // the frames fit
      EXPECT_EQ(grown(longest), grown(40)) << "W " << w << " " << MotionCaption(m);
    }
  }
}

// A cycle of 0 frames or fewer makes a file of one frame, whose value at frame 0 the player finds
// among the keys of a pass or two, however many cycles the run has.
TEST(TrackPlayer, ReadsAFewKeysForACycleOfNoFramesOrFewer) {
  for (int32_t w : {-20, -9, -1, 0}) {
    for (int32_t n : {3, 1000000}) {
      const SwimSettings s = Settings(w, n, 1, 2);
      const CycleMarks c = MakeCycleMarks(s);
      ASSERT_EQ(BvhFrameCount(s, c), 1);
      for (KickStyle kick : {KickStyle::kFlutter, KickStyle::kModified, KickStyle::kFrog}) {
        MotionSettings m;
        m.kick = kick;
        const BvhMotion motion = MakeBvhMotion(s, m);
        for (const auto& joint : motion.channel) {
          for (const BvhChannel& ch : joint) {
            if (!ch.keyed) continue;
            TrackPlayer t;
            StartTrackPlayer(&t, s, c, ch, 0);
            const int64_t v = PlayTrack(&t, 0);
            EXPECT_LE(t.keys_read, 40) << "W " << w << " cycles " << n;
            // The same value as from every key, for the short run.
            if (n == 3) {
              EXPECT_NEAR(static_cast<double>(v) / 10000, Reference(ChannelTrack(s, c, ch), 0),
                          1e-4);
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

std::string Bvh(const SwimSettings& s, const MotionSettings& m) {
  std::string out;
  EXPECT_TRUE(WriteBvh(StringSink(&out), s, MakeCycleMarks(s), m));
  return out;
}

// The frame lines of a motion file, each as its numbers.
std::vector<std::vector<double>> Frames(const std::string& text) {
  std::vector<std::vector<double>> frames;
  bool motion = false;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("Frame Time:", 0) == 0) {
      motion = true;
      continue;
    }
    if (!motion || line.empty()) continue;
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    frames.push_back(v);
  }
  return frames;
}

using Vec = std::array<double, 3>;
using Mat = std::array<std::array<double, 3>, 3>;

Mat Mul(const Mat& a, const Mat& b) {
  Mat out{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      for (size_t k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
  return out;
}

Vec Apply(const Mat& a, const Vec& v) {
  Vec out{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t k = 0; k < 3; ++k) out[i] += a[i][k] * v[k];
  return out;
}

// A turn of deg degrees about axis 0 (X), 1 (Y) or 2 (Z).
Mat Turn(size_t axis, double deg) {
  const double r = deg * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
  Mat m{};
  const size_t i = (axis + 1) % 3, j = (axis + 2) % 3;
  m[axis][axis] = 1;
  m[i][i] = c;
  m[i][j] = -s;
  m[j][i] = s;
  m[j][j] = c;
  return m;
}

// Every joint's place (cm) and its End Site's, by forward kinematics of one frame line: offsets in
// the file's order, each joint turned by its Z, then X, then Y channel.
struct Pose {
  Vec at[kBvhJointCount];
  Vec end[kBvhJointCount];
};

Pose Kinematics(const std::vector<double>& frame) {
  Pose p{};
  Mat turn[kBvhJointCount];
  std::vector<size_t> parents;  // the open joints, by depth
  size_t ch = 3;
  for (size_t j = 0; j < kBvhJointCount; ++j) {
    const BvhJoint& joint = kBvhJoints[j];
    parents.resize(static_cast<size_t>(joint.depth));
    const Mat local = Mul(Mul(Turn(2, frame[ch]), Turn(0, frame[ch + 1])), Turn(1, frame[ch + 2]));
    ch += 3;
    const Vec off{joint.offset_mm[0] / 10.0, joint.offset_mm[1] / 10.0, joint.offset_mm[2] / 10.0};
    if (joint.depth == 0) {
      p.at[j] = {frame[0] + off[0], frame[1] + off[1], frame[2] + off[2]};
      turn[j] = local;
    } else {
      const size_t up = parents.back();
      const Vec d = Apply(turn[up], off);
      p.at[j] = {p.at[up][0] + d[0], p.at[up][1] + d[1], p.at[up][2] + d[2]};
      turn[j] = Mul(turn[up], local);
    }
    const Vec e =
        Apply(turn[j], {joint.end_mm[0] / 10.0, joint.end_mm[1] / 10.0, joint.end_mm[2] / 10.0});
    p.end[j] = {p.at[j][0] + e[0], p.at[j][1] + e[1], p.at[j][2] + e[2]};
    parents.push_back(j);
  }
  return p;
}

double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The least distance between the segments ab and cd, by sampling one and projecting onto the
// other (fine enough for centimetres).
double SegmentDistance(const Vec& a, const Vec& b, const Vec& c, const Vec& d) {
  double best = 1e300;
  const Vec cd = Minus(d, c);
  const double len2 = std::max(Dot(cd, cd), 1e-12);
  for (int i = 0; i <= 64; ++i) {
    const double t = static_cast<double>(i) / 64.0;
    const Vec p{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
    const double u = std::clamp(Dot(Minus(p, c), cd) / len2, 0.0, 1.0);
    const Vec q{c[0] + cd[0] * u, c[1] + cd[1] * u, c[2] + cd[2] * u};
    const Vec pq = Minus(p, q);
    best = std::min(best, std::sqrt(Dot(pq, pq)));
  }
  return best;
}

// One part of the figure for the distances: a segment between two joints (or a joint and its End
// Site) and the 3D view's radius about it (cm; a blade's half thickness).
struct Part {
  const char* name;
  BvhJointId from;
  BvhJointId to;  // kBvhJointCount: from's End Site
  double radius;
};

void Ends(const Pose& p, const Part& part, Vec* a, Vec* b) {
  *a = p.at[part.from];
  *b = part.to == kBvhJointCount ? p.end[part.from] : p.at[part.to];
}

constexpr Part kRightParts[] = {
    {"right foot", kBvhRFoot, kBvhRToe, 5},
    {"right blade root", kBvhRFinBlade1, kBvhRFinBlade2, 0.6},
    {"right blade tip", kBvhRFinBlade2, kBvhJointCount, 0.6},
};
constexpr Part kLeftParts[] = {
    {"left foot", kBvhLFoot, kBvhLToe, 5},
    {"left blade root", kBvhLFinBlade1, kBvhLFinBlade2, 0.6},
    {"left blade tip", kBvhLFinBlade2, kBvhJointCount, 0.6},
};
constexpr Part kTrunk[] = {
    {"hip", kBvhHip, kBvhAbdomen, 13},
    {"abdomen", kBvhAbdomen, kBvhChest, 13.5},
    {"chest", kBvhChest, kBvhNeck, 15},
};

// Frame by frame through the motion file of s and m: each foot stays between neutral and its
// pointed rest, no knee straightens past straight or bends past 140, and the feet and blades of
// one leg keep clear of the other's and of the trunk (the 3D view's radii about the skeleton's
// segments).
void ExpectFigureInRangeAndClear(const SwimSettings& s, const MotionSettings& m) {
  constexpr double kRest[2] = {66, 70};  // the feet's rest rotateX: right, left
  const size_t foot_x[2] = {3 + 3 * kBvhRFoot + 1, 3 + 3 * kBvhLFoot + 1};
  const size_t shin_x[2] = {3 + 3 * kBvhRShin + 1, 3 + 3 * kBvhLShin + 1};
  const auto frames = Frames(Bvh(s, m));
  double least = 1e300;
  std::string where;
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<double>& v = frames[f];
    for (size_t side = 0; side < 2; ++side) {
      EXPECT_LE(v[foot_x[side]], kRest[side] + 1e-9) << "frame " << f;
      EXPECT_GE(v[foot_x[side]], kRest[side] - 45 - 1e-9) << "frame " << f;
      EXPECT_GE(v[shin_x[side]], -1e-9) << "frame " << f;
      EXPECT_LE(v[shin_x[side]], 140 + 1e-9) << "frame " << f;
    }
    const Pose p = Kinematics(v);
    auto check = [&](const Part& x, const Part& y) {
      Vec a, b, c, d;
      Ends(p, x, &a, &b);
      Ends(p, y, &c, &d);
      const double gap = SegmentDistance(a, b, c, d) - x.radius - y.radius;
      if (gap < least) {
        least = gap;
        where = std::string(x.name) + " and " + y.name + ", frame " + std::to_string(f);
      }
    };
    for (const Part& r : kRightParts) {
      for (const Part& l : kLeftParts) check(r, l);
    }
    for (const Part& t : kTrunk) {
      for (const Part& r : kRightParts) check(t, r);
      for (const Part& l : kLeftParts) check(t, l);
    }
  }
  EXPECT_GT(least, 0) << where;
}

// Over a grid of accepted settings, every style and both fin motions, knee, ankle, hip angles and
// fin bend at their ends and between.
TEST(BvhFigure, JointsStayInRangeAndLegsFinsAndTrunkNeverMeet) {
  for (KickStyle kick :
       {KickStyle::kFlutter, KickStyle::kModified, KickStyle::kFrog, KickStyle::kDolphin}) {
    for (FinMotion fins : {FinMotion::kLag, FinMotion::kFlex}) {
      for (std::optional<int32_t> knee : {std::optional<int32_t>{}, {0}, {70}, {140}}) {
        for (std::optional<int32_t> ankle : {std::optional<int32_t>{}, {0}, {45}}) {
          for (int32_t hips : {0, 25, 45}) {
            for (int32_t bend : {0, 40, 90}) {
              MotionSettings m;
              m.kick = kick;
              m.fins = fins;
              m.knee = knee;
              m.ankle = ankle;
              SCOPED_TRACE(testing::Message() << MotionCaption(m) << ", hips " << hips << ", bend "
                                              << bend << ", fins " << static_cast<int>(fins));
              ExpectFigureInRangeAndClear(Settings(16, 1, 0, 0, hips, hips, bend), m);
            }
          }
        }
      }
    }
  }
}

// The same for the ready-made swims, with the seven's default angles and their extremes here.
TEST(BvhFigure, ReadyMadeSwimsStayInRangeAndClear) {
  for (const ReadySwim& r : kReadySwims) {
    for (int32_t hips : {25, 45}) {
      SwimSettings s = Settings(20, 2, 0, 0, hips, hips, 40);
      MotionSettings m;
      std::string err;
      ASSERT_TRUE(SetReadySwim(r.name, &s, &m, &err)) << err;
      SCOPED_TRACE(testing::Message() << r.name << ", hips " << hips);
      ExpectFigureInRangeAndClear(s, m);
    }
  }
}

// The looping file leaves off the closing frame, which repeats the first for whole cycles; the
// speed moves the root forward (toward the head, +Z) by speed times time and nothing else.
TEST(BvhFile, LoopLeavesOffTheClosingFrameAndTheRootTravelsAtTheSpeed) {
  for (const SwimSettings& s :
       {Settings(20, 1, 0, 0), Settings(48, 3, 0, 0), Settings(7, 2, 1, 3), Settings(0, 1, 0, 0)}) {
    MotionSettings m;
    const std::vector<std::string> plain = Lines(Bvh(s, m));
    m.loop = true;
    const std::vector<std::string> loop = Lines(Bvh(s, m));
    const int64_t n = BvhFrameCount(s, MakeCycleMarks(s));
    const int64_t kept = n > 1 ? n - 1 : n;
    EXPECT_EQ(BvhFrameCount(s, MakeCycleMarks(s), m), kept);
    ASSERT_EQ(plain.size() - loop.size(), static_cast<size_t>(n - kept));
    for (size_t i = 0; i < loop.size(); ++i) {
      if (loop[i].rfind("Frames:", 0) == 0) {
        EXPECT_EQ(loop[i], "Frames: " + std::to_string(kept));
      } else {
        EXPECT_EQ(loop[i], plain[i]);
      }
    }
    const auto frames = Frames(Bvh(s, MotionSettings{}));
    if (s.startomit == 0 && s.endomit == 0 && frames.size() > 1) {
      EXPECT_EQ(frames.back(), frames.front()) << "whole cycles close on themselves";
    }
    for (int32_t speed : {0, 450, 1, 5000}) {
      MotionSettings moving;
      moving.speed = speed;
      const auto moved = Frames(Bvh(s, moving));
      ASSERT_EQ(moved.size(), frames.size());
      for (size_t f = 0; f < moved.size(); ++f) {
        const double metres = speed / 1000.0 * static_cast<double>(f) / 30;
        EXPECT_NEAR(moved[f][2] / 100, metres, 0.5e-6) << "speed " << speed << " frame " << f;
        std::vector<double> still = moved[f];
        still[2] = 0;
        EXPECT_EQ(still, frames[f]);
      }
    }
  }
}

}  // namespace

namespace {

// The elevation (degrees, up positive: toward the diver's back) of the line from joint a to b.
double Elevation(const Vec& a, const Vec& b) {
  const Vec d = Minus(b, a);
  return std::asin(d[1] / std::sqrt(Dot(d, d))) * 180 / std::numbers::pi;
}

// The dolphin kick is a wave down the body: each part of it, from the upper trunk through the
// lower trunk, the thigh and the shin to the fin, reaches its highest pitch later than the one
// above it and swings wider; the head keeps its pitch.  Measured through the motion file, each
// part's line taken from its upper end toward the feet.
TEST(BvhFigure, TheDolphinKickIsAWaveFromTheChestToTheFins) {
  for (int32_t w : {24, 40, 48}) {
    for (KickCurve curve : {KickCurve::kStraight, KickCurve::kSmooth}) {
      const SwimSettings s = Settings(w, 2, 0, 0);
      MotionSettings m;
      m.kick = KickStyle::kDolphin;
      m.curve = curve;
      SCOPED_TRACE(testing::Message() << "W " << w << " curve " << static_cast<int>(curve));
      const auto frames = Frames(Bvh(s, m));
      struct Line {
        const char* name;
        BvhJointId from, to;  // kBvhJointCount: from's End Site
      };
      const Line lines[] = {{"upper trunk", kBvhNeck, kBvhChest},
                            {"lower trunk", kBvhChest, kBvhAbdomen},
                            {"thigh", kBvhRThigh, kBvhRShin},
                            {"shin", kBvhRShin, kBvhRFoot},
                            {"fin", kBvhRFinBlade1, kBvhRFinBlade2}};
      double last_amp = 0, last_phase = -1e9;
      double head_lo = 1e9, head_hi = -1e9;
      int64_t thigh_peak = 0;
      std::vector<std::pair<double, int64_t>> found;  // amplitude, peak frame
      for (const Line& line : lines) {
        double lo = 1e9, hi = -1e9;
        int64_t peak = 0;
        for (int64_t f = w; f < 2 * w; ++f) {  // the second cycle
          const Pose p = Kinematics(frames[static_cast<size_t>(f)]);
          const double e = Elevation(p.at[line.from],
                                     line.to == kBvhJointCount ? p.end[line.from] : p.at[line.to]);
          if (e > hi) hi = e, peak = f;
          lo = std::min(lo, e);
          if (line.from == kBvhNeck) {
            const double head = Elevation(p.at[kBvhHead], p.end[kBvhHead]);
            head_lo = std::min(head_lo, head);
            head_hi = std::max(head_hi, head);
          }
        }
        if (line.from == kBvhRThigh) thigh_peak = peak;
        found.push_back({(hi - lo) / 2, peak});
      }
      for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(lines[i].name);
        // The phase against the thigh's, within half a cycle either way.
        double phase = static_cast<double>(found[i].second - thigh_peak);
        while (phase < -w / 2.0) phase += w;
        while (phase >= w / 2.0) phase -= w;
        EXPECT_GT(found[i].first, last_amp);
        EXPECT_GE(phase, last_phase);
        if (i > 0 && i < 3) {
          EXPECT_GT(phase, last_phase);  // the trunk's peaks strictly earlier
        }
        last_amp = found[i].first;
        last_phase = phase;
      }
      EXPECT_GT(found[0].first, 1);  // the chest does move
      // The head keeps its pitch: exactly between straight keys; within the rounding of the
      // three turns' whole-degree keys (half a degree each, either way) on a smooth curve.
      EXPECT_LE(head_hi - head_lo, curve == KickCurve::kStraight ? 1e-6 : 3.0)
          << "the head keeps its pitch";
    }
  }
}

}  // namespace

namespace {

// The frog kick as technical divers swim it, through the motion file: in the recovery the knees go
// wider apart than the hips with the shins near vertical; the push (the knees straightening) takes
// at least a quarter of the cycle; the glide (legs straight and still, the fins together) about a
// third.  Both legs mirror each other.
TEST(BvhFigure, TheFrogKickRecoversWidePushesLongAndGlides) {
  for (int32_t w : {40, 60, 64}) {
    for (KickCurve curve : {KickCurve::kStraight, KickCurve::kSmooth}) {
      const SwimSettings s = Settings(w, 2, 0, 0);
      MotionSettings m;
      m.kick = KickStyle::kFrog;
      m.curve = curve;
      SCOPED_TRACE(testing::Message() << "W " << w << " curve " << static_cast<int>(curve));
      const auto frames = Frames(Bvh(s, m));
      const size_t shin_x = 3 + 3 * kBvhRShin + 1;
      int64_t pushing = 0, gliding = 0;
      double widest = 0, hips = 0, shin_at_widest = 0;
      for (int64_t f = w; f < 2 * w; ++f) {
        const auto& v = frames[static_cast<size_t>(f)];
        const auto& next = frames[static_cast<size_t>(f + 1)];
        const Pose p = Kinematics(v);
        const double knees = std::abs(p.at[kBvhRShin][0] - p.at[kBvhLShin][0]);
        hips = std::abs(p.at[kBvhRThigh][0] - p.at[kBvhLThigh][0]);
        if (knees > widest) {
          widest = knees;
          shin_at_widest = Elevation(p.at[kBvhRShin], p.at[kBvhRFoot]);
        }
        if (next[shin_x] < v[shin_x]) ++pushing;
        bool still = v[shin_x] == 0 && next[shin_x] == 0;
        for (size_t i = 3; i < v.size(); ++i) still = still && v[i] == next[i];
        if (still) ++gliding;
        // mirrored: the knees and feet as far to the right as to the left
        EXPECT_NEAR(p.at[kBvhRFoot][0], -p.at[kBvhLFoot][0], 1e-6) << "frame " << f;
      }
      EXPECT_GT(widest, hips + 10) << "the knees go wide of the hips";
      EXPECT_GT(shin_at_widest, 60) << "the shins near vertical (up toward the back)";
      EXPECT_GE(4 * pushing, w) << pushing << " frames of push";
      EXPECT_GE(10 * gliding, 3 * w) << gliding << " frames of glide";
      EXPECT_LE(10 * gliding, 4 * w) << gliding << " frames of glide";
    }
  }
}

// The arms as the motion file holds them, by forward kinematics, are where the side view and the
// view from above draw them: each joint from the shoulder (elbow, wrist, end of the hand), the
// file's centimetres in the pictures' units, seen from the side (toward the feet to the right,
// the back up) and from above (toward the feet to the right, his right up); and each hold holds
// them where it says.
TEST(BvhFigure, EveryViewDrawsTheArmsTheFileHolds) {
  const struct {
    KickStyle kick;
    std::optional<ArmHold> arms;
    ArmHold held;
  } kCases[] = {
      {KickStyle::kFlutter, std::nullopt, ArmHold::kSides},
      {KickStyle::kFlutter, ArmHold::kFolded, ArmHold::kFolded},
      {KickStyle::kFlutter, ArmHold::kForward, ArmHold::kForward},
      {KickStyle::kFrog, std::nullopt, ArmHold::kFolded},
      {KickStyle::kFrog, ArmHold::kSides, ArmHold::kSides},
      {KickStyle::kModified, std::nullopt, ArmHold::kFolded},
  };
  for (const auto& c : kCases) {
    MotionSettings m;
    m.kick = c.kick;
    m.arms = c.arms;
    SCOPED_TRACE(MotionCaption(m));
    ASSERT_EQ(ArmsOf(m), c.held);
    const SwimSettings s = Settings(20, 1, 0, 0);
    const Pose p = Kinematics(Frames(Bvh(s, m))[0]);
    const SideViewPlay play = SideViewKeys(s, m);
    EXPECT_EQ(play.arms, c.held);
    const SideViewPose pose = SideViewPoseAt(play, 0);
    const std::vector<ViewShape> side = SideViewShapes(pose, play.arms);
    const std::vector<ViewShape> top = TopViewShapes(pose, play.arms);
    auto named = [](const std::vector<ViewShape>& shapes, const char* name) {
      for (const ViewShape& v : shapes)
        if (std::strcmp(v.name, name) == 0) return v.points;
      ADD_FAILURE() << "no " << name;
      return std::vector<ViewPoint>(4, ViewPoint{0, 0});
    };
    for (bool near : {false, true}) {
      SCOPED_TRACE(near ? "left arm" : "right arm");
      const size_t shoulder = near ? kBvhLShldr : kBvhRShldr;
      const Vec joints[4] = {p.at[shoulder], p.at[shoulder + 1], p.at[shoulder + 2],
                             p.end[shoulder + 2]};
      const std::vector<ViewPoint> seen = named(side, near ? "arm near" : "arm far");
      const std::vector<ViewPoint> above = named(top, near ? "top arm near" : "top arm far");
      ASSERT_EQ(seen.size(), 4u);
      ASSERT_EQ(above.size(), 4u);
      for (size_t i = 1; i < 4; ++i) {
        // Prone, head toward +Z, back toward +Y: toward the feet is -Z, his right -X.
        const Vec d = Minus(joints[i], joints[0]);
        const double feet = -d[2] * 10 * kArmScale, right = -d[0] * 10 * kArmScale,
                     back = d[1] * 10 * kArmScale;
        EXPECT_NEAR(seen[i].x - seen[0].x, feet, 1e-6) << "joint " << i;
        EXPECT_NEAR(seen[i].y - seen[0].y, -back, 1e-6) << "joint " << i;
        EXPECT_NEAR(above[i].x - above[0].x, kTopViewScale * feet, 1e-6) << "joint " << i;
        EXPECT_NEAR(above[i].y - above[0].y, -kTopViewScale * right, 1e-6) << "joint " << i;
      }
      const Vec hand = joints[3];
      const double out = near ? 1 : -1;  // his left is +X
      switch (c.held) {
        case ArmHold::kSides:  // beside the hips, out past them
          EXPECT_NEAR(hand[2], p.at[kBvhHip][2], 30);
          EXPECT_GT(out * hand[0], out * p.at[near ? kBvhLThigh : kBvhRThigh][0]);
          break;
        case ArmHold::kFolded:  // crossed past the middle, under the chest, between hip and neck
          EXPECT_LT(out * hand[0], 0);
          EXPECT_LT(hand[1], p.at[kBvhChest][1] - 10);
          EXPECT_GT(hand[2], p.at[kBvhHip][2]);
          EXPECT_LT(hand[2], p.at[kBvhNeck][2]);
          break;
        case ArmHold::kForward:  // past the top of the head
          EXPECT_GT(hand[2], p.end[kBvhHead][2]);
          break;
      }
    }
  }
}

// A forward swim keys the body pose's BODY translateZ at the first and the last frame, the travel
// of speed times time in Poser's unit (2621.28 mm), where the motion file's root is at those
// frames; a diver in place (or a still set) has no BODY block, and the size is known exactly.
TEST(BodyTravel, TheMainPoseMovesTheBodyAsTheMotionFilesRoot) {
  const struct {
    SwimSettings s;
    int32_t speed;
  } kCases[] = {
      {Settings(20, 1, 0, 0), 450}, {Settings(48, 3, 0, 0), 1},    {Settings(7, 2, 1, 3), 5000},
      {Settings(20, 1, 0, 0), 0},   {Settings(0, 1, 0, 0), 450},   {Settings(20, 0, 0, 0), 450},
      {Settings(44, 2, 0, 0), 999}, {Settings(60, 1, 2, 0), 1234},
  };
  for (const auto& c : kCases) {
    MotionSettings m;
    m.kick = KickStyle::kFrog;
    m.speed = c.speed;
    SCOPED_TRACE("speed " + std::to_string(c.speed) + " w " + std::to_string(c.s.wavelength) +
                 " cycles " + std::to_string(c.s.ncycles));
    const CycleMarks marks = MakeCycleMarks(c.s);
    std::string body;
    ASSERT_TRUE(WriteBodyPose(StringSink(&body), c.s, marks, m));
    EXPECT_EQ(body.size(), BodyPoseBytes(c.s, marks, m));
    const std::optional<int32_t> length = AnimationLength(c.s, marks);
    const size_t at = body.find("actor BODY:1\r\n");
    if (c.speed == 0 || !length || *length < 2) {
      EXPECT_EQ(at, std::string::npos);
      continue;
    }
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> lines = Lines(body.substr(at));
    std::vector<std::pair<int64_t, double>> keys;
    for (const std::string& line : lines) {
      if (line.rfind("\t\t\t\tk  ", 0) != 0) continue;
      std::istringstream in(line.substr(7));
      int64_t frame = 0;
      double value = 0;
      in >> frame >> value;
      keys.push_back({frame, value});
    }
    EXPECT_NE(body.find("actor BODY:1\r\n\t{\r\n\tchannels\r\n\t\t{\r\n\t\ttranslateZ ztran\r\n"),
              std::string::npos);
    ASSERT_EQ(keys.size(), 2u);
    const int64_t last = *length - 1;
    EXPECT_EQ(keys[0], (std::pair<int64_t, double>{0, 0}));
    EXPECT_EQ(keys[1].first, last);
    const double metres = c.speed / 1000.0 * static_cast<double>(last) / 30;
    EXPECT_NEAR(keys[1].second * 2.62128, metres, 0.5e-6 * 2.62128 + 1e-12);
    const auto frames = Frames(Bvh(c.s, m));
    ASSERT_EQ(static_cast<int64_t>(frames.size()), *length);
    EXPECT_NEAR(frames.back()[2] / 100, keys[1].second * 2.62128, 2e-6);
  }
  // Exact at any 32-bit frame and the highest speed: the travel's millionths as a long division.
  MotionSettings fast;
  fast.speed = 5000;
  for (int64_t f : {int64_t{1}, int64_t{786383}, int64_t{2147483647}}) {
    const long double want = 5000.0L * static_cast<long double>(f) * 1e7L / 786384;
    EXPECT_LE(std::fabs(static_cast<long double>(BodyTravel(fast, f)) - want), 0.5L) << f;
  }
}

}  // namespace
