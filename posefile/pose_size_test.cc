// The sizes of the pose files computed from the settings, against the text actually written.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"
#include "sink/test_sinks.h"

namespace {

struct Sizes {
  uint64_t body, left, right;
};

Sizes Written(const SwimSettings& s, const CycleMarks& c, const MotionSettings& m) {
  std::string body, left, right;
  EXPECT_TRUE(WriteBodyPose(StringSink(&body), s, c, m));
  EXPECT_TRUE(WriteFinPose(StringSink(&left), Side::kLeft, s, c, m));
  EXPECT_TRUE(WriteFinPose(StringSink(&right), Side::kRight, s, c, m));
  return Sizes{body.size(), left.size(), right.size()};
}

void ExpectExact(SwimSettings s, const MotionSettings& m = MotionSettings{}) {
  std::string err;
  if (!CheckSettings(s, &err)) return;
  NormalizeAngles(&s);
  const CycleMarks c = MakeCycleMarks(s);
  const Sizes z = Written(s, c, m);
  EXPECT_EQ(BodyPoseBytes(s, c, m), z.body);
  EXPECT_EQ(FinPoseBytes(Side::kLeft, s, c, m), z.left);
  EXPECT_EQ(FinPoseBytes(Side::kRight, s, c, m), z.right);
}

// Every small combination of the timing settings: cycles of either sign and too short for a lag,
// quarters left off that leave keys, none or only the ends' midway keys, angles of every width.
TEST(PoseSize, ExactForEverySmallTiming) {
  for (int32_t w : {-13, -8, -3, -1, 0, 1, 2, 3, 4, 7, 8, 20, 101}) {
    for (int32_t n = -2; n <= 5; ++n) {
      for (int32_t so = 0; so <= 4; ++so) {
        for (int32_t eo = -6; eo <= 9; ++eo) {
          SCOPED_TRACE(testing::Message()
                       << "W " << w << " cycles " << n << " omit " << so << "/" << eo);
          SwimSettings s;
          s.wavelength = w;
          s.ncycles = n;
          s.startomit = so;
          s.endomit = eo;
          s.downleg = -7;
          s.upleg = 1234;
          s.bendfin = w % 2 ? -41 : 9;
          ExpectExact(s);
        }
      }
    }
  }
}

// Frames crossing powers of ten, negative frames of many widths, and angles at the ends of the
// range.
TEST(PoseSize, ExactAcrossDigitWidthsAndExtremeAngles) {
  const struct {
    int32_t w, n, so, eo, down, up, fin;
  } cases[] = {
      {20, 1000, 0, 0, 25, 25, 40},
      {99, 1013, 1, 2, 0, 0, 0},
      {-37, 2703, 3, -1, 25, 25, 40},
      {1000000, 5, 0, 0, -INT32_MAX, INT32_MAX, -INT32_MAX},
      {-715827882, 0, 0, -4, INT32_MAX, -INT32_MAX, INT32_MAX},
      {715827882, 0, 2, -3, 1, -1, 1},
      {9, 11111, 4, 7, -99999, 100000, -3},
      {20, 4, 0, INT32_MAX, 25, 25, 40},  // found by fuzzing: the keyless stand-in run overflowed
      {20, -536870911, 4, INT32_MIN + 1, 25, 25, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "W " << c.w << " cycles " << c.n);
    SwimSettings s{c.n, c.w, c.so, c.eo, c.up, c.down, c.fin};
    std::string err;
    ASSERT_TRUE(CheckSettings(s, &err)) << err;
    ExpectExact(s);
  }
}

// The size of the longest accepted run costs no more than a short one's and does not overflow.
// Every kick and curve, over timings whose short cycles cut keys at the length, cycles running
// backward, and runs long enough that one pass of a smooth curve's keys stands for the middle ones.
TEST(PoseSize, ExactForEveryKickAndCurve) {
  std::vector<MotionSettings> motions;
  for (KickStyle kick :
       {KickStyle::kFlutter, KickStyle::kModified, KickStyle::kFrog, KickStyle::kDolphin}) {
    for (KickCurve curve : {KickCurve::kStraight, KickCurve::kSmooth}) {
      MotionSettings m;
      m.kick = kick;
      m.curve = curve;
      if (kick == KickStyle::kFlutter) m.knee = 35;
      motions.push_back(m);
      m.fins = kick == KickStyle::kFlutter ? FinMotion::kFlex : FinMotion::kLag;
      motions.push_back(m);  // the blades the other way
    }
  }
  for (int32_t w : {-9, -1, 0, 1, 2, 3, 5, 8, 20}) {
    for (int32_t n : {0, 1, 3, 12}) {
      for (int32_t so = 0; so <= 4; ++so) {
        for (int32_t eo : {-5, 0, 2}) {
          for (const MotionSettings& m : motions) {
            SCOPED_TRACE(testing::Message() << MotionCaption(m) << " W " << w << " cycles " << n
                                            << " omit " << so << "/" << eo);
            SwimSettings s;
            s.wavelength = w;
            s.ncycles = n;
            s.startomit = so;
            s.endomit = eo;
            s.bendfin = 9999;
            ExpectExact(s, m);
          }
        }
      }
    }
  }
}

TEST(PoseSize, LongestRunIsCountedWithoutWritingIt) {
  SwimSettings s;
  s.ncycles = 536870910;
  s.wavelength = 4;
  std::string err;
  ASSERT_TRUE(CheckSettings(s, &err)) << err;
  const CycleMarks c = MakeCycleMarks(s);
  const uint64_t body = BodyPoseBytes(s, c);
  // Two thighs of two keys a cycle (the midway quarters are keyed only at the ends), each entry 40
  // to 60 bytes with frames of up to ten digits.
  EXPECT_GT(body, uint64_t{2} * 2 * 536870910 * 40);
  EXPECT_LT(body, uint64_t{2} * 2 * 536870911 * 60);
}

// A sink's refusal ends the pose writers: the longest run accepted, refused at its first block or
// its second, is offered nothing more.  (The keys stop being produced there too, which
// ChannelKeys.ProducersStopWhereEmitAnswersFalse checks: before that, this run took two minutes.)
TEST(PoseWriters, StopAtTheSinksFirstRefusal) {
  SwimSettings s;
  s.ncycles = 536870910;
  s.wavelength = 3;
  const CycleMarks c = MakeCycleMarks(s);
  MotionSettings smooth;
  smooth.kick = KickStyle::kFrog;
  smooth.curve = KickCurve::kSmooth;
  for (const MotionSettings& m : {MotionSettings{}, smooth}) {
    for (uint64_t limit : {uint64_t{0}, uint64_t{100000}}) {
      FailAfter body, fin;
      body.limit = fin.limit = limit;
      EXPECT_FALSE(WriteBodyPose(FailAfterSink(&body), s, c, m));
      EXPECT_FALSE(WriteFinPose(FailAfterSink(&fin), Side::kLeft, s, c, m));
      EXPECT_EQ(body.refused, 1);
      EXPECT_EQ(fin.refused, 1);
    }
  }
}

}  // namespace
