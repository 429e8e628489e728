// Key tracks: which keys each of the eight animated channels holds, with their frames, angles and
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "swim/marks.h"
#include "swim/settings.h"

/// One keyframe: frame counted from the frame at which the pose is applied, angle in whole degrees.
struct Key {
  int32_t frame;
  int32_t angle;
  friend bool operator==(const Key&, const Key&) = default;
};

/// The keys of one channel of one actor, in production order: never sorted, equal frames never
/// merged.
using KeyTrack = std::vector<Key>;

/// Which leg, or which fin.
enum class Side { kRight, kLeft };

/// The two kinds of track: a thigh keys the extremes and the ends; a fin blade adds the lag keys.
enum class TrackKind { kThigh, kFinBlade };

/// What one track puts at each kind of mark (degrees); a thigh has no lag keys, so lag0 and lag2
/// are unused.
struct TrackRecipe {
  TrackKind kind;
  int32_t quarter0, lag0, quarter1, quarter2, lag2, quarter3;
};

/// The recipe of a thigh: right +D, 0, -U, 0; left -U, 0, +D, 0 at quarters 0 to 3 (normalised
/// settings).
TrackRecipe ThighRecipe(const SwimSettings& s, Side side);

/// The recipe of a fin blade track fixed by its quarter-0 angle a: a, -a, -a, -a, a, a at
/// quarter 0, lag 0, quarter 1, quarter 2, lag 2, quarter 3.
TrackRecipe FinBladeRecipe(int32_t a);

/// Half the fin bend, bendfin/2 truncated toward zero (41 gives 20); its negative is -HalfBend.
int32_t HalfBend(const SwimSettings& s);

/// The quarter-0 angle of a fin's track: +h or +B on the left, -h or -B on the right.
int32_t FinQuarter0Angle(const SwimSettings& s, Side side, bool half_bend);

/// Calls emit(Key) for every key of the track in production order, holding none of them; the
/// settings must pass CheckSettings.  Passes i = 0 .. ncycles, none when ncycles is negative.
template <typename Emit>
void ProduceKeys(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r, Emit&& emit) {
  const bool fin = r.kind == TrackKind::kFinBlade;
  const int32_t w = s.wavelength;
  const int32_t k = c.k;
  const int32_t l = c.l;
  const int32_t quarter[4] = {r.quarter0, r.quarter1, r.quarter2, r.quarter3};
  const int32_t lag[2] = {r.lag0, r.lag2};
  int32_t j = -s.startomit;
  for (int32_t i = 0; i <= s.ncycles; ++i) {
    // A mark at offset x of cycle i is at frame i*W + x - l.  Each half cycle: an extreme quarter
    // (h = 0, 2) with its lag key, then a middle one, keyed at the run's two ends only.
    for (int h = 0; h < 4; h += 2) {
      if (0 <= j && j <= k) {
        emit(Key{i * w + c.p[h] - l, quarter[h]});
        if (fin && j < k) emit(Key{i * w + c.q[h] - l, lag[h / 2]});
      }
      ++j;
      if (j >= 0 && (j == 0 || j == k) && (!fin || c.p[h + 1] != c.q[h])) {
        emit(Key{i * w + c.p[h + 1] - l, quarter[h + 1]});
      }
      ++j;
    }
  }
}

/// Calls run(first_frame, count, angle) for each kind of mark of the track (settings as for
/// ProduceKeys) that holds keys: count > 0 keys with that angle at first_frame, first_frame + W,
/// ...; together the keys ProduceKeys emits, in another order.  A few divisions, whatever the
/// number of cycles.
void ForEachKeyRun(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r,
                   void (*run)(void* ctx, int64_t first_frame, int64_t count, int32_t angle),
                   void* ctx);

/// How many keys ProduceKeys emits for the track (settings as there), counted without producing
/// them.
int64_t KeyCount(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r);

/// The keys of one thigh; when n is given, it is set to the frame of each key produced (left alone
/// when the track is empty).
KeyTrack ThighTrack(const SwimSettings& s, const CycleMarks& c, Side side,
                    std::optional<int32_t>* n = nullptr);

/// The keys of one fin blade track with quarter-0 angle a (one of +h, -h, +B, -B).
KeyTrack FinBladeTrack(const SwimSettings& s, const CycleMarks& c, int32_t a);

/// The animation length in frames, n + 1 with n the frame of the last thigh key; no value when the
/// thigh tracks are empty.  Found from the marks in a few steps, whatever the number of cycles.
std::optional<int32_t> AnimationLength(const SwimSettings& s, const CycleMarks& c);
