#include "pictures/sideview.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "pictures/plot.h"
#include "swim/marks.h"

namespace {

// ---- Which keys play where.

// The settings whose key loop gives the run's keys on every pass that reaches the frames played and
// the nearest keys beyond them: the same but for fewer passes, with endomit moved by as many
// quarters so that k (and so every test of a step j) stays the same.  A pass i of W > 0 frames
// starts at i*W - l >= (i - 1) * W, past the kPreviewCycles * W frames played at most once i >
// kPreviewCycles + 1; one of W < 0 frames lies below -(i - 1) * |W| + 2, before frame 0 (the only
// one played) from i = 3 on, and further from it than the passes before.
//
// With W = 0 every pass keys the same frames, and at each frame the last key produced counts.  The
// passes after the one holding step max(k, 0) key nothing (as for W != 0, endomit moves so that k
// stays; a k below -1 tests every step as -1 does); and the passes between the first steps and the
// last ones key the same marks in the same order, so leaving them out, with k moved by their
// quarters to 8 to 11 (the same quarter of a pass), keeps which key comes last at each frame.
SwimSettings LoopSettings(const SwimSettings& s) {
  constexpr int32_t kPasses = kPreviewCycles + 2;
  if (s.wavelength == 0 && s.ncycles >= 0) {
    const int64_t so = s.startomit;
    const int64_t k = std::max<int64_t>(4 * int64_t{s.ncycles} - so - s.endomit, -1);
    int64_t n = std::min<int64_t>(s.ncycles, (std::max<int64_t>(k, 0) + so) / 4);
    const int64_t endomit = 4 * n - so - k;
    if (k >= 8) n -= (k - 8) / 4;
    SwimSettings fewer = s;
    fewer.ncycles = static_cast<int32_t>(n);
    fewer.endomit = static_cast<int32_t>(endomit);
    return fewer;
  }
  if (s.wavelength == 0 || s.ncycles <= kPasses) return s;
  SwimSettings fewer = s;
  fewer.ncycles = kPasses;
  fewer.endomit = static_cast<int32_t>(int64_t{s.endomit} - 4 * (int64_t{s.ncycles} - kPasses));
  return fewer;
}

// The angle played at frame f between the keys (by increasing frame, one a frame, at least one).
double AngleAt(const std::vector<PlayedKey>& keys, int64_t f) {
  if (f <= keys.front().frame) return keys.front().angle;
  if (f >= keys.back().frame) return keys.back().angle;
  const auto hi = std::lower_bound(keys.begin(), keys.end(), f,
                                   [](const PlayedKey& k, int64_t v) { return k.frame < v; });
  if (hi->frame == f) return hi->angle;
  const auto lo = hi - 1;
  return lo->angle + (hi->angle - lo->angle) * static_cast<double>(f - lo->frame) /
                         static_cast<double>(hi->frame - lo->frame);
}

// Each joint's part, the track that turns it, and where the track comes from: a leg channel
// (about its rest, for a foot) or a fin blade.
enum class Source : uint8_t { kLeg, kBlade1, kBlade2 };
struct JointInfo {
  const char* part;
  const char* track;
  Side side;
  Source source;
  LegPart leg;
  char axis;
};
constexpr JointInfo kJoints[kSideJoints] = {
    {"far thigh", "rThigh", Side::kRight, Source::kLeg, LegPart::kThigh, 'X'},
    {"far blade 1", "right finblade1", Side::kRight, Source::kBlade1, LegPart::kThigh, 'X'},
    {"far blade 2", "right finblade2", Side::kRight, Source::kBlade2, LegPart::kThigh, 'X'},
    {"near thigh", "lThigh", Side::kLeft, Source::kLeg, LegPart::kThigh, 'X'},
    {"near blade 1", "left finblade1", Side::kLeft, Source::kBlade1, LegPart::kThigh, 'X'},
    {"near blade 2", "left finblade2", Side::kLeft, Source::kBlade2, LegPart::kThigh, 'X'},
    {"far knee", "rShin", Side::kRight, Source::kLeg, LegPart::kShin, 'X'},
    {"far ankle", "rFoot", Side::kRight, Source::kLeg, LegPart::kFoot, 'X'},
    {"near knee", "lShin", Side::kLeft, Source::kLeg, LegPart::kShin, 'X'},
    {"near ankle", "lFoot", Side::kLeft, Source::kLeg, LegPart::kFoot, 'X'},
    {"far opening", "rThigh rotateZ", Side::kRight, Source::kLeg, LegPart::kThigh, 'Z'},
    {"far twist", "rThigh rotateY", Side::kRight, Source::kLeg, LegPart::kThigh, 'Y'},
    {"near opening", "lThigh rotateZ", Side::kLeft, Source::kLeg, LegPart::kThigh, 'Z'},
    {"near twist", "lThigh rotateY", Side::kLeft, Source::kLeg, LegPart::kThigh, 'Y'},
};

// What turns a joint: its channel, a foot's about its rest (0 here).
ChannelPlay JointPlay(const SwimSettings& s, const MotionSettings& m, const JointInfo& j) {
  if (j.source == Source::kLeg) return LegChannel(s, m, j.side, j.leg, j.axis, 0);
  return FinChannel(s, m, j.side,
                    j.source == Source::kBlade1 ? FinSegment::kRoot : FinSegment::kTip);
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
  ChannelPlay play;
  play.keyed = true;
  play.recipe = r;
  return PlayedTrack(s, play, last);
}

std::vector<PlayedKey> PlayedTrack(const SwimSettings& s, const ChannelPlay& play, int64_t last) {
  const SwimSettings loop = LoopSettings(s);
  std::map<int64_t, int32_t> inside;  // a later key on a frame replaces the earlier one
  std::optional<Key> before, after;   // the nearest keys outside the span
  ProduceChannelKeys(loop, MakeCycleMarks(loop), play, [&](Key k) {
    if (k.frame < 0) {
      if (!before || k.frame >= before->frame) before = k;
    } else if (k.frame > last) {
      if (!after || k.frame <= after->frame) after = k;
    } else {
      inside[k.frame] = k.angle;
    }
  });
  std::vector<PlayedKey> keys;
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

const char* SideJointPart(SideJoint j) { return kJoints[static_cast<size_t>(j)].part; }

const char* SideJointTrack(SideJoint j) { return kJoints[static_cast<size_t>(j)].track; }

bool InSideView(SideJoint j) { return kJoints[static_cast<size_t>(j)].axis == 'X'; }

SideViewPlay SideViewKeys(const SwimSettings& s, const MotionSettings& m) {
  SideViewPlay play;
  play.span = PreviewFrames(s);
  play.arms = ArmsOf(m);
  for (size_t j = 0; j < kSideJoints; ++j)
    play.played[j] = PlayedTrack(s, JointPlay(s, m, kJoints[j]), play.span.last);
  return play;
}

SideViewPose SideViewPoseAt(const SideViewPlay& play, int64_t f) {
  f = std::clamp<int64_t>(f, 0, play.span.last);
  SideViewPose pose{};
  for (size_t j = 0; j < kSideJoints; ++j)
    if (!play.played[j].empty()) pose[j] = AngleAt(play.played[j], f);
  return pose;
}

namespace {

// ---- The figure (the picture's units): the diver level across the middle, head to the left, his
// back up.

// Screen angles turn clockwise, and a positive rotateX swings a thigh, shin, foot or blade segment
// toward his back, up in this view, so a joint turns its node by minus its angle.  The thighs hinge
// at the hips, the shins at the knees; a foot at rotateX r (0: square to the shin, toward the
// belly) points 90 - r degrees off the shin's line.
constexpr double kHipX = 300;
// The figure lies this far below the top of its drawing, leaving the legs room to bend up.
constexpr double kDown = 40;
constexpr double kHipY = 160 + kDown;
constexpr double kLegLength = 150;   // hip to ankle
constexpr double kThighLength = 78;  // hip to knee
constexpr double kFootLength = 24;
constexpr double kSegmentLength = 38;  // each of the two blade segments

constexpr Shade kLight = 0x8e8e8e, kDark = 0x4c4c4c, kBlack = 0x141414, kFarFin = 0x707070;

// The points of the cubic Bézier curve from a to d with controls b and c, a left out, in steps.
void AddCubic(std::vector<ViewPoint>* out, ViewPoint a, ViewPoint b, ViewPoint c, ViewPoint d,
              int steps) {
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps, u = 1 - t;
    const double wa = u * u * u, wb = 3 * u * u * t, wc = 3 * u * t * t, wd = t * t * t;
    out->push_back(
        {wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y});
  }
}

// The quadratic curve from a to c with control b, a left out, in steps.
void AddQuadratic(std::vector<ViewPoint>* out, ViewPoint a, ViewPoint b, ViewPoint c, int steps) {
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps, u = 1 - t;
    out->push_back(
        {u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y});
  }
}

// A rectangle with corners rounded to radius r, as a polygon: each corner a quarter circle in
// three steps.
std::vector<ViewPoint> RoundedRect(double x, double y, double w, double h, double r) {
  const ViewPoint centres[4] = {
      {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}};
  std::vector<ViewPoint> out;
  for (int corner = 0; corner < 4; ++corner) {
    for (int i = 0; i <= 3; ++i) {
      const double a = (corner * 90 - 90 + i * 30) * std::numbers::pi / 180;
      out.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
    }
  }
  return out;
}

ViewShape Polygon(std::vector<ViewPoint> points, Shade shade, const char* name = "") {
  return ViewShape{ShapeKind::kPolygon, std::move(points), 0, shade, 0, 0, name};
}

ViewShape Polyline(std::vector<ViewPoint> points, double width, Shade shade,
                   const char* name = "") {
  return ViewShape{ShapeKind::kPolyline, std::move(points), width, shade, 0, 0, name};
}

ViewShape Circle(ViewPoint centre, double r, Shade shade, const char* name = "") {
  return ViewShape{ShapeKind::kCircle, {centre}, r, shade, 0, 0, name};
}

// One leg: the thigh's node at the hip, the shin's at the knee, the foot's at the ankle (turned to
// its rest angle) with the fin's pocket, and the fin's two blade segments.
void AddLeg(SideFigure* f, bool near) {
  const int thigh = static_cast<int>(f->nodes.size());
  const double dy = near ? 3 : -3;  // the hips seen a little apart
  const double foot_rest = near ? 70 : 66;
  const Shade leg = near ? kDark : kLight, fin = near ? kBlack : kFarFin;
  f->nodes.push_back({-1, kHipX, kHipY + dy, 0, near ? SideJoint::kNearThigh : SideJoint::kFarThigh,
                      near ? "leg near" : "leg far"});
  f->shapes.push_back({thigh, Polyline({{0, 0}, {kThighLength, 0}}, 13, leg, "thigh")});
  f->nodes.push_back(
      {thigh, kThighLength, 0, 0, near ? SideJoint::kNearKnee : SideJoint::kFarKnee, ""});
  f->shapes.push_back(
      {thigh + 1, Polyline({{0, 0}, {kLegLength - kThighLength, 0}}, 12, leg, "shin")});
  f->nodes.push_back({thigh + 1, kLegLength - kThighLength, 0, 90 - foot_rest,
                      near ? SideJoint::kNearAnkle : SideJoint::kFarAnkle, ""});
  f->shapes.push_back(
      {thigh + 2, Polygon({{-4, -7}, {kFootLength + 4, -6}, {kFootLength + 4, 6}, {-4, 7}}, fin)});
  // The first segment runs straight to the second's hinge; the second ends in a rounded tip.
  f->nodes.push_back({thigh + 2, kFootLength + 2, 0, 0,
                      near ? SideJoint::kNearBlade1 : SideJoint::kFarBlade1, ""});
  const double end = kSegmentLength + 1;
  f->shapes.push_back({thigh + 3, Polygon({{0, -4}, {end, -7}, {end, 7}, {0, 4}}, fin)});
  f->nodes.push_back(
      {thigh + 3, kSegmentLength, 0, 0, near ? SideJoint::kNearBlade2 : SideJoint::kFarBlade2, ""});
  std::vector<ViewPoint> tip = {{0, -7}, {end, -10}};
  AddQuadratic(&tip, {end, -10}, {kSegmentLength + 8, 0}, {end, 10}, 4);
  tip.push_back({0, 7});
  f->shapes.push_back({thigh + 4, Polygon(std::move(tip), fin)});
}

// The arm's polyline in the trunk's node: from the shoulder at (x, y), seen from his left side.
std::vector<ViewPoint> SideArm(ArmHold hold, bool near, double x, double y) {
  std::vector<ViewPoint> out = {{x, y}};
  for (const auto& p : ArmAt(hold, near).at) out.push_back({x + p[0], y - p[2]});
  return out;
}

// The trunk, tank, head and arms: still, in the rest pose (the hip level, the neck and head bent
// back by their -32 and -47 degrees so that he looks ahead, the arms as the hold has them).
void AddTrunkAndHead(SideFigure* f, ArmHold hold) {
  const int trunk = static_cast<int>(f->nodes.size());
  f->nodes.push_back({-1, 0, kDown, 0, std::nullopt, ""});
  f->shapes.push_back({trunk, Polyline(SideArm(hold, false, 170, 158), 9, kLight, "arm far")});
  std::vector<ViewPoint> body = {{160, 144}};
  AddCubic(&body, {160, 144}, {196, 138}, {262, 140}, {304, 148}, 8);
  body.push_back({304, 172});
  AddCubic(&body, {304, 172}, {262, 178}, {196, 180}, {160, 174}, 8);
  f->shapes.push_back({trunk, Polygon(std::move(body), kDark, "body")});
  f->shapes.push_back({trunk, Polygon(RoundedRect(176, 124, 100, 20, 9), 0x2fa040, "tank")});
  f->shapes.push_back({trunk, Polygon(RoundedRect(162, 128, 16, 11, 2), kBlack)});
  // neck and head, turned about the shoulders and then the top of the neck
  f->nodes.push_back({trunk, 164, 158, 32, std::nullopt, ""});
  f->shapes.push_back({trunk + 1, Polyline({{0, 0}, {-20, 0}}, 14, kDark)});
  f->nodes.push_back({trunk + 1, -20, 0, 47, std::nullopt, ""});
  f->shapes.push_back({trunk + 2, Circle({-15, 0}, 16, kDark, "head")});
  ViewShape mask = Polygon(RoundedRect(-27, 6, 16, 11, 3), 0xa8d8f4, "mask");
  mask.outline_width = 2;
  mask.outline = kBlack;
  f->shapes.push_back({trunk + 2, std::move(mask)});
  // the near arm and the gloved hands, drawn over the head's node
  f->nodes.push_back({-1, 0, kDown, 0, std::nullopt, ""});
  std::vector<ViewPoint> near = SideArm(hold, true, 176, 164);
  const ViewPoint hand = near.back();
  f->shapes.push_back({trunk + 3, Polyline(std::move(near), 10, kDark, "arm near")});
  f->shapes.push_back({trunk + 3, Circle(hand, 7.5, kBlack, "hands")});
}

SideFigure MakeFrogman(ArmHold hold) {
  SideFigure f;
  AddLeg(&f, false);
  AddTrunkAndHead(&f, hold);
  AddLeg(&f, true);
  return f;
}

// A node's placement in the picture: x' = a x + b y + e, y' = c x + d y + f (a turn and a shift).
struct Placement {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  ViewPoint Of(ViewPoint p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f}; }
};

// The parent's placement followed by a shift (dx, dy) and a clockwise turn of degrees.
Placement Then(const Placement& p, double dx, double dy, double degrees) {
  const double r = degrees * std::numbers::pi / 180, cs = std::cos(r), sn = std::sin(r);
  const ViewPoint origin = p.Of({dx, dy});
  return {p.a * cs + p.b * sn,
          -p.a * sn + p.b * cs,
          p.c * cs + p.d * sn,
          -p.c * sn + p.d * cs,
          origin.x,
          origin.y};
}

}  // namespace

const SideFigure& Frogman(ArmHold hold) {
  static const SideFigure figures[] = {MakeFrogman(ArmHold::kSides), MakeFrogman(ArmHold::kFolded),
                                       MakeFrogman(ArmHold::kForward)};
  static_assert(std::size(figures) == std::size(kArmHolds), "a figure for each arm hold");
  const auto i = static_cast<size_t>(hold);
  return figures[i < std::size(figures) ? i : 0];
}

ArmChain ArmAt(ArmHold hold, bool near) {
  using Vec = std::array<double, 3>;
  using Mat = std::array<Vec, 3>;
  auto mul = [](const Mat& a, const Mat& b) {
    Mat out{};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j)
        for (size_t k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    return out;
  };
  // A turn of degrees about axis 0 (X), 1 (Y) or 2 (Z) of the standing figure's frame.
  auto turn = [](size_t axis, double degrees) {
    const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    Mat m{};
    const size_t i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[axis][axis] = 1;
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
    return m;
  };
  const char* shoulder = near ? "lShldr" : "rShldr";
  const char* forearm = near ? "lForeArm" : "rForeArm";
  auto joint = [&](const char* actor) {
    auto a = [&](char axis) { return static_cast<double>(ArmRest(hold, actor, axis, 0)); };
    return mul(mul(turn(2, a('Z')), turn(0, a('X'))), turn(1, a('Y')));
  };
  // Standing, the arm lies along X, toward his left for the left arm; upper arm, forearm and hand
  // 335, 263 and 194 mm, the hand in line with the forearm.
  const double out = near ? 1 : -1;
  const Mat upper = joint(shoulder), lower = mul(upper, joint(forearm));
  ArmChain c{};
  Vec at{};
  const struct {
    const Mat* m;
    double mm;
  } kSegments[] = {{&upper, 335}, {&lower, 263}, {&lower, 194}};
  for (size_t s = 0; s < 3; ++s) {
    const Mat& m = *kSegments[s].m;
    for (size_t i = 0; i < 3; ++i) at[i] += m[i][0] * out * kSegments[s].mm;
    // Standing x (his left), y (up, toward his head), z (his front) as he lies prone: toward his
    // feet is -y, toward his right -x, toward his back -z.
    c.at[s] = {-at[1] * kArmScale, -at[0] * kArmScale, -at[2] * kArmScale};
  }
  return c;
}

std::vector<ViewShape> SideViewShapes(const SideViewPose& pose, ArmHold hold) {
  const SideFigure& f = Frogman(hold);
  std::vector<Placement> placed(f.nodes.size());
  for (size_t i = 0; i < f.nodes.size(); ++i) {
    const SideNode& n = f.nodes[i];
    const double turn = n.rest - (n.joint ? pose[static_cast<size_t>(*n.joint)] : 0);
    placed[i] =
        Then(n.parent < 0 ? Placement{} : placed[static_cast<size_t>(n.parent)], n.dx, n.dy, turn);
  }
  std::vector<ViewShape> out;
  out.reserve(f.shapes.size());
  for (const FigureShape& s : f.shapes) {
    ViewShape shape = s.shape;
    for (ViewPoint& p : shape.points) p = placed[static_cast<size_t>(s.node)].Of(p);
    out.push_back(std::move(shape));
  }
  return out;
}
