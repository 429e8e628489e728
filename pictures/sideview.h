// The side view of the frogman doing a run's kick: where each part of him is at a frame, as plain
// shapes (polygons, polylines, circles with their shades), with no drawing API.  He lies prone,
// head to the left and back up, in the body pose's rest pose; only his legs and fins move: each
// thigh turns about the hip by its track, each shin about the knee and each foot about its rest
// angle by theirs (straight and still unless the kick keys them), and each fin's two blade
// segments bend by the finblade1 and finblade2 tracks.  A positive angle turns a part toward his
// back (up), as the figure's axes have it.  The far leg (his right) is drawn first and lighter.
// The SVG preview writes these shapes as SMIL animation, the Windows settings dialog paints them
// frame by frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "swim/motion.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// Frames a second at which the preview plays (Poser's default).
constexpr int kPreviewFps = 30;

/// Past this many cycles a run's preview holds only its first this many.
constexpr int32_t kPreviewCycles = 10;

/// The picture's size in its own units (pixels of the SVG preview), x to the right, y down.
constexpr int kSideViewWidth = 640;
constexpr int kSideViewHeight = 390;

/// Which frames the preview of a run plays: 0 .. last, then again from 0.
struct PreviewSpan {
  /// the run's animation length, n + 1 frames; none without thigh keys
  std::optional<int32_t> length;
  int64_t last = 0;  ///< the last frame played (0: a still picture)
  bool cut = false;  ///< true when only the first kPreviewCycles cycles are played
};

/// The frames played for a run (settings checked and normalised): up to frame n; for a run of more
/// than kPreviewCycles cycles of W > 0 frames that reaches past frame kPreviewCycles * W, up to
/// there; frame 0 alone when n is negative or missing.
PreviewSpan PreviewFrames(const SwimSettings& s);

/// A moment of a moving part: a frame and the angle (degrees) Poser gives the channel there.
struct PlayedKey {
  int64_t frame;
  double angle;
  friend bool operator==(const PlayedKey&, const PlayedKey&) = default;
};

/// What a track plays over frames 0 .. last (settings checked and normalised): its keys inside the
/// span, by increasing frame, a frame keyed more than once taking the key produced last (as a
/// channel keeps the later of two keys on one frame); at frames 0 and last also the angle played
/// there when no key is (straight between the nearest keys, or the nearest key's angle held). Empty
/// when the track has no key at all.  Walks only the passes of the key loop that reach the span.
std::vector<PlayedKey> PlayedTrack(const SwimSettings& s, const TrackRecipe& r, int64_t last);

/// The same for a channel's play: its keys (eased ones too); empty for a rest channel.
std::vector<PlayedKey> PlayedTrack(const SwimSettings& s, const ChannelPlay& play, int64_t last);

/// The moving joints of the figure: the side view turns the first ten, the view from above all.
enum class SideJoint : uint8_t {
  kFarThigh,    ///< his right thigh (rThigh)
  kFarBlade1,   ///< his right fin's finblade1
  kFarBlade2,   ///< his right fin's finblade2
  kNearThigh,   ///< his left thigh (lThigh)
  kNearBlade1,  ///< his left fin's finblade1
  kNearBlade2,  ///< his left fin's finblade2
  kFarKnee,     ///< his right knee (rShin)
  kFarAnkle,    ///< his right ankle (rFoot, about its rest)
  kNearKnee,    ///< his left knee (lShin)
  kNearAnkle,   ///< his left ankle (lFoot, about its rest)
  kFarOpen,     ///< his right thigh's side-to-side turn (rThigh rotateZ), seen from above only
  kFarTwist,    ///< his right thigh's twist (rThigh rotateY), seen from above only
  kNearOpen,    ///< his left thigh's side-to-side turn (lThigh rotateZ), seen from above only
  kNearTwist,   ///< his left thigh's twist (lThigh rotateY), seen from above only
};
constexpr size_t kSideJoints = 14;

/// True for the joints the side view turns (the thighs' rotateX, knees, ankles, blades).
bool InSideView(SideJoint j);

/// The part a joint turns ("near thigh", "far blade 2", ...) and the track that turns it ("lThigh",
/// "right finblade2", ...).
const char* SideJointPart(SideJoint j);
const char* SideJointTrack(SideJoint j);

/// What the side view of a run plays, worked out once for the settings: the span of frames and,
/// for each joint, its track's played keys over it (empty for a track without keys).
struct SideViewPlay {
  PreviewSpan span;
  ArmHold arms = ArmHold::kSides;  ///< how the arms are held
  std::array<std::vector<PlayedKey>, kSideJoints> played;
};

/// The side view's play for a run (settings checked and normalised) with its motion settings.
SideViewPlay SideViewKeys(const SwimSettings& s, const MotionSettings& m = MotionSettings{});

/// The angle (degrees) of each joint, by SideJoint: 0 is the rest pose (an ankle's angle is its
/// foot's turn from its rest), positive turns toward his back (up in the picture).
using SideViewPose = std::array<double, kSideJoints>;

/// The joints' angles at frame f of the play (f is held to 0 .. span.last): straight between the
/// played keys, as Poser plays them; 0 for a joint without keys.
SideViewPose SideViewPoseAt(const SideViewPlay& play, int64_t f);

/// A shade: 0xRRGGBB.
using Shade = uint32_t;

enum class ShapeKind : uint8_t {
  kPolygon,   ///< filled, its corners in order; with an outline when outline_width > 0
  kPolyline,  ///< a stroke of width size through the points, round ends and joins
  kCircle,    ///< a filled circle about points[0], radius size
};

/// A point of the picture (its units).
struct ViewPoint {
  double x, y;
};

/// One shape of the picture.
struct ViewShape {
  ShapeKind kind;
  std::vector<ViewPoint> points;
  double size = 0;           ///< polyline: stroke width; circle: radius
  Shade shade = 0;           ///< fill (polygon, circle) or stroke (polyline)
  double outline_width = 0;  ///< polygon: width of its outline, 0 for none
  Shade outline = 0;         ///< polygon: shade of its outline
  const char* name = "";     ///< what it is ("shin", "tank", ...; "" for unnamed), the SVG's class
};

/// A node of the figure: a frame of reference placed in its parent's by a shift and a fixed turn
/// (degrees, clockwise on the screen), then turned by its joint, if it has one.
struct SideNode {
  int parent;                      ///< index of the parent node, -1 for the picture itself
  double dx, dy;                   ///< its origin in the parent's frame
  double rest;                     ///< fixed turn (degrees)
  std::optional<SideJoint> joint;  ///< the moving joint that turns it further
  const char* group = "";          ///< the SVG group's class for a leg ("leg near"), or ""
};

/// A shape in the frame of one node.
struct FigureShape {
  int node;
  ViewShape shape;
};

/// The whole figure: nodes with each parent before its children, and shapes in drawing order, each
/// node's shapes before those of the nodes below it and a node's subtree drawn in one run.
struct SideFigure {
  std::vector<SideNode> nodes;
  std::vector<FigureShape> shapes;
};

/// The frogman's figure with his arms held as hold (each hold's made once, then shared).
const SideFigure& Frogman(ArmHold hold = ArmHold::kSides);

/// The figure at the pose with his arms held as hold, every shape in the picture's frame, in
/// drawing order (far leg, far arm, trunk and head, near arm, near leg).
std::vector<ViewShape> SideViewShapes(const SideViewPose& pose, ArmHold hold = ArmHold::kSides);

/// The pictures' units a millimetre of the motion file's skeleton takes (its leg, hip to ankle,
/// 848 mm, is the side view's 150).
constexpr double kArmScale = 150.0 / 848;

/// One arm in three dimensions from its shoulder (the pictures' units; x toward his feet, y toward
/// his right, z toward his back, the trunk prone and level): the elbow, the wrist and the end of
/// the hand, turned as the body pose's rest angles of the hold turn the shoulder and the forearm
/// (each joint turned about Z, then X, then Y of its parent's frame, as the motion file has them);
/// near is his left arm.
struct ArmChain {
  std::array<std::array<double, 3>, 3> at;
};
ArmChain ArmAt(ArmHold hold, bool near);
