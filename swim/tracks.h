// Key tracks: which keys each of the eight animated channels holds, with their frames, angles and
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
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

/// The kinds of track: a thigh keys the extremes and the ends; a fin blade adds the lag keys; an
/// every-mark track also keys the midway quarters of every cycle.
enum class TrackKind { kThigh, kFinBlade, kEveryMark };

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

/// Where the production of one track's keys stands, so that a reader can take them one at a time
/// as it needs them (the motion file plays many tracks together, a frame at a time).  The keys
/// are those of ProduceKeys, in its order.
struct KeyCursor {
  int32_t w, ncycles, k, l;    ///< wavelength, cycles, last step, start offset (as in CycleMarks)
  int32_t p[4], q[3];          ///< quarter and lag offsets within a cycle
  int32_t quarter[4], lag[2];  ///< the recipe's angles (degrees)
  bool fin;       ///< a fin blade or every-mark track: lag keys, and midway keys only off the lags
  bool every;     ///< an every-mark track: midway keys at every step of the run
  int32_t i = 0;  ///< the pass (cycle index), 0 .. ncycles
  int32_t j = 0;  ///< the step number of the quarter mark being looked at
  int32_t half = 0;   ///< the extreme quarter of the half cycle: 0 or 2
  int32_t stage = 0;  ///< 0 the extreme, 1 its lag, 2 the midway mark, 3 the end of the half
};

/// A cursor before the first key of the track (settings as for ProduceKeys).
KeyCursor StartKeys(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r);

/// Sets *out to the track's next key and returns true, or returns false when none is left.
inline bool NextKey(KeyCursor* t, Key* out) {
  // A mark at offset x of cycle i is at frame i*W + x - l.  Each half cycle: an extreme quarter
  // (0 or 2) with its lag key, then a middle one, keyed at the run's two ends only (an every-mark
  // track: wherever it lies in the run).
  while (t->i <= t->ncycles) {
    const int32_t h = t->half;
    switch (t->stage) {
      case 0:
        if (0 <= t->j && t->j <= t->k) {
          t->stage = 1;
          *out = Key{t->i * t->w + t->p[h] - t->l, t->quarter[h]};
          return true;
        }
        t->stage = 2;
        break;
      case 1:
        t->stage = 2;
        if (t->fin && t->j < t->k) {
          *out = Key{t->i * t->w + t->q[h] - t->l, t->lag[h / 2]};
          return true;
        }
        break;
      case 2:
        ++t->j;
        t->stage = 3;
        if (t->j >= 0 && (t->j == 0 || (t->every ? t->j <= t->k : t->j == t->k)) &&
            (!t->fin || t->p[h + 1] != t->q[h])) {
          *out = Key{t->i * t->w + t->p[h + 1] - t->l, t->quarter[h + 1]};
          return true;
        }
        break;
      default:
        ++t->j;
        t->stage = 0;
        t->half = h == 0 ? 2 : 0;
        if (h == 2) ++t->i;
        break;
    }
  }
  return false;
}

/// A frame that no key still to come lies before (INT64_MIN when the cycle does not run forward,
/// W of 0 or less, where later passes can go back).
int64_t KeyFloor(const KeyCursor& t);

/// A frame that no key still to come lies after (INT64_MAX when the cycle runs forward, W above 0,
/// where later passes go on).
int64_t KeyCeiling(const KeyCursor& t);

/// Moves a cursor on to the start of pass i: the keys still to come before it are left out, the
/// later ones come as they would have.  Nothing when i is not after the pass it stands in.
void SkipToPass(KeyCursor* t, int64_t i);

/// The passes first .. last (none when first > last) whose steps all lie strictly inside the run
/// (4i - startomit from 1 to k - 4): each keys every extreme and lag mark and no midway one (an
/// every-mark track: all of them), so any two of them hold the same keys a cycle apart.
struct PassSpan {
  int64_t first, last;
};
PassSpan RegularPasses(const SwimSettings& s, const CycleMarks& c);

/// Hands key to emit; false when emit returns a bool and it is false: the keys stop there.
template <typename Emit>
inline bool EmitKey(Emit& emit, Key key) {
  if constexpr (std::is_same_v<std::invoke_result_t<Emit&, Key>, bool>) {
    return emit(key);
  } else {
    emit(key);
    return true;
  }
}

/// Calls emit(Key) for every key of the track in production order, holding none of them, until
/// emit returns false (an emit that returns nothing takes them all); the settings must pass
/// CheckSettings.  Passes i = 0 .. ncycles, none when ncycles is negative.
template <typename Emit>
void ProduceKeys(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r, Emit&& emit) {
  KeyCursor t = StartKeys(s, c, r);
  Key key;
  while (NextKey(&t, &key) && EmitKey(emit, key)) {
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
