#include "pictures/sideview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "pictures/plot.h"
#include "swim/marks.h"

namespace {

SwimSettings With(int32_t ncycles, int32_t w, int32_t so, int32_t eo, int32_t down, int32_t up,
                  int32_t bend) {
  return SwimSettings{ncycles, w, so, eo, up, down, bend};
}

// As every caller has them: checked, then the angles made magnitudes.
SwimSettings Ready(SwimSettings s) {
  std::string err;
  EXPECT_TRUE(CheckSettings(s, &err)) << err;
  NormalizeAngles(&s);
  return s;
}

using Keys = std::vector<std::pair<int64_t, double>>;

Keys Negated(Keys k) {
  for (auto& [f, a] : k) a = -a;
  return k;
}

// One row: the settings, the frames played, each track's played keys and some frames with the
// angles they show (the thighs rThigh and lThigh, the left fin's blade; the right fin's is its
// negative).
struct Row {
  const char* name;
  SwimSettings s;
  int64_t last;   // the last frame played; 0: a still picture
  Keys thigh[2];  // rThigh, lThigh: the played (frame, angle) in order
  Keys blade;     // left finblade1 (and finblade2)
  struct Moment {
    int64_t frame;
    double far_thigh, near_thigh, near_blade;
  };
  std::vector<Moment> moments;
};

// Each joint plays its track's keys, in frame order from frame 0 to the last played, and between
// them the straight line Poser plays; a frame past either end holds the end's angle.
TEST(SideView, EachJointPlaysItsTrack) {
  const Row rows[] = {
      {"defaults",
       SwimSettings{},
       20,
       {{{0, 25}, {10, -25}, {20, 25}}, {{0, -25}, {10, 25}, {20, -25}}},
       {{0, 20}, {2, -20}, {10, -20}, {12, 20}, {20, 20}},
       {{0, 25, -25, 20},
        {1, 20, -20, 0},
        {5, 0, 0, -20},
        {11, -20, 20, 0},
        {20, 25, -25, 20},
        {-3, 25, -25, 20},
        {99, 25, -25, 20}}},
      {"quarters left off and unequal angles",
       With(2, 20, 1, 3, 30, 20, 41),
       20,
       {{{0, 0}, {5, -20}, {15, 30}, {20, 0}}, {{0, 0}, {5, 30}, {15, -20}, {20, 0}}},
       {{0, -20}, {5, -20}, {7, 20}, {15, 20}, {17, -20}, {20, -20}},
       {{6, -15, 25, 0}, {10, 5, 5, 20}}},
      // The same run typed with negative angles: their magnitudes count.
      {"negative angles",
       With(2, 20, 1, 3, -30, -20, -41),
       20,
       {{{0, 0}, {5, -20}, {15, 30}, {20, 0}}, {{0, 0}, {5, 30}, {15, -20}, {20, 0}}},
       {{0, -20}, {5, -20}, {7, 20}, {15, 20}, {17, -20}, {20, -20}},
       {{15, 30, -20, 20}}},
      // Two keys on frames 1 and 2 of the blades: one each is played.
      {"W 2",
       With(1, 2, 0, 0, 25, 25, 40),
       2,
       {{{0, 25}, {1, -25}, {2, 25}}, {{0, -25}, {1, 25}, {2, -25}}},
       {{0, 20}, {1, -20}, {2, 20}},
       {{1, -25, 25, -20}}},
      // Every quarter key on frame 0, the animation one frame long: a still picture.
      {"W 0",
       With(1, 0, 0, 0, 25, 25, 40),
       0,
       {{{0, 25}}, {{0, -25}}},
       {{0, 20}},
       {{7, 25, -25, 20}}},
      // Frame 0 keyed three times, the last key differing from the first: the last one counts.
      {"W 0, one quarter left off the start",
       With(1, 0, 1, 0, 25, 25, 40),
       0,
       {{{0, 25}}, {{0, -25}}},
       {{0, 20}},
       {}},
      {"one quarter left off the start",
       With(1, 20, 1, 0, 25, 25, 40),
       15,
       {{{0, 0}, {5, -25}, {15, 25}}, {{0, 0}, {5, 25}, {15, -25}}},
       {{0, -20}, {5, -20}, {7, 20}, {15, 20}},
       {{10, 0, 0, 20}}},
      {"one cycle, half of it left off each end",
       With(1, 20, 2, 2, 25, 25, 40),
       0,
       {{{0, -25}}, {{0, 25}}},
       {{0, -20}},
       {}},
      {"three quarters left off the end",
       With(1, 20, 0, 3, 25, 25, 40),
       5,
       {{{0, 25}, {5, 0}}, {{0, -25}, {5, 0}}},
       {{0, 20}, {2, -20}, {5, -20}},
       {{1, 20, -20, 0}}},
      // Frames running backwards: only frame 0 lies in the animation.
      {"W -20", With(1, -20, 0, 0, 25, 25, 40), 0, {{{0, 25}}, {{0, -25}}}, {{0, 20}}, {}},
      // A long run plays its first ten cycles; a quarter left off the start puts the cut between
      // two keys, where the angle is the straight line's.
      {"fifty cycles",
       With(50, 20, 1, 0, 25, 25, 40),
       200,
       {},
       {},
       {{195, 25, -25, 20}, {200, 0, 0, -20}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SideViewPlay play = SideViewKeys(Ready(row.s));
    EXPECT_EQ(play.span.last, row.last);
    const struct {
      SideJoint joint;
      const char* part;
      const char* track;
      Keys keys;
    } joints[] = {
        {SideJoint::kFarThigh, "far thigh", "rThigh", row.thigh[0]},
        {SideJoint::kNearThigh, "near thigh", "lThigh", row.thigh[1]},
        {SideJoint::kNearBlade1, "near blade 1", "left finblade1", row.blade},
        {SideJoint::kNearBlade2, "near blade 2", "left finblade2", row.blade},
        {SideJoint::kFarBlade1, "far blade 1", "right finblade1", Negated(row.blade)},
        {SideJoint::kFarBlade2, "far blade 2", "right finblade2", Negated(row.blade)},
    };
    for (const auto& want : joints) {
      SCOPED_TRACE(want.part);
      EXPECT_STREQ(SideJointPart(want.joint), want.part);
      EXPECT_STREQ(SideJointTrack(want.joint), want.track);
      if (want.keys.empty()) continue;  // the row checks moments only
      const std::vector<PlayedKey>& got = play.played[static_cast<size_t>(want.joint)];
      ASSERT_EQ(got.size(), want.keys.size());
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].frame, want.keys[k].first) << k;
        EXPECT_EQ(got[k].angle, want.keys[k].second) << k;
      }
    }
    for (const Row::Moment& m : row.moments) {
      SCOPED_TRACE("frame " + std::to_string(m.frame));
      const SideViewPose pose = SideViewPoseAt(play, m.frame);
      EXPECT_DOUBLE_EQ(pose[static_cast<size_t>(SideJoint::kFarThigh)], m.far_thigh);
      EXPECT_DOUBLE_EQ(pose[static_cast<size_t>(SideJoint::kNearThigh)], m.near_thigh);
      EXPECT_DOUBLE_EQ(pose[static_cast<size_t>(SideJoint::kNearBlade1)], m.near_blade);
      EXPECT_DOUBLE_EQ(pose[static_cast<size_t>(SideJoint::kNearBlade2)], m.near_blade);
      EXPECT_DOUBLE_EQ(pose[static_cast<size_t>(SideJoint::kFarBlade1)], -m.near_blade);
      EXPECT_DOUBLE_EQ(pose[static_cast<size_t>(SideJoint::kFarBlade2)], -m.near_blade);
    }
  }
}

TEST(SideView, RunWithoutKeysHoldsTheRestPose) {
  SwimSettings s;
  s.ncycles = -1;
  const SideViewPlay play = SideViewKeys(Ready(s));
  EXPECT_FALSE(play.span.length);
  EXPECT_EQ(play.span.last, 0);
  for (const auto& keys : play.played) EXPECT_TRUE(keys.empty());
  for (const double angle : SideViewPoseAt(play, 3)) EXPECT_EQ(angle, 0);
}

// The angle a channel holds at frame f, as Poser plays its keys: a later key on a frame replaces an
// earlier one, straight between keys, held before the first and after the last.
struct PoserChannel {
  explicit PoserChannel(const KeyTrack& track) {
    for (const Key& k : track) keys[k.frame] = k.angle;
  }
  double At(int64_t f) const;
  std::map<int64_t, double> keys;
};

double PoserChannel::At(int64_t f) const {
  auto hi = keys.lower_bound(f);
  if (hi != keys.end() && hi->first == f) return hi->second;
  if (hi == keys.begin()) return hi->second;
  if (hi == keys.end()) return std::prev(hi)->second;
  auto lo = std::prev(hi);
  return lo->second + (hi->second - lo->second) * static_cast<double>(f - lo->first) /
                          static_cast<double>(hi->first - lo->first);
}

// The same straight-line rule over the played keys.
double PlayedAngle(const std::vector<PlayedKey>& played, int64_t f) {
  for (size_t i = 0; i + 1 < played.size(); ++i) {
    if (played[i].frame <= f && f <= played[i + 1].frame) {
      return played[i].angle + (played[i + 1].angle - played[i].angle) *
                                   static_cast<double>(f - played[i].frame) /
                                   static_cast<double>(played[i + 1].frame - played[i].frame);
    }
  }
  return played.back().angle;
}

// Over every frame played, each track's played keys give what the whole run's keys give, also where
// only the first cycles are played and the key loop walks only their passes, or (cycles of no
// frames) only the first and the last; short cycles whose frames repeat and step back, and every
// start and end left off, included.
TEST(SideView, PlayedKeysGiveTheRunsAngleOnEveryFrame) {
  for (int32_t w : {-20, -7, -1, 0, 1, 2, 3, 5, 7, 8, 20}) {
    for (int32_t so = 0; so <= 4; ++so) {
      for (int32_t ncycles : {0, 1, 11, 12, 13, 15, 40}) {
        // up to leaving off all but a few quarters, or more quarters than the run has
        for (int32_t eo : {-3, 0, 1, 2, 5, 130, 149, 150, 157, 158, 170}) {
          const SwimSettings s = With(ncycles, w, so, eo, 30, 20, 41);
          std::string err;
          ASSERT_TRUE(CheckSettings(s, &err)) << err;
          const PreviewSpan span = PreviewFrames(s);
          const CycleMarks c = MakeCycleMarks(s);
          const std::optional<int32_t> length = AnimationLength(s, c);
          EXPECT_EQ(span.length, length);
          const int64_t n = length ? *length - 1 : 0;
          EXPECT_EQ(span.cut, w > 0 && ncycles > 10 && n > 10 * w);
          EXPECT_EQ(span.last, span.cut ? 10 * w : std::max<int64_t>(n, 0));
          for (const NamedTrack& t : RunTracks(s)) {
            const std::string name = t.name;
            const KeyTrack all = name == "rThigh"   ? ThighTrack(s, c, Side::kRight)
                                 : name == "lThigh" ? ThighTrack(s, c, Side::kLeft)
                                                    : FinBladeTrack(s, c, t.play.recipe.quarter0);
            const PoserChannel poser(all);
            const std::vector<PlayedKey> played = PlayedTrack(s, t.play, span.last);
            ASSERT_EQ(played.empty(), all.empty());
            if (all.empty()) continue;
            EXPECT_EQ(played.front().frame, 0);
            EXPECT_EQ(played.back().frame, span.last);
            for (size_t i = 1; i < played.size(); ++i)
              EXPECT_LT(played[i - 1].frame, played[i].frame);
            for (int64_t f = 0; f <= span.last; ++f) {
              ASSERT_NEAR(PlayedAngle(played, f), poser.At(f), 1e-9)
                  << t.name << " frame " << f << ": W " << w << ", cycles " << ncycles << ", omit "
                  << so << "/" << eo;
            }
          }
        }
      }
    }
  }
}

// ---- The shapes.

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// p turned clockwise (on the screen) by degrees.
ViewPoint Turned(ViewPoint p, double degrees) {
  const double r = Radians(degrees);
  return {p.x * std::cos(r) - p.y * std::sin(r), p.x * std::sin(r) + p.y * std::cos(r)};
}

ViewPoint Plus(ViewPoint a, ViewPoint b) { return {a.x + b.x, a.y + b.y}; }

void ExpectAt(ViewPoint got, ViewPoint want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
}

// The legs hinge at the hips by their thigh angles and at the knees by their knee angles, the feet
// turn from their rest angles on the shins by the ankles', and each blade segment turns on the one
// before it; a positive angle turns a part up (counterclockwise, a negative turn on the screen);
// nothing else moves.
TEST(SideView, ShapesFollowTheJoints) {
  const SideViewPose rest{};
  SideViewPose pose{};
  pose[static_cast<size_t>(SideJoint::kFarThigh)] = -25;
  pose[static_cast<size_t>(SideJoint::kNearThigh)] = 30;
  pose[static_cast<size_t>(SideJoint::kNearKnee)] = 40;
  pose[static_cast<size_t>(SideJoint::kNearAnkle)] = 10;
  pose[static_cast<size_t>(SideJoint::kNearBlade1)] = 20;
  pose[static_cast<size_t>(SideJoint::kNearBlade2)] = 15;
  pose[static_cast<size_t>(SideJoint::kNearOpen)] = 30;  // seen from above only
  const std::vector<ViewShape> still = SideViewShapes(rest);
  const std::vector<ViewShape> moved = SideViewShapes(pose);
  ASSERT_EQ(still.size(), moved.size());
  std::vector<size_t> thighs;
  for (size_t i = 0; i < moved.size(); ++i)
    if (std::string(moved[i].name) == "thigh") thighs.push_back(i);
  ASSERT_EQ(thighs.size(), 2u);  // the far leg's, then the near leg's

  // Each thigh runs 78 from its hip (300, 157 far; 300, 163 near) along its angle, each shin 72 on
  // from the knee, turned by the thigh's angle and the knee's.
  const struct {
    size_t shape;
    ViewPoint hip;
    double thigh, knee;
  } legs[] = {{thighs[0], {300, 197}, 25, 0}, {thighs[1], {300, 203}, -30, -40}};
  for (const auto& leg : legs) {
    const ViewShape& thigh = moved[leg.shape];
    const ViewShape& shin = moved[leg.shape + 1];
    EXPECT_EQ(thigh.kind, ShapeKind::kPolyline);
    EXPECT_STREQ(shin.name, "shin");
    ASSERT_EQ(thigh.points.size(), 2u);
    ExpectAt(thigh.points[0], leg.hip);
    const ViewPoint knee = Plus(leg.hip, Turned({78, 0}, leg.thigh));
    ExpectAt(thigh.points[1], knee);
    ExpectAt(shin.points[0], knee);
    ExpectAt(shin.points[1], Plus(knee, Turned({72, 0}, leg.thigh + leg.knee)));
  }
  // The near leg's shapes after its shin: the foot (rest turn 20 on the shin, less the ankle's 10),
  // blade segment 1 from 26 along the foot, segment 2 from 38 along segment 1.
  const ViewPoint knee = Plus({300, 203}, Turned({78, 0}, -30));
  const ViewPoint ankle = Plus(knee, Turned({72, 0}, -70));
  const double foot = -70 + 20 - 10, seg1 = foot - 20, seg2 = seg1 - 15;
  const ViewShape& foot_shape = moved[thighs[1] + 2];
  ExpectAt(foot_shape.points[0], Plus(ankle, Turned({-4, -7}, foot)));
  const ViewPoint root = Plus(ankle, Turned({26, 0}, foot));
  ExpectAt(moved[thighs[1] + 3].points[0], Plus(root, Turned({0, -4}, seg1)));
  const ViewPoint hinge = Plus(root, Turned({38, 0}, seg1));
  ExpectAt(moved[thighs[1] + 4].points[0], Plus(hinge, Turned({0, -7}, seg2)));

  // The trunk, head and arms (the shapes between the two legs) stay where they are.
  for (size_t i = thighs[0] + 5; i < thighs[1]; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(moved[i].kind, still[i].kind);
    ASSERT_EQ(moved[i].points.size(), still[i].points.size());
    for (size_t k = 0; k < moved[i].points.size(); ++k)
      ExpectAt(moved[i].points[k], still[i].points[k]);
  }
  // The far leg is the lighter one.
  EXPECT_GT(moved[thighs[0]].shade & 0xFF, moved[thighs[1]].shade & 0xFF);
}

// Every shape lies inside the picture at the extremes of the defaults and of each kick with its
// own knee and ankle.
TEST(SideView, FigureStaysInsideThePicture) {
  for (KickStyle kick :
       {KickStyle::kFlutter, KickStyle::kModified, KickStyle::kFrog, KickStyle::kDolphin}) {
    MotionSettings m;
    m.kick = kick;
    const SideViewPlay play = SideViewKeys(Ready(SwimSettings{}), m);
    for (int64_t f = 0; f <= play.span.last; ++f) {
      for (const ViewShape& s : SideViewShapes(SideViewPoseAt(play, f))) {
        for (const ViewPoint& p : s.points) {
          EXPECT_GT(p.x - s.size, 0) << f;
          EXPECT_LT(p.x + s.size, kSideViewWidth) << f;
          EXPECT_GT(p.y - s.size, 0) << f;
          EXPECT_LT(p.y + s.size, kSideViewHeight) << f;
        }
      }
    }
  }
}

}  // namespace
