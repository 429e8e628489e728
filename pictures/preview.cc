#include "pictures/preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "pictures/plot.h"
#include "pictures/topview.h"
#include "swim/marks.h"

namespace {

// ---- Writing numbers.

// A clock value: frames played at kPreviewFps, in seconds.
std::string Seconds(int64_t frames) {
  return Fixed(static_cast<double>(frames) / kPreviewFps, 6) + "s";
}

// Decimal digits of v >= 0.
int Digits(int64_t v) {
  int d = 1;
  for (; v >= 10; v /= 10) ++d;
  return d;
}

// ---- The picture: the side view's figure, each node a group, each moving one turned by an
// animation element over its track's played keys.

constexpr int kWidth = kPreviewWidth;
constexpr int kHeight = kSideViewHeight;

std::string Num(double v) { return Fixed(v, 2); }

std::string Colour(Shade s) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(s & 0xFFFFFF));
  return buf;
}

// A polygon's or polyline's path data (a level step written as H), with decimals decimals.
std::string PathData(const ViewShape& s, int decimals = 2) {
  auto num = [&](double v) { return Fixed(v, decimals); };
  std::string d = "M" + num(s.points[0].x) + " " + num(s.points[0].y);
  for (size_t i = 1; i < s.points.size(); ++i) {
    if (s.points[i].y == s.points[i - 1].y) {
      d += "H" + num(s.points[i].x);
    } else {
      d += "L" + num(s.points[i].x) + " " + num(s.points[i].y);
    }
  }
  return s.kind == ShapeKind::kPolygon ? d + "Z" : d;
}

// A shape as an SVG element: polygons and polylines as paths.
void PutShape(std::string* out, const ViewShape& s) {
  if (s.kind == ShapeKind::kCircle) {
    *out += std::string("<circle") + (*s.name ? std::string(" class=\"") + s.name + "\"" : "") +
            " cx=\"" + Num(s.points[0].x) + "\" cy=\"" + Num(s.points[0].y) + "\" r=\"" +
            Num(s.size) + "\" fill=\"" + Colour(s.shade) + "\"/>\n";
    return;
  }
  const std::string d = PathData(s);
  *out += "<path";
  if (*s.name) *out += std::string(" class=\"") + s.name + "\"";
  if (s.kind == ShapeKind::kPolygon) {
    *out += " d=\"" + d + "\" fill=\"" + Colour(s.shade) + "\"";
    if (s.outline_width > 0)
      *out += " stroke=\"" + Colour(s.outline) + "\" stroke-width=\"" + Num(s.outline_width) + "\"";
  } else {
    *out += " d=\"" + d + "\" stroke=\"" + Colour(s.shade) + "\" stroke-width=\"" + Num(s.size) +
            "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill=\"none\"";
  }
  *out += "/>\n";
}

struct Picture {
  SwimSettings s;
  MotionSettings m;
  SideViewPlay play;
  std::string out;
  int moving = 0;  // animation elements written so far
};

// The turn of a joint's group: still at the angle of frame 0 when the preview is a still picture,
// else with one animation element holding the track's played keys.
void OpenTurned(Picture* p, SideJoint j) {
  const std::vector<PlayedKey>& played = p->play.played[static_cast<size_t>(j)];
  // A positive angle turns a part toward his back, up: counterclockwise on the screen.
  const double still = played.empty() ? 0 : -played.front().angle;
  p->out += std::string("<g class=\"turn\" data-part=\"") + SideJointPart(j) + "\" data-track=\"" +
            SideJointTrack(j) + "\" transform=\"rotate(" + Fixed(still, 3) + ")\">";
  const int64_t last = p->play.span.last;
  if (last == 0 || played.empty()) return;
  const int64_t frames = last + 1;
  const int decimals = std::min(Digits(frames) + 3, 15);
  std::string values, times;
  auto add = [&](double angle, double time) {
    if (!values.empty()) {
      values += ';';
      times += ';';
    }
    values += Fixed(-angle, 3);
    times += Fixed(time, decimals);
  };
  for (const PlayedKey& k : played)
    add(k.angle, static_cast<double>(k.frame) / static_cast<double>(frames));
  // the last frame is shown for a frame's time before the loop restarts
  add(played.back().angle, 1);
  p->out +=
      "<animateTransform attributeName=\"transform\" type=\"rotate\" calcMode=\"linear\" "
      "values=\"" +
      values + "\" keyTimes=\"" + times + "\" dur=\"" + Seconds(frames) +
      "\" repeatCount=\"indefinite\"/>";
  ++p->moving;
}

// A node's groups, opened: its placement (with the class of a leg), then its joint's turn; the
// number of groups opened.
int OpenNode(Picture* p, const SideNode& n) {
  int opened = 0;
  if (n.dx != 0 || n.dy != 0 || n.rest != 0 || *n.group) {
    p->out += "<g";
    if (*n.group) p->out += std::string(" class=\"") + n.group + "\"";
    p->out += " transform=\"translate(" + Num(n.dx) + " " + Num(n.dy) + ")";
    if (n.rest != 0) p->out += " rotate(" + Num(n.rest) + ")";
    p->out += "\">\n";
    ++opened;
  }
  if (n.joint) {
    OpenTurned(p, *n.joint);
    p->out += "\n";
    ++opened;
  }
  return opened;
}

// The figure's shapes inside their nodes' groups: a node opened when its first shape comes and
// closed when a shape outside it does.
void PutFigure(Picture* p) {
  const SideFigure& f = Frogman(p->play.arms);
  std::vector<std::pair<int, int>> open;  // node, groups it opened
  auto close_top = [&] {
    for (int i = 0; i < open.back().second; ++i) p->out += "</g>";
    open.pop_back();
    if (p->out.back() != '\n') p->out += "\n";
  };
  for (const FigureShape& s : f.shapes) {
    std::vector<int> chain;  // the shape's node and those above it, the top first
    for (int n = s.node; n >= 0; n = f.nodes[static_cast<size_t>(n)].parent)
      chain.insert(chain.begin(), n);
    while (!open.empty() && std::find(chain.begin(), chain.end(), open.back().first) == chain.end())
      close_top();
    for (size_t i = open.size(); i < chain.size(); ++i)
      open.push_back({chain[i], OpenNode(p, f.nodes[static_cast<size_t>(chain[i])])});
    PutShape(&p->out, s.shape);
  }
  while (!open.empty()) close_top();
}

std::string Title(const PreviewSpan& span, const MotionSettings& m) {
  std::string head = MotionCaption(m) + " preview: ";
  head[0] = static_cast<char>(head[0] - 'a' + 'A');
  if (!span.length) return head + "no keyframes, so he holds the still rest pose";
  if (*span.length < 1) {
    return head + "the animation's length is " + std::to_string(*span.length) +
           " frames, so frame 0 is shown still";
  }
  if (span.last == 0) return head + "1 frame, shown still";
  return head + std::to_string(span.last + 1) + " frames at " + std::to_string(kPreviewFps) +
         " fps, looping";
}

// The settings, in two lines: the timing, then the angles.
std::array<std::string, 2> SettingsLines(const SwimSettings& s) {
  const std::string dot = " \u00b7 ";
  return {std::to_string(s.wavelength) + " frames a cycle" + dot + std::to_string(s.ncycles) +
              (s.ncycles == 1 ? " cycle" : " cycles") + dot +
              "quarters left off: " + std::to_string(s.startomit) + " at the start, " +
              std::to_string(s.endomit) + " at the end",
          "hip " + Degrees(s.downleg) + " forward, " + Degrees(s.upleg) + " back" + dot +
              "fin bend " + Degrees(s.bendfin) + " (" + Degrees(HalfBend(s)) + " a segment)"};
}

std::string CutLine(const PreviewSpan& span, const SwimSettings& s) {
  return "only the first " + std::to_string(kPreviewCycles) + " of the " +
         std::to_string(s.ncycles) + " cycles are shown: frames 0 to " + std::to_string(span.last) +
         " of the animation's " + std::to_string(*span.length);
}

// Past this many steps a loop, the frame counter counts in tens (or hundreds, ...) of frames.
constexpr int64_t kMostCounterSteps = 1000;

// The frame counter: a wheel of digits a decimal place, each turned by one animation element that
// steps it on over the loop, on the same clock as the moving parts.
void PutFrameCounter(Picture* p) {
  std::string& out = p->out;
  constexpr int kDigitWidth = 11, kDigitHeight = 18, kX = 60, kY = 58;
  const int64_t frames = p->play.span.last + 1;
  int64_t step = 1;
  while (frames / step > kMostCounterSteps) step *= 10;
  const int digits = Digits(p->play.span.last);
  const int decimals = std::min(Digits(frames) + 3, 15);
  out += "<g class=\"counter\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"17\">\n";
  out += "<text x=\"" + std::to_string(kX - 6) + "\" y=\"" + std::to_string(kY) +
         "\" text-anchor=\"end\" font-family=\"DejaVu Sans, Verdana, sans-serif\" "
         "font-size=\"13\">frame</text>\n";
  int64_t place = 1;
  for (int d = digits - 1; d >= 0; --d, place *= 10) {
    out += "<g class=\"digit\" data-place=\"" + std::to_string(place) +
           "\" transform=\"translate(" + std::to_string(kX + d * kDigitWidth) + " " +
           std::to_string(kY) + ")\" clip-path=\"url(#digit)\"><g>";
    for (int v = 0; v < 10; ++v)
      out +=
          "<text y=\"" + std::to_string(v * kDigitHeight) + "\">" + std::to_string(v) + "</text>";
    if (place >= step) {
      std::string values, times;
      for (int64_t f = 0; f < frames; f += place) {
        if (f > 0) {
          values += ';';
          times += ';';
        }
        values += "0 " + std::to_string(-(f / place % 10) * kDigitHeight);
        // Rounded down, so that at the very time of frame f the counter already shows it.
        const double scale = std::pow(10.0, decimals);
        times +=
            Fixed(std::floor(static_cast<double>(f) / static_cast<double>(frames) * scale) / scale,
                  decimals);
      }
      out +=
          "<animateTransform attributeName=\"transform\" type=\"translate\" calcMode=\"discrete\" "
          "values=\"" +
          values + "\" keyTimes=\"" + times + "\" dur=\"" + Seconds(frames) +
          "\" repeatCount=\"indefinite\"/>";
    }
    out += "</g></g>\n";
  }
  std::string note = "of 0\u2013" + std::to_string(p->play.span.last);
  if (step > 1) note += ", counted in steps of " + std::to_string(step);
  out += "<text x=\"" + std::to_string(kX + digits * kDigitWidth + 6) + "\" y=\"" +
         std::to_string(kY) +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"13\">" + note +
         "</text>\n";
  out += "</g>\n";
}

}  // namespace

// The view from above: the legs' outlines at the frames where any joint has a key (and the first
// and the last), each moving straight from one to the next, then the still trunk over them.  So
// its size follows the keys, as the side view's does; between keys the outline is the straight
// blend of the two, a sketch of the turns.
void PutTopView(Picture* p) {
  const int64_t last = p->play.span.last;
  std::map<int64_t, bool> keyed{{0, true}, {last, true}};
  for (const std::vector<PlayedKey>& played : p->play.played)
    for (const PlayedKey& k : played) keyed[k.frame] = true;
  std::vector<int64_t> frames;
  std::vector<std::vector<ViewShape>> at;
  frames.reserve(keyed.size());
  at.reserve(keyed.size());
  for (const auto& [f, unused] : keyed) {
    frames.push_back(f);
    at.push_back(TopViewShapes(SideViewPoseAt(p->play, f), p->play.arms));
  }
  p->out += "<g class=\"top\">\n<text x=\"" + std::to_string(kTopViewX + 16) +
            "\" y=\"62\" fill=\"#444\">seen from above</text>\n";
  const int64_t span = last + 1;
  const int decimals = std::min(Digits(span) + 3, 15);
  for (size_t i = 0; i < at[0].size(); ++i) {
    std::string values;
    bool moves = false;
    // A tenth of a unit is finer than any screen shows the sketch.
    for (size_t k = 0; k < at.size(); ++k) {
      const std::string d = PathData(at[k][i], 1);
      if (k > 0) values += ';';
      values += d;
      moves = moves || d != PathData(at[0][i], 1);
    }
    if (at[0][i].kind == ShapeKind::kCircle || !moves || last == 0) {
      PutShape(&p->out, at[0][i]);
      continue;
    }
    std::string times;
    for (size_t k = 0; k < frames.size(); ++k)
      times += (k > 0 ? ";" : "") +
               Fixed(static_cast<double>(frames[k]) / static_cast<double>(span), decimals);
    values += ";" + PathData(at.back()[i], 1);  // the last frame shown for a frame's time
    times += ";1";
    std::string element;
    PutShape(&element, at[0][i]);
    element.resize(element.size() - 3);  // "/>\n"
    p->out += element + "><animate attributeName=\"d\" calcMode=\"linear\" values=\"" + values +
              "\" keyTimes=\"" + times + "\" dur=\"" + Seconds(span) +
              "\" repeatCount=\"indefinite\"/></path>\n";
    ++p->moving;
  }
  p->out += "</g>\n";
}

std::string PreviewSvg(const SwimSettings& s, const MotionSettings& m) {
  Picture p{s, m, SideViewKeys(s, m), {}, 0};
  std::string& out = p.out;
  const std::string title = Title(p.play.span, m);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
         " " + std::to_string(kHeight) +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" fill=\"#222\" "
         "data-frames=\"" +
         std::to_string(p.play.span.last + 1) + "\">\n";
  const std::array<std::string, 2> settings = SettingsLines(s);
  out += "<title>" + title + "</title>\n<desc>" + settings[0] + "; " + settings[1] + "</desc>\n";
  out +=
      "<defs><clipPath id=\"digit\"><rect x=\"-1\" y=\"-15\" width=\"13\" "
      "height=\"19\"/></clipPath></defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += "<text x=\"16\" y=\"30\" font-size=\"16\" font-weight=\"bold\">" + title + "</text>\n";

  PutFigure(&p);
  PutTopView(&p);

  int y = kHeight - 54;
  for (const std::string& line : settings) {
    out += "<text class=\"settings\" x=\"16\" y=\"" + std::to_string(y) + "\" fill=\"#444\">" +
           line + "</text>\n";
    y += 18;
  }
  if (p.play.span.cut) {
    out += "<text class=\"cut\" x=\"16\" y=\"" + std::to_string(y) + "\" fill=\"#a00\">" +
           CutLine(p.play.span, s) + "</text>\n";
  }
  if (p.moving > 0) PutFrameCounter(&p);
  out += "</svg>\n";
  return out;
}

uint64_t PreviewBytes(const SwimSettings& s, const MotionSettings& m) {
  return PreviewSvg(s, m).size();
}

bool WritePreview(Sink sink, const SwimSettings& s, const MotionSettings& m) {
  return SinkWrite(sink, PreviewSvg(s, m));
}
