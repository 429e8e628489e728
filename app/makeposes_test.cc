#include "app/makeposes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fileio/fileio-sys.h"
#include "fileio/targets.h"
#include "fileio/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A scripted user: answers each question from a queue, and logs what the command showed.
struct FakeUser {
  std::deque<std::optional<std::string>> paths;     // nullopt: cancel the prompt
  std::deque<std::optional<SwimSettings>> dialogs;  // nullopt: cancel; else the values typed
  std::vector<std::string> log;                     // questions, warnings and messages, in order
  std::vector<SwimSettings> dialog_shown;           // what each dialog opened with
  std::deque<int> yes_no;                           // answers to yes/no questions; none left: no
  struct Progress {
    uint64_t done, total;
    bool finished;
  };
  std::vector<Progress> progress;  // every progress report
  int repaints = 0;
};

PoseSetUi UiFor(FakeUser* user) {
  PoseSetUi ui{};
  ui.ctx = user;
  ui.ask_save_path = [](void* ctx, char* path, const char* title) {
    FakeUser* u = static_cast<FakeUser*>(ctx);
    u->log.push_back(std::string("ask ") + title + " [" + path + "]");
    if (u->paths.empty() || !u->paths.front()) {
      if (!u->paths.empty()) u->paths.pop_front();
      return 0;
    }
    std::strcpy(path, u->paths.front()->c_str());
    u->paths.pop_front();
    return 1;
  };
  ui.run_settings_dialog = [](void* ctx, SwimSettings* s) {
    FakeUser* u = static_cast<FakeUser*>(ctx);
    u->log.push_back("dialog");
    u->dialog_shown.push_back(*s);
    std::optional<SwimSettings> typed = u->dialogs.empty() ? std::nullopt : u->dialogs.front();
    if (!u->dialogs.empty()) u->dialogs.pop_front();
    if (!typed) return 0;
    *s = *typed;
    return 1;
  };
  ui.show_warning = [](void* ctx, const char* text, const char* caption) {
    static_cast<FakeUser*>(ctx)->log.push_back(std::string("warning ") + caption + ": " + text);
  };
  ui.show_message = [](void* ctx, const char* text, const char* caption) {
    static_cast<FakeUser*>(ctx)->log.push_back(std::string("message ") + caption + ": " + text);
  };
  ui.repaint_help = [](void* ctx) { ++static_cast<FakeUser*>(ctx)->repaints; };
  ui.ask_yes_no = [](void* ctx, const char* text, const char* caption) {
    FakeUser* u = static_cast<FakeUser*>(ctx);
    u->log.push_back(std::string("question ") + caption + ": " + text);
    const int answer = u->yes_no.empty() ? 0 : u->yes_no.front();
    if (!u->yes_no.empty()) u->yes_no.pop_front();
    return answer;
  };
  ui.progress = [](void* ctx, uint64_t done, uint64_t total, bool finished) {
    static_cast<FakeUser*>(ctx)->progress.push_back({done, total, finished});
  };
  return ui;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process-wide records of one front end, and a fresh folder for the files.
class MakePoseSetTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("makeposes-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  MakeOutcome Run() {
    return MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, UiFor(&user_));
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  SwimSettings settings_;
  char file_[kPathBufferSize] = "";
  char fileL_[kPathBufferSize] = "";
  char fileR_[kPathBufferSize] = "";
  FakeUser user_;
};

TEST_F(MakePoseSetTest, DefaultRunWritesSixFilesAndReportsTheLength) {
  user_.paths = {Path("swim.pz2"), Path("swim_lFin.pz2"), Path("swim_rFin.pz2")};
  user_.dialogs = {SwimSettings{}};
  EXPECT_EQ(Run(), MakeOutcome::kMade);

  const std::vector<std::string> want = {"swim.pz2",      "swim.rsr",      "swim_lFin.pz2",
                                         "swim_lFin.rsr", "swim_rFin.pz2", "swim_rFin.rsr"};
  EXPECT_EQ(Files(), want);

  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(user_.log[0], "ask file to write movie pose to? []");
  EXPECT_EQ(user_.log[1],
            "ask file to write left fin's movie pose to? [" + Path("swim_lFin.pz2") + "]");
  EXPECT_EQ(user_.log[2],
            "ask file to write right fin's movie pose to? [" + Path("swim_rFin.pz2") + "]");
  EXPECT_EQ(user_.log[3], "dialog");
  EXPECT_EQ(
      user_.log[4],
      "message kickpose: I have made the movie pose files. They are 21 frames long. When applying "
      "them, make sure that the current animation length is set long enough, counting from the "
      "frame that Poser is looking at when you apply the poses.");
  EXPECT_EQ(user_.repaints, 1);
}

// The files of a set, byte for byte as the golden files under tests/data hold them (see the README
// there for how a deliberate change of a format renews them): the default settings, and settings
// that take every odd turn (seven frames a cycle, quarters left off both ends, a negative hip
// angle, an odd fin bend whose half is rounded).
TEST_F(MakePoseSetTest, SetsMatchTheirGoldenFilesByteForByte) {
  SwimSettings odd;
  odd.wavelength = 7;
  odd.ncycles = 2;
  odd.startomit = 1;
  odd.endomit = 3;
  odd.downleg = -30;
  odd.upleg = 20;
  odd.bendfin = 41;
  const struct {
    const char* folder;
    SwimSettings settings;
  } cases[] = {{"default", SwimSettings{}}, {"odd", odd}};
  const char* const names[] = {"swim.pz2",      "swim.rsr",      "swim_lFin.pz2",
                               "swim_lFin.rsr", "swim_rFin.pz2", "swim_rFin.rsr"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    user_.paths = {Path("swim.pz2"), Path("swim_lFin.pz2"), Path("swim_rFin.pz2")};
    user_.dialogs = {c.settings};
    ASSERT_EQ(Run(), MakeOutcome::kMade);
    const fs::path golden = fs::path(KICKPOSE_TEST_DATA) / c.folder;
    for (const char* name : names) {
      SCOPED_TRACE(name);
      const std::string want = ReadFile(golden / name);
      ASSERT_FALSE(want.empty()) << "no golden file " << (golden / name).string();
      const std::string got = ReadFile(Path(name));
      EXPECT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want)
          << "first difference at byte "
          << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    }
  }
}

TEST_F(MakePoseSetTest, CancellingAnyQuestionWritesNothingAndKeepsTheSettings) {
  for (int at = 0; at < 4; ++at) {
    SCOPED_TRACE(at);
    user_ = FakeUser{};
    for (int i = 0; i < 3; ++i) {
      user_.paths.push_back(i == at ? std::nullopt : std::optional<std::string>(Path("s.pz2")));
    }
    SwimSettings typed;
    typed.downleg = -30;
    typed.ncycles = 5;
    user_.dialogs = {at == 3 ? std::nullopt : std::optional<SwimSettings>(typed)};
    EXPECT_EQ(Run(), MakeOutcome::kCancelled);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(settings_.downleg, 25);
    EXPECT_EQ(settings_.ncycles, 1);
    EXPECT_EQ(user_.repaints, 1);
    // no question after the cancelled one
    EXPECT_EQ(user_.log.size(), static_cast<size_t>(at + 1));
  }
}

TEST_F(MakePoseSetTest, MainPathMustEndInPz2) {
  const struct {
    const char* name;
    bool passes;
  } cases[] = {{"swim.pz", false}, {"swim", false}, {"swim.PZ2", true}, {"swim.Pz2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    user_ = FakeUser{};
    user_.paths = {Path(c.name), std::nullopt};
    const MakeOutcome got = Run();
    EXPECT_EQ(got, c.passes ? MakeOutcome::kCancelled : MakeOutcome::kRefusedPath);
    if (!c.passes) {
      ASSERT_EQ(user_.log.size(), 2u);
      EXPECT_EQ(user_.log[1], "warning filename should end in \".pz2\": " + Path(c.name));
    }
    EXPECT_EQ(file_, Path(c.name));  // proposed again next time
    EXPECT_EQ(user_.repaints, 1);
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(MakePoseSetTest, FinDefaultsComeFromTheMainPathInLowerCase) {
  user_.paths = {Path("swim.PZ2"), std::nullopt};
  Run();
  ASSERT_EQ(user_.log.size(), 2u);
  EXPECT_EQ(user_.log[1],
            "ask file to write left fin's movie pose to? [" + Path("swim_lFin.pz2") + "]");

  // The right default is built from the main path, not from the left fin's chosen one.
  user_ = FakeUser{};
  user_.paths = {Path("swim.PZ2"), Path("other/left.pz2"), std::nullopt};
  Run();
  ASSERT_EQ(user_.log.size(), 3u);
  EXPECT_EQ(user_.log[0], "ask file to write movie pose to? [" + Path("swim.PZ2") + "]");
  EXPECT_EQ(user_.log[2],
            "ask file to write right fin's movie pose to? [" + Path("swim_rFin.pz2") + "]");
}

TEST_F(MakePoseSetTest, SettingsAndMainPathCarryOverNormalised) {
  SwimSettings typed;
  typed.downleg = -30;
  typed.upleg = 20;
  typed.bendfin = -41;
  user_.paths = {Path("a.pz2"), Path("a_lFin.pz2"), Path("a_rFin.pz2")};
  user_.dialogs = {typed};
  ASSERT_EQ(Run(), MakeOutcome::kMade);
  EXPECT_EQ(settings_.downleg, 30);
  EXPECT_EQ(settings_.bendfin, 41);

  user_.paths = {Path("b.pz2"), std::nullopt};
  Run();
  EXPECT_EQ(user_.log[5], "ask file to write movie pose to? [" + Path("a.pz2") + "]");
  user_.paths = {Path("b.pz2"), Path("b_lFin.pz2"), Path("b_rFin.pz2")};
  user_.dialogs = {std::nullopt};
  Run();
  ASSERT_EQ(user_.dialog_shown.size(), 2u);
  EXPECT_EQ(user_.dialog_shown[1].downleg, 30);
  EXPECT_EQ(user_.dialog_shown[1].upleg, 20);
  EXPECT_EQ(user_.dialog_shown[1].bendfin, 41);
}

TEST_F(MakePoseSetTest, RefusedSettingsWarnWriteNothingAndStayAsTyped) {
  SwimSettings typed;
  typed.startomit = 7;
  typed.downleg = -30;
  user_.paths = {Path("a.pz2"), Path("a_lFin.pz2"), Path("a_rFin.pz2")};
  user_.dialogs = {typed};
  EXPECT_EQ(Run(), MakeOutcome::kRefusedSettings);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(settings_.startomit, 7);
  EXPECT_EQ(settings_.downleg, -30);
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(user_.log[4].rfind(
                std::string("warning ") + kSettingsRefusedCaption + ": The number of quarters", 0),
            0u)
      << user_.log[4];
  EXPECT_NE(user_.log[4].find("from 0 to 4"), std::string::npos);
  EXPECT_EQ(user_.repaints, 1);
}

TEST_F(MakePoseSetTest, NoKeysAtAllIsSaidPlainly) {
  SwimSettings typed;
  typed.ncycles = -1;
  user_.paths = {Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2")};
  user_.dialogs = {typed};
  ASSERT_EQ(Run(), MakeOutcome::kMade);
  EXPECT_EQ(fs::file_size(Path("s.pz2")), 8290u);
  EXPECT_EQ(fs::file_size(Path("s_lFin.pz2")), 390u);
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(user_.log[4], std::string("message kickpose: ") + CompletionMessage(std::nullopt));
  EXPECT_EQ(CompletionMessage(std::nullopt).find("%d"), std::string::npos);
  EXPECT_NE(CompletionMessage(std::nullopt).find("no keyframes"), std::string::npos);
}

// What a folder holds: each entry's bytes (a symbolic link: "-> " and where it leads; a folder:
// "/").
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      m[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      m[name] = "/";
    } else {
      m[name] = ReadFile(e.path());
    }
  }
  return m;
}

// An earlier set of the same names in the folder, each file's bytes its own name.
class ExistingSetTest : public MakePoseSetTest {
 protected:
  void SetUp() override {
    MakePoseSetTest::SetUp();
    for (const char* name : kSet) std::ofstream(Path(name), std::ios::binary) << "old " << name;
  }
  void Answer(const std::string& main, const std::string& left, const std::string& right,
              SwimSettings s = {}) {
    user_ = FakeUser{};
    user_.paths = {main, left, right};
    user_.dialogs = {s};
  }
  static constexpr const char* kSet[] = {"s.pz2",      "s.rsr",      "s_lFin.pz2",
                                         "s_lFin.rsr", "s_rFin.pz2", "s_rFin.rsr"};
};

TEST_F(ExistingSetTest, CollidingAndUnusablePathsAreRefusedBeforeAnythingIsWritten) {
  fs::create_directory(Path("folder.pz2"));
  struct Case {
    const char* name;
    std::string left, right;
    const char* says;
    std::vector<std::string> named;  // the paths the warning must name
  };
  std::vector<Case> cases = {
      {"left fin on the main path",
       Path("s.pz2"),
       Path("s_rFin.pz2"),
       "would be the same file",
       {Path("s.pz2")}},
      {"left fin on the main path, spelled otherwise",
       (dir_ / "." / "s.pz2").string(),
       Path("s_rFin.pz2"),
       "would be the same file",
       {Path("s.pz2"), (dir_ / "." / "s.pz2").string()}},
      {"both fins on one path",
       Path("f.pz2"),
       Path("f.pz2"),
       "would be the same file",
       {Path("f.pz2")}},
      {"left fin on the main thumbnail",
       Path("s.rsr"),
       Path("s_rFin.pz2"),
       "would be the same file",
       {Path("s.rsr")}},
      // One path twice: each line says which file it is.
      {"right fin on the main thumbnail",
       Path("s_lFin.pz2"),
       Path("s.rsr"),
       "would be the same file",
       {Path("s.rsr") + " (the main pose's thumbnail)\n" + Path("s.rsr") +
        " (the right fin pose's thumbnail)"}},
      {"both fins on one path, said as such",
       Path("f.pz2"),
       Path("f.pz2"),
       "would be the same file",
       {Path("f.pz2") + " (the left fin pose file)\n" + Path("f.pz2") +
        " (the right fin pose file)"}},
      {"too short for a thumbnail", Path("ab"), Path("s_rFin.pz2"), "too short", {Path("ab")}},
      {"three characters are still too short",
       Path("abc"),
       Path("s_rFin.pz2"),
       "too short",
       {Path("abc")}},
      {"a folder's name",
       Path("s_lFin.pz2"),
       Path("sub") + "/",
       "ends in a folder separator",
       {Path("sub") + "/"}},
      {"a folder in the way",
       Path("s_lFin.pz2"),
       Path("folder.pz2"),
       "a folder stands there",
       {Path("folder.pz2")}},
  };
#ifndef _WIN32
  fs::create_symlink("s.pz2", Path("link.pz2"));
  fs::create_hard_link(Path("s_lFin.pz2"), Path("hard.pz2"));
  cases.push_back({"a link to the main pose",
                   Path("link.pz2"),
                   Path("s_rFin.pz2"),
                   "would be the same file",
                   {Path("s.pz2"), Path("link.pz2")}});
  cases.push_back({"a second name of the left fin's file",
                   Path("s_lFin.pz2"),
                   Path("hard.pz2"),
                   "would be the same file",
                   {Path("s_lFin.pz2"), Path("hard.pz2")}});
#endif
  const auto before = Snapshot(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(Path("s.pz2"), c.left, c.right);
    EXPECT_EQ(Run(), MakeOutcome::kRefusedTargets);
    ASSERT_EQ(user_.log.size(), 5u);
    const std::string& warning = user_.log[4];
    EXPECT_EQ(warning.rfind(std::string("warning ") + kPathsRefusedCaption + ": ", 0), 0u)
        << warning;
    EXPECT_NE(warning.find(c.says), std::string::npos) << warning;
    for (const std::string& path : c.named)
      EXPECT_NE(warning.find(path), std::string::npos) << warning;
    EXPECT_NE(warning.find("No file was written."), std::string::npos) << warning;
    EXPECT_TRUE(user_.progress.empty());
    EXPECT_EQ(Snapshot(dir_), before);
  }
}

// A fin name of three characters or fewer leaves no room for its thumbnail's name beside it (the
// thumbnail of B/r would be ./rsr), and a fin path ending in a separator names no file (B/.p2z
// would be made of it): refused whatever form the poses take, compressed ones too, naming the
// fin's path as typed, and nothing written anywhere.
TEST_F(ExistingSetTest, AFinNameTooShortForItsThumbnailIsRefusedInEveryForm) {
  fs::create_directory(Path("B"));
  const auto before = Snapshot(dir_);
  for (const bool p2z : {false, true}) {
    for (const char* fin : {"ab", "abc", "B/r", "B/ab", "B/abc", "B/"}) {
      SCOPED_TRACE(std::string(fin) + (p2z ? " with compressed poses" : ""));
      Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path(fin));
      FrontEndFiles files;
      Choose(&files.choices, OptionalFileId::kP2z, p2z);
      EXPECT_EQ(
          MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, UiFor(&user_), &files),
          MakeOutcome::kRefusedTargets);
      ASSERT_EQ(user_.log.size(), 5u);
      const std::string why = fin[std::strlen(fin) - 1] == '/'
                                  ? "the path ends in a folder separator"
                                  : "the file name is too short";
      EXPECT_EQ(user_.log[4].find("warning " + std::string(kPathsRefusedCaption) +
                                  ": I cannot write the file " + Path(fin) + ": " + why),
                0u)
          << user_.log[4];
      EXPECT_EQ(Snapshot(dir_), before);
      EXPECT_TRUE(fs::is_empty(Path("B")));
    }
  }
}

TEST_F(ExistingSetTest, AReadOnlyTargetIsRefused) {
  fs::permissions(Path("s_rFin.pz2"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = Snapshot(dir_);
  Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"));
  EXPECT_EQ(Run(), MakeOutcome::kRefusedTargets);
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_NE(user_.log[4].find(Path("s_rFin.pz2") + ": the file is read-only"), std::string::npos)
      << user_.log[4];
  EXPECT_EQ(Snapshot(dir_), before);
  const fs::perms mode = fs::status(Path("s_rFin.pz2")).permissions() & fs::perms::all;
  // so it can be removed
  fs::permissions(Path("s_rFin.pz2"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(mode & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);
}

// The last file of the set cannot be made: its folder stood when the paths were checked and is gone
// when the file is opened (another program removed it meanwhile).  The files before it were
// complete temporary files, and none of them has replaced anything.
TEST_F(ExistingSetTest, AFileThatCannotBePreparedLeavesTheOldSetWhole) {
  const auto before = Snapshot(dir_);
  fs::path gone = dir_ / "gone";
  fs::create_directories(gone);
  Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"));
  FrontEndFiles files;
  const auto ten = [](void*, const SwimSettings&) { return uint64_t{10}; };
  files.extras.push_back(ExtraFile{Path("chart.svg"), &gone, ten,
                                   [](void* ctx, const SwimSettings&, Sink sink, std::string*) {
                                     fs::remove(*static_cast<fs::path*>(ctx));
                                     return SinkWrite(sink, "<svg></sv>");
                                   }});
  files.extras.push_back(ExtraFile{Path("gone/more.svg"), nullptr, ten,
                                   [](void*, const SwimSettings&, Sink sink, std::string*) {
                                     return SinkWrite(sink, "<svg></sv>");
                                   }});
  EXPECT_EQ(MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, UiFor(&user_), &files),
            MakeOutcome::kWriteFailed);
  ASSERT_EQ(user_.log.size(), 5u);
  const std::string& warning = user_.log[4];
  const std::string front = std::string("warning ") + kFileNotWrittenCaption +
                            ": I could not write the file " + Path("gone/more.svg") + ": ";
#ifdef _WIN32
  const std::string reason = "Path not found";
#else
  const std::string reason = std::strerror(ENOENT);
#endif
  EXPECT_EQ(warning, front + reason + ".\n\nNo file of the set was replaced.");
  EXPECT_EQ(Snapshot(dir_), before);  // no temporary file either
  ASSERT_FALSE(user_.progress.empty());
  EXPECT_TRUE(user_.progress.back().finished);
}

// A format that fails of itself (not its file) after some bytes: the file's path and the format's
// reason are said, and the old set stays whole, with no temporary file left.
TEST_F(ExistingSetTest, AFormatThatFailsLeavesTheOldSetWhole) {
  const auto before = Snapshot(dir_);
  Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"));
  FrontEndFiles files;
  files.extras.push_back(ExtraFile{Path("chart.svg"), nullptr,
                                   [](void*, const SwimSettings&) { return uint64_t{10}; },
                                   [](void*, const SwimSettings&, Sink sink, std::string* why) {
                                     SinkWrite(sink, "<svg");
                                     *why = "the picture could not be drawn";
                                     return false;
                                   }});
  EXPECT_EQ(MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, UiFor(&user_), &files),
            MakeOutcome::kWriteFailed);
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(user_.log[4], std::string("warning ") + kFileNotWrittenCaption +
                              ": I could not write the file " + Path("chart.svg") +
                              ": the picture could not be drawn.\n\nNo file of the set was "
                              "replaced.");
  EXPECT_EQ(Snapshot(dir_), before);
}

// The choices of the motion file and the compressed poses.
SetChoices Chose(bool bvh, bool p2z) {
  SetChoices c;
  Choose(&c, OptionalFileId::kBvh, bvh);
  Choose(&c, OptionalFileId::kP2z, p2z);
  return c;
}

// The files a set replaces that no path question named (its .p2z poses, its motion file) and the
// same poses in the other form that it leaves beside it are asked about first; no keeps the folder
// as it was, yes writes the set and the message names what was left.
TEST_F(ExistingSetTest, TheOldFilesOfTheSetAreAskedAboutAndTheOtherFormNamed) {
  const struct {
    const char* name;
    SetChoices choices;
    std::vector<const char*> also_there;  // old files beside the old .pz2 set
    std::vector<const char*> replaced;    // named as replaced
    std::vector<const char*> others;      // named as left
  } kCases[] = {
      {"compressed poses over the .pz2 set and an old .p2z",
       Chose(false, true),
       {"s.p2z"},
       {"s.p2z"},
       {"s.pz2", "s_lFin.pz2", "s_rFin.pz2"}},
      {"the motion file over an old one", Chose(true, false), {"s.bvh"}, {"s.bvh"}, {}},
      {"plain poses beside old compressed ones",
       SetChoices{},
       {"s_lFin.p2z", "s_rFin.p2z"},
       {},
       {"s_lFin.p2z", "s_rFin.p2z"}},
      {"both over both",
       Chose(true, true),
       {"s.bvh", "s.p2z", "s_lFin.p2z", "s_rFin.p2z"},
       {"s.p2z", "s_lFin.p2z", "s_rFin.p2z", "s.bvh"},
       {"s.pz2", "s_lFin.pz2", "s_rFin.pz2"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const char* name : c.also_there) std::ofstream(Path(name), std::ios::binary) << "old";
    std::string question;
    if (!c.replaced.empty()) {
      question += "These files are there already, and the new set replaces them:\n";
      for (const char* name : c.replaced) question += "\n" + Path(name);
    }
    std::string left;
    for (const char* name : c.others) left += "\n" + Path(name);
    if (!c.others.empty()) {
      question += std::string(question.empty() ? "" : "\n\n") +
                  "The same poses in the other form are there too; the new set leaves them as "
                  "they are:\n" +
                  left;
    }
    question += "\n\nDo you want to write the set?";
    FrontEndFiles files;
    files.choices = c.choices;
    for (const int yes : {0, 1}) {
      SCOPED_TRACE(yes);
      const auto before = Snapshot(dir_);
      Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"));
      user_.yes_no = {yes};
      EXPECT_EQ(
          MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, UiFor(&user_), &files),
          yes ? MakeOutcome::kMade : MakeOutcome::kCancelled);
      ASSERT_EQ(user_.log.size(), yes ? 6u : 5u);
      EXPECT_EQ(user_.log[4], std::string("question ") + kReplaceCaption + ": " + question);
      if (!yes) {
        EXPECT_EQ(Snapshot(dir_), before);
        continue;
      }
      const std::string& message = user_.log[5];
      const std::string tail = "\n\nThe same poses in the other form are left as they were:" + left;
      EXPECT_EQ(message.find("\n\nThe same poses"),
                c.others.empty() ? std::string::npos : message.size() - tail.size())
          << message;
      EXPECT_TRUE(c.others.empty() || message.ends_with(tail)) << message;
      for (const char* name : c.others) EXPECT_EQ(ReadFile(Path(name)).rfind("old", 0), 0u);
      for (const char* name : c.replaced) EXPECT_NE(ReadFile(Path(name)), "old") << name;
    }
    fs::remove_all(dir_);  // the old set alone again
    fs::create_directories(dir_);
    for (const char* name : kSet) std::ofstream(Path(name), std::ios::binary) << "old " << name;
  }
}

#ifndef _WIN32
// The small file that probes a folder's case cannot be removed: the run stops before the set is
// written, naming it, and ends as a failed write (a file left), not as bad input.
TEST_F(ExistingSetTest, ACaseProbeThatCannotBeRemovedIsAFailedWriteThatNamesIt) {
  const auto before = Snapshot(dir_);
  Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"));
  FileSet set;
  set.probe.remove = [](const std::string&) -> uint32_t { return EIO; };
  FrontEndFiles files;
  files.set = &set;
  EXPECT_EQ(MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, UiFor(&user_), &files),
            MakeOutcome::kWriteFailed);
  ASSERT_EQ(set.probe.made, 1);
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(user_.log[4].rfind(std::string("warning ") + kFileNotWrittenCaption + ": ", 0), 0u)
      << user_.log[4];
  EXPECT_NE(user_.log[4].find(set.probe.path + ": it could not be removed: " + std::strerror(EIO)),
            std::string::npos)
      << user_.log[4];
  fs::remove(set.probe.path);
  EXPECT_EQ(Snapshot(dir_), before);
}
#endif

#ifdef _WIN32
// Another program holds the right fin pose open, as Poser or a virus scanner may: the set is not
// replaced, the files already moved in are put back, and the warning says why.
TEST_F(ExistingSetTest, ATargetHeldOpenLeavesTheOldSetWhole) {
  const auto before = Snapshot(dir_);
  const HANDLE held =
      CreateFileA(Path("s_rFin.pz2").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"));
  const MakeOutcome got = Run();
  CloseHandle(held);
  EXPECT_EQ(got, MakeOutcome::kWriteFailed);
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(user_.log[4].rfind(
                std::string("warning ") + kFileNotWrittenCaption +
                    ": I could not put the new files in place: " + Path("s_rFin.pz2") + ": ",
                0),
            0u)
      << user_.log[4];
  EXPECT_EQ(user_.log[4].find("already replaced"), std::string::npos) << user_.log[4];
  EXPECT_EQ(Snapshot(dir_), before);
}
#else
TEST_F(ExistingSetTest, AWriteThatFailsHalfWayLeavesTheOldSetWhole) {
  const auto before = Snapshot(dir_);
  SwimSettings s;
  s.ncycles = 2000;  // a body pose of some 700 kB
  Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"), s);
  {
    testfiles::FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(Run(), MakeOutcome::kWriteFailed);
  }
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_NE(user_.log[4].find("I could not write the file " + Path("s.pz2") + ": " +
                              std::strerror(EFBIG)),
            std::string::npos)
      << user_.log[4];
  EXPECT_EQ(Snapshot(dir_), before);
}

// A target that is a symbolic link: the file it names gets the new pose and keeps its permission
// bits; the link stays a link.
TEST_F(ExistingSetTest, ALinkIsFollowedAndPermissionBitsAreKept) {
  fs::create_directory(Path("real"));
  std::ofstream(Path("real/body.pz2")) << "old body";
  fs::permissions(Path("real/body.pz2"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::remove(Path("s.pz2"));
  fs::create_symlink("real/body.pz2", Path("s.pz2"));
  fs::permissions(Path("s_lFin.pz2"), fs::perms::owner_read | fs::perms::owner_write);
  Answer(Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2"));
  ASSERT_EQ(Run(), MakeOutcome::kMade) << user_.log.back();
  EXPECT_TRUE(fs::is_symlink(Path("s.pz2")));
  EXPECT_EQ(fs::read_symlink(Path("s.pz2")), "real/body.pz2");
  EXPECT_EQ(fs::file_size(Path("real/body.pz2")), 8549u);
  EXPECT_EQ(fs::status(Path("real/body.pz2")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status(Path("s_lFin.pz2")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(Path("s_lFin.pz2")), 1035u);
  EXPECT_EQ(Files(), (std::vector<std::string>{"real", "s.pz2", "s.rsr", "s_lFin.pz2", "s_lFin.rsr",
                                               "s_rFin.pz2", "s_rFin.rsr"}));
}

// A small tmpfs, mounted when the tests run as root: a set larger than its free space is refused up
// front, with both sizes, and nothing is written.
TEST_F(MakePoseSetTest, ASetLargerThanTheFreeSpaceIsRefusedUpFront) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  SwimSettings s;
  s.ncycles = 2000;
  user_.paths = {(small / "s.pz2").string(), (small / "s_lFin.pz2").string(),
                 (small / "s_rFin.pz2").string()};
  user_.dialogs = {s};
  const MakeOutcome got = Run();
  const auto left = Snapshot(small);
  umount(small.c_str());
  EXPECT_EQ(got, MakeOutcome::kNoRoom);
  EXPECT_TRUE(left.empty());
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_NE(user_.log[4].find(std::string("warning ") + kNoRoomCaption +
                              ": The files of this set would take "),
            std::string::npos)
      << user_.log[4];
  EXPECT_NE(user_.log[4].find("but only 262,144 bytes (about 262.1 kB) are free there"),
            std::string::npos)
      << user_.log[4];
}
#endif  // _WIN32

// The progress reports start at 0 and end, finished, at the total, which is the exact size of the
// set.
TEST_F(MakePoseSetTest, ProgressCountsTheBytesOfTheSet) {
  SwimSettings s;
  s.ncycles = 30000;  // some 10 MB: reports between the first and the last
  user_.paths = {Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2")};
  user_.dialogs = {s};
  ASSERT_EQ(Run(), MakeOutcome::kMade);
  uint64_t total = 0;
  for (const auto& e : fs::directory_iterator(dir_)) total += fs::file_size(e.path());
  ASSERT_GE(user_.progress.size(), 3u);
  EXPECT_EQ(user_.progress.front().done, 0u);
  for (const auto& p : user_.progress) EXPECT_EQ(p.total, total);
  for (size_t i = 1; i < user_.progress.size(); ++i)
    EXPECT_GE(user_.progress[i].done, user_.progress[i - 1].done);
  EXPECT_EQ(user_.progress.back().done, total);
  EXPECT_TRUE(user_.progress.back().finished);
  EXPECT_FALSE(user_.progress[user_.progress.size() - 2].finished);
}

TEST_F(MakePoseSetTest, AVeryLargeSetIsWrittenOnlyAfterAYes) {
  uint64_t free = 0;
  if (!FreeBytes(dir_.string(), &free, nullptr) || free < (uint64_t{4} << 30)) {
    GTEST_SKIP() << "needs 4 GB free, so that the question comes before the room check";
  }
  SwimSettings s;
  s.ncycles = 800000;  // about 1.1 GB
  user_.paths = {Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2")};
  user_.dialogs = {s};
  user_.yes_no = {0};
  EXPECT_EQ(Run(), MakeOutcome::kCancelled);
  EXPECT_TRUE(Files().empty());
  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(
      user_.log[4].rfind(
          std::string("question ") + kLargeSetCaption + ": These settings make a set of 1,", 0),
      0u)
      << user_.log[4];
  EXPECT_NE(user_.log[4].find("GB)"), std::string::npos) << user_.log[4];
  EXPECT_TRUE(user_.progress.empty());
}

// The longest main path leaves room in its buffer for the five characters a fin default adds: the
// buffers of 512 bytes, and the Windows program's, which hold any path of its dialog in UTF-8.
TEST_F(MakePoseSetTest, MainPathOfTheLongestLengthIsTaken) {
  for (const size_t buffer : {kPathBufferSize, kWidePathBufferSize}) {
    const size_t longest = buffer - 1 - kFinPathExtra;
    std::vector<char> file(buffer), left(buffer), right(buffer);
    for (const size_t length : {longest, longest + 1}) {
      SCOPED_TRACE(length);
      const std::string stem = (dir_ / "").string();
      const std::string path = stem + std::string(length - stem.size() - 4, 'a') + ".pz2";
      ASSERT_EQ(path.size(), length);
      user_ = FakeUser{};
      user_.paths = {path, std::nullopt};
      const bool fits = length <= longest;
      PoseSetRecords records{&settings_, file.data(), left.data(), right.data()};
      records.buffer_size = buffer;
      EXPECT_EQ(MakePoseSet(records, UiFor(&user_)),
                fits ? MakeOutcome::kCancelled : MakeOutcome::kRefusedPath);
      ASSERT_EQ(user_.log.size(), 2u);
      if (fits) {
        EXPECT_EQ(user_.log[1], "ask file to write left fin's movie pose to? [" +
                                    path.substr(0, length - 4) + "_lFin.pz2]");
      } else {
        EXPECT_EQ(user_.log[1].rfind("warning path too long: The path is too long for the fin "
                                     "pose files beside it: at most " +
                                         std::to_string(longest) + " characters can be used.",
                                     0),
                  0u)
            << user_.log[1];
      }
    }
  }
  EXPECT_TRUE(Files().empty());
}

// A wait for another run's lock that the user cancels is no failure: it is said as a message (no
// warning), the command ends as cancelled, and nothing is left in the folder.
TEST_F(MakePoseSetTest, ACancelledWaitIsSaidAsSuchAndChangesNothing) {
  // Another run holds the folder's lock while its set goes in: a thread of its own, as a lock is
  // its holder's (on Windows a mutex its own thread may take again).
  const SysCalls& sys = SysDefaultCalls();
  std::atomic<int> other{0};  // 1 while it holds the lock, -1 when it could not; 2: let go
  std::thread holder([&] {
    intptr_t h = -1;
    FileId id;
    const bool held = sys.open_folder(dir_.string(), &h) == 0 && sys.folder_id(h, &id) == 0 &&
                      sys.lock(h, 0) == 0;
    other = held ? 1 : -1;
    while (held && other != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (h != -1) sys.close_folder(h);
  });
  while (other == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  struct Asked {
    int times = 0;
    std::vector<std::string> notices;
  } asked;
  FileSet set;
  set.keep_waiting_ctx = &asked;
  set.keep_waiting = [](void* ctx) { return ++static_cast<Asked*>(ctx)->times < 3; };
  FrontEndFiles files;
  files.set = &set;
  PoseSetUi ui = UiFor(&user_);
  ui.notice = [](void* ctx, const char* text) {
    static_cast<FakeUser*>(ctx)->log.push_back(std::string("notice ") + text);
  };
  user_.paths = {Path("swim.pz2"), Path("swim_lFin.pz2"), Path("swim_rFin.pz2")};
  user_.dialogs = {SwimSettings{}};
  const bool held = other == 1;
  const MakeOutcome outcome =
      held ? MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, ui, &files)
           : MakeOutcome::kMade;
  other = 2;
  holder.join();
  ASSERT_TRUE(held) << "the other run could not lock the folder";
  EXPECT_EQ(outcome, MakeOutcome::kCancelled);
  EXPECT_EQ(asked.times, 3);
  TargetInfo t;
  ASSERT_TRUE(InspectTarget(Path("swim.pz2"), &t, nullptr));
  ASSERT_EQ(user_.log.size(), 6u);
  EXPECT_EQ(user_.log[4],
            "notice waiting for another kickpose run to finish writing into " + t.folder);
  EXPECT_EQ(user_.log[5], std::string("message ") + kMakeCancelledCaption +
                              ": The make was cancelled while it waited for another kickpose "
                              "run to finish writing into " +
                              t.folder +
                              ".\n\nNothing was changed: no file of the set was written or "
                              "replaced.");
  EXPECT_TRUE(Files().empty());
  // The set's own wait is the front end's again.
  EXPECT_EQ(set.keep_waiting_ctx, &asked);
}

}  // namespace
