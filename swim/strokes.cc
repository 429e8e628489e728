#include "swim/strokes.h"

#include <array>
#include <cstddef>

namespace {

// b * num / den rounded to the nearest, halves away from zero; den > 0.
int32_t Share(int32_t b, int64_t num, int64_t den) {
  const int64_t x = int64_t{b} * num;
  return static_cast<int32_t>(x >= 0 ? (2 * x + den) / (2 * den) : -((-2 * x + den) / (2 * den)));
}

}  // namespace

int32_t DownbeatBend(const SwimSettings& s) { return Share(s.bendfin, 7, 8); }

int32_t UpbeatBend(const SwimSettings& s) { return Share(s.bendfin, 27, 40); }

int32_t SegmentBend(int32_t b, FinSegment seg) {
  switch (seg) {
    case FinSegment::kRoot:
      return b - b / 2;
    case FinSegment::kTip:
      return b / 2;
    case FinSegment::kWhole:
      break;
  }
  return b;
}

TrackRecipe FlexBladeRecipe(const SwimSettings& s, FinSegment seg) {
  const int32_t down = DownbeatBend(s), up = UpbeatBend(s);
  // Between a turn (0) and a middle (the peak) lies a lag, where a sine-like load is 7/10 of it.
  auto seventenths = [](int32_t b) { return Share(b, 7, 10); };
  const int32_t rd = SegmentBend(down, FinSegment::kRoot), ru = SegmentBend(up, FinSegment::kRoot);
  const int32_t td = SegmentBend(down, FinSegment::kTip), tu = SegmentBend(up, FinSegment::kTip);
  const TrackRecipe root{TrackKind::kEveryMark, 0, seventenths(rd), rd, 0, -seventenths(ru), -ru};
  const TrackRecipe tip{TrackKind::kEveryMark, -seventenths(tu), 0, td, seventenths(td), 0, -tu};
  if (seg == FinSegment::kRoot) return root;
  if (seg == FinSegment::kTip) return tip;
  return {TrackKind::kEveryMark,        root.quarter0 + tip.quarter0, root.lag0 + tip.lag0,
          root.quarter1 + tip.quarter1, root.quarter2 + tip.quarter2, root.lag2 + tip.lag2,
          root.quarter3 + tip.quarter3};
}

TrackRecipe FrogRecipe(int32_t base, int32_t recovered, int32_t push_mid) {
  return {TrackKind::kEveryMark, base, base, base + recovered / 3, base + recovered,
          base + push_mid,       base};
}

TrackRecipe DolphinTrunkRecipe(const SwimSettings& s, TrunkJoint joint, int32_t rest) {
  // The pitch of each part of the trunk, up positive, at the marks (quarter 0, its lag, quarters
  // 1 and 2, its lag, quarter 3): a wave sampled an eighth of a cycle apart (7/10 the peak there).
  const int64_t sweep = int64_t{s.downleg} + s.upleg;
  const int32_t a = static_cast<int32_t>(sweep / 16), b = static_cast<int32_t>(sweep / 8);
  auto at = [](int32_t amp, int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4,
               int32_t s5) {
    // sN in tenths of the amplitude
    return std::array<int32_t, 6>{Share(amp, s0, 10), Share(amp, s1, 10), Share(amp, s2, 10),
                                  Share(amp, s3, 10), Share(amp, s4, 10), Share(amp, s5, 10)};
  };
  const auto upper = at(a, -7, -10, -7, 7, 10, 7);  // peak at the lag after quarter 2
  const auto lower = at(b, 0, -7, -10, 0, 7, 10);   // peak at quarter 3
  std::array<int32_t, 6> v{};
  for (size_t i = 0; i < 6; ++i) {
    // A positive rotateX of a trunk joint pitches the trunk above it up (toward the back, as
    // the thighs turn); the chest's is against the abdomen's, the neck's against both.
    switch (joint) {
      case TrunkJoint::kAbdomen:
        v[i] = lower[i];
        break;
      case TrunkJoint::kChest:
        v[i] = upper[i] - lower[i];
        break;
      case TrunkJoint::kNeck:
        v[i] = -upper[i];
        break;
    }
  }
  return {TrackKind::kEveryMark, rest + v[0], rest + v[1], rest + v[2],
          rest + v[3],           rest + v[4], rest + v[5]};
}

TrackRecipe FlutterFootRecipe(int32_t rest, int32_t ankle) {
  const int32_t back = rest - ankle;
  return {TrackKind::kFinBlade, back, rest, rest, rest, back, back};
}
