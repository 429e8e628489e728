#include "swim/strokes.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

SwimSettings Bend(int32_t b) {
  SwimSettings s;
  s.bendfin = b;
  return s;
}

// The downbeat's and the upbeat's bends, 7/8 and 27/40 of the fin bend to the nearest degree, the
// segments' shares adding up to them, for small, odd and the largest bends.
TEST(Strokes, FlexBendsAreTheMeasuredSharesAndTheSegmentsAddUp) {
  const struct {
    int32_t bend, down, up;
  } cases[] = {{40, 35, 27},
               {0, 0, 0},
               {1, 1, 1},
               {3, 3, 2},
               {41, 36, 28},
               {90, 79, 61},
               {INT32_MAX, 1879048191, 1449551462}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bend);
    const SwimSettings s = Bend(c.bend);
    EXPECT_EQ(DownbeatBend(s), c.down);
    EXPECT_EQ(UpbeatBend(s), c.up);
    for (int32_t b : {c.down, c.up}) {
      EXPECT_EQ(SegmentBend(b, FinSegment::kRoot) + SegmentBend(b, FinSegment::kTip), b);
      EXPECT_GE(SegmentBend(b, FinSegment::kRoot), SegmentBend(b, FinSegment::kTip));
      EXPECT_EQ(SegmentBend(b, FinSegment::kWhole), b);
    }
    const TrackRecipe root = FlexBladeRecipe(s, FinSegment::kRoot);
    const TrackRecipe tip = FlexBladeRecipe(s, FinSegment::kTip);
    const TrackRecipe whole = FlexBladeRecipe(s, FinSegment::kWhole);
    EXPECT_EQ(whole.kind, TrackKind::kEveryMark);
    EXPECT_EQ(whole.quarter0, root.quarter0 + tip.quarter0);
    EXPECT_EQ(whole.lag0, root.lag0 + tip.lag0);
    EXPECT_EQ(whole.quarter1, c.down);  // the downbeat's middle
    EXPECT_EQ(whole.quarter2, root.quarter2 + tip.quarter2);
    EXPECT_EQ(whole.lag2, root.lag2 + tip.lag2);
    EXPECT_EQ(whole.quarter3, -c.up);  // the upbeat's middle
    // The root straight at each turn of the leg, the tip a lag after it.
    EXPECT_EQ(root.quarter0, 0);
    EXPECT_EQ(root.quarter2, 0);
    EXPECT_EQ(tip.lag0, 0);
    EXPECT_EQ(tip.lag2, 0);
  }
}

TEST(Strokes, FrogAndFootRecipesKeepTheirTimingAndRange) {
  const TrackRecipe r = FrogRecipe(70, -30, -15);
  EXPECT_EQ(r.kind, TrackKind::kEveryMark);
  // Still through the glide, a third of the way at quarter 1, recovered at quarter 2, half back
  // in the push's middle, still again at quarter 3.
  EXPECT_EQ(r.quarter0, 70);
  EXPECT_EQ(r.lag0, 70);
  EXPECT_EQ(r.quarter1, 60);
  EXPECT_EQ(r.quarter2, 40);
  EXPECT_EQ(r.lag2, 55);
  EXPECT_EQ(r.quarter3, 70);
  // A foot never pointed past its rest, brought back by the turn and no further.
  for (int32_t ankle : {0, 1, 12, 45}) {
    const TrackRecipe f = FlutterFootRecipe(66, ankle);
    for (int32_t v : {f.quarter0, f.lag0, f.quarter1, f.quarter2, f.lag2, f.quarter3}) {
      EXPECT_LE(v, 66);
      EXPECT_GE(v, 66 - ankle);
    }
    EXPECT_EQ(f.lag0, 66);          // pointed through the downbeat
    EXPECT_EQ(f.lag2, 66 - ankle);  // back toward neutral through the upbeat
  }
}

}  // namespace
