// The view from above beside the side view: the frogman seen on his back, head to the left, his
// right leg above his left, each leg's thigh turned by its three channels, the shin by the knee,
// the foot and the two blade segments as in the side view, worked out in three dimensions and
// seen from above, so the frog kick's legs are seen opening and closing.  The same plain shapes
// as the side view, placed in the preview picture to the right of it.
#pragma once

#include <vector>

#include "pictures/sideview.h"

/// The view from above: its left edge in the preview picture, and its width (the picture's units).
constexpr int kTopViewX = kSideViewWidth;
constexpr int kTopViewWidth = 420;

/// The whole preview picture, the side view and the view from above beside it.
constexpr int kPreviewWidth = kTopViewX + kTopViewWidth;

/// A point of a leg in three dimensions (the picture's units): x toward his feet, y toward his
/// right, z toward his back.
struct LegPoint {
  double x, y, z;
};

/// The joints of one leg at a pose, from the hip: knee, ankle, the root of the blade, its hinge
/// and its tip; and the blade's width axis (a unit vector).
struct LegChain {
  LegPoint hip, knee, ankle, root, hinge, tip, across;
};

/// One leg (his right, far, or his left, near) at the pose, his hips at (0, +-kHipHalfWidth, 0).
LegChain LegAt(const SideViewPose& pose, bool near);

/// The pictures' units the view from above draws for one of the side view's.
constexpr double kTopViewScale = 0.8;

/// Half the distance between his hip joints (the picture's units).
constexpr double kHipHalfWidth = 14;

/// The view from above at the pose, every shape in the preview picture's frame (x from kTopViewX),
/// in drawing order: the right leg, the left leg, then the trunk, tank, arms (held as hold, from
/// kTopShoulder: ArmAt's points seen from above) and head over them.
std::vector<ViewShape> TopViewShapes(const SideViewPose& pose, ArmHold hold = ArmHold::kSides);

/// Where the view from above puts his shoulders: the far (right) one's point as LegAt places the
/// hips, the near one's mirrored.
constexpr LegPoint kTopShoulder{-175, 32, 0};
