// The body movie pose: a fixed rest attitude for 21 of the man's actors and the keys of his thighs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "posefile/pose_text.h"
#include "swim/marks.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// One actor block of the body pose: its channels in written order with their rest values; a
/// channel the motion keys (BodyChannel) is written keyed in its place.  A thigh writes its keyed
/// channels alone: rotateX always, rotateY and rotateZ when the kick keys them.
struct BodyActorRow {
  const char* actor;
  uint8_t count;        ///< channels: 6, 3 for the forearms and the thighs
  bool keyed_only;      ///< a thigh: a channel not keyed is left out, not written at rest
  Channel channels[6];  ///< in written order; the first count are used
  int32_t rest[6];      ///< rest value of each channel (degrees; translations 0)
};

/// The actors of the body pose, from hip to lToe, in written order.
constexpr size_t kBodyActorCount = 21;
extern const BodyActorRow BodyActorTable[kBodyActorCount];

/// How far the figure has swum forward (his BODY's translateZ, toward his head) at frame f at 30
/// frames a second and m.speed: in millionths of Poser's own unit of length (8.6 feet,
/// 2621.28 mm), rounded half up; 0 for a diver in place.
int64_t BodyTravel(const MotionSettings& m, int64_t f);

/// Writes the whole body pose text into w (opened, not yet closed): header, the 21 actor blocks
/// with the right then the left thigh keys of the normalised settings, then, for a diver who
/// swims forward (m.speed above 0) over an animation of two frames or more, a BODY block keying
/// its translateZ at the first and the last frame by BodyTravel (straight between), and the
/// trailer.
/// ... with the channels the motion settings key (by default the thighs' rotateX alone).
void WriteBodyPoseText(PoseTextWriter* w, const SwimSettings& s, const CycleMarks& c,
                       const MotionSettings& m = MotionSettings{});

/// Writes the body pose file of the normalised settings into sink, streaming.  False when the sink
/// refused a block (its owner knows why); the rest is then dropped.
bool WriteBodyPose(Sink sink, const SwimSettings& s, const CycleMarks& c,
                   const MotionSettings& m = MotionSettings{});

/// The exact size of the body pose file of the normalised settings (bytes), computed without
/// producing the keys, so it costs the same for any length.
uint64_t BodyPoseBytes(const SwimSettings& s, const CycleMarks& c,
                       const MotionSettings& m = MotionSettings{});
