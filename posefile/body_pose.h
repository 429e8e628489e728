// The body movie pose: a fixed rest attitude for 21 of the man's actors and the keys of his thighs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "posefile/pose_text.h"
#include "swim/marks.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// One actor block of the body pose: its channels in written order with their rest values, or,
/// for a thigh, the single keyed rotateX channel.
struct BodyActorRow {
  const char* actor;
  uint8_t count;        ///< channels written: 6, 3 for the forearms, 1 for the thighs
  Channel channels[6];  ///< in written order; the first count are used
  int32_t rest[6];      ///< rest value of each channel (degrees; translations 0); unused when keyed
  bool keyed;           ///< a thigh: rotateX keyed with its ThighTrack instead of rest channels
  Side side;            ///< which thigh, when keyed
};

/// The actors of the body pose, from hip to lToe, in written order.
constexpr size_t kBodyActorCount = 21;
extern const BodyActorRow BodyActorTable[kBodyActorCount];

/// Writes the whole body pose text into w (opened, not yet closed): header, the 21 actor blocks
/// with the right then the left thigh keys of the normalised settings, and the trailer.
void WriteBodyPoseText(PoseTextWriter* w, const SwimSettings& s, const CycleMarks& c);

/// Writes the body pose file of the normalised settings into sink, streaming.  False when the sink
/// refused a block (its owner knows why); the rest is then dropped.
bool WriteBodyPose(Sink sink, const SwimSettings& s, const CycleMarks& c);

/// The exact size of the body pose file of the normalised settings (bytes), computed without
/// producing the keys, so it costs the same for any length.
uint64_t BodyPoseBytes(const SwimSettings& s, const CycleMarks& c);
