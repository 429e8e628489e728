#include "fileio/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fileio/test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
TEST_F(TargetsTest, NamesKeptForDevicesAreSeenInEveryFolder) {
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"CON", true},       {"nul.pz2", true},       {"Aux.tar.gz", true}, {"com1", true},
      {"LPT9.rsr", true},  {"COM\u00B9.pz2", true}, {"con .pz2", true},   {"CONSOLE.pz2", false},
      {"COM0.pz2", false}, {"swim.pz2", false},     {"LPT10", false},
  };
  // The names joined as UTF-8 bytes: a path made from a char string would read them in the ANSI
  // code page.
  const std::string folder = Path("");
  for (const auto& c : cases) {
    TargetInfo t;
    std::string err;
    ASSERT_TRUE(InspectTarget(folder + c.name, &t, &err)) << err;
    EXPECT_EQ(t.device_name, c.device) << c.name;
  }
}
#endif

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

// The folder is known in the case it was typed in, for the messages that name it, and by its
// identity, for the comparisons.
TEST_F(TargetsTest, TheFolderAsTypedAndItsIdentity) {
  fs::create_directory(Path("MiXed"));
  TargetInfo t;
  std::string err;
  ASSERT_TRUE(InspectTarget(Path("MiXed/swim.pz2"), &t, &err)) << err;
  std::string folder = t.folder;
  while (EndsInSeparator(folder)) folder.pop_back();
  EXPECT_EQ(fs::path(folder).filename().string(), "MiXed") << t.folder;
  EXPECT_NE(t.folder_index, 0u);
}

#ifdef _WIN32
// One folder reached under two names through two drive letters (as a mapped network drive or subst
// gives): the same folder by its identity, so the same file, whatever the case of its name.  Under
// Wine the test folder on C: is also reached through Z:, which maps the whole Unix tree.
TEST_F(TargetsTest, OneFolderUnderTwoDriveLetters) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name) GTEST_SKIP() << "needs a second drive letter onto the test folder (Wine's Z:)";
  char* unix_path = unix_name(dir_.wstring().c_str());
  ASSERT_NE(unix_path, nullptr);
  std::string other = std::string("Z:") + unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  std::replace(other.begin(), other.end(), '/', '\\');
  TargetInfo a, b, c;
  std::string err;
  ASSERT_TRUE(InspectTarget(Path("swim.pz2"), &a, &err)) << err;
  ASSERT_TRUE(InspectTarget(other + "\\swim.pz2", &b, &err)) << err;
  ASSERT_TRUE(InspectTarget(other + "\\SWIM.PZ2", &c, &err)) << err;
  ASSERT_TRUE(FoldsCase(b.folder, &c.folds_case, &err)) << err;
  EXPECT_NE(a.folder, b.folder);
  EXPECT_NE(a.folder_index, 0u);
  EXPECT_EQ(a.folder_volume, b.folder_volume);
  EXPECT_EQ(a.folder_index, b.folder_index);
  EXPECT_TRUE(SameTarget(a, b)) << a.folder << " and " << b.folder;
  EXPECT_TRUE(SameTarget(a, c)) << a.folder << " and " << c.folder;
}

// A symbolic link at a target is refused before anything is written, with that said.
TEST_F(TargetsTest, ASymbolicLinkAtATargetIsRefusedUpFront) {
  Put(Path("real.pz2"), "old");
  const std::wstring link = (dir_ / "link.pz2").wstring();
  if (!CreateSymbolicLinkW(link.c_str(), L"real.pz2", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    GTEST_SKIP() << "cannot make a symbolic link here: error " << GetLastError();
  const DWORD attr = GetFileAttributesW(link.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    GTEST_SKIP() << "this system does not show the link it made as a link (Wine 8 does not)";
  TargetInfo t;
  std::string err;
  ASSERT_TRUE(InspectTarget(Path("link.pz2"), &t, &err)) << err;
  EXPECT_TRUE(t.link_refused);
  EXPECT_FALSE(t.is_folder);
}
#endif

}  // namespace
