// Fuzz target: the console's option parser and the settings check.  The input is a command line,
// its arguments split at NUL bytes.  An accepted set of settings must compute without overflow (the
// sanitizers stop at any signed overflow in the marks, the keys and the sizes); a refusal must
// state a range that excludes the refused value.
#include <cstddef>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/options.h"
#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"
#include "swim/marks.h"
#include "swim/tracks.h"

namespace {

// Reads the signed decimal number at text[*at], moving past it; false when there is none.
bool ReadNumber(const std::string& text, size_t* at, int64_t* v) {
  size_t i = *at;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  int64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
  *v = negative ? -n : n;
  *at = i;
  return true;
}

// A refusal states a range, "from LO to HI", and the value outside it: either a setting, "...; V is
// outside that range", or the frame a run would reach, "... reach frame V, and every frame must lie
// from LO to HI".  V must lie outside [LO, HI], and a setting's V be the value of one of the
// settings.
void CheckRefusal(const std::string& err, const SwimSettings& s) {
  const size_t from = err.find(" from ");
  if (from == std::string::npos) std::abort();
  size_t at = from + 6;
  int64_t lo, hi, v;
  if (!ReadNumber(err, &at, &lo) || err.compare(at, 4, " to ") != 0) std::abort();
  at += 4;
  if (!ReadNumber(err, &at, &hi)) std::abort();
  const size_t frame = err.find("reach frame ");
  if (frame != std::string::npos) {
    at = frame + 12;
    if (!ReadNumber(err, &at, &v) || (lo <= v && v <= hi)) std::abort();
    return;
  }
  const size_t semi = err.find("; ");
  if (semi == std::string::npos) std::abort();
  at = semi + 2;
  if (!ReadNumber(err, &at, &v) || err.compare(at, 11, " is outside") != 0) std::abort();
  if (lo <= v && v <= hi) std::abort();
  const int32_t values[] = {s.ncycles, s.wavelength, s.startomit, s.endomit,
                            s.upleg,   s.downleg,    s.bendfin};
  bool found = false;
  for (int32_t x : values) found = found || x == v;
  if (!found) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"kickpose"};
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(arg);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  ConsoleOptions opts;
  std::string err;
  if (!ParseArgs(static_cast<int>(argv.size()), argv.data(), &opts, &err)) {
    if (err.empty()) std::abort();
    return 0;
  }
  SwimSettings s = opts.settings;
  if (!CheckSettings(s, &err)) {
    CheckRefusal(err, s);
    return 0;
  }
  if (!CheckMotion(opts.motion, &err)) std::abort();  // the options take only what it accepts
  NormalizeAngles(&s);
  const CycleMarks c = MakeCycleMarks(s);
  const MotionSettings& m = opts.motion;
  const bool smooth = m.curve == KickCurve::kSmooth;
  // A smooth curve's sizes are counted over its keys: only for a short run.
  const uint64_t bytes = smooth && s.ncycles > 2000
                             ? 1
                             : BodyPoseBytes(s, c, m) + FinPoseBytes(Side::kLeft, s, c, m) +
                                   FinPoseBytes(Side::kRight, s, c, m);
  if (bytes == 0) std::abort();
  // A short run is produced key by key, under the sanitizers.  A long one is checked at the passes
  // where a track's keys begin and end (the first passes, the last ones, and those around the last
  // written quarter): each key frame there, i*W + offset - l in 64 bits, must fit 32 bits.
  if (s.ncycles <= 2000) {
    int64_t keys = 0;
    for (const Side side : {Side::kLeft, Side::kRight}) {
      ProduceKeys(s, c, ThighRecipe(s, side), [&](Key) { ++keys; });
      for (const bool half : {true, false}) {
        ProduceKeys(s, c, FinBladeRecipe(FinQuarter0Angle(s, side, half)), [&](Key) { ++keys; });
      }
    }
    // Every channel the kick keys, its keys (the eased ones too) as the pose files take them.
    for (const Side side : {Side::kLeft, Side::kRight}) {
      for (const LegPart part : {LegPart::kThigh, LegPart::kShin, LegPart::kFoot}) {
        for (const char axis : {'X', 'Y', 'Z'}) {
          ProduceChannelKeys(s, c, LegChannel(s, m, side, part, axis, 70), [&](Key) { ++keys; });
        }
      }
    }
    (void)AnimationLength(s, c);
    if (keys < 0) std::abort();
    return 0;
  }
  const int64_t n = s.ncycles, k = c.k, end_pass = (std::max<int64_t>(k, 0) + s.startomit) / 4;
  const int64_t offsets[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
  const int64_t lags[4] = {c.q[0], 0, c.q[2], 0};  // indexed like the quarters; odd ones unused
  for (const int64_t around : {int64_t{0}, end_pass, n}) {
    for (int64_t i = std::max<int64_t>(0, around - 3); i <= std::min(n, around + 3); ++i) {
      for (int q = 0; q < 4; ++q) {
        const int64_t j = 4 * i - s.startomit + q;
        auto fits = [&](int64_t at) {
          const int64_t frame = i * s.wavelength + at - c.l;
          if (frame < INT32_MIN || frame > INT32_MAX) std::abort();
        };
        if (q % 2 == 1) {  // a midway quarter: keyed at the first and the last step only
          if (j >= 0 && (j == 0 || j == k)) fits(offsets[q]);
        } else if (0 <= j && j <= k) {
          fits(offsets[q]);
          if (j < k) fits(lags[q]);  // a fin blade's lag key
        }
      }
    }
  }
  return 0;
}
