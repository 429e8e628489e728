/*
 * Turns the command line into a ConsoleOptions, checks single answers typed at a prompt, and
 * builds the help text. ParseArgs walks argv once, looks each option name up in a series of
 * tables, stores the value through the matched row, and ends with CheckPaths, which needs the
 * finished set of paths. The settings, motion and optional file tables that drive parsing also
 * feed the help builders, whose entries HelpEntry wraps and UsageText joins with hand-written
 * text. Failures come back as false with a message for the user, in which Shown quotes and
 * shortens what was typed.
 */
#include "console/options.h"

#include <strings.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

#include "naming/naming.h"
#include "text/utf8.h"
#include "text/wholenumber.h"

namespace {

// Counts bytes of the value alone; the quotes and the dots that Shown adds come on top.
constexpr size_t kShownBytes = 60;

// ParseArgs compares name with the option after its two dashes and writes the path through field.
// A row added here is parsed at once, but its help line has to be written by hand in UsageText.
const struct {
  const char* name;
  std::string ConsoleOptions::*field;
} kPathOptions[] = {
    {"left-fin", &ConsoleOptions::left_fin},
    {"right-fin", &ConsoleOptions::right_fin},
    {"plot", &ConsoleOptions::plot},
    {"preview", &ConsoleOptions::preview},
};

// A null field stands for the loop flag, which lives in ConsoleOptions::motion where a pointer to
// a bool of ConsoleOptions cannot reach. ParseArgs sets motion.loop for any null row, so a second
// one would switch on looping too.
const struct {
  const char* name;
  bool ConsoleOptions::*field;
} kFlagOptions[] = {
    {"dry-run", &ConsoleOptions::dry_run},
    {"loop", nullptr},  // the motion's: the motion file without its closing frame
    {"help", &ConsoleOptions::help},
    {"version", &ConsoleOptions::version},
};

// A value as a message shows it: in quotes, cut to kShownBytes bytes (at a character boundary) with
// "..." after a longer one, so a huge argument does not flood the terminal.
std::string Shown(const std::string& text) {
  if (text.size() <= kShownBytes) return "'" + text + "'";
  return "'" + std::string(Utf8Cut(text, kShownBytes)) + "'...";
}

// True when path ends in ending (a dot and letters), letters compared without regard to case.
bool EndsIn(const std::string& path, const char* ending) {
  const size_t n = std::strlen(ending);
  // The length test keeps the pointer from starting before the string, and being strict it also
  // refuses a bare ".svg" with no name in front. For "a.svg" and ".svg", 5 > 4 holds and the
  // comparison starts at offset 1.
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ending) == 0;
}

// Refuses paths that would make one file of the run take another's place.
bool CheckPaths(const ConsoleOptions& o, std::string* err) {
  // The pairs hold pointers, so the paths are not copied. An empty path means the option was not
  // given and passes.
  for (const auto& [name, path] : {std::pair{"plot", &o.plot}, std::pair{"preview", &o.preview}}) {
    if (!path->empty() && !EndsIn(*path, ".svg")) {
      *err = std::string("--") + name + " takes a file name ending in \".svg\": " + Shown(*path);
      return false;
    }
  }
  // The make command compares every path of the set as the system resolves it; the same name given
  // to both is refused here at once, in the options' own words.
  if (!o.preview.empty() && strcasecmp(o.preview.c_str(), o.plot.c_str()) == 0) {
    *err = "--preview and --plot name the same file: " + Shown(o.preview) + "; give each its own";
    return false;
  }
  for (const OptionalFile& f : OptionalFiles()) {
    // Only a chosen file that is written beside each pose gets its path from the pose's path, so
    // only such a file can land on the pose itself.
    if (f.place != FilePlace::kBesideEachPose || !Chosen(o.choices, f.id)) continue;
    for (const std::string* fin : {&o.left_fin, &o.right_fin}) {
      // An empty fin path is skipped because it has not been derived from the main path yet. Case
      // is ignored, so two names that differ only in case count as one file here.
      if (!fin->empty() && strcasecmp(f.path_for(*fin).c_str(), fin->c_str()) == 0) {
        *err = std::string("with --") + f.flag + ", the " + f.format.role + " of " + Shown(*fin) +
               " would replace the pose file itself; give it another ending";
        return false;
      }
    }
  }
  return true;
}

constexpr size_t kHelpWidth = 80;   // the help's lines, at most
// The option lines written by hand in UsageText start their text at this column too; change both
// together or the help loses its alignment.
constexpr size_t kHelpColumn = 25;  // where an option's text begins

// One option of the help: the option and its text, the text wrapped at word boundaries to lines of
// kHelpWidth at most, each line but the first indented to kHelpColumn.
std::string HelpEntry(const std::string& option, const std::string& text) {
  std::string out = "  " + option;
  // Leaves at least two blanks between option and text: "  --knee DEG" is 12 characters and gets
  // 13 blanks. From 24 characters on there is no room for that gap, and the text starts on a line
  // of its own.
  out += out.size() + 1 < kHelpColumn ? std::string(kHelpColumn - out.size(), ' ')
                                      : "\n" + std::string(kHelpColumn, ' ');
  size_t column = kHelpColumn;
  bool first = true;
  // Each pass takes one word and moves past the blank after it; after the last word, at becomes
  // text.size() + 1 and ends the loop. An empty text yields just the option, its padding and the
  // newline.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const size_t word = end - at;
    // The 1 is the blank before the word. At column 70 a word of 9 letters ends exactly at 80 and
    // stays; one of 10 would make 81 and wraps. A word wider than the text column is not split, so
    // it runs past the limit.
    if (!first && column + 1 + word > kHelpWidth) {
      out += "\n" + std::string(kHelpColumn, ' ');
      column = kHelpColumn;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out.append(text, at, word);
    column += word;
    first = false;
    at = end + 1;
  }
  return out + "\n";
}

// "flutter 0, modified 60, frog 90, dolphin 30": each kick's own amount.
std::string KickAmounts(int32_t KickStyleRow::*amount) {
  // The member pointer selects which amount is read, so the knee and the ankle entries share this
  // loop over the kick table.
  std::string out;
  for (const KickStyleRow& k : kKickStyles) {
    if (!out.empty()) out += ", ";
    out += std::string(k.word) + " " + std::to_string(k.*amount);
  }
  return out;
}

// The help's lines of the seven settings, from their table, each with its default.
std::string SettingsHelp() {
  // Taken from a default-constructed object, so the help prints the same defaults that ParseArgs
  // leaves in place when an option is not given.
  const SwimSettings defaults;
  std::string out;
  for (const SettingPrompt& p : kSettingPrompts) {
    out += HelpEntry(std::string("--") + p.option + " " + p.value,
                     std::string(p.help) + " (default " + std::to_string(defaults.*p.field) + ")");
  }
  return out;
}

// The help's lines of the optional files, from their table.
std::string OptionalFilesHelp() {
  std::string out;
  for (const OptionalFile& f : OptionalFiles())
    out += HelpEntry(std::string("--") + f.flag, f.help);
  return out;
}

// The help's lines of the motion settings, from the kick styles' and the motion fields' tables.
// lag or flex, and each kick's own.
std::string FinsHelp() {
  std::string own;
  for (size_t i = 0; i < kKickStyleCount; ++i) {
    if (i > 0) own += ", ";
    // The enum value is used as an index, so kFinsWords must keep the order of the enum that
    // StyleFins returns.
    own += std::string(kKickStyles[i].word) + " " +
           kFinsWords[static_cast<size_t>(StyleFins(kKickStyles[i].style))];
  }
  return "lag (each blade flips a little after the leg turns and holds its bend) or flex "
         "(each blade bends under the water's load: most at mid-stroke, least at the turns, the "
         "tip after the root); unset, the kick's own: " +
         own;
}

// sides, folded or forward, and each kick's own.
std::string ArmsHelp() {
  std::string own;
  for (size_t i = 0; i < kKickStyleCount; ++i) {
    if (i > 0) own += ", ";
    // The arms come straight from the kick's row, and kArmsWords must follow the order of their
    // enum in the same way.
    own += std::string(kKickStyles[i].word) + " " +
           kArmsWords[static_cast<size_t>(kKickStyles[i].arms)];
  }
  return "how the arms are held, still: sides (along the sides), folded (the hands crossed under "
         "the chest, as most divers hold them) or forward (reaching forward beside the head); "
         "unset, the kick's own: " +
         own;
}

// The ready-made swims, each with its values.
std::string SwimsHelp() {
  std::string out =
      "a ready-made swim, setting the frames per cycle and the motion as a "
      "measured diver's (options after it change its values): ";
  for (size_t i = 0; i < std::size(kReadySwims); ++i) {
    const ReadySwim& r = kReadySwims[i];
    // Three names read "a, b or c": the comma goes before the middle one and " or " before the
    // last.
    if (i > 0) out += i + 1 == std::size(kReadySwims) ? " or " : ", ";
    // The numbers and words are read from the swim's own row, so a changed or added row shows up
    // here without touching the text.
    out += std::string(r.name) + " (" + r.about + ", " + std::to_string(r.wavelength) +
           " frames a cycle: " + KickRateText(r.wavelength) + ", knee " + std::to_string(r.knee) +
           ", ankle " + std::to_string(r.ankle) + ", " + kCurveWords[static_cast<size_t>(r.curve)] +
           ", " + kFinsWords[static_cast<size_t>(r.fins)] + ", arms " +
           kArmsWords[static_cast<size_t>(r.arms)] + ")";
  }
  return out;
}

// The ranges, defaults and kick names come from the tables, but the list of entries is fixed here.
// A motion field added to its table is parsed by ParseArgs at once and still needs its own
// HelpEntry in this function.
std::string MotionHelp() {
  const MotionSettings defaults;
  std::string kicks;
  for (size_t i = 0; i < kKickStyleCount; ++i) {
    const KickStyleRow& k = kKickStyles[i];
    if (i > 0) kicks += i + 1 == kKickStyleCount ? " or " : ", ";
    kicks += k.word;
    // Tests the first character, so a kick with an empty description is listed by its word alone.
    // The pointer itself must not be null.
    if (*k.about) kicks += std::string(" (") + k.about + ")";
  }
  const MotionField& knee = MotionFieldOf(MotionFieldId::kKnee);
  const MotionField& ankle = MotionFieldOf(MotionFieldId::kAnkle);
  auto range = [](const MotionField& f) {
    return std::to_string(f.lo) + " to " + std::to_string(f.hi);
  };
  return HelpEntry("--kick STYLE",
                   kicks + " (default " + MotionFieldText(defaults, MotionFieldId::kKick) + ")") +
         HelpEntry("--knee DEG",
                   "knee bend, " + range(knee) +
                       "; unset, the kick's own: " + KickAmounts(&KickStyleRow::knee) +
                       "; 0 keeps the knees straight; the frog kick bends them at most " +
                       std::to_string(kFrogKneeLimit) + ", the dolphin kick " +
                       std::to_string(kDolphinKneeLimit)) +
         HelpEntry("--ankle DEG", "ankle turn, " + range(ankle) + "; unset, the kick's own: " +
                                      KickAmounts(&KickStyleRow::ankle) +
                                      "; 0 keeps the feet still") +
         HelpEntry("--curve CURVE",
                   "straight (keys at the quarter and lag marks) or smooth (more "
                   "keys, on an eased curve; default " +
                       MotionFieldText(defaults, MotionFieldId::kCurve) + ")") +
         HelpEntry("--fins FINS", FinsHelp()) + HelpEntry("--arms ARMS", ArmsHelp()) +
         HelpEntry("--swim NAME", SwimsHelp()) +
         HelpEntry("--speed M/S",
                   "forward speed in metres a second, 0 to 5 (divers cruise at 0.4 to 0.5): "
                   "the motion file's root and the main pose's BODY (translateZ, keyed at the "
                   "first and last frame) travel forward at it; 0, the default, swims in "
                   "place, as a game's loop wants");
}

}  // namespace

// *value is written only on success and *why only on failure, so a refused number leaves the
// setting as it was.
bool ParseWholeNumber(const std::string& text, int32_t* value, std::string* why) {
  const WholeNumber n = ReadWholeNumber(text);
  switch (n.kind) {
    case WholeNumberKind::kValue:
      *value = n.value;
      return true;
    case WholeNumberKind::kNotANumber:
    case WholeNumberKind::kOutOfRange:
      *why = Shown(text) + WholeNumberReason(n.kind);
      return false;
  }
  // Reached only if the kind is none of those listed. With no default label, a compiler can warn
  // here when a kind is added.
  return false;
}

bool CheckPathAnswer(const std::string& answer, size_t buffer_size, std::string* why) {
  // A std::string can carry a NUL, but a C string ends there, so the path used would be shorter
  // than the one typed.
  if (answer.find('\0') != std::string::npos) {
    *why = "a path cannot hold a NUL byte";
    return false;
  }
  // Equality is refused because the terminating zero needs a byte: a buffer of 256 takes at most
  // 255.
  if (answer.size() >= buffer_size) {
    *why = "that path is too long: at most " + std::to_string(buffer_size - 1) +
           " characters can be used";
    return false;
  }
  return true;
}

// Values are stored as they are met, so after a false return *opts may be partly filled. main_path
// must be empty on entry, or the first operand is refused as a second one. A true return does not
// mean that a main path was given; that is left to the caller. --help and --version do not stop
// the scan, so errors in other arguments are still reported.
bool ParseArgs(int argc, const char* const* argv, ConsoleOptions* opts, std::string* err) {
  // Set by a bare "--"; from then on each argument is an operand even if it begins with a dash.
  bool only_operands = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.empty()) {
      *err = "argument " + std::to_string(a) + " is empty; give a value or leave it out";
      return false;
    }
    // A lone "-" is too short to be an option and is taken as the main path. A single dash with
    // more after it, such as "-x", is refused just below unless "--" came first.
    if (only_operands || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (arg.size() >= 2 && arg[0] == '-' && !only_operands) {
        *err = "unknown option " + Shown(arg);
        return false;
      }
      if (!opts->main_path.empty()) {
        *err = "only one main pose file can be given; " + Shown(opts->main_path) + " and " +
               Shown(arg) + " were";
        return false;
      }
      opts->main_path = arg;
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    // --name=VALUE or --name VALUE
    const size_t eq = arg.find('=');
    // For "--knee=20" the '=' is at 6, so 4 characters from offset 2 give "knee". The two leading
    // dashes guarantee eq is at least 2, so the subtraction cannot wrap.
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const bool inline_value = eq != std::string::npos;
    // A path that begins with "--" is taken only after an '=', so that a forgotten value does not
    // swallow the next option as a file name.
    auto take_value = [&](std::string* value, bool path) {
      if (inline_value) {
        *value = arg.substr(eq + 1);
        return true;
      }
      if (a + 1 >= argc) {
        *err = "option " + Shown("--" + name) + " needs a value";
        return false;
      }
      // Only looked at here; the index moves on further down, once the value is accepted, so that
      // the main loop does not read it again as an argument.
      const std::string next = argv[a + 1];
      if (path && next.compare(0, 2, "--") == 0) {
        *err = "option " + Shown("--" + name) + " needs a file path, not the option " +
               Shown(next) + "; write " + Shown("--" + name + "=" + next) +
               " for a file of that name";
        return false;
      }
      *value = argv[++a];  // taken as it stands, so negative numbers work
      return true;
    };

    // The tables below are searched one after another with no early exit. Option names must
    // therefore be unique across them: a name found twice would call take_value twice and swallow
    // a further argument.
    bool known = false;
    for (const SettingPrompt& o : kSettingPrompts) {
      if (name != o.option) continue;
      known = true;
      std::string value, why;
      if (!take_value(&value, false)) return false;
      if (!ParseWholeNumber(value, &(opts->settings.*o.field), &why)) {
        *err = "--" + name + " takes " + std::string(o.what) + ", a whole number: " + why;
        return false;
      }
    }
    for (const MotionField* fields : {kMotionFields, kMoreMotionFields}) {
      // A pointer no longer carries its array's size, so the count is chosen by which table it
      // points to.
      const size_t n = fields == kMotionFields ? kMotionFieldCount : std::size(kMoreMotionFields);
      for (const MotionField& f : std::span(fields, n)) {
        if (name != f.name) continue;
        known = true;
        std::string value, why;
        if (!take_value(&value, false)) return false;
        if (!SetMotionField(&opts->motion, f.id, value, &why)) {
          *err = "--" + name + ": " + why;
          return false;
        }
      }
    }
    if (name == "swim") {
      known = true;
      std::string value, why;
      if (!take_value(&value, false)) return false;
      // Takes effect at this point of the scan: it replaces values given before it, and options
      // after it change the swim's values in turn.
      if (!SetReadySwim(value, &opts->settings, &opts->motion, &why)) {
        *err = "--swim: " + why;
        return false;
      }
    }
    for (const auto& o : kPathOptions) {
      if (name != o.name) continue;
      known = true;
      if (!take_value(&(opts->*o.field), true)) return false;
      // Catches "--plot=" and an empty next argument. Elsewhere an empty path means the option was
      // not given, so storing one would silently drop the request.
      if ((opts->*o.field).empty()) {
        *err = "option " + Shown("--" + name) + " needs a file path";
        return false;
      }
    }
    // Marks the name as known and refuses an attached value, so "--loop=1" fails with its own
    // message and not as an unknown option.
    auto flag = [&] {
      known = true;
      if (inline_value) *err = "option " + Shown("--" + name) + " takes no value";
      return !inline_value;
    };
    for (const auto& o : kFlagOptions) {
      if (name != o.name) continue;
      if (!flag()) return false;
      if (o.field) {
        opts->*o.field = true;
      } else {
        opts->motion.loop = true;
      }
    }
    for (const OptionalFile& f : OptionalFiles()) {
      if (name != f.flag) continue;
      if (!flag()) return false;
      Choose(&opts->choices, f.id, true);
    }
    if (!known) {
      *err = "unknown option " + Shown(arg);
      return false;
    }
  }
  // Runs after the scan because the checks compare options with each other, and these may come in
  // any order.
  return CheckPaths(*opts, err);
}

// Adjacent literals join before any + applies, and each + has a std::string on one side, which the
// help functions supply. Settings and optional files list themselves from their tables; the path
// and flag options are written out here, so a change to kPathOptions or kFlagOptions needs a
// matching line, wrapped by hand.
std::string UsageText() {
  return "Usage: kickpose [options] MAIN.pz2\n"
         "       kickpose            (asks for everything, when run at a terminal)\n"
         "\n"
         "Writes a set of Poser movie pose files for a frogman swimming with a flutter\n"
         "kick: MAIN.pz2 for the man, MAIN_lFin.pz2 and MAIN_rFin.pz2 for his fins, and\n"
         "beside each a library thumbnail ending in .rsr.  Existing files are replaced.\n"
         "\n"
         "Settings (whole numbers; VALUE may also follow an '='):\n" +
         SettingsHelp() + "  At 30 frames a second the default cycle is " +
         KickRateText(SwimSettings{}.wavelength) +
         "; divers with\n"
         "  fins kick about 0.5 to 0.7 a second, 43 to 60 frames a cycle.\n" +
         "\n"
         "Motion (the defaults give the kick above, as it always was):\n" +
         MotionHelp() +
         "  The frog kick opens the knees by the backward hip angle and turns the\n"
         "  thighs back by a third of the forward one, as the others turn them: glide\n"
         "  (3/8 of the cycle), recovery (3/8), push (1/4).\n"
         "\n"
         "Files and modes:\n"
         "  --left-fin PATH        the left fin's pose file (default MAIN_lFin.pz2)\n"
         "  --right-fin PATH       the right fin's pose file (default MAIN_rFin.pz2)\n" +
         OptionalFilesHelp() +
         "  --plot FILE.svg        also write a chart of the key tracks (frames across,\n"
         "                         degrees up)\n"
         "  --preview FILE.svg     also write an animated side view of the diver kicking,\n"
         "                         for a web browser (the first 10 cycles of a longer run)\n"
         "  --loop                 write the motion file without its closing frame (the\n"
         "                         first one again), for tools that repeat a clip\n"
         "  --dry-run              write no pose file; print the eight key tracks and the\n"
         "                         length (and write the chart and the preview, when asked\n"
         "                         for)\n"
         "  --help                 show this text\n"
         "  --version              show the version\n"
         "\n"
         "An option given more than once takes its last value.  A path that begins with\n"
         "two dashes is given after an '='.\n"
         "\n"
         "All the files of the set (and the PNG thumbnails, the chart and the preview\n"
         "asked for) are checked first, written as temporary files, and put in place\n"
         "together only when all are complete: the old set is replaced whole or not at\n"
         "all.  Two paths that name one file are refused.  A signal that comes while\n"
         "the files are being renamed ends the run once the new set is in, and says so.\n"
         "\n"
         "Exit status: 0 done; 1 a file could not be written, there was not room for the\n"
         "set, or the questions were ended (the message says which files, if any, were\n"
         "replaced); 2 bad input (nothing written); 3 the new set is in place, but a file\n"
         "could not be removed, a folder not flushed, or standard output not written.\n";
}
