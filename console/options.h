// The console program's command line: settings, paths and modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/poseset.h"
#include "swim/motion.h"
#include "swim/settings.h"

/// What the command line asks for.  Settings not given keep the defaults.
struct ConsoleOptions {
  SwimSettings settings;
  MotionSettings motion;  ///< --kick, --knee, --ankle, --curve
  std::string main_path;  ///< MAIN.pz2; empty when not given
  std::string left_fin;   ///< --left-fin; empty: derived from MAIN
  std::string right_fin;  ///< --right-fin; empty: derived from MAIN
  std::string plot;       ///< --plot: the chart of the tracks, FILE.svg; empty when not asked for
  std::string preview;    ///< --preview: the animated side view, FILE.svg; empty when not asked for
  SetChoices choices;     ///< the set's optional files, each by its flag (--bvh, --p2z, ...)
  bool dry_run = false;   ///< print the key tracks and the length, write no pose file
  bool help = false;
  bool version = false;
};

/// Reads text as the core's ReadWholeNumber does (a signed decimal 32-bit integer, blanks around it
/// allowed).  False, with the reason for the user in *why ("not a whole number", "out of range
/// ..."), otherwise.
bool ParseWholeNumber(const std::string& text, int32_t* value, std::string* why);

/// Checks a path typed at a terminal: it holds no NUL byte and fits a path buffer of buffer_size
/// bytes with its terminating zero.  False, with the reason for the user in *why.
bool CheckPathAnswer(const std::string& answer, size_t buffer_size, std::string* why);

/// Parses argv[1..argc-1] into *opts.  False, with a message naming the offending argument and what
/// is accepted, in *err.
bool ParseArgs(int argc, const char* const* argv, ConsoleOptions* opts, std::string* err);

/// The text printed by --help.
std::string UsageText();
