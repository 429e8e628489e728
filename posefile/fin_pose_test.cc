#include "posefile/fin_pose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "posefile/pose_test_util.h"

namespace {

using namespace posetest;

std::string FinText(Side side, const SwimRun& run) {
  std::string text;
  EXPECT_TRUE(WriteFinPose(StringSink(&text), side, run.s, run.c));
  return text;
}

std::string WithoutMinus(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
  return text;
}

SwimRun Bend(int32_t bendfin) {
  SwimSettings s;
  s.bendfin = bendfin;
  return MakeRun(s);
}

// The right fin is the left one with every angle negated, so only the signs differ; and the two
// half-bend blocks differ only in the digit of their name.
TEST(FinPoseTest, SidesDifferInSignsAndHalfBlocksInName) {
  SwimSettings odd;
  odd.wavelength = 6;
  odd.ncycles = 2;
  odd.endomit = 1;
  odd.bendfin = 41;
  for (const SwimRun& run : {MakeRun(SwimSettings{}), MakeRun(odd), Bend(25)}) {
    const std::string left = FinText(Side::kLeft, run);
    const std::string right = FinText(Side::kRight, run);
    EXPECT_NE(left, right);
    EXPECT_EQ(WithoutMinus(left), WithoutMinus(right));
    const size_t b1 = left.find("actor finblade1:1"), b2 = left.find("actor finblade2:1");
    const size_t b = left.find("actor finblade:1");
    ASSERT_TRUE(b1 < b2 && b2 < b && b != std::string::npos);
    std::string first = left.substr(b1, b2 - b1);
    first[std::strlen("actor finblade")] = '2';
    EXPECT_EQ(first, left.substr(b2, b - b2));
  }
}

TEST(FinPoseTest, HalfAndFullBendAngles) {
  struct Case {
    int32_t bendfin;
    const char* half;  // the half-bend block's first key line, left fin
    const char* full;  // the full-bend block's first key line, left fin
  };
  const Case cases[] = {
      {25, "\t\t\t\tk  0  12\r\n", "\t\t\t\tk  0  25\r\n"},
      {41, "\t\t\t\tk  0  20\r\n", "\t\t\t\tk  0  41\r\n"},
      {1, "\t\t\t\tk  0  0\r\n", "\t\t\t\tk  0  1\r\n"},
      {0, "\t\t\t\tk  0  0\r\n", "\t\t\t\tk  0  0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bendfin);
    const std::string left = FinText(Side::kLeft, Bend(c.bendfin));
    const size_t b = left.find("actor finblade:1");
    EXPECT_NE(left.find(c.half), std::string::npos);
    EXPECT_LT(left.find(c.half), b);
    EXPECT_NE(left.find(c.full, b), std::string::npos);
    if (c.bendfin <= 1) {
      // Every half-bend angle is 0 on both sides, so the two files agree up to the full-bend block.
      const std::string right = FinText(Side::kRight, Bend(c.bendfin));
      EXPECT_EQ(left.find("-0"), std::string::npos);
      EXPECT_EQ(right.find("-0"), std::string::npos);
      EXPECT_EQ(left.substr(0, b), right.substr(0, b));
    }
  }
}

}  // namespace
