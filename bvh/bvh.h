// The motion file: the man and both fins as one BVH skeleton, and every frame of the animation as
// the pose files play it.
//
// The skeleton is one table of joints with Poser's actor names (hip the root), each fin's blade
// two joints under its foot.  Its zero pose is Poser's: the figure standing, Y up, facing +Z, arms
// out along X.  Each joint's three rotation channels (Zrotation, Xrotation, Yrotation, in that
// order) either hold a rest value at every frame or play the keys of a track: the straight line
// between the keys around the frame, the keys taken in frame order (of keys on one frame the last
// produced counts), the first key's value before it and the last key's after it.  The frames are
// written one at a time from the key cursors, so the file streams whatever its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sink/sink.h"
#include "swim/marks.h"
#include "swim/motion.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// One joint of the skeleton, in the file's (depth-first) order.
struct BvhJoint {
  const char* name;      ///< the Poser actor it stands for
  int32_t depth;         ///< 0 for the root; a joint's children follow it one deeper
  int32_t offset_mm[3];  ///< x, y, z from the parent's joint in the zero pose (millimetres)
  int32_t end_mm[3];     ///< the End Site from this joint, for a joint without children (mm)
};

/// The joints, by their place in kBvhJoints.
enum BvhJointId : uint8_t {
  kBvhHip,
  kBvhAbdomen,
  kBvhChest,
  kBvhNeck,
  kBvhHead,
  kBvhRCollar,
  kBvhRShldr,
  kBvhRForeArm,
  kBvhRHand,
  kBvhLCollar,
  kBvhLShldr,
  kBvhLForeArm,
  kBvhLHand,
  kBvhRThigh,
  kBvhRShin,
  kBvhRFoot,
  kBvhRToe,
  kBvhRFinBlade1,
  kBvhRFinBlade2,
  kBvhLThigh,
  kBvhLShin,
  kBvhLFoot,
  kBvhLToe,
  kBvhLFinBlade1,
  kBvhLFinBlade2,
  kBvhJointCount
};

/// The skeleton, indexed by BvhJointId.
extern const BvhJoint kBvhJoints[kBvhJointCount];

/// The hip's height above the floor in the zero pose (millimetres): the root's Yposition.
constexpr int32_t kBvhHipHeightMm = 954;

/// A joint's rotation channels, in the file's order.
enum BvhAxis : uint8_t { kBvhZ, kBvhX, kBvhY, kBvhAxisCount };

/// What one rotation channel holds: a rest value at every frame, or the keys of a track played
/// (those of the pose files' channel, smooth curves' eased keys too).
using BvhChannel = ChannelPlay;

/// The channels of every joint, by BvhJointId, then BvhAxis.
struct BvhMotion {
  BvhChannel channel[kBvhJointCount][kBvhAxisCount];
};

/// What each joint's channels hold for the normalised settings and the motion settings: the body
/// pose's channels (BodyChannel: rest values, the thighs' tracks and those the kick adds), each fin
/// blade joint the finblade1 / finblade2 track of its side's fin pose.
BvhMotion MakeBvhMotion(const SwimSettings& s, const MotionSettings& m = MotionSettings{});

/// The frames the file holds: the animation's length, or 1 (frame 0 alone) when the set has no
/// frame (no thigh key, or a length below 1); with m.loop one fewer, leaving off the closing frame
/// (the first one again) of an animation of 2 frames or more.
int64_t BvhFrameCount(const SwimSettings& s, const CycleMarks& c,
                      const MotionSettings& m = MotionSettings{});

/// The root's travel forward (its Zposition, toward the diver's head) at frame f, at 30 frames a
/// second and m.speed: in ten thousandths of a centimetre, rounded half up; 0 for a diver in place.
int64_t BvhTravel(const MotionSettings& m, int64_t f);

/// Plays one keyed channel a frame at a time, frames rising from call to call, holding only the
/// keys around the frame (those of a cycle or two).
struct TrackPlayer {
  ChannelCursor cursor;
  bool more = true;        ///< the cursor may still have keys
  int64_t last = 0;        ///< the last frame that will be asked for
  bool has_below = false;  ///< a key at or before the frame asked last has been read
  Key below{};             ///< the key that counts at the latest frame at or before it
  std::vector<Key> ahead;  ///< keys after it, in frame order (one frame: production order)
  int64_t keys_read = 0;   ///< the keys taken from the cursor so far: the work done
  /// A cycle of 0 frames keys the same frames on every pass: the passes skip_from .. skip_to - 1,
  /// whose keys pass skip_to holds again later, are passed over (none when they are equal).
  int64_t skip_from = 0, skip_to = 0;
};

/// A player of the track of recipe r (settings as for ProduceKeys), asked for frames up to last.
void StartTrackPlayer(TrackPlayer* t, const SwimSettings& s, const CycleMarks& c,
                      const TrackRecipe& r, int64_t last);

/// The same for a keyed channel's play.
void StartTrackPlayer(TrackPlayer* t, const SwimSettings& s, const CycleMarks& c,
                      const ChannelPlay& play, int64_t last);

/// The channel's value at frame f, not below the frame asked before nor above last, in ten
/// thousandths of a degree, rounded half away from zero; 0 for a track without keys.  Reads only
/// the keys around f: a cycle or two of them, whatever the number of cycles and whichever way the
/// cycle runs.
int64_t PlayTrack(TrackPlayer* t, int64_t f);

/// The value a + (b - a) * t / d in ten thousandths of a degree, rounded half away from zero, as
/// PlayTrack gives it between a key of angle a and one of angle b d frames later (0 <= t < d).
int64_t PlayedBetween(int32_t a, int32_t b, int64_t t, int64_t d);

/// The bytes AppendFixed4 writes for v.
uint64_t Fixed4Bytes(int64_t v);

/// The bytes AppendFixed4 writes for PlayedBetween(a, b, t, d) at every t from t0 to t1 - 1
/// (0 <= t0 <= t1 <= d, d below 2^32): counted in a few dozen divisions however long the line.
uint64_t LineBytes(int32_t a, int32_t b, int64_t d, int64_t t0, int64_t t1);

/// Appends v / 10000 in decimal to out: "-" when negative, up to 4 decimals with no trailing zero
/// and no exponent, "." as the decimal point ("12.5", "-0.3333", "90").
void AppendFixed4(std::string* out, int64_t v);

/// Writes the whole motion file for the normalised settings to sink: HIERARCHY, then MOTION with
/// BvhFrameCount frames at 30 a second, every line ending in CR LF.  False when the sink refused
/// a block (nothing is written after it).
bool WriteBvh(const Sink& sink, const SwimSettings& s, const CycleMarks& c,
              const MotionSettings& m = MotionSettings{});

/// The exact size of the motion file of the normalised settings (bytes), from the key runs: each
/// channel's values counted line by line between its keys, over the first and last cycles and one
/// cycle standing for those between (which hold the same values a cycle apart), and the root's
/// travel counted as one line; whatever the number of cycles or of frames.
uint64_t BvhBytes(const SwimSettings& s, const CycleMarks& c,
                  const MotionSettings& m = MotionSettings{});
