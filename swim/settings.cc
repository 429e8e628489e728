#include "swim/settings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace {

int32_t Magnitude(int32_t v) {
  if (v == INT32_MIN) return v;  // no positive counterpart; CheckSettings refuses it
  return v < 0 ? -v : v;
}

bool Fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

bool Refuse(std::string* err, const std::string& what, int64_t lo, int64_t hi, int64_t given,
            const std::string& why = "") {
  *err = RangeMessage(what, lo, hi, given, why);
  return false;
}

const char* What(int32_t SwimSettings::*field) { return SettingOf(field).what; }

}  // namespace

const SettingPrompt& SettingOf(int32_t SwimSettings::*field) {
  for (const SettingPrompt& p : kSettingPrompts) {
    if (p.field == field) return p;
  }
  return kSettingPrompts[0];
}

std::string RangeMessage(std::string what, int64_t lo, int64_t hi, int64_t given,
                         const std::string& why) {
  what[0] = static_cast<char>(what[0] - 'a' + 'A');
  return what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
         why + "; " + std::to_string(given) + " is outside that range";
}

void NormalizeAngles(SwimSettings* s) {
  s->downleg = Magnitude(s->downleg);
  s->upleg = Magnitude(s->upleg);
  s->bendfin = Magnitude(s->bendfin);
}

// Every limit below is where the 32-bit arithmetic of the marks, the step numbers and the key
// frames would first overflow (the key count by its upper bound), so any accepted setting computes
// exactly.
bool CheckSettings(const SwimSettings& s, std::string* err) {
  for (int32_t SwimSettings::*angle :
       {&SwimSettings::downleg, &SwimSettings::upleg, &SwimSettings::bendfin}) {
    if (s.*angle == INT32_MIN)
      return Refuse(err, What(angle), -INT32_MAX, INT32_MAX, s.*angle, " (degrees)");
  }

  // p[startomit] must exist.
  if (s.startomit < 0 || s.startomit > 4) {
    return Refuse(err, What(&SwimSettings::startomit), 0, 4, s.startomit,
                  " (4 leaves off the whole first cycle)");
  }
  const int64_t so = s.startomit;

  // 4*ncycles - startomit; the step number after the last pass, 4*(ncycles + 1) - startomit; and a
  // track's key count, at most 4*(ncycles + 1) + 2 (four keys a pass and the two ends' midway
  // keys).
  const int64_t cycles_lo = (static_cast<int64_t>(INT32_MIN) + so) / 4;  // truncates: rounds up
  const int64_t cycles_hi = (static_cast<int64_t>(INT32_MAX) - 2) / 4 - 1;
  if (s.ncycles < cycles_lo || s.ncycles > cycles_hi) {
    return Refuse(err, What(&SwimSettings::ncycles), cycles_lo, cycles_hi, s.ncycles);
  }

  // k = 4*ncycles - startomit - endomit.
  const int64_t x = 4 * static_cast<int64_t>(s.ncycles) - so;
  const int64_t end_lo = std::max<int64_t>(x - INT32_MAX, INT32_MIN);
  const int64_t end_hi = std::min<int64_t>(x - INT32_MIN, INT32_MAX);
  if (s.endomit < end_lo || s.endomit > end_hi) {
    return Refuse(err, What(&SwimSettings::endomit), end_lo, end_hi, s.endomit,
                  " with " + std::to_string(s.ncycles) + " cycles");
  }
  const int64_t k = x - s.endomit;

  // 3*W.
  const int64_t w_max = INT32_MAX / 3;
  if (s.wavelength < -w_max || s.wavelength > w_max) {
    return Refuse(err, What(&SwimSettings::wavelength), -w_max, w_max, s.wavelength);
  }
  const int64_t w = s.wavelength;

  // The frames i*W + x - l of the keys, and the length one past the last thigh key.  Pass i holds
  // the steps 4i - startomit to 4i + 3 - startomit, and a key needs a step from 0 to max(k, 0). The
  // frames of the passes between the first and the last such pass lie between theirs (for W of
  // magnitude 2 or more; smaller cycles cannot overflow), so those two passes decide.
  const int64_t first = so / 4;
  // both >= 0
  const int64_t last = std::min<int64_t>(s.ncycles, (std::max<int64_t>(k, 0) + so) / 4);
  int64_t m = w / 8;
  if (m == 0) m = 1;
  const int64_t p[5] = {0, w / 4, w / 2, (3 * w) / 4, w};
  const int64_t l = p[so];
  enum Kind { kExtreme, kLag, kMidway };
  const struct {
    int64_t quarter, offset;
    Kind kind;
  } marks[] = {{0, p[0], kExtreme}, {0, p[0] + m, kLag}, {1, p[1], kMidway},
               {2, p[2], kExtreme}, {2, p[2] + m, kLag}, {3, p[3], kMidway}};
  if (first > last) return true;  // no key at all
  for (int64_t i : {first, last}) {
    for (const auto& mark : marks) {
      const int64_t j = 4 * i + mark.quarter - so;
      const bool keyed = mark.kind == kExtreme ? 0 <= j && j <= k
                         : mark.kind == kLag   ? 0 <= j && j < k
                                               : j >= 0 && (j == 0 || j == k);
      if (!keyed) continue;
      const int64_t frame = i * w + mark.offset - l;
      if (!Fits(i * w) || !Fits(i * w + mark.offset) || !Fits(frame) ||
          (mark.kind != kLag && frame == INT32_MAX)) {
        // The frame named is the one outside the range: the key's, or the cycle's start or mark on
        // the way to it, counted before the quarters left off the start are taken off.
        const int64_t reached = !Fits(i * w)                 ? i * w
                                : !Fits(i * w + mark.offset) ? i * w + mark.offset
                                                             : frame;
        *err = "The animation is too long: " + std::to_string(s.ncycles) + " cycles of " +
               std::to_string(s.wavelength) + " frames reach frame " + std::to_string(reached) +
               ", and every frame must lie from " + std::to_string(INT32_MIN) + " to " +
               std::to_string(INT32_MAX - 1) + "; make fewer cycles or fewer frames per cycle";
        return false;
      }
    }
  }
  return true;
}
