#include "posefile/body_pose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "posefile/pose_test_util.h"

namespace {

using namespace posetest;

std::string BodyText(const SwimRun& run) {
  PoseTextWriter w;
  OpenPoseMemory(&w);
  WriteBodyPoseText(&w, run.s, run.c);
  std::string err;
  EXPECT_TRUE(ClosePoseFile(&w, &err));
  return w.buf;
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

using BodyPoseFileTest = ScratchDir;

TEST_F(BodyPoseFileTest, WritesTheFileOverAnEarlierOne) {
  const std::string path = Path("swim.pz2");
  Put(path, std::string(20000, 'x'));
  const SwimRun run = MakeRun(SwimSettings{});
  std::string err;
  ASSERT_TRUE(WriteBodyPose(path, run.s, run.c, &err)) << err;
  EXPECT_EQ(ReadAll(path), BodyText(run));
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"swim.pz2"});
}

TEST_F(BodyPoseFileTest, FailureIsReportedAndEarlierFileKept) {
  const SwimRun run = MakeRun(SwimSettings{});
  std::string err;
  const std::string missing = Path("no such folder/swim.pz2");
  EXPECT_FALSE(WriteBodyPose(missing, run.s, run.c, &err));
  ExpectFailureText(err, missing, ENOENT);
  EXPECT_TRUE(Entries(dir_).empty());

#ifndef _WIN32
  // The whole file goes out in the last write, at close; it fails there.
  const std::string path = Path("swim.pz2");
  Put(path, "earlier pose\r\n");
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(WriteBodyPose(path, run.s, run.c, &err));
  }
  ExpectFailureText(err, path, EFBIG);
  EXPECT_EQ(ReadAll(path), "earlier pose\r\n");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"swim.pz2"});
#endif
}

}  // namespace
