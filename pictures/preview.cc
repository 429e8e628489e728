#include "pictures/preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "pictures/plot.h"
#include "swim/marks.h"

namespace {

// ---- Which keys play where.

// The settings whose key loop gives the run's keys on every pass that reaches the frames played and
// the nearest keys beyond them: the same but for fewer passes, with endomit moved by as many
// quarters so that k (and so every test of a step j) stays the same.  A pass i of W > 0 frames
// starts at i*W - l >= (i - 1) * W, past the kPreviewCycles * W frames played at most once i >
// kPreviewCycles + 1; one of W < 0 frames lies below -(i - 1) * |W| + 2, before frame 0 (the only
// one played) from i = 3 on, and further from it than the passes before.  With W = 0 every pass
// keys the same frames, the last pass's key counting, so the whole loop runs.
SwimSettings LoopSettings(const SwimSettings& s) {
  constexpr int32_t kPasses = kPreviewCycles + 2;
  if (s.wavelength == 0 || s.ncycles <= kPasses) return s;
  SwimSettings fewer = s;
  fewer.ncycles = kPasses;
  fewer.endomit = static_cast<int32_t>(int64_t{s.endomit} - 4 * (int64_t{s.ncycles} - kPasses));
  return fewer;
}

// A key as a frame and an angle, with room for frames past 32 bits.
struct At {
  int64_t frame;
  double angle;
};

// The angle played at frame f between the keys (by increasing frame, one a frame, at least one).
double AngleAt(const std::vector<At>& keys, int64_t f) {
  if (f <= keys.front().frame) return keys.front().angle;
  if (f >= keys.back().frame) return keys.back().angle;
  const auto hi = std::lower_bound(keys.begin(), keys.end(), f,
                                   [](const At& k, int64_t v) { return k.frame < v; });
  if (hi->frame == f) return hi->angle;
  const auto lo = hi - 1;
  return lo->angle + (hi->angle - lo->angle) * static_cast<double>(f - lo->frame) /
                         static_cast<double>(hi->frame - lo->frame);
}

}  // namespace

PreviewSpan PreviewFrames(const SwimSettings& s) {
  PreviewSpan span;
  span.length = AnimationLength(s, MakeCycleMarks(s));
  if (!span.length || *span.length < 1) return span;
  const int64_t n = *span.length - 1;
  const int64_t limit = int64_t{kPreviewCycles} * s.wavelength;
  span.cut = s.wavelength > 0 && s.ncycles > kPreviewCycles && n > limit;
  span.last = span.cut ? limit : n;
  return span;
}

std::vector<PlayedKey> PlayedTrack(const SwimSettings& s, const TrackRecipe& r, int64_t last) {
  const SwimSettings loop = LoopSettings(s);
  std::map<int64_t, int32_t> inside;  // a later key on a frame replaces the earlier one
  std::optional<Key> before, after;   // the nearest keys outside the span
  ProduceKeys(loop, MakeCycleMarks(loop), r, [&](Key k) {
    if (k.frame < 0) {
      if (!before || k.frame >= before->frame) before = k;
    } else if (k.frame > last) {
      if (!after || k.frame <= after->frame) after = k;
    } else {
      inside[k.frame] = k.angle;
    }
  });
  std::vector<At> keys;
  if (before) keys.push_back({before->frame, static_cast<double>(before->angle)});
  for (const auto& [frame, angle] : inside) keys.push_back({frame, static_cast<double>(angle)});
  if (after) keys.push_back({after->frame, static_cast<double>(after->angle)});
  if (keys.empty()) return {};

  std::vector<PlayedKey> played;
  if (!inside.contains(0)) played.push_back({0, AngleAt(keys, 0)});
  for (const auto& [frame, angle] : inside) played.push_back({frame, static_cast<double>(angle)});
  if (last > 0 && !inside.contains(last)) played.push_back({last, AngleAt(keys, last)});
  return played;
}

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

// ---- The picture (pixels): the diver level across the middle, head to the left, his back up.

constexpr int kWidth = 640;
constexpr int kHeight = 350;

// Screen angles turn clockwise: a thigh's or blade segment's positive rotateX swings it toward the
// belly, down in this view (the forward hip bending kicks down).  The thighs hinge at the hip and
// the shins stay straight in line with them; a foot at rotateX r (0: square to the shin, toward the
// belly) points 90 - r degrees off the shin's line.
constexpr int kHipX = 300;
constexpr int kHipY = 160;
constexpr int kLegLength = 150;  // hip to ankle
constexpr int kFootLength = 24;
constexpr int kSegmentLength = 38;  // each of the two blade segments

// The moving parts: the two legs, each with its foot at the rest angle and a two-segment blade.
struct Leg {
  const char* side;        // "near" (his left, facing us) or "far"
  size_t thigh_track;      // index into RunTracks
  size_t blade_tracks[2];  // finblade1, finblade2 of the fin on this foot
  int foot_rest;           // the foot's rotateX in the body file's rest pose
  int dy;                  // the hip seen a little apart for each leg
  const char* leg_colour;
  const char* fin_colour;
};
// Seen from his left, his right leg is the far one, drawn first and lighter.
const Leg kLegs[] = {
    {"far", 0, {5, 6}, 66, -3, "#8e8e8e", "#707070"},
    {"near", 1, {2, 3}, 70, 3, "#4c4c4c", "#141414"},
};

struct Picture {
  SwimSettings s;
  PreviewSpan span;
  std::array<NamedTrack, 8> tracks;
  std::string out;
  int moving = 0;  // animation elements written so far
};

// A group turned by a track about its own origin: still at the angle of frame 0 when the preview is
// a still picture, else with one animation element holding the track's played keys.
void OpenTurned(Picture* p, const NamedTrack& t, const std::string& part) {
  const std::vector<PlayedKey> played = PlayedTrack(p->s, t.recipe, p->span.last);
  const double still = played.empty() ? 0 : played.front().angle;
  p->out += "<g class=\"turn\" data-part=\"" + part + "\" data-track=\"" + t.name +
            "\" transform=\"rotate(" + Fixed(still, 3) + ")\">";
  if (p->span.last == 0 || played.empty()) return;
  const int64_t frames = p->span.last + 1;
  const int decimals = std::min(Digits(frames) + 3, 15);
  std::string values, times;
  auto add = [&](double angle, double time) {
    if (!values.empty()) {
      values += ';';
      times += ';';
    }
    values += Fixed(angle, 3);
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

void PutLeg(Picture* p, const Leg& leg) {
  std::string& out = p->out;
  out += std::string("<g class=\"leg ") + leg.side + "\" transform=\"translate(" +
         std::to_string(kHipX) + " " + std::to_string(kHipY + leg.dy) + ")\">\n";
  OpenTurned(p, p->tracks[leg.thigh_track], std::string(leg.side) + " thigh");
  out += std::string("\n<path class=\"shin\" d=\"M0 0H") + std::to_string(kLegLength) +
         "\" stroke=\"" + leg.leg_colour +
         "\" stroke-width=\"13\" stroke-linecap=\"round\" fill=\"none\"/>\n";
  // The foot, at its rest angle from square to the shin, carries the fin's pocket and blade.
  out += "<g transform=\"translate(" + std::to_string(kLegLength) + " 0) rotate(" +
         std::to_string(90 - leg.foot_rest) + ")\">\n";
  out += std::string("<path d=\"M-4 -7L") + std::to_string(kFootLength + 4) + " -6L" +
         std::to_string(kFootLength + 4) + " 6L-4 7Z\" fill=\"" + leg.fin_colour + "\"/>\n";
  out += "<g transform=\"translate(" + std::to_string(kFootLength + 2) + " 0)\">";
  for (int seg = 0; seg < 2; ++seg) {
    // The first segment runs straight to the second's hinge; the second ends in a rounded tip.
    OpenTurned(p, p->tracks[leg.blade_tracks[seg]],
               std::string(leg.side) + " blade " + std::to_string(seg + 1));
    const std::string w0 = std::to_string(seg == 0 ? 4 : 7), w1 = std::to_string(seg == 0 ? 7 : 10);
    const std::string end = std::to_string(kSegmentLength + 1);
    out += "<path d=\"M0 -" + w0 + "L" + end + " -" + w1 +
           (seg == 0 ? "L" + end + " " + w1
                     : "Q" + std::to_string(kSegmentLength + 8) + " 0 " + end + " " + w1) +
           "L0 " + w0 + "Z\" fill=\"" + leg.fin_colour + "\"/>";
    if (seg == 0) out += "<g transform=\"translate(" + std::to_string(kSegmentLength) + " 0)\">";
  }
  // the second segment's turn, the hinge, the first segment's turn, the root
  out += "</g></g></g></g>\n";
  out += "</g>\n</g>\n</g>\n";  // the foot, the thigh's turn, the leg
}

// The trunk, tank, head and arms: still, in the rest pose (the hip level, the neck and head bent
// back by their -32 and -47 degrees so that he looks ahead, the arms forward from the shoulders).
void PutTrunkAndHead(std::string* out) {
  *out +=
      "<path class=\"arm far\" d=\"M170 158L110 166L52 160\" stroke=\"#8e8e8e\" stroke-width=\"9\" "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\" fill=\"none\"/>\n"
      "<path class=\"body\" d=\"M160 144C196 138 262 140 304 148L304 172C262 178 196 180 160 "
      "174Z\" fill=\"#4c4c4c\"/>\n"
      "<rect class=\"tank\" x=\"176\" y=\"124\" width=\"100\" height=\"20\" rx=\"9\" "
      "fill=\"#2fa040\"/>\n"
      "<rect x=\"162\" y=\"128\" width=\"16\" height=\"11\" rx=\"2\" fill=\"#141414\"/>\n"
      // neck and head, turned about the shoulders and then the top of the neck
      "<g transform=\"translate(164 158) rotate(32)\"><path d=\"M0 0H-20\" stroke=\"#4c4c4c\" "
      "stroke-width=\"14\" stroke-linecap=\"round\"/><g transform=\"translate(-20 0) rotate(47)\">"
      "<circle class=\"head\" cx=\"-15\" cy=\"0\" r=\"16\" fill=\"#4c4c4c\"/>"
      "<rect class=\"mask\" x=\"-27\" y=\"6\" width=\"16\" height=\"11\" rx=\"3\" fill=\"#a8d8f4\" "
      "stroke=\"#141414\" stroke-width=\"2\"/></g></g>\n"
      "<path class=\"arm near\" d=\"M176 164L116 174L54 168\" stroke=\"#4c4c4c\" "
      "stroke-width=\"10\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill=\"none\"/>\n"
      "<ellipse cx=\"48\" cy=\"165\" rx=\"8\" ry=\"7\" fill=\"#141414\"/>\n";
}

std::string Title(const PreviewSpan& span) {
  const std::string head = "Flutter kick preview: ";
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
  const int64_t frames = p->span.last + 1;
  int64_t step = 1;
  while (frames / step > kMostCounterSteps) step *= 10;
  const int digits = Digits(p->span.last);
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
  std::string note = "of 0\u2013" + std::to_string(p->span.last);
  if (step > 1) note += ", counted in steps of " + std::to_string(step);
  out += "<text x=\"" + std::to_string(kX + digits * kDigitWidth + 6) + "\" y=\"" +
         std::to_string(kY) +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"13\">" + note +
         "</text>\n";
  out += "</g>\n";
}

}  // namespace

std::string PreviewSvg(const SwimSettings& s) {
  Picture p{s, PreviewFrames(s), RunTracks(s), {}, 0};
  std::string& out = p.out;
  const std::string title = Title(p.span);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
         " " + std::to_string(kHeight) +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" fill=\"#222\" "
         "data-frames=\"" +
         std::to_string(p.span.last + 1) + "\">\n";
  const std::array<std::string, 2> settings = SettingsLines(s);
  out += "<title>" + title + "</title>\n<desc>" + settings[0] + "; " + settings[1] + "</desc>\n";
  out +=
      "<defs><clipPath id=\"digit\"><rect x=\"-1\" y=\"-15\" width=\"13\" "
      "height=\"19\"/></clipPath></defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += "<text x=\"16\" y=\"30\" font-size=\"16\" font-weight=\"bold\">" + title + "</text>\n";

  PutLeg(&p, kLegs[0]);
  PutTrunkAndHead(&out);
  PutLeg(&p, kLegs[1]);

  int y = kHeight - 54;
  for (const std::string& line : settings) {
    out += "<text class=\"settings\" x=\"16\" y=\"" + std::to_string(y) + "\" fill=\"#444\">" +
           line + "</text>\n";
    y += 18;
  }
  if (p.span.cut) {
    out += "<text class=\"cut\" x=\"16\" y=\"" + std::to_string(y) + "\" fill=\"#a00\">" +
           CutLine(p.span, s) + "</text>\n";
  }
  if (p.moving > 0) PutFrameCounter(&p);
  out += "</svg>\n";
  return out;
}

uint64_t PreviewBytes(const SwimSettings& s) { return PreviewSvg(s).size(); }

bool WritePreview(const std::string& path, const SwimSettings& s, std::string* err, FileSet* set) {
  const std::string svg = PreviewSvg(s);
  return WriteFileSafely(path, svg.data(), svg.size(), err, set);
}
