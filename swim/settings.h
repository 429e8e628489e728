// The settings of one run: the seven whole numbers from which every key of a pose set follows.
#pragma once

#include <cstdint>
#include <string>

/// The seven settings of a run, signed 32-bit, in declaration order; a fresh record holds the defaults.
struct SwimSettings {
  int32_t ncycles = 1;      ///< number of swim cycles to make (cycles)
  int32_t wavelength = 20;  ///< length of one swim cycle, W (frames)
  int32_t startomit = 0;    ///< quarters of a cycle left off the start (quarter cycles)
  int32_t endomit = 0;      ///< quarters of a cycle left off the end (quarter cycles)
  int32_t upleg = 25;       ///< extreme backward hip bending (degrees)
  int32_t downleg = 25;     ///< extreme forward hip bending (degrees)
  int32_t bendfin = 40;     ///< extreme fin blade bending (degrees)
};

/// Replaces downleg, upleg and bendfin by their magnitudes, in place; INT32_MIN, which has none, is kept.
void NormalizeAngles(SwimSettings* s);

/// True when every key frame, step and count of a run with these settings fits signed 32 bits, so the
/// run computes exactly; otherwise false with a message for the user, naming the setting and the range
/// accepted, in *err.  Works on the settings as typed, before or after NormalizeAngles.
bool CheckSettings(const SwimSettings& s, std::string* err);
