#include "swim/strokes.h"

namespace {

// b * num / den rounded to the nearest, halves up; b 0 or more.
int32_t Share(int32_t b, int64_t num, int64_t den) {
  return static_cast<int32_t>((2 * int64_t{b} * num + den) / (2 * den));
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

TrackRecipe FlutterFootRecipe(int32_t rest, int32_t ankle) {
  const int32_t back = rest - ankle;
  return {TrackKind::kFinBlade, back, rest, rest, rest, back, back};
}
