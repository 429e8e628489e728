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

// The block of one actor, from its "actor" line up to the next one or the trailer.
std::string Block(const std::string& text, const std::string& actor) {
  const size_t from = text.find("actor " + actor + ":1\r\n");
  if (from == std::string::npos) return "";
  size_t to = text.find("actor ", from + 1);
  if (to == std::string::npos) to = text.find("figure ", from);
  return text.substr(from, to - from);
}

TEST(BodyPoseTest, LinesAndBytes) {
  struct Case {
    const char* name;
    SwimRun run;
    size_t lines, bytes;
  };
  const Case cases[] = {
      {"empty thigh tracks", EmptyTracksRun(), 930, 8290},
      {"defaults", MakeRun(SwimSettings{}), 954, 8549},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = BodyText(c.run);
    EXPECT_EQ(CrlfLines(text), c.lines);
    EXPECT_EQ(text.size(), c.bytes);
    const std::string tail = "figure \r\n\t{\r\n\t}\r\n}\r\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
}

TEST(BodyPoseTest, TableProperties) {
  const std::string text = BodyText(EmptyTracksRun());
  EXPECT_EQ(Count(text, "actor "), 21u);
  EXPECT_EQ(Count(text, "\t\t\t\tk  0  "), 108u);                // a rest key per rest channel
  EXPECT_EQ(Count(text, "\t\t\t\t{\r\n\r\n\t\t\t\t}\r\n"), 2u);  // the two empty thigh channels

  const std::string hip = Block(text, "hip");
  EXPECT_EQ(hip.find("\t\trotateY yrot\r\n"), ExpectedActorOpening("hip").size());
  EXPECT_NE(hip.find("\t\t\t\tk  0  90\r\n"), std::string::npos);

  struct Rest {
    const char* actor;
    const char* channel_line;
    int rest;
  };
  const Rest rests[] = {{"neck", "\t\trotateX xrot", -32},  {"head", "\t\trotateX xrot", -47},
                        {"rShldr", "\t\trotateZ zrot", 70}, {"lShldr", "\t\trotateZ zrot", -70},
                        {"rFoot", "\t\trotateX xrot", 66},  {"lFoot", "\t\trotateX xrot", 70}};
  for (const Rest& r : rests) {
    SCOPED_TRACE(r.actor);
    const std::string block = Block(text, r.actor);
    const std::string line =
        r.channel_line + std::string("\r\n\t\t\t{\r\n\t\t\tkeys\r\n\t\t\t\t{\r\n\t\t\t\tk  0  ") +
        std::to_string(r.rest) + "\r\n";
    EXPECT_NE(block.find(line), std::string::npos);
    EXPECT_EQ(Count(block, "\t\t\t\tk  0  0\r\n"), 5u);  // every other channel rests at 0
  }

  for (const char* arm : {"rForeArm", "lForeArm"}) {
    SCOPED_TRACE(arm);
    const std::string block = Block(text, arm);
    EXPECT_EQ(Count(block, "\t\t\t\tk  0  "), 3u);
    EXPECT_EQ(block.find("tran"), std::string::npos);
    const std::string end = ExpectedRestChannel("rotateY", "yrot", 0) + ExpectedActorClosing();
    EXPECT_EQ(block.substr(block.size() - end.size()), end);
  }
  for (const char* thigh : {"rThigh", "lThigh"}) {
    EXPECT_EQ(Block(text, thigh), ExpectedActorOpening(thigh) +
                                      ExpectedKeyedOpening("rotateX", "xrot") +
                                      ExpectedKeyedClosing() + ExpectedActorClosing());
  }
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

// The whole default file, rebuilt from the piece templates and the body table as data of its own.
TEST(BodyPoseTest, DefaultFileByteForByte) {
  struct Row {
    const char* actor;
    const char* rotations;  // the order of the three rotations; "" for a keyed thigh
    bool translations;
    char rest_axis;  // the rotation with a non-zero rest value, or 0
    int rest;
    const char* keys;  // a thigh's default keys as frame,angle pairs
  };
  const Row rows[] = {
      {"hip", "YZX", true, 'X', 90, nullptr},     {"abdomen", "YZX", true, 0, 0, nullptr},
      {"chest", "YZX", true, 0, 0, nullptr},      {"neck", "YZX", true, 'X', -32, nullptr},
      {"head", "YZX", true, 'X', -47, nullptr},   {"rCollar", "XZY", true, 0, 0, nullptr},
      {"rShldr", "XYZ", true, 'Z', 70, nullptr},  {"rForeArm", "XZY", false, 0, 0, nullptr},
      {"rHand", "XYZ", true, 0, 0, nullptr},      {"lCollar", "XZY", true, 0, 0, nullptr},
      {"lShldr", "XYZ", true, 'Z', -70, nullptr}, {"lForeArm", "XZY", false, 0, 0, nullptr},
      {"lHand", "XYZ", true, 0, 0, nullptr},      {"rThigh", "", false, 0, 0, "0,25 10,-25 20,25"},
      {"rShin", "YZX", true, 0, 0, nullptr},      {"rFoot", "ZYX", true, 'X', 66, nullptr},
      {"rToe", "ZYX", true, 0, 0, nullptr},       {"lThigh", "", false, 0, 0, "0,-25 10,25 20,-25"},
      {"lShin", "YZX", true, 0, 0, nullptr},      {"lFoot", "ZYX", true, 'X', 70, nullptr},
      {"lToe", "ZYX", true, 0, 0, nullptr},
  };
  std::string expected = ExpectedHeader();
  for (const Row& r : rows) {
    expected += ExpectedActorOpening(r.actor);
    if (r.keys) {
      expected += ExpectedKeyedOpening("rotateX", "xrot");
      int frame, angle, used;
      for (const char* p = r.keys; std::sscanf(p, "%d,%d%n", &frame, &angle, &used) == 2;
           p += used) {
        expected += ExpectedKey(frame, angle);
      }
      expected += ExpectedKeyedClosing();
    } else {
      for (const char* axis = r.rotations; *axis; ++axis) {
        const std::string name = std::string("rotate") + *axis;
        const std::string internal = std::string(1, static_cast<char>(*axis - 'A' + 'a')) + "rot";
        expected +=
            ExpectedRestChannel(name.c_str(), internal.c_str(), *axis == r.rest_axis ? r.rest : 0);
      }
      if (r.translations) {
        expected += ExpectedRestChannel("translateX", "xtran", 0) +
                    ExpectedRestChannel("translateY", "ytran", 0) +
                    ExpectedRestChannel("translateZ", "ztran", 0);
      }
    }
    expected += ExpectedActorClosing();
  }
  expected += ExpectedTrailer();
  ASSERT_EQ(expected.size(), 8549u);

  EXPECT_EQ(BodyText(MakeRun(SwimSettings{})), expected);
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
