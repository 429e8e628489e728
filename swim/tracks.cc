#include "swim/tracks.h"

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
