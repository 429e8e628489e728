#include "pictures/topview.h"

#include <cmath>
#include <numbers>

namespace {

// The figure's lengths, as in the side view.
constexpr double kThigh = 78, kShin = 72, kFoot = 26, kSegment = 38, kTip = 39;

// Where the view from above puts his hips and how large it draws him.
constexpr double kHipX = 195, kHipY = 210, kScale = kTopViewScale;

constexpr Shade kLight = 0x8e8e8e, kDark = 0x4c4c4c, kBlack = 0x141414, kFarFin = 0x707070;

double Rad(double degrees) { return degrees * std::numbers::pi / 180; }

LegPoint Add(LegPoint a, double t, LegPoint d) {
  return {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
}

LegPoint Cross(LegPoint a, LegPoint b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

LegPoint Unit(LegPoint a) {
  const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / n, a.y / n, a.z / n};
}

// The picture's point of a leg point: seen from above, his right up.
ViewPoint Seen(LegPoint p) { return {kTopViewX + kHipX + kScale * p.x, kHipY - kScale * p.y}; }

ViewShape Shape(ShapeKind kind, std::vector<ViewPoint> points, double size, Shade shade,
                const char* name) {
  return ViewShape{kind, std::move(points), size, shade, 0, 0, name};
}

// An ellipse about (cx, cy) as a polygon of 24 corners (the view's own units, then placed).
std::vector<ViewPoint> Ellipse(double cx, double cy, double rx, double ry) {
  std::vector<ViewPoint> out;
  for (int i = 0; i < 24; ++i) {
    const double a = i * std::numbers::pi / 12;
    out.push_back({kTopViewX + cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return out;
}

}  // namespace

LegChain LegAt(const SideViewPose& pose, bool near) {
  auto angle = [&](SideJoint j) { return pose[static_cast<size_t>(j)]; };
  const double p = Rad(angle(near ? SideJoint::kNearThigh : SideJoint::kFarThigh));
  const double a = Rad(angle(near ? SideJoint::kNearOpen : SideJoint::kFarOpen));
  const double t = Rad(angle(near ? SideJoint::kNearTwist : SideJoint::kFarTwist));
  const double k = Rad(angle(near ? SideJoint::kNearKnee : SideJoint::kFarKnee));
  const double rest = near ? 70 : 66;
  const double foot = Rad(rest + angle(near ? SideJoint::kNearAnkle : SideJoint::kFarAnkle) - 90);
  const double b1 = Rad(angle(near ? SideJoint::kNearBlade1 : SideJoint::kFarBlade1));
  const double b2 = Rad(angle(near ? SideJoint::kNearBlade2 : SideJoint::kFarBlade2));

  // The thigh: pitched toward his back by its rotateX, swung toward his left by its rotateZ.
  const LegPoint e1{std::cos(p) * std::cos(a), -std::cos(p) * std::sin(a), std::sin(p)};
  // The plane the rest of the leg bends in holds the thigh and its back, turned about the thigh
  // by the twist (toward his left for a positive one).
  const LegPoint up = Unit(Add({0, 0, 1}, -e1.z, e1));
  const LegPoint left = Cross(e1, up);
  const LegPoint n{std::cos(t) * up.x + std::sin(t) * left.x,
                   std::cos(t) * up.y + std::sin(t) * left.y,
                   std::cos(t) * up.z + std::sin(t) * left.z};
  auto dir = [&](double theta) {
    return LegPoint{std::cos(theta) * e1.x + std::sin(theta) * n.x,
                    std::cos(theta) * e1.y + std::sin(theta) * n.y,
                    std::cos(theta) * e1.z + std::sin(theta) * n.z};
  };
  LegChain c;
  c.hip = {0, near ? -kHipHalfWidth : kHipHalfWidth, 0};
  c.knee = Add(c.hip, kThigh, e1);
  c.ankle = Add(c.knee, kShin, dir(k));
  c.root = Add(c.ankle, kFoot, dir(k + foot));
  c.hinge = Add(c.root, kSegment, dir(k + foot + b1));
  c.tip = Add(c.hinge, kTip, dir(k + foot + b1 + b2));
  c.across = Unit(Cross(e1, n));
  return c;
}

std::vector<ViewShape> TopViewShapes(const SideViewPose& pose, ArmHold hold) {
  std::vector<ViewShape> out;
  for (bool near : {false, true}) {
    const LegChain c = LegAt(pose, near);
    const Shade leg = near ? kDark : kLight, fin = near ? kBlack : kFarFin;
    out.push_back(Shape(ShapeKind::kPolyline, {Seen(c.hip), Seen(c.knee), Seen(c.ankle)}, 12, leg,
                        near ? "top leg near" : "top leg far"));
    auto side = [&](LegPoint at, double half) {
      return std::pair{Seen(Add(at, half, c.across)), Seen(Add(at, -half, c.across))};
    };
    const auto [r1, r2] = side(c.root, 8);
    const auto [h1, h2] = side(c.hinge, 11);
    const auto [t1, t2] = side(c.tip, 12);
    out.push_back(Shape(ShapeKind::kPolygon, {Seen(c.ankle), r1, h1, t1, Seen(c.tip), t2, h2, r2},
                        0, fin, near ? "top fin near" : "top fin far"));
  }
  // The trunk from above, the tank on his back, the arms as held, the head.
  out.push_back(
      Shape(ShapeKind::kPolygon, Ellipse(kHipX - 70, kHipY, 88, 30), 0, kDark, "top body"));
  for (bool near : {false, true}) {
    const LegPoint shoulder{kTopShoulder.x, near ? -kTopShoulder.y : kTopShoulder.y,
                            kTopShoulder.z};
    std::vector<ViewPoint> arm = {Seen(shoulder)};
    for (const auto& p : ArmAt(hold, near).at)
      arm.push_back(Seen({shoulder.x + p[0], shoulder.y + p[1], shoulder.z + p[2]}));
    out.push_back(Shape(ShapeKind::kPolyline, std::move(arm), 9, near ? kDark : kLight,
                        near ? "top arm near" : "top arm far"));
  }
  out.push_back(
      Shape(ShapeKind::kPolygon, Ellipse(kHipX - 85, kHipY, 48, 12), 0, 0x2fa040, "top tank"));
  out.push_back(
      Shape(ShapeKind::kCircle, {{kTopViewX + kHipX - 172, kHipY}}, 15, kDark, "top head"));
  return out;
}
