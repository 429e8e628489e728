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

TEST(SameFileAnywhere, IgnoresTheCaseOfAToZOnly) {
  EXPECT_TRUE(SameFileAnywhere("Swim.PZ2", "swim.pz2"));
  EXPECT_TRUE(SameFileAnywhere("swim", "swim"));
  EXPECT_FALSE(SameFileAnywhere("swim", "swim_"));
  EXPECT_FALSE(SameFileAnywhere("swim[", "swim{"));  // ASCII neighbours of the letters stay apart
  EXPECT_FALSE(SameFileAnywhere("a@", "a`"));
}

}  // namespace
