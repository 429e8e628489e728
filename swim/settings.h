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

/// One of the seven settings as the user is asked for it.
struct SettingPrompt {
  const char* prompt;            ///< the question, as the settings dialog and the terminal show it
  int32_t SwimSettings::*field;  ///< the setting the answer goes to
};

/// The seven settings in the order the user is asked for them (the settings dialog's fields, top to
/// bottom); the dialog template in resources/KICKPOSE.rc repeats these texts in this order.
inline constexpr SettingPrompt kSettingPrompts[] = {
    {"frames per swim cycle?", &SwimSettings::wavelength},
    {"how many swim cycles?", &SwimSettings::ncycles},
    {"how many quarters of a cycle do you want left off the start? (0 to 3)",
     &SwimSettings::startomit},
    {"how many quarters of a cycle do you want left off the end? (0 to 3)", &SwimSettings::endomit},
    {"angle for extreme forward hip bending? (degrees)", &SwimSettings::downleg},
    {"angle for extreme backward hip bending? (degrees)", &SwimSettings::upleg},
    {"angle for extreme fin blade bending? (degrees)", &SwimSettings::bendfin},
};

/// The heading of the questions (the settings dialog's caption) and the note above them.
inline constexpr char kSettingsHeading[] =
    "I need this information. All the numbers must be integers.";
inline constexpr char kSettingsNote[] =
    "At the start of a swim cycle, the left leg is at farthest forward.";
