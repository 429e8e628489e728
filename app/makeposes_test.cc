#include "app/makeposes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scripted user: answers each question from a queue, and logs what the command showed.
struct FakeUser {
  std::deque<std::optional<std::string>> paths;         // nullopt: cancel the prompt
  std::deque<std::optional<SwimSettings>> dialogs;      // nullopt: cancel; else the values typed
  std::vector<std::string> log;                         // questions, warnings and messages, in order
  std::vector<SwimSettings> dialog_shown;               // what each dialog opened with
  int repaints = 0;
};

PoseSetUi UiFor(FakeUser* u) {
  PoseSetUi ui;
  ui.ctx = u;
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
    dir_ = fs::temp_directory_path() /
           ("makeposes-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  MakeOutcome Run() { return MakePoseSet(PoseSetRecords{&settings_, file_, fileL_, fileR_}, UiFor(&user_)); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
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
  EXPECT_EQ(fs::file_size(Path("swim.pz2")), 8549u);
  EXPECT_EQ(fs::file_size(Path("swim_lFin.pz2")), 1035u);
  EXPECT_EQ(fs::file_size(Path("swim_rFin.pz2")), 1038u);
  const std::string thumb = ReadFile(Path("swim.rsr"));
  EXPECT_EQ(ReadFile(Path("swim_lFin.rsr")), thumb);
  EXPECT_EQ(ReadFile(Path("swim_rFin.rsr")), thumb);

  ASSERT_EQ(user_.log.size(), 5u);
  EXPECT_EQ(user_.log[0], "ask file to write movie pose to? []");
  EXPECT_EQ(user_.log[1], "ask file to write left fin's movie pose to? [" + Path("swim_lFin.pz2") + "]");
  EXPECT_EQ(user_.log[2], "ask file to write right fin's movie pose to? [" + Path("swim_rFin.pz2") + "]");
  EXPECT_EQ(user_.log[3], "dialog");
  EXPECT_EQ(user_.log[4],
            "message kickpose: I have made the movie pose files. They are 21 frames long. When applying "
            "them, make sure that the current animation length is set long enough, counting from the frame "
            "that Poser is looking at when you apply the poses.");
  EXPECT_EQ(user_.repaints, 1);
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
    EXPECT_EQ(user_.log.size(), static_cast<size_t>(at + 1));  // no question after the cancelled one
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

  EXPECT_TRUE(EndsInPz2("a.pz2"));
  EXPECT_FALSE(EndsInPz2(".pz2"));
  EXPECT_FALSE(EndsInPz2(""));
}

TEST_F(MakePoseSetTest, FinDefaultsComeFromTheMainPathInLowerCase) {
  user_.paths = {Path("swim.PZ2"), std::nullopt};
  Run();
  ASSERT_EQ(user_.log.size(), 2u);
  EXPECT_EQ(user_.log[1], "ask file to write left fin's movie pose to? [" + Path("swim_lFin.pz2") + "]");

  // The right default is built from the main path, not from the left fin's chosen one.
  user_ = FakeUser{};
  user_.paths = {Path("swim.PZ2"), Path("other/left.pz2"), std::nullopt};
  Run();
  ASSERT_EQ(user_.log.size(), 3u);
  EXPECT_EQ(user_.log[0], "ask file to write movie pose to? [" + Path("swim.PZ2") + "]");
  EXPECT_EQ(user_.log[2], "ask file to write right fin's movie pose to? [" + Path("swim_rFin.pz2") + "]");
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
  EXPECT_EQ(user_.log[4].rfind(std::string("warning ") + kSettingsRefusedCaption + ": The number of quarters", 0),
            0u)
      << user_.log[4];
  EXPECT_NE(user_.log[4].find("from 0 to 4"), std::string::npos);
  EXPECT_EQ(user_.repaints, 1);
}

// Blocking each of the six targets in turn (a folder stands at its path) shows the order of writing:
// the files before it are complete, it and those after it are not there, and the user is told why.
TEST_F(MakePoseSetTest, AFailedWriteStopsTheSetAndNamesTheFile) {
  const char* order[] = {"s.rsr", "s.pz2", "s_lFin.rsr", "s_lFin.pz2", "s_rFin.rsr", "s_rFin.pz2"};
  for (int blocked = 0; blocked < 6; ++blocked) {
    SCOPED_TRACE(order[blocked]);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    fs::create_directory(Path(order[blocked]));
    fs::create_directory(Path(order[blocked]) + "/keep");  // a folder that is not empty
    user_ = FakeUser{};
    user_.paths = {Path("s.pz2"), Path("s_lFin.pz2"), Path("s_rFin.pz2")};
    user_.dialogs = {SwimSettings{}};
    EXPECT_EQ(Run(), MakeOutcome::kWriteFailed);
    for (int i = 0; i < 6; ++i) {
      if (i < blocked) {
        EXPECT_TRUE(fs::is_regular_file(Path(order[i]))) << order[i];
      } else if (i > blocked) {
        EXPECT_FALSE(fs::exists(Path(order[i]))) << order[i];
      }
    }
    EXPECT_TRUE(fs::is_directory(Path(order[blocked]) + "/keep"));
    ASSERT_EQ(user_.log.size(), 5u);
    EXPECT_NE(user_.log[4].find(std::string("warning ") + kFileNotWrittenCaption + ": I could not write the file " +
                                Path(order[blocked]) + ": "),
              std::string::npos)
        << user_.log[4];
    EXPECT_EQ(user_.repaints, 1);
  }
  // Nothing but the six names (and no temporary file) is left in the folder.
  EXPECT_EQ(Files().size(), 6u);
}

TEST_F(MakePoseSetTest, LeftFinOnTheMainPathReplacesTheMainPose) {
  user_.paths = {Path("s.pz2"), Path("s.pz2"), Path("s_rFin.pz2")};
  user_.dialogs = {SwimSettings{}};
  ASSERT_EQ(Run(), MakeOutcome::kMade);
  const std::vector<std::string> want = {"s.pz2", "s.rsr", "s_rFin.pz2", "s_rFin.rsr"};
  EXPECT_EQ(Files(), want);
  EXPECT_EQ(fs::file_size(Path("s.pz2")), 1035u);  // the left fin pose, written after the body pose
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

TEST(MakeFinDefault, ReplacesTheLastFourCharacters) {
  char out[kPathBufferSize];
  MakeFinDefault("C:\\poses\\swim.PZ2", "_lFin.pz2", out);
  EXPECT_STREQ(out, "C:\\poses\\swim_lFin.pz2");
  MakeFinDefault("a.pz2", "_rFin.pz2", out);
  EXPECT_STREQ(out, "a_rFin.pz2");
}

}  // namespace
