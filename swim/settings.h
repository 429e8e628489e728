// The settings of one run: the seven whole numbers from which every key of a pose set follows.
#pragma once

#include <cstdint>
#include <string>

/// The seven settings of a run, signed 32-bit, in declaration order; a fresh record holds the
/// defaults.
struct SwimSettings {
  int32_t ncycles = 1;      ///< number of swim cycles to make (cycles)
  int32_t wavelength = 20;  ///< length of one swim cycle, W (frames)
  int32_t startomit = 0;    ///< quarters of a cycle left off the start (quarter cycles)
  int32_t endomit = 0;      ///< quarters of a cycle left off the end (quarter cycles)
  int32_t upleg = 25;       ///< extreme backward hip bending (degrees)
  int32_t downleg = 25;     ///< extreme forward hip bending (degrees)
  int32_t bendfin = 40;     ///< extreme fin blade bending (degrees)
};

/// Replaces downleg, upleg and bendfin by their magnitudes, in place; INT32_MIN, which has none, is
/// kept.
void NormalizeAngles(SwimSettings* s);

/// True when every key frame, step and count of a run with these settings fits signed 32 bits, so
/// the run computes exactly; otherwise false with a message for the user, naming the setting and
/// the range accepted, in *err.  Works on the settings as typed, before or after NormalizeAngles.
bool CheckSettings(const SwimSettings& s, std::string* err);

/// The message refusing a setting: what ("the ...") must be a whole number from lo to hi, then why
/// (" (degrees)", or ""), then that given is outside that range.
std::string RangeMessage(std::string what, int64_t lo, int64_t hi, int64_t given,
                         const std::string& why = "");

/// One of the seven settings: how each front end asks for it and names it.  Its default is the
/// fresh record's (SwimSettings{}.*field).
struct SettingPrompt {
  const char* prompt;  ///< the question, as the settings dialog, the page and the terminal show it
  int32_t SwimSettings::*field;  ///< the setting the answer goes to
  const char* option;            ///< "frames-per-cycle": the console's --frames-per-cycle
  const char* value;             ///< "N": the console's help's name of its value
  const char* help;              ///< what the console's help says of it, before its default
  const char* name;              ///< "wavelength": the page's field name
  const char* what;              ///< "the number of frames per swim cycle": its name in messages
};

/// The seven settings in the order the user is asked for them (the settings dialog's fields, top to
/// bottom); the dialog template in resources/KICKPOSE.rc repeats these texts in this order (a test
/// checks it).
inline constexpr SettingPrompt kSettingPrompts[] = {
    {"frames per swim cycle?", &SwimSettings::wavelength, "frames-per-cycle", "N",
     "frames per swim cycle", "wavelength", "the number of frames per swim cycle"},
    {"how many swim cycles?", &SwimSettings::ncycles, "cycles", "N", "how many swim cycles",
     "ncycles", "the number of swim cycles"},
    {"how many quarters of a cycle do you want left off the start? (0 to 3)",
     &SwimSettings::startomit, "omit-start", "Q", "quarter cycles left off the start, 0 to 4",
     "startomit", "the number of quarters of a cycle left off the start"},
    {"how many quarters of a cycle do you want left off the end? (0 to 3)", &SwimSettings::endomit,
     "omit-end", "Q", "quarters of a cycle left off the end", "endomit",
     "the number of quarters of a cycle left off the end"},
    {"angle for extreme forward hip bending? (degrees)", &SwimSettings::downleg, "hip-forward",
     "DEG", "angle for extreme forward hip bending", "downleg",
     "the angle for extreme forward hip bending"},
    {"angle for extreme backward hip bending? (degrees)", &SwimSettings::upleg, "hip-backward",
     "DEG", "angle for extreme backward hip bending", "upleg",
     "the angle for extreme backward hip bending"},
    {"angle for extreme fin blade bending? (degrees)", &SwimSettings::bendfin, "fin-bend", "DEG",
     "angle for extreme fin blade bending", "bendfin", "the angle for extreme fin blade bending"},
};

/// The row of a setting (the first row for a field not in the table).
const SettingPrompt& SettingOf(int32_t SwimSettings::*field);

/// The heading of the questions (the settings dialog's caption) and the note above them.
inline constexpr char kSettingsHeading[] =
    "I need this information. All the numbers must be integers.";
inline constexpr char kSettingsNote[] =
    "At the start of a swim cycle, the left leg is at farthest forward.";
