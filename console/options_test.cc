/*
 * Checks how a command line becomes a ConsoleOptions, what is said about refused input, and that
 * the help agrees with the tables behind the options. Most tests go through Parse, then look at
 * the fields it filled or search the error text. The two table tests walk kSettingPrompts and
 * kKickStyles row by row, so a new row is tested without a change here. They build the expected
 * help text from each row and compare it with the block that HelpOf cuts out of UsageText.
 */
#include "console/options.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

// The list is taken by value because a program name goes in front of it, as in a real argv; the
// caller's own list, such as a row of a table, stays as it was.
bool Parse(std::vector<const char*> args, ConsoleOptions* opts, std::string* err) {
  args.insert(args.begin(), "kickpose");
  return ParseArgs(static_cast<int>(args.size()), args.data(), opts, err);
}

// The reading itself is the core's; here, that each of its answers reaches the console as it
// should.
TEST(ParseWholeNumber, EachAnswerOfTheCoreReadingMapped) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
    const char* why;  // when refused
  } cases[] = {
      {"-30", true, -30, ""},
      {" 12\t", true, 12, ""},
      {"-2147483648", true, INT32_MIN, ""},
      {"12a", false, 0, "'12a' is not a whole number"},
      {"", false, 0, "'' is not a whole number"},
      {"2147483648", false, 0,
       "'2147483648' is out of range: whole numbers from -2147483648 to 2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No accepted row has the value -1, so a refused text that still wrote a 0 would show.
    int32_t v = -1;
    std::string why;
    EXPECT_EQ(ParseWholeNumber(c.text, &v, &why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(v, -1) << "left alone";
      // Only as many characters as the row gives are compared, so the reason may go on after them.
      EXPECT_EQ(why.substr(0, std::string(c.why).size()), c.why);
    }
  }
}

TEST(ParseArgs, SettingsPathsAndFlags) {
  ConsoleOptions o;
  std::string err;
  // Both spellings, "--name value" and "--name=value", are mixed on purpose. The -30 after
  // --hip-forward must be read as its value, not as an unknown option, although it starts with a
  // dash.
  ASSERT_TRUE(Parse({"--cycles", "3", "--frames-per-cycle=16", "--omit-start", "1", "--omit-end=-3",
                     "--hip-forward", "-30", "--hip-backward=20", "--fin-bend", "41", "--left-fin",
                     "l.pz2", "--right-fin=r.pz2", "--dry-run", "swim.pz2"},
                    &o, &err))
      << err;
  EXPECT_EQ(o.settings.ncycles, 3);
  EXPECT_EQ(o.settings.wavelength, 16);
  EXPECT_EQ(o.settings.startomit, 1);
  EXPECT_EQ(o.settings.endomit, -3);
  EXPECT_EQ(o.settings.downleg, -30);
  EXPECT_EQ(o.settings.upleg, 20);
  EXPECT_EQ(o.settings.bendfin, 41);
  EXPECT_EQ(o.left_fin, "l.pz2");
  EXPECT_EQ(o.right_fin, "r.pz2");
  EXPECT_TRUE(o.dry_run);
  EXPECT_EQ(o.main_path, "swim.pz2");

  ConsoleOptions d;
  // A lone "--" ends the options, so a path may start with a dash; BadInputIsNamed has "-v"
  // refused without it.
  ASSERT_TRUE(Parse({"--", "-odd.pz2"}, &d, &err)) << err;
  EXPECT_EQ(d.main_path, "-odd.pz2");
  EXPECT_EQ(d.settings.wavelength, 20);  // untouched settings keep their defaults
  EXPECT_EQ(d.settings.bendfin, 40);
}

// The motion choices beyond the dialog's four reach the settings, an empty one the kick's own.
// The help gives the default cycle's kick rate beside what divers with fins kick.
TEST(ParseArgs, HelpSaysTheKickRate) {
  EXPECT_NE(UsageText().find("At 30 frames a second the default cycle is 1.5 kicks a second; "
                             "divers with\n  fins kick about 0.5 to 0.7 a second"),
            std::string::npos);
}

TEST(ParseArgs, MoreMotionChoices) {
  ConsoleOptions o;
  std::string err;
  // The words are matched whatever their case: "LAG" here and "Folded" below.
  ASSERT_TRUE(Parse({"--kick", "frog", "--fins", "LAG", "a.pz2"}, &o, &err)) << err;
  EXPECT_EQ(o.motion.fins, FinMotion::kLag);
  // When an option comes twice the later one counts, and an empty value takes the choice back:
  // flex is set, then cleared. No pose file is named here, which ParseArgs accepts.
  ASSERT_TRUE(Parse({"--fins=flex", "--fins="}, &o, &err)) << err;
  EXPECT_FALSE(o.motion.fins.has_value());
  ASSERT_TRUE(Parse({"--speed", "0.45", "--loop"}, &o, &err)) << err;
  // The speed is kept as a whole number of thousandths: 0.45 becomes 450.
  EXPECT_EQ(o.motion.speed, 450);
  EXPECT_TRUE(o.motion.loop);
  EXPECT_FALSE(Parse({"--loop=1"}, &o, &err));
  EXPECT_FALSE(Parse({"--fins", "stiff"}, &o, &err));
  EXPECT_NE(err.find("--fins: The fin blades must be lag or flex; 'stiff' is none of them"),
            std::string::npos)
      << err;
  ASSERT_TRUE(Parse({"--arms", "Folded"}, &o, &err)) << err;
  EXPECT_EQ(o.motion.arms, ArmHold::kFolded);
  ASSERT_TRUE(Parse({"--arms="}, &o, &err)) << err;
  EXPECT_FALSE(o.motion.arms.has_value());
  EXPECT_FALSE(Parse({"--arms", "up"}, &o, &err));
  EXPECT_NE(err.find("--arms: The arms must be sides, folded or forward; 'up' is none of them"),
            std::string::npos)
      << err;
}

// Each row makes one mistake and gives a piece of the message for it. "--left-fin" at the end has
// no value at all, while "--left-fin=" has an empty one, which a file path refuses although --fins
// and --arms take it as a reset.
TEST(ParseArgs, BadInputIsNamed) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--cycles", "two", "a.pz2"},
       "--cycles takes the number of swim cycles, a whole number: 'two' is not"},
      {{"--fin-bend=4x", "a.pz2"}, "'4x' is not a whole number"},
      {{"--omit-end", "3000000000"}, "out of range"},
      {{"--cycles"}, "option '--cycles' needs a value"},
      {{"a.pz2", "--left-fin"}, "option '--left-fin' needs a value"},
      {{"--left-fin="}, "'--left-fin' needs a file path"},
      {{"--sped", "3"}, "unknown option '--sped'"},
      {{"-v"}, "unknown option '-v'"},
      {{"--dry-run=yes"}, "'--dry-run' takes no value"},
      {{"a.pz2", "b.pz2"}, "only one main pose file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ConsoleOptions o;
    std::string err;
    EXPECT_FALSE(Parse(c.args, &o, &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// The help's block of one option: its line and the lines of its text that follow, joined by
// single spaces, so that a test reads it whatever the wrapping.
std::string HelpOf(const std::string& option) {
  const std::string help = UsageText();
  // The line break and two spaces tie the match to the start of an option's line, and the space
  // after it keeps a longer name with the same beginning from matching.
  const size_t at = help.find("\n  " + option + " ");
  if (at == std::string::npos) return "";
  std::string out;
  size_t line = at + 1;
  // The option's own line is always taken; further lines follow only while they start with 25
  // spaces, the indent of continued text. The next option has an indent of two and ends the block,
  // as does the end of the help, where there is nothing left to compare.
  do {
    const size_t end = help.find('\n', line);
    std::string text = help.substr(line, end - line);
    text.erase(0, text.find_first_not_of(' '));
    out += (out.empty() ? "" : " ") + text;
    line = end + 1;
  } while (help.compare(line, 25, std::string(25, ' ')) == 0);
  return out;
}

// Each setting of the table is taken by its option, refused in the words of its row, and shown in
// the help with the record's default.
TEST(SettingsTable, EachSettingIsItsOptionAndItsHelpLineShowsItsDefault) {
  const SwimSettings defaults;
  std::set<std::string> options;
  for (const SettingPrompt& p : kSettingPrompts) {
    SCOPED_TRACE(p.option);
    // insert reports false for a name already in the set, so two rows cannot share an option.
    EXPECT_TRUE(options.insert(p.option).second);
    const std::string option = std::string("--") + p.option;
    ConsoleOptions o;
    std::string err;
    // Each setting must take -7, even a count such as the cycles: ParseArgs checks that the number
    // is whole, not that it makes sense for the setting.
    ASSERT_TRUE(Parse({option.c_str(), "-7", "a.pz2"}, &o, &err)) << err;
    EXPECT_EQ(o.settings.*p.field, -7);
    // Comparing the other fields with a fresh record catches an option that changes a second
    // setting too.
    for (const SettingPrompt& q : kSettingPrompts) {
      if (q.field != p.field) {
        EXPECT_EQ(o.settings.*q.field, defaults.*q.field) << q.option;
      }
    }
    EXPECT_FALSE(Parse({option.c_str(), "x", "a.pz2"}, &o, &err));
    EXPECT_EQ(err.find(option + " takes " + p.what + ", a whole number: 'x'"), 0u) << err;
    const std::string head = option + " " + p.value;
    std::string help = HelpOf(head);
    // An option absent from the help gives an empty block; stopping here keeps the cut below from
    // working on it.
    ASSERT_EQ(help.compare(0, head.size(), head), 0) << help;
    // The search starts behind the head, so this removes the option, its value word and the
    // padding up to the text column together.
    help.erase(0, help.find_first_not_of(' ', head.size()));
    EXPECT_EQ(help, std::string(p.help) + " (default " + std::to_string(defaults.*p.field) + ")");
  }
}

TEST(KickStyles, EachIsTakenByTheOptionAndNamedInTheHelpWithItsOwnAmounts) {
  const std::string kick = HelpOf("--kick STYLE"), knee = HelpOf("--knee DEG"),
                    ankle = HelpOf("--ankle DEG");
  for (const KickStyleRow& k : kKickStyles) {
    SCOPED_TRACE(k.word);
    ConsoleOptions o;
    std::string err;
    ASSERT_TRUE(Parse({"--kick", k.word, "a.pz2"}, &o, &err)) << err;
    EXPECT_EQ(o.motion.kick, k.style);
    EXPECT_NE(kick.find(k.word), std::string::npos) << kick;
    // An empty about means that the style has no words in brackets; the pointer itself must not be
    // null, as its first character is read.
    if (*k.about) {
      EXPECT_NE(kick.find(std::string(k.word) + " (" + k.about + ")"), std::string::npos) << kick;
    }
    EXPECT_NE(knee.find(std::string(k.word) + " " + std::to_string(k.knee)), std::string::npos)
        << knee;
    EXPECT_NE(ankle.find(std::string(k.word) + " " + std::to_string(k.ankle)), std::string::npos)
        << ankle;
  }
  EXPECT_NE(kick.find("(default flutter)"), std::string::npos) << kick;
  // HelpOf answers with an empty string for an option that the help lacks; for --curve this is the
  // only check.
  for (const std::string& line : {kick, knee, ankle, HelpOf("--curve CURVE")}) EXPECT_NE(line, "");
  // Every line of the help fits a terminal of 80 columns.
  const std::string help = UsageText();
  // The length leaves out the line break, so a line of exactly 80 bytes passes.
  for (size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
}

}  // namespace
