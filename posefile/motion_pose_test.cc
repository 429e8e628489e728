// The pose files of the kick styles: every channel the motion keys is written keyed in its actor's
// block in place of its rest channel, the thighs' extra channels only when keyed, and the sizes
// computed up front are the sizes written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"
#include "posefile/pose_test_util.h"
#include "sink/test_sinks.h"
#include "swim/motion.h"

namespace {

using namespace posetest;

// A pose text read back: each actor with its channels, each channel rest (one bare key) or keyed.
struct ReadChannel {
  std::string name;  // "rotateX"
  bool keyed;
  KeyTrack keys;  // a rest channel: its one key
};
struct ReadActor {
  std::string name;
  std::vector<ReadChannel> channels;
};

std::vector<ReadActor> ReadPose(const std::string& text) {
  std::vector<ReadActor> actors;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.rfind("actor ", 0) == 0) {
      actors.push_back({line.substr(6, line.find(':') - 6), {}});
    } else if (line.rfind("\t\trotate", 0) == 0 || line.rfind("\t\ttranslate", 0) == 0) {
      actors.back().channels.push_back({line.substr(2, line.find(' ') - 2), false, {}});
    } else if (line.rfind("\t\t\t\tk  ", 0) == 0) {
      int frame = 0, angle = 0;
      EXPECT_EQ(std::sscanf(line.c_str() + 7, "%d  %d", &frame, &angle), 2) << line;
      actors.back().channels.back().keys.push_back({frame, angle});
    } else if (line == "\t\t\t\tsl  1") {
      actors.back().channels.back().keyed = true;
    }
  }
  return actors;
}

std::string Body(const SwimRun& run, const MotionSettings& m) {
  std::string text;
  EXPECT_TRUE(WriteBodyPose(StringSink(&text), run.s, run.c, m));
  return text;
}

std::string Fin(const SwimRun& run, const MotionSettings& m, Side side) {
  std::string text;
  EXPECT_TRUE(WriteFinPose(StringSink(&text), side, run.s, run.c, m));
  return text;
}

MotionSettings Motion(KickStyle kick, std::optional<int32_t> knee, std::optional<int32_t> ankle,
                      KickCurve curve) {
  MotionSettings m;
  m.kick = kick;
  m.knee = knee;
  m.ankle = ankle;
  m.curve = curve;
  return m;
}

struct PoseCase {
  const char* name;
  MotionSettings m;
  int32_t w, ncycles, startomit, endomit;
  // the channels keyed beyond the thighs' rotateX, "actor channel" each, in file order
  std::vector<std::string> extra_keyed;
};

const PoseCase kPoseCases[] = {
    {"flutter, the defaults", MotionSettings{}, 20, 1, 0, 0, {}},
    {"flutter, knee and ankle given as 0",
     Motion(KickStyle::kFlutter, 0, 0, KickCurve::kStraight),
     20,
     1,
     0,
     0,
     {}},
    {"flutter with knee and ankle",
     Motion(KickStyle::kFlutter, 20, 10, KickCurve::kStraight),
     24,
     2,
     1,
     3,
     {"rShin rotateX", "rFoot rotateX", "lShin rotateX", "lFoot rotateX"}},
    {"flutter, smooth, the seven's tracks eased",
     Motion(KickStyle::kFlutter, std::nullopt, std::nullopt, KickCurve::kSmooth),
     20,
     3,
     0,
     0,
     {}},
    {"modified flutter, knees only",
     Motion(KickStyle::kModified, std::nullopt, 0, KickCurve::kSmooth),
     30,
     2,
     2,
     1,
     {"rShin rotateX", "lShin rotateX"}},
    {"frog",
     Motion(KickStyle::kFrog, std::nullopt, std::nullopt, KickCurve::kStraight),
     40,
     1,
     0,
     0,
     {"rThigh rotateY", "rThigh rotateZ", "rShin rotateX", "rFoot rotateX", "lThigh rotateY",
      "lThigh rotateZ", "lShin rotateX", "lFoot rotateX"}},
    {"frog, smooth, short cycles",
     Motion(KickStyle::kFrog, 70, 20, KickCurve::kSmooth),
     6,
     3,
     3,
     -2,
     {"rThigh rotateY", "rThigh rotateZ", "rShin rotateX", "rFoot rotateX", "lThigh rotateY",
      "lThigh rotateZ", "lShin rotateX", "lFoot rotateX"}},
    {"dolphin",
     Motion(KickStyle::kDolphin, std::nullopt, std::nullopt, KickCurve::kStraight),
     20,
     2,
     0,
     0,
     {"abdomen rotateX", "chest rotateX", "neck rotateX", "rShin rotateX", "rFoot rotateX",
      "lShin rotateX", "lFoot rotateX"}},
};

TEST(MotionPoses, KeyedChannelsStandInTheirActorsBlocksAndTheSizesAreKnown) {
  for (const PoseCase& pc : kPoseCases) {
    SCOPED_TRACE(pc.name);
    SwimSettings s;
    s.wavelength = pc.w;
    s.ncycles = pc.ncycles;
    s.startomit = pc.startomit;
    s.endomit = pc.endomit;
    std::string err;
    ASSERT_TRUE(CheckSettings(s, &err)) << err;
    const SwimRun run = MakeRun(s);
    const std::string body = Body(run, pc.m);
    EXPECT_EQ(body.size(), BodyPoseBytes(run.s, run.c, pc.m));

    const std::vector<ReadActor> actors = ReadPose(body);
    ASSERT_EQ(actors.size(), kBodyActorCount);
    std::vector<std::string> extra;
    for (size_t a = 0; a < kBodyActorCount; ++a) {
      const BodyActorRow& row = BodyActorTable[a];
      EXPECT_EQ(actors[a].name, row.actor);
      size_t read = 0;
      for (size_t i = 0; i < row.count; ++i) {
        const Channel ch = row.channels[i];
        const ChannelPlay play = BodyChannel(run.s, pc.m, row.actor, RotationAxis(ch), row.rest[i]);
        if (!play.keyed && row.keyed_only) continue;  // a thigh's channel the kick leaves alone
        ASSERT_LT(read, actors[a].channels.size()) << row.actor;
        const ReadChannel& got = actors[a].channels[read++];
        EXPECT_EQ(got.name, ChannelTable[static_cast<size_t>(ch)].name) << row.actor;
        EXPECT_EQ(got.keyed, play.keyed) << row.actor << " " << got.name;
        if (play.keyed) {
          EXPECT_EQ(got.keys, ChannelTrack(run.s, run.c, play)) << row.actor << " " << got.name;
          if (!(std::string(row.actor).find("Thigh") != std::string::npos && got.name == "rotateX"))
            extra.push_back(std::string(row.actor) + " " + got.name);
        } else {
          EXPECT_EQ(got.keys, (KeyTrack{{0, play.rest}})) << row.actor << " " << got.name;
        }
      }
      EXPECT_EQ(read, actors[a].channels.size()) << row.actor;
    }
    EXPECT_EQ(extra, pc.extra_keyed);

    for (Side side : {Side::kLeft, Side::kRight}) {
      const std::string fin = Fin(run, pc.m, side);
      EXPECT_EQ(fin.size(), FinPoseBytes(side, run.s, run.c, pc.m));
      const std::vector<ReadActor> blades = ReadPose(fin);
      ASSERT_EQ(blades.size(), 3u);
      for (size_t b = 0; b < 3; ++b) {
        ASSERT_EQ(blades[b].channels.size(), 1u);
        EXPECT_EQ(
            blades[b].channels[0].keys,
            ChannelTrack(run.s, run.c, FinChannel(run.s, pc.m, side, static_cast<FinSegment>(b))));
      }
    }
  }
}

}  // namespace
