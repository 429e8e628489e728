#include "swim/tracks.h"

#include <algorithm>

#include "swim/rounding.h"

TrackRecipe ThighRecipe(const SwimSettings& s, Side side) {
  const int32_t d = s.downleg;
  const int32_t u = s.upleg;
  if (side == Side::kRight) return {TrackKind::kThigh, d, 0, 0, -u, 0, 0};
  return {TrackKind::kThigh, -u, 0, 0, d, 0, 0};
}

TrackRecipe FinBladeRecipe(int32_t a) { return {TrackKind::kFinBlade, a, -a, -a, -a, a, a}; }

int32_t HalfBend(const SwimSettings& s) { return s.bendfin / 2; }

int32_t FinQuarter0Angle(const SwimSettings& s, Side side, bool half_bend) {
  const int32_t a = half_bend ? HalfBend(s) : s.bendfin;
  return side == Side::kLeft ? a : -a;
}

int64_t KeyCount(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r) {
  const bool fin = r.kind == TrackKind::kFinBlade;
  const int64_t k = c.k, ncycles = s.ncycles, so = s.startomit;
  // Pass i reaches step j = 4i - startomit + offset at the mark of that offset; a key is written
  // there for lo <= j <= hi.
  auto passes = [&](int64_t offset, int64_t lo, int64_t hi) -> int64_t {
    const int64_t first = std::max<int64_t>(0, CeilDiv(lo + so - offset, 4));
    const int64_t last = std::min<int64_t>(ncycles, FloorDiv(hi + so - offset, 4));
    return last < first ? 0 : last - first + 1;
  };
  int64_t keys = passes(0, 0, k) + passes(2, 0, k);            // the extremes
  if (fin) keys += passes(0, 0, k - 1) + passes(2, 0, k - 1);  // their lag keys
  // The middle quarters, at the first step and the last only.
  auto ends = [&](int64_t j) {
    if (!fin || c.p[1] != c.q[0]) keys += passes(1, j, j);
    if (!fin || c.p[3] != c.q[2]) keys += passes(3, j, j);
  };
  ends(0);
  if (k > 0) ends(k);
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
  std::optional<int32_t> n;
  ProduceKeys(s, c, ThighRecipe(s, Side::kLeft), [&](Key key) { n = key.frame; });
  if (!n) return std::nullopt;
  return *n + 1;
}
