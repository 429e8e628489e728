#include "naming/naming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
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
      const std::string bvh = c.bvh;
      EXPECT_EQ(GlbPathFor(c.pose), bvh.substr(0, bvh.size() - 4) + ".glb") << c.pose;
    }
    EXPECT_EQ(CompressedPosePathFor(c.pose), c.p2z) << c.pose;
  }
}

TEST(IsWindowsDeviceName, TheDevicesInAnyCaseWithAnyEndingAndWhatWindowsLeavesOff) {
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"CON", true},           {"nul", true},        {"Aux", true},       {"prn", true},
      {"COM1", true},          {"com9", true},       {"LPT1", true},      {"lpt9", true},
      {"aux.pz2", true},       {"NUL.tar.gz", true}, {"con.", true},      {"CON. . ", true},
      {"con .txt", true},      {"nul  ", true},      {"COM\u00B9", true}, {"lpt\u00B3.rsr", true},
      {"COM0", false},         {"LPT10", false},     {"COM", false},      {"LPT", false},
      {"CONSOLE", false},      {"NULL", false},      {"xcon", false},     {"swim.con", false},
      {"swim_NUL.pz2", false}, {"COM\u00B4", false}, {"", false},         {"CO N", false},
      {".con", false},         {"COM1x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWindowsDeviceName(c.name), c.device) << c.name;
}

TEST(SimpleCaseFold, FollowsTheUnicodeTableAtItsEdges) {
  const struct {
    char32_t c, folded;
  } cases[] = {
      {U'A', U'a'},       {U'Z', U'z'},         {U'a', U'a'},       {U'@', U'@'},
      {U'[', U'['},       {0xC4, 0xE4},         {0xD7, 0xD7},       {0xDE, 0xFE},
      {0xDF, 0xDF},       {0xB5, 0x3BC},        {0x100, 0x101},     {0x101, 0x101},
      {0x12E, 0x12F},     {0x130, 0x130},       {0x178, 0xFF},      {0x1C5, 0x1C6},
      {0x3A3, 0x3C3},     {0x3C2, 0x3C3},       {0x1E9E, 0xDF},     {0x212A, U'k'},
      {0x410, 0x430},     {0xFF21, 0xFF41},     {0x10400, 0x10428}, {0x1E921, 0x1E943},
      {0x1E922, 0x1E922}, {0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(SimpleCaseFold(c.c)), static_cast<uint32_t>(c.folded))
        << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(SameNameAnyCase, ComparesAsWindowsAndMacOSDo) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"swim.pz2", "SWIM.PZ2", true},
      {"\u00C4nne", "\u00E4nne", true},        // Änne, änne
      {"\u039F\u03A3", "\u03BF\u03C2", true},  // ΟΣ, ος: the final sigma folds to sigma
      {"\u1E9E", "\u00DF", true},              // ẞ, ß
      {"\u212Aelvin", "kelvin", true},         // the Kelvin sign
      {"Stra\u00DFe", "STRASSE", false},       // simple folding: no ß to ss
      {"\u0130stanbul", "istanbul", false},    // İ has no simple folding
      {"swim", "swim_", false},
      {"swim[", "swim{", false},
      {"a\xFF", "A\xFF", true},  // a stray byte kept, the letter folded
      {"a\xFF", "a\xFE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameNameAnyCase(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
