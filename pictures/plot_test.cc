#include "pictures/plot.h"

#include <gtest/gtest.h>

#include <string>

#include "sink/test_sinks.h"

namespace {

// How often what stands in text.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Plot, TickSteps) {
  const struct {
    int64_t span, max_steps, step;
  } cases[] = {
      {0, 1, 1},     {1, 1, 1},     {20, 12, 2},     {21, 12, 2},
      {25, 12, 5},   {60, 12, 5},   {61, 12, 10},    {200, 12, 20},
      {80, 8, 10},   {81, 8, 20},   {4000, 12, 500}, {4294967294LL, 6, 1000000000LL},
      {100, 1, 100}, {101, 1, 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TickStep(c.span, c.max_steps), c.step) << c.span << " in " << c.max_steps;
}

// Dots and quarter lines go where they can be told apart; past that they are left out, and the
// legend says so.
TEST(Plot, DotsAndQuarterMarksOnlyWhileTheyCanBeToldApart) {
  SwimSettings s;
  s.ncycles = 10;
  const std::string ten = PlotSvg(s);
  EXPECT_EQ(Count(ten, "<polyline class=\"track\""), 6u);
  EXPECT_EQ(
      Count(ten,
            "<polyline class=\"track\" data-tracks=\"rThigh\" fill=\"none\" stroke=\"#d62728\" "
            "stroke-width=\"2.4\" stroke-linejoin=\"round\" marker-mid=\"url(#dot-d62728)\""),
      1u);
  EXPECT_EQ(Count(ten, "class=\"quarter cycle-start\""), 2u);  // one path in each panel
  EXPECT_EQ(Count(ten, "no dots"), 0u);

  s.ncycles = 200;
  const std::string many = PlotSvg(s);
  EXPECT_EQ(Count(many, "<polyline class=\"track\""), 6u);
  EXPECT_EQ(Count(many, "marker-"), 0u);
  EXPECT_EQ(Count(many, "class=\"quarter"), 0u);
  EXPECT_EQ(Count(many, "no dots: 801 keys in a track"), 1u);
  EXPECT_EQ(Count(many, "quarter marks left out:"), 1u);
}

// The file holds the keys, not the frames between them: a hundred times longer cycles cost nothing.
TEST(Plot, SizeFollowsTheKeysNotTheFrames) {
  SwimSettings s;
  s.ncycles = 1000;
  const size_t short_cycles = PlotSvg(s).size();
  s.wavelength = 2000;
  const size_t long_cycles = PlotSvg(s).size();
  EXPECT_LT(long_cycles, short_cycles + short_cycles / 20);
  EXPECT_LT(short_cycles, size_t{14} * 6 * 4001 + 8000);  // at most ~14 bytes a key
}

// The size the room check counts: exact for the runs it measures, and past them never short of
// the chart and not much over it, for frames and angles of every width and the most quarter marks.
TEST(Plot, SizeCountedForTheRoomCheck) {
  const struct {
    int32_t w, n, so, eo, down, up, fin;
    bool exact;
  } cases[] = {
      {20, 1, 0, 0, 25, 25, 40, true},
      {7, 2, 1, 3, -30, 20, 41, true},
      {20, 26, 0, 0, 25, 25, 40, true},
      {20, -1, 0, 0, 25, 25, 40, true},
      {20, 9999, 0, 0, 25, 25, 40, true},
      {20, 10001, 0, 0, 25, 25, 40, false},
      {-37, 12000, 3, -1, -7, 1234, -41, false},
      {2, 30000, 0, 0, 25, 25, 40, false},
      {4, 70000, 1, 2, 2147483647, -5, -2147483647, false},
  };
  for (const auto& c : cases) {
    SwimSettings s;
    s.wavelength = c.w;
    s.ncycles = c.n;
    s.startomit = c.so;
    s.endomit = c.eo;
    s.downleg = c.down;
    s.upleg = c.up;
    s.bendfin = c.fin;
    std::string err;
    ASSERT_TRUE(CheckSettings(s, &err)) << err;
    NormalizeAngles(&s);
    const uint64_t chart = PlotSvg(s).size(), counted = PlotBytes(s);
    SCOPED_TRACE(testing::Message() << "W " << c.w << " cycles " << c.n << ": chart " << chart
                                    << " bytes, counted " << counted);
    if (c.exact) {
      EXPECT_EQ(counted, chart);
    } else {
      EXPECT_GE(counted, chart);
      EXPECT_LT(counted, chart + chart / 2);
    }
  }
}

TEST(Plot, RunWithoutKeys) {
  SwimSettings s;
  s.ncycles = -1;
  const std::string svg = PlotSvg(s);
  EXPECT_EQ(Count(svg, "points=\"\""), 6u);
  EXPECT_EQ(Count(svg, "Flutter kick key tracks: no keyframes"), 2u);  // title element and heading
  EXPECT_EQ(Count(svg, "class=\"quarter"), 0u);
}

// A long chart is handed on in pieces as it is built, never whole; a sink that refuses part way
// stops it, and nothing more is handed on after the refusal.
TEST(Plot, WritesTheChartInPiecesAndStopsAtARefusal) {
  SwimSettings s;
  s.ncycles = 3000;  // far more than one buffer's worth
  const std::string svg = PlotSvg(s);
  ASSERT_GT(svg.size(), 8 * 64 * 1024u);
  FailAfter all;
  all.limit = svg.size();
  ASSERT_TRUE(WritePlot(FailAfterSink(&all), s));
  EXPECT_EQ(all.got, svg);
  EXPECT_GT(all.calls, 4);

  FailAfter part;
  part.limit = 200 * 1024;  // refused in the middle of the tracks
  EXPECT_FALSE(WritePlot(FailAfterSink(&part), s));
  EXPECT_EQ(part.refused, 1);
  EXPECT_EQ(part.got, svg.substr(0, part.got.size()));
}

// The sink's first refusal ends the chart: nothing is offered after it, and no key more is put into
// its text than the buffer refused held, however long the run (every style, both curves).
TEST(Plot, ARefusalEndsTheChartAtOnce) {
  SwimSettings s;
  s.ncycles = 200000;
  for (KickStyle kick : {KickStyle::kFlutter, KickStyle::kModified, KickStyle::kFrog}) {
    for (KickCurve curve : {KickCurve::kStraight, KickCurve::kSmooth}) {
      MotionSettings m;
      m.kick = kick;
      m.curve = curve;
      for (uint64_t limit : {uint64_t{0}, uint64_t{100000}}) {
        FailAfter f;
        f.limit = limit;
        int64_t put = -1;
        EXPECT_FALSE(WritePlot(FailAfterSink(&f), s, m, &put));
        EXPECT_EQ(f.refused, 1);
        EXPECT_EQ(f.calls, limit == 0 ? 1 : 2);
        // A key takes 3 bytes at least ("x,y"), so a buffer holds fewer than 64 KiB / 3 + 1.
        EXPECT_LT(put, 2 * (64 * 1024 / 3 + 1)) << MotionCaption(m) << " limit " << limit;
      }
    }
  }
}

}  // namespace
