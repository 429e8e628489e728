#include "swim/tracks.h"

#include <algorithm>

#include "swim/rounding.h"

TrackRecipe ThighRecipe(const SwimSettings& s, Side side) {
  const int32_t d = s.downleg;
  const int32_t u = s.upleg;
  if (side == Side::kRight) return {TrackKind::kThigh, d, 0, 0, -u, 0, 0};
  return {TrackKind::kThigh, -u, 0, 0, d, 0, 0};
}

KeyCursor StartKeys(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r) {
  KeyCursor t{};
  t.w = s.wavelength;
  t.ncycles = s.ncycles;
  t.k = c.k;
  t.l = c.l;
  for (int x = 0; x < 4; ++x) t.p[x] = c.p[x];
  for (int x = 0; x < 3; ++x) t.q[x] = c.q[x];
  t.quarter[0] = r.quarter0;
  t.quarter[1] = r.quarter1;
  t.quarter[2] = r.quarter2;
  t.quarter[3] = r.quarter3;
  t.lag[0] = r.lag0;
  t.lag[1] = r.lag2;
  t.fin = r.kind != TrackKind::kThigh;
  t.every = r.kind == TrackKind::kEveryMark;
  t.j = -s.startomit;
  return t;
}

int64_t KeyFloor(const KeyCursor& t) {
  // Every offset of a pass is 0 or more when W is, so a pass's keys lie at or after its start.
  if (t.w <= 0) return INT64_MIN;
  return int64_t{t.i} * t.w - t.l;
}

int64_t KeyCeiling(const KeyCursor& t) {
  if (t.w > 0) return INT64_MAX;
  // Every key of pass i lies at i*W - l plus one of the pass's offsets.
  int64_t most = std::max({t.p[0], t.p[1], t.p[2], t.p[3], t.q[0], t.q[2]});
  return int64_t{t.i} * t.w - t.l + most;
}

void SkipToPass(KeyCursor* t, int64_t i) {
  if (i <= t->i) return;
  const int64_t to = std::min<int64_t>(i, int64_t{t->ncycles} + 1);
  // The step of the pass's first mark: each half cycle steps once at its midway mark and once at
  // its end.
  const int64_t start = int64_t{t->j} - t->half - (t->stage == 3 ? 1 : 0);
  t->j = static_cast<int32_t>(start + 4 * (to - t->i));
  t->i = static_cast<int32_t>(to);
  t->half = 0;
  t->stage = 0;
}

PassSpan RegularPasses(const SwimSettings& s, const CycleMarks& c) {
  return {CeilDiv(int64_t{s.startomit} + 1, 4),
          std::min<int64_t>(s.ncycles, FloorDiv(int64_t{c.k} - 4 + s.startomit, 4))};
}

TrackRecipe FinBladeRecipe(int32_t a) { return {TrackKind::kFinBlade, a, -a, -a, -a, a, a}; }

int32_t HalfBend(const SwimSettings& s) { return s.bendfin / 2; }

int32_t FinQuarter0Angle(const SwimSettings& s, Side side, bool half_bend) {
  const int32_t a = half_bend ? HalfBend(s) : s.bendfin;
  return side == Side::kLeft ? a : -a;
}

void ForEachKeyRun(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r,
                   void (*run)(void* ctx, int64_t first_frame, int64_t count, int32_t angle),
                   void* ctx) {
  const bool fin = r.kind != TrackKind::kThigh;
  const int64_t w = s.wavelength, k = c.k, l = c.l, ncycles = s.ncycles, so = s.startomit;
  // The keys at one mark of each pass i = 0 .. ncycles: step j = 4i - startomit + offset, written
  // for lo <= j <= hi, at frame i*W + at - l.
  auto marks = [&](int64_t offset, int64_t lo, int64_t hi, int64_t at, int32_t angle) {
    const int64_t first = std::max<int64_t>(0, CeilDiv(lo + so - offset, 4));
    const int64_t last = std::min<int64_t>(ncycles, FloorDiv(hi + so - offset, 4));
    if (last >= first) run(ctx, first * w + at - l, last - first + 1, angle);
  };
  marks(0, 0, k, c.p[0], r.quarter0);
  if (fin) marks(0, 0, k - 1, c.q[0], r.lag0);
  // Quarters 1 and 3 are written only at the first and the last step, or, on an every-mark track,
  // at every step of the run.
  auto middles = [&](int64_t lo, int64_t hi) {
    if (!fin || c.p[1] != c.q[0]) marks(1, lo, hi, c.p[1], r.quarter1);
    if (!fin || c.p[3] != c.q[2]) marks(3, lo, hi, c.p[3], r.quarter3);
  };
  if (r.kind == TrackKind::kEveryMark) {
    middles(0, std::max<int64_t>(k, 0));
  } else {
    middles(0, 0);
    if (k > 0) middles(k, k);
  }
  marks(2, 0, k, c.p[2], r.quarter2);
  if (fin) marks(2, 0, k - 1, c.q[2], r.lag2);
}

int64_t KeyCount(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r) {
  int64_t keys = 0;
  ForEachKeyRun(
      s, c, r,
      [](void* ctx, int64_t, int64_t count, int32_t) { *static_cast<int64_t*>(ctx) += count; },
      &keys);
  return keys;
}

KeyTrack ThighTrack(const SwimSettings& s, const CycleMarks& c, Side side,
                    std::optional<int32_t>* n) {
  KeyTrack track;
  ProduceKeys(s, c, ThighRecipe(s, side), [&](Key key) {
    track.push_back(key);
    if (n) *n = key.frame;
  });
  return track;
}

KeyTrack FinBladeTrack(const SwimSettings& s, const CycleMarks& c, int32_t a) {
  KeyTrack track;
  ProduceKeys(s, c, FinBladeRecipe(a), [&](Key key) { track.push_back(key); });
  return track;
}

std::optional<int32_t> AnimationLength(const SwimSettings& s, const CycleMarks& c) {
  // A thigh keys at most one mark a step, so its last key is the one of the highest step that holds
  // a key.  Step j = 4i - startomit + o is mark o of pass i; an extreme quarter (o even) is keyed
  // for 0 <= j <= k, a middle one (o odd) at j = 0 and j = k only.
  if (s.ncycles < 0) return std::nullopt;
  const int64_t so = s.startomit, k = c.k;
  const int64_t first = -so, last = 4 * int64_t{s.ncycles} + 3 - so;
  auto keyed = [&](int64_t j) {
    const bool extreme = (j + so) % 2 == 0;
    return extreme ? 0 <= j && j <= k : j == 0 || (j >= 0 && j == k);
  };
  // Below the highest candidate, one of the next two steps is an extreme quarter.
  const int64_t top = std::min(last, std::max<int64_t>(k, 0));
  for (int64_t j = top; j >= std::max<int64_t>(first, 0) && j >= top - 2; --j) {
    if (!keyed(j)) continue;
    const int64_t i = (j + so) / 4, o = (j + so) % 4;
    return static_cast<int32_t>(i * s.wavelength + c.p[o] - c.l + 1);
  }
  return std::nullopt;
}
