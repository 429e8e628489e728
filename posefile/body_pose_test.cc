#include "posefile/body_pose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "posefile/pose_test_util.h"

namespace {

using namespace posetest;

std::string BodyText(const SwimRun& run) {
  std::string text;
  EXPECT_TRUE(WriteBodyPose(StringSink(&text), run.s, run.c));
  return text;
}

// Only the thigh channels follow the settings: with the key entries taken out, every run's file is
// the file of empty tracks.
TEST(BodyPoseTest, OnlyThighKeysDependOnSettings) {
  const std::string empty = BodyText(EmptyTracksRun());
  SwimSettings s;
  s.ncycles = 3;
  s.wavelength = 7;
  s.startomit = 1;
  s.upleg = 40;
  s.downleg = 10;
  s.bendfin = 3;
  for (const SwimRun& run : {MakeRun(SwimSettings{}), MakeRun(s)}) {
    std::string text = BodyText(run);
    const std::string key_tail = "\r\n\t\t\t\tsl  1\r\n\t\t\t\tlin\r\n\t\t\t\tsm\r\n";
    for (size_t at; (at = text.find(key_tail)) != std::string::npos;) {
      const size_t start = text.rfind("\t\t\t\tk  ", at);
      text.erase(start, at + key_tail.size() - start);
    }
    EXPECT_EQ(text, empty);
  }
}

}  // namespace
