#include "web/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PoseFileName, AddsTheEndingUnlessItIsThere) {
  EXPECT_EQ(PoseFileName("swim"), "swim.pz2");
  EXPECT_EQ(PoseFileName("swim.PZ2"), "swim.PZ2");
  EXPECT_EQ(PoseFileName("swim.pz"), "swim.pz.pz2");
  EXPECT_EQ(PoseFileName(".pz2"), ".pz2.pz2");  // the ending alone is no name
  EXPECT_EQ(PoseFileName("świm_lFin"), "świm_lFin.pz2");
}

TEST(CheckPageName, TakesPlainNamesAndRefusesTheRestWithAReason) {
  const struct {
    std::string name;
    const char* reason;  // nullptr: taken
  } cases[] = {
      {"Frogman", nullptr},
      {"swim.pz2", nullptr},
      {"日本 swim", nullptr},
      {".hidden", nullptr},
      {std::string(255, 'a'), nullptr},
      {"", "Please give the folder a name."},
      {"..", "Please give the folder a name."},
      {std::string(256, 'a'), "too long: 256 bytes, and at most 255"},
      {"a/b", "holds '/'"},
      {"a\\b", "holds '\\'"},
      {"a:b", "holds ':'"},
      {"a?", "holds '?'"},
      {"a\"b", "holds '\"'"},
      {"a|b", "holds '|'"},
      {"tab\there", "control character"},
      {"swim ", "ends in a space"},
      {"swim.", "ends in a dot"},
      {"CON", "Windows keeps that name for a device"},
      {"nul", "Windows keeps that name for a device"},
      {"aux.pz2", "Windows keeps that name for a device"},
      {"lpt9", "Windows keeps that name for a device"},
      {"COM1.tar.gz", "Windows keeps that name for a device"},
      {"console", nullptr},
  };
  for (const auto& c : cases) {
    std::string why;
    const bool taken = CheckPageName(c.name, "the folder", &why);
    if (c.reason == nullptr) {
      EXPECT_TRUE(taken) << c.name << ": " << why;
    } else {
      EXPECT_FALSE(taken) << c.name;
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
  }
}

// The set's names together, as the page's fields give them: the problem beside each field.
TEST(CheckPageNames, EachFieldItsOwnProblemEachProblemOnce) {
  const std::string long_folder(230, 'f');  // 23 + 230 + 1 + 5 = 259 characters with "a.pz2"
  const struct {
    const char* what;
    PageNames names;
    // The start of each pose's problem and the folder's ("" none).
    const char* want[4];
  } cases[] = {
      {"the defaults", {{"swim", "swim_lFin", "swim_rFin"}, "Frogman"}, {"", "", "", ""}},
      {"an empty main name, the fins following it",
       {{"", "_lFin", "_rFin"}, "Frogman", {false, true, true}},
       {"Please give the main pose a name.", "", "", ""}},
      {"a main name ending in a dot",
       {{"swim.", "a", "b"}, "Frogman"},
       {"The name of the main pose ends in a dot", "", "", ""}},
      {"one bad character in the main name, said beside it alone",
       {{"a/b", "a/b_lFin", "a/b_rFin"}, "Frogman", {false, true, true}},
       {"The name of the main pose holds '/'", "", "", ""}},
      {"the same character in a fin name typed, said beside it too",
       {{"a/b", "a/b_lFin", "c"}, "Frogman", {false, false, true}},
       {"The name of the main pose holds '/'", "The name of the left fin's pose holds '/'", "",
        ""}},
      {"device names",
       {{"nul", "COM1", "fin"}, "CON"},
       {"\"nul\" cannot be the name of the main pose: Windows keeps that name for a device",
        "\"COM1\" cannot be the name of the left fin's pose", "",
        "\"CON\" cannot be the name of the folder"}},
      {"a device name with its ending",
       {{"aux.pz2", "a", "b"}, "lpt9"},
       {"\"aux.pz2\" cannot be", "", "", "\"lpt9\" cannot be"}},
      {"a fin's name typed too long",
       {{"swim", std::string(252, 'm'), "b"}, "F"},
       {"", "The name of the left fin's pose is too long: 256 bytes", "", ""}},
      {"a main name too long for the zip, the fins following it",
       {{std::string(251, 'm'), std::string(251, 'm') + "_lFin", std::string(251, 'm') + "_rFin"},
        "F",
        {false, true, true}},
       {"The path of the main pose in the zip, Runtime/Libraries/Pose/F/mmm", "", "", ""}},
      {"names apart only in the case of a non-ASCII letter",
       {{"\u00C4nne", "\u00E4nne", "\u00C4NNE.PZ2"}, "Frogman"},
       {"",
        "The left fin's pose (\u00E4nne.pz2) and the main pose (\u00C4nne.pz2) differ only in the "
        "case",
        "The right fin's pose (\u00C4NNE.PZ2) and the main pose (\u00C4nne.pz2) differ only in the "
        "case",
        ""}},
      {"two fins of one name",
       {{"swim", "fin", "fin.pz2"}, "Frogman"},
       {"", "", "The right fin's pose has the name of the left fin's pose (fin.pz2).", ""}},
      {"a path in the zip of 259 characters", {{"a", "b", "c"}, long_folder}, {"", "", "", ""}},
      {"one of 260",
       {{"ab", "b", "c"}, long_folder},
       {"The path of the main pose in the zip, Runtime/Libraries/Pose/ff", "", "", ""}},
      {"non-ASCII letters counted as Windows counts them: \u65E5 one, \U0001F41F two",
       {{"\U0001F41F", "\u65E5", "c"}, long_folder},
       {"The path of the main pose in the zip", "", "", ""}},
      {"a bad folder: no path checked",
       {{std::string(300, 'm'), "b", "c"}, "a:b"},
       {"The name of the main pose is too long", "", "", "The name of the folder holds ':'"}},
  };
  for (const auto& c : cases) {
    const PageNameProblems p = CheckPageNames(c.names);
    const std::string got[4] = {p.poses[0], p.poses[1], p.poses[2], p.folder};
    for (int i = 0; i < 4; ++i) {
      const std::string want = c.want[i];
      if (want.empty()) {
        EXPECT_EQ(got[i], "") << c.what << ", field " << i;
      } else {
        EXPECT_EQ(got[i].rfind(want, 0), 0u) << c.what << ", field " << i << ": " << got[i];
      }
    }
    EXPECT_EQ(NamesUsable(p), std::string(c.want[0]) + c.want[1] + c.want[2] + c.want[3] == "")
        << c.what;
  }
}

}  // namespace
