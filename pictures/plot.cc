#include "pictures/plot.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "swim/marks.h"
#include "swim/rounding.h"

namespace {

// The picture (pixels): two plot areas one above the other, thighs and fin blades, on one frame
// axis; the legend to their right, the title above.
constexpr int kWidth = 960;
constexpr int kHeight = 600;
constexpr int kLeft = 70;
constexpr int kRight = 730;
constexpr int kPad = 10;  // keeps the first and last keys off the frame
constexpr int kLegendX = 752;
// Past this many keys in one track, or quarter marks in view, dots or lines no longer tell apart.
constexpr int64_t kMostMarks = (kRight - kLeft) / 6;

struct Panel {
  const char* name;
  int top, bottom;
};
const Panel kPanels[] = {{"thighs", 72, 272}, {"fin blades", 292, 532}};

// The distinct tracks, drawn in this order: index into RunTracks, the index of an identical track
// drawn with it (or -1), the panel, and the line's look; the motion's tracks follow in the thighs'
// panel (then called the legs').
struct Drawn {
  int track, same, panel;
  const char* label;
  const char* colour;
  const char* width;
  const char* dash;  // nullptr: solid
};
const Drawn kDrawn[] = {
    {0, -1, 0, "rThigh", "#d62728", "2.4", nullptr},
    {1, -1, 0, "lThigh", "#1f77b4", "2.4", nullptr},
    {2, 3, 1, "left finblade1, finblade2", "#2ca02c", "1.8", "7 4"},
    {4, -1, 1, "left finblade", "#2ca02c", "1.8", nullptr},
    {5, 6, 1, "right finblade1, finblade2", "#ff7f0e", "1.8", "7 4"},
    {7, -1, 1, "right finblade", "#ff7f0e", "1.8", nullptr},
};

// The look of each track the motion settings add, by its name in RunTracks.
const struct {
  const char* track;
  const char* label;
  const char* colour;
  const char* dash;
} kMotionLooks[] = {
    {"rThigh rotateY", "rThigh twist", "#d62728", "1.5 3"},
    {"rThigh rotateZ", "rThigh side to side", "#d62728", "6 3"},
    {"rShin", "rShin (knee)", "#9467bd", nullptr},
    {"rFoot", "rFoot, from its rest", "#9467bd", "6 3"},
    {"lThigh rotateY", "lThigh twist", "#1f77b4", "1.5 3"},
    {"lThigh rotateZ", "lThigh side to side", "#1f77b4", "6 3"},
    {"lShin", "lShin (knee)", "#8c564b", nullptr},
    {"lFoot", "lFoot, from its rest", "#8c564b", "6 3"},
};

// The tracks drawn for a run: the six of the seven settings, then the motion's.
std::vector<Drawn> DrawnTracks(const std::vector<NamedTrack>& tracks) {
  std::vector<Drawn> drawn(std::begin(kDrawn), std::end(kDrawn));
  for (size_t t = std::size(kDrawn) + 2; t < tracks.size(); ++t) {
    for (const auto& look : kMotionLooks) {
      if (std::string(look.track) != tracks[t].name) continue;
      drawn.push_back({static_cast<int>(t), -1, 0, look.label, look.colour, "1.8", look.dash});
    }
  }
  return drawn;
}

// What the keys span.
struct Extent {
  bool any = false;
  int64_t min_frame = 0, max_frame = 0;
  int64_t max_angle[std::size(kPanels)] = {};  // magnitude, in each panel
  int64_t most_keys = 0;                       // in one track
};

// Frames across; degrees up, within one panel.
struct Axes {
  int64_t x0, x1;  // frames at the two ends
  int top, bottom;
  int64_t ymax, ystep;  // degrees at the top (-ymax at the bottom), and between ticks
  double X(int64_t frame) const {
    return kLeft + kPad +
           static_cast<double>(frame - x0) * (kRight - kLeft - 2 * kPad) /
               static_cast<double>(x1 - x0);
  }
  double Y(int64_t angle) const {
    return (top + bottom) / 2.0 -
           static_cast<double>(angle) * (bottom - top) / 2.0 / static_cast<double>(ymax);
  }
};

// A coordinate with one decimal at most.
std::string Num(double v) { return Fixed(v, 1); }

void PutNum(std::string* out, double v) { *out += Num(v); }

// The quarter marks in view, cycle starts apart from the other quarters; none (and their number in
// left_out) when there are too many.
struct QuarterMarks {
  std::vector<int64_t> starts, others;
  int64_t left_out = 0;
};

QuarterMarks FindQuarterMarks(const SwimSettings& s, const CycleMarks& c, int64_t x0, int64_t x1) {
  QuarterMarks q;
  if (s.ncycles < 0) return q;
  // The written marks are the steps j = 0 .. k; the passes reach step 4*ncycles + 3 - startomit at
  // most.
  const int64_t so = s.startomit;
  const int64_t last =
      std::min<int64_t>(std::max<int64_t>(c.k, 0), 4 * int64_t{s.ncycles} + 3 - so);
  if (last + 1 > 4 * kMostMarks) {
    q.left_out = last + 1;
    return q;
  }
  for (int64_t j = 0; j <= last; ++j) {
    const int64_t i = (j + so) / 4;
    const int quarter = static_cast<int>((j + so) % 4);
    const int64_t frame = i * s.wavelength + c.p[quarter] - c.l;
    if (frame < x0 || frame > x1) continue;
    (quarter == 0 ? q.starts : q.others).push_back(frame);
  }
  for (std::vector<int64_t>* v : {&q.starts, &q.others}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  std::erase_if(q.others,
                [&](int64_t f) { return std::binary_search(q.starts.begin(), q.starts.end(), f); });
  const int64_t n = static_cast<int64_t>(q.starts.size() + q.others.size());
  if (n > kMostMarks) {
    q = QuarterMarks{};
    q.left_out = n;
  }
  return q;
}

// One path of vertical lines across a panel at the frames.
void PutVerticals(std::string* out, const std::vector<int64_t>& frames, const Axes& axes,
                  const char* look) {
  if (frames.empty()) return;
  *out += "<path ";
  *out += look;
  *out += " d=\"";
  for (int64_t f : frames) {
    *out += 'M';
    PutNum(out, axes.X(f));
    *out += ' ' + std::to_string(axes.top) + 'V' + std::to_string(axes.bottom);
  }
  *out += "\"/>\n";
}

void PutText(std::string* out, double x, double y, const char* anchor, const std::string& attrs,
             const std::string& text) {
  *out += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"";
  if (anchor) *out += std::string(" text-anchor=\"") + anchor + "\"";
  if (!attrs.empty()) *out += " " + attrs;
  *out += ">" + text + "</text>\n";
}

std::string Title(const std::optional<int32_t>& length, const MotionSettings& m) {
  std::string head = MotionCaption(m) + " key tracks: ";
  head[0] = static_cast<char>(head[0] - 'a' + 'A');
  return length ? head + "length " + std::to_string(*length) + " frames" : head + "no keyframes";
}

std::string SettingsLine(const SwimSettings& s) {
  const std::string dot = " \u00b7 ";
  return "frames per cycle " + std::to_string(s.wavelength) + dot + "cycles " +
         std::to_string(s.ncycles) + dot + "omit start " + std::to_string(s.startomit) + dot +
         "omit end " + std::to_string(s.endomit) + dot + "hip forward " + Degrees(s.downleg) + dot +
         "hip backward " + Degrees(s.upleg) + dot + "fin bend " + Degrees(s.bendfin) + " (half " +
         Degrees(HalfBend(s)) + ")";
}

// The stroke attributes of a drawn track.
std::string LineLook(const Drawn& d) {
  std::string look = std::string("fill=\"none\" stroke=\"") + d.colour + "\" stroke-width=\"" +
                     d.width + "\" stroke-linejoin=\"round\"";
  if (d.dash) look += std::string(" stroke-dasharray=\"") + d.dash + "\"";
  return look;
}

// The dot marker of a colour ("#rrggbb"), by its id.
std::string MarkerId(const char* colour) { return std::string("dot-") + (colour + 1); }

std::string Markers(const Drawn& d, bool start_end) {
  const std::string url = "url(#" + MarkerId(d.colour) + ")";
  std::string m = " marker-mid=\"" + url + "\"";
  if (start_end) m += " marker-start=\"" + url + "\" marker-end=\"" + url + "\"";
  return m;
}

// One panel's background, grid, quarter marks, frame, degree ticks and names.
void PutPanel(std::string* out, const Panel& p, const Axes& axes, const QuarterMarks& quarters) {
  *out += "<path fill=\"none\" stroke=\"#ececec\" d=\"";
  for (int64_t a = -axes.ymax + axes.ystep; a < axes.ymax; a += axes.ystep) {
    if (a == 0) continue;
    *out += "M" + std::to_string(kLeft) + " ";
    PutNum(out, axes.Y(a));
    *out += "H" + std::to_string(kRight);
  }
  *out += "\"/>\n";
  PutVerticals(out, quarters.others, axes,
               "class=\"quarter\" stroke=\"#d0d7e2\" stroke-dasharray=\"3 3\"");
  PutVerticals(out, quarters.starts, axes, "class=\"quarter cycle-start\" stroke=\"#a8b3c4\"");
  *out += "<path stroke=\"#999\" d=\"M" + std::to_string(kLeft) + " " + Num(axes.Y(0)) + "H" +
          std::to_string(kRight) + "\"/>\n";
  *out += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(p.top) + "\" width=\"" +
          std::to_string(kRight - kLeft) + "\" height=\"" + std::to_string(p.bottom - p.top) +
          "\" fill=\"none\" stroke=\"#666\"/>\n";
  std::string ticks;
  for (int64_t a = -axes.ymax; a <= axes.ymax; a += axes.ystep) {
    ticks += "M" + std::to_string(kLeft) + " ";
    PutNum(&ticks, axes.Y(a));
    ticks += "h-5";
    PutText(out, kLeft - 8, axes.Y(a) + 4, "end", "class=\"ytick\"", std::to_string(a));
  }
  *out += "<path stroke=\"#666\" d=\"" + ticks + "\"/>\n";
  *out += "<text transform=\"translate(22 " + Num((p.top + p.bottom) / 2.0) +
          ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">degrees</text>\n";
  PutText(out, kLegendX, p.top + 8, nullptr, "font-weight=\"bold\" fill=\"#555\"", p.name);
}

}  // namespace

std::string Fixed(double v, int decimals) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (std::find(buf, buf + n, '.') != buf + n) {
    while (buf[n - 1] == '0') --n;
    if (buf[n - 1] == '.') --n;
  }
  std::string text(buf, static_cast<size_t>(n));
  if (text == "-0") text = "0";
  return text;
}

std::string Degrees(int32_t v) { return std::to_string(v) + "\u00b0"; }

std::vector<NamedTrack> RunTracks(const SwimSettings& s, const MotionSettings& m) {
  std::vector<NamedTrack> tracks = {
      {"rThigh", LegChannel(s, m, Side::kRight, LegPart::kThigh, 'X', 0), 0},
      {"lThigh", LegChannel(s, m, Side::kLeft, LegPart::kThigh, 'X', 0), 0},
      {"left finblade1", FinChannel(s, m, Side::kLeft, FinSegment::kRoot), 0},
      {"left finblade2", FinChannel(s, m, Side::kLeft, FinSegment::kTip), 0},
      {"left finblade", FinChannel(s, m, Side::kLeft, FinSegment::kWhole), 0},
      {"right finblade1", FinChannel(s, m, Side::kRight, FinSegment::kRoot), 0},
      {"right finblade2", FinChannel(s, m, Side::kRight, FinSegment::kTip), 0},
      {"right finblade", FinChannel(s, m, Side::kRight, FinSegment::kWhole), 0},
  };
  static const struct {
    const char* name;
    Side side;
    LegPart part;
    char axis;
    int32_t rest;
  } kMotionChannels[] = {
      {"rThigh rotateY", Side::kRight, LegPart::kThigh, 'Y', 0},
      {"rThigh rotateZ", Side::kRight, LegPart::kThigh, 'Z', 0},
      {"rShin", Side::kRight, LegPart::kShin, 'X', 0},
      {"rFoot", Side::kRight, LegPart::kFoot, 'X', 66},
      {"lThigh rotateY", Side::kLeft, LegPart::kThigh, 'Y', 0},
      {"lThigh rotateZ", Side::kLeft, LegPart::kThigh, 'Z', 0},
      {"lShin", Side::kLeft, LegPart::kShin, 'X', 0},
      {"lFoot", Side::kLeft, LegPart::kFoot, 'X', 70},
  };
  for (const auto& ch : kMotionChannels) {
    const ChannelPlay play = LegChannel(s, m, ch.side, ch.part, ch.axis, ch.rest);
    if (play.keyed) tracks.push_back({ch.name, play, ch.rest});
  }
  return tracks;
}

int64_t TickStep(int64_t span, int64_t max_steps) {
  for (int64_t decade = 1;; decade *= 10) {
    for (int64_t f : {1, 2, 5}) {
      const int64_t step = f * decade;
      if (CeilDiv(span, step) <= max_steps) return step;
    }
  }
}

namespace {

// Bytes held before they are handed to the file.
constexpr size_t kPlotFlushSize = size_t{64} * 1024;

// What the keys of one track span, from its key runs (a few passes, whatever the cycles).
void AddExtent(Extent* e, const SwimSettings& s, const CycleMarks& c, const NamedTrack& t,
               int panel) {
  struct Span {
    Extent* e;
    int64_t w, rest, keys = 0;
    int panel;
  } span{e, s.wavelength, t.rest, 0, panel};
  ForEachChannelKeyRun(
      s, c, t.play,
      [](void* ctx, int64_t first, int64_t count, int32_t angle) {
        Span& sp = *static_cast<Span*>(ctx);
        Extent& x = *sp.e;
        const int64_t last = first + (count - 1) * sp.w;
        const int64_t lo = std::min(first, last), hi = std::max(first, last);
        x.min_frame = x.any ? std::min(x.min_frame, lo) : lo;
        x.max_frame = x.any ? std::max(x.max_frame, hi) : hi;
        const int64_t a = int64_t{angle} - sp.rest;
        int64_t& most = x.max_angle[sp.panel];
        most = std::max(most, a < 0 ? -a : a);
        x.any = true;
        sp.keys += count;
      },
      &span);
  e->most_keys = std::max(e->most_keys, span.keys);
}

// Builds the chart into *out, calling flush(out) now and then as the tracks' points pile up, and
// stopping at once when it answers false; *put counts the keys put into the text.
template <typename Flush>
void BuildPlot(const SwimSettings& s, const MotionSettings& m, std::string* out_, Flush&& flush,
               int64_t* put = nullptr) {
  std::string& out = *out_;
  const CycleMarks c = MakeCycleMarks(s);
  const std::vector<NamedTrack> tracks = RunTracks(s, m);
  const std::vector<Drawn> drawn = DrawnTracks(tracks);

  // What the keys span.
  Extent e;
  for (const Drawn& d : drawn) AddExtent(&e, s, c, tracks[static_cast<size_t>(d.track)], d.panel);
  const int64_t x0 = std::min<int64_t>(0, e.min_frame);
  const int64_t x1 = std::max<int64_t>(x0 + 1, e.max_frame);
  Axes axes[std::size(kPanels)];
  for (size_t i = 0; i < std::size(kPanels); ++i) {
    const int64_t span = std::max<int64_t>(e.max_angle[i], 1);
    const int64_t step = TickStep(2 * span, 8);
    const int64_t room = span + CeilDiv(span, 10);  // a tenth above the largest angle
    axes[i] = Axes{x0, x1, kPanels[i].top, kPanels[i].bottom, CeilDiv(room, step) * step, step};
  }
  const bool dots = e.most_keys <= kMostMarks;
  const QuarterMarks quarters = e.any ? FindQuarterMarks(s, c, x0, x1) : QuarterMarks{};
  const std::optional<int32_t> length = AnimationLength(s, c);

  out.reserve(kPlotFlushSize + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
         " " + std::to_string(kHeight) +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" fill=\"#222\">\n";
  out += "<title>" + Title(length, m) + "; " + SettingsLine(s) + "</title>\n";
  out += "<defs>\n";
  const bool knees = drawn.size() > std::size(kDrawn);
  std::vector<const char*> colours = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e"};
  if (knees) colours.insert(colours.end(), {"#9467bd", "#8c564b"});
  for (const char* colour : colours) {
    out += "<marker id=\"" + MarkerId(colour) +
           "\" viewBox=\"0 0 9 9\" refX=\"4.5\" refY=\"4.5\" markerWidth=\"9\" markerHeight=\"9\" "
           "markerUnits=\"userSpaceOnUse\"><circle cx=\"4.5\" cy=\"4.5\" r=\"3.3\" fill=\"" +
           colour + "\" stroke=\"white\" stroke-width=\"0.9\"/></marker>\n";
  }
  out += "</defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  PutText(&out, kLeft, 28, nullptr, "font-size=\"17\" font-weight=\"bold\"", Title(length, m));
  PutText(&out, kLeft, 50, nullptr, "font-size=\"12.5\" fill=\"#444\"", SettingsLine(s));

  // Frame ticks on both panels, their numbers under the lower one.
  const size_t label_chars = std::max(std::to_string(x0).size(), std::to_string(x1).size());
  const int64_t max_steps =
      std::clamp<int64_t>((kRight - kLeft) / (static_cast<int64_t>(label_chars) * 8 + 18), 1, 12);
  const int64_t xstep = TickStep(x1 - x0, max_steps);
  std::string ticks;
  for (int64_t f = CeilDiv(x0, xstep) * xstep; f <= x1; f += xstep) {
    for (const Panel& p : kPanels) {
      ticks += "M";
      PutNum(&ticks, axes[0].X(f));
      ticks += " " + std::to_string(p.bottom) + "v5";
    }
    PutText(&out, axes[0].X(f), kPanels[1].bottom + 19, "middle", "class=\"xtick\"",
            std::to_string(f));
  }
  out += "<path stroke=\"#666\" d=\"" + ticks + "\"/>\n";
  PutText(&out, (kLeft + kRight) / 2.0, kPanels[1].bottom + 42, "middle", "font-size=\"13\"",
          "frame");
  if (!e.any) {
    PutText(&out, (kLeft + kRight) / 2.0, (kPanels[0].top + kPanels[0].bottom) / 2.0 - 12, "middle",
            "font-size=\"14\" fill=\"#a00\"",
            "no keyframes: these settings leave no quarter of a swim cycle to animate");
  }

  // Each panel: its axes, its tracks key to key, and their legend.
  int legend_end = 0;
  for (size_t i = 0; i < std::size(kPanels); ++i) {
    const Axes& a = axes[i];
    Panel panel = kPanels[i];
    if (i == 0 && knees) panel.name = "legs";
    out += std::string("<g class=\"panel\" data-panel=\"") + panel.name + "\">\n";
    PutPanel(&out, panel, a, quarters);
    int y = kPanels[i].top + 32;
    const int step = i == 0 && drawn.size() > std::size(kDrawn) + 2 ? 16 : 22;
    for (const Drawn& d : drawn) {
      if (d.panel != static_cast<int>(i)) continue;
      const NamedTrack& t = tracks[static_cast<size_t>(d.track)];
      std::string names = t.name;
      if (d.same >= 0) names += std::string(",") + tracks[static_cast<size_t>(d.same)].name;
      out += "<polyline class=\"track\" data-tracks=\"" + names + "\" " + LineLook(d);
      if (dots) out += Markers(d, true);
      out += " points=\"";
      ChannelCursor keys = StartChannelKeys(s, c, t.play);
      bool first = true;
      for (Key k; NextChannelKey(&keys, &k); first = false) {
        if (!first) out += ' ';
        PutNum(&out, a.X(k.frame));
        out += ',';
        PutNum(&out, a.Y(int64_t{k.angle} - t.rest));
        if (put) ++*put;
        if (out.size() >= kPlotFlushSize && !flush(out_)) return;
      }
      out += "\"/>\n";

      const std::string ly = std::to_string(y - 4);
      out += "<polyline " + LineLook(d) + (dots ? Markers(d, false) : std::string()) +
             " points=\"" + std::to_string(kLegendX) + "," + ly + " " +
             std::to_string(kLegendX + 17) + "," + ly + " " + std::to_string(kLegendX + 34) + "," +
             ly + "\"/>\n";
      PutText(&out, kLegendX + 42, y, nullptr, "", d.label);
      y += step;
    }
    out += "</g>\n";
    if (i == 0) legend_end = y;
  }

  // Notes under the thighs' legend.
  int y = legend_end + 12;
  const std::string note = "font-size=\"11\" fill=\"#555\"";
  auto two_lines = [&](const std::string& a, const std::string& b) {
    PutText(&out, kLegendX, y, nullptr, note, a);
    PutText(&out, kLegendX, y + 14, nullptr, note, b);
    y += 34;
  };
  if (dots) {
    two_lines("dots: the keys; Poser plays", "straight lines between them");
  } else {
    two_lines("straight lines between the keys;",
              "no dots: " + std::to_string(e.most_keys) + " keys in a track");
  }
  if (!quarters.starts.empty() || !quarters.others.empty()) {
    two_lines("faint lines: the quarters of each", "cycle, solid where a cycle starts");
  } else if (quarters.left_out > 0) {
    two_lines("quarter marks left out:", std::to_string(quarters.left_out) + " of them");
  }
  out += "</svg>\n";
}

}  // namespace

std::string PlotSvg(const SwimSettings& s, const MotionSettings& m) {
  std::string svg;
  BuildPlot(s, m, &svg, [](std::string*) { return true; });
  return svg;
}

namespace {

// A run with at most this many keys in its tracks has its chart measured by building it (a few
// milliseconds); a longer one is bounded from its key count alone.
constexpr int64_t kMeasuredKeys = 200000;
// The most a chart holds besides its tracks' points: the frame, axes, ticks, the quarter marks
// (kMostMarks at most), the legend and the title with the longest settings, with room to spare.
constexpr uint64_t kMostChartFrameBytes = uint64_t{24} * 1024;
// The most a point takes: "x,y " with each coordinate inside the picture, at most "999.9".
constexpr uint64_t kMostPointBytes = 12;

// The number of points the chart's polylines hold.
int64_t ChartPoints(const SwimSettings& s, const MotionSettings& m) {
  const CycleMarks c = MakeCycleMarks(s);
  const std::vector<NamedTrack> tracks = RunTracks(s, m);
  int64_t points = 0;
  for (const Drawn& d : DrawnTracks(tracks))
    points += ChannelKeyCount(s, c, tracks[static_cast<size_t>(d.track)].play);
  return points;
}

}  // namespace

uint64_t PlotBytes(const SwimSettings& s, const MotionSettings& m) {
  const int64_t points = ChartPoints(s, m);
  if (points > kMeasuredKeys) {
    return kMostChartFrameBytes + static_cast<uint64_t>(points) * kMostPointBytes;
  }
  uint64_t bytes = 0;
  std::string buf;
  BuildPlot(s, m, &buf, [&bytes](std::string* b) {
    bytes += b->size();
    b->clear();
    return true;
  });
  return bytes + buf.size();
}

bool WritePlot(Sink sink, const SwimSettings& s, const MotionSettings& m, int64_t* keys_put) {
  bool ok = true;  // the sink's first refusal ends the chart: nothing is built or offered after it
  auto hand_over = [&](std::string* buf) {
    ok = SinkWrite(sink, *buf);
    buf->clear();
    return ok;
  };
  std::string buf;
  if (keys_put) *keys_put = 0;
  BuildPlot(s, m, &buf, hand_over, keys_put);
  return ok && hand_over(&buf);
}
