#include "fileio/targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileio/test_files.h"

namespace fs = std::filesystem;

namespace {

using namespace testfiles;

using TargetsTest = ScratchDir;

TEST(TargetPaths, EndsInSeparator) {
  const struct {
    const char* path;
    bool ends;
  } cases[] = {
      {"a/", true},  {"a/b", false}, {"", false}, {"/", true}, {"a.pz2", false},
#ifdef _WIN32
      {"a\\", true}, {"C:", true},
#else
      {"a\\", false},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(EndsInSeparator(c.path), c.ends) << c.path;
}

TEST_F(TargetsTest, SameTargetIsTheFileTheSystemWouldWrite) {
  Put(Path("a.pz2"), "a");
  fs::create_directory(Path("sub"));
  const struct {
    const char* name;
    std::string a, b;
    bool same;
  } cases[] = {
      {"one path", Path("a.pz2"), Path("a.pz2"), true},
      {"through the same folder", Path("a.pz2"), Path("sub/../a.pz2"), true},
      {"a file not there yet, spelled otherwise", Path("new.pz2"), Path("./new.pz2"), true},
      {"another name", Path("a.pz2"), Path("b.pz2"), false},
      {"another folder", Path("a.pz2"), Path("sub/a.pz2"), false},
#ifdef _WIN32
      {"letters in another case", Path("a.pz2"), Path("A.PZ2"), true},
#else
      {"letters in another case", Path("a.pz2"), Path("A.PZ2"), false},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TargetInfo ta, tb;
    std::string err;
    ASSERT_TRUE(InspectTarget(c.a, &ta, &err)) << err;
    ASSERT_TRUE(InspectTarget(c.b, &tb, &err)) << err;
    EXPECT_EQ(SameTarget(ta, tb), c.same);
  }
}

}  // namespace
