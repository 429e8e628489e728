#include "naming/naming.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EndsInPz2, AtLeastOneCharacterBeforeTheEndingAnyCase) {
  EXPECT_TRUE(EndsInPz2("a.pz2"));
  EXPECT_TRUE(EndsInPz2("C:\\poses\\swim.PZ2"));
  EXPECT_TRUE(EndsInPz2("swim.pZ2"));
  EXPECT_FALSE(EndsInPz2(".pz2"));
  EXPECT_FALSE(EndsInPz2(""));
  EXPECT_FALSE(EndsInPz2("swim.pz3"));
  EXPECT_FALSE(EndsInPz2("swim.pz2 "));
}

TEST(MakeFinDefault, ReplacesTheLastFourCharacters) {
  char out[kPathBufferSize];
  MakeFinDefault("C:\\poses\\swim.PZ2", kLeftFinSuffix, out);
  EXPECT_STREQ(out, "C:\\poses\\swim_lFin.pz2");
  MakeFinDefault("a.pz2", kRightFinSuffix, out);
  EXPECT_STREQ(out, "a_rFin.pz2");
}

TEST(PathLimits, TheFinDefaultsOfTheLongestMainPathFitTheirBuffers) {
  const std::string main_path(kMaxMainPathLength - 4, 'a');
  char out[kPathBufferSize];
  MakeFinDefault((main_path + ".pz2").c_str(), kLeftFinSuffix, out);
  EXPECT_EQ(std::string(out), main_path + kLeftFinSuffix);
  EXPECT_EQ(std::string(out).size(), kPathBufferSize - 1);
  EXPECT_EQ(kMaxDialogMainPath, 254u);
}

TEST(ThumbnailPathFor, LastThreeCharactersBecomeRsr) {
  struct Case {
    const char* pose;
    const char* rsr;  // nullptr: refused
  } cases[] = {
      {"swim.PZ2", "swim.rsr"},
      {"/home/ann/poses/swim.pz2", "/home/ann/poses/swim.rsr"},
      {"C:\\Poses\\Swim_lFin.Pz2", "C:\\Poses\\Swim_lFin.rsr"},
      {"/d/swim_lFin.txt", "/d/swim_lFin.rsr"},
      {"/d/swim", "/d/srsr"},
      {"pz2", "rsr"},
      {"ab", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pose);
    std::string rsr = "old", err;
    bool ok = ThumbnailPathFor(c.pose, &rsr, &err);
    ASSERT_EQ(ok, c.rsr != nullptr);
    if (ok) {
      EXPECT_EQ(rsr, c.rsr);
    } else {
      EXPECT_EQ(err,
                "the pose path \"" + std::string(c.pose) +
                    "\" is too short to name its thumbnail: it needs at least three characters");
    }
  }
}

TEST(PngPathFor, ExtensionReplacedOrAppended) {
  const struct {
    const char* pose;
    const char* png;
  } cases[] = {
      {"swim.pz2", "swim.png"},
      {"out/swim.PZ2", "out/swim.png"},
      {"swim_lFin.pz2", "swim_lFin.png"},
      {"a.tar.pz2", "a.tar.png"},
      {"poses.d/swim", "poses.d/swim.png"},
      {"swim", "swim.png"},
      {"dir/.pz2", "dir/.pz2.png"},
      {".pz2", ".pz2.png"},
      {"swim.", "swim.png"},
      {"/abs/x.y/L.pose", "/abs/x.y/L.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(PngPathFor(c.pose), c.png) << c.pose;
}

TEST(MotionAndCompressedPaths, EndingReplacedOrAppended) {
  const struct {
    const char* pose;
    const char* bvh;  // only for a main path, which ends in .pz2
    const char* p2z;
  } cases[] = {
      {"out/swim.pz2", "out/swim.bvh", "out/swim.p2z"},
      {"SWIM.PZ2", "SWIM.bvh", "SWIM.p2z"},
      {"a.b/x.Pz2", "a.b/x.bvh", "a.b/x.p2z"},
      {"fin", nullptr, "fin.p2z"},
      {"fin.pose", nullptr, "fin.pose.p2z"},
      {".pz2", nullptr, ".pz2.p2z"},  // no name before the ending: not a .pz2 path
  };
  for (const auto& c : cases) {
    if (c.bvh) {
      EXPECT_EQ(MotionPathFor(c.pose), c.bvh) << c.pose;
    }
    EXPECT_EQ(CompressedPosePathFor(c.pose), c.p2z) << c.pose;
  }
}

}  // namespace
