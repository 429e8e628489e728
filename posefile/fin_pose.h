// The fin movie poses: the bending of the fin blade, for a blade of one segment or of two.
#pragma once

#include <cstdint>

#include "posefile/pose_text.h"
#include "swim/marks.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// Writes the whole fin pose text of one side into w (opened, not yet closed): header, finblade1
/// and finblade2 keyed with half the bend, finblade with the whole bend, and the trailer.
/// The blades follow the kick of the motion settings (by default the seven's fin tracks).
void WriteFinPoseText(PoseTextWriter* w, Side side, const SwimSettings& s, const CycleMarks& c,
                      const MotionSettings& m = MotionSettings{});

/// Writes the fin pose file of one side for the normalised settings into sink, streaming.  False
/// when the sink refused a block (its owner knows why); the rest is then dropped.
bool WriteFinPose(Sink sink, Side side, const SwimSettings& s, const CycleMarks& c,
                  const MotionSettings& m = MotionSettings{});

/// The exact size of the fin pose file of one side for the normalised settings (bytes), computed
/// without producing the keys.
uint64_t FinPoseBytes(Side side, const SwimSettings& s, const CycleMarks& c,
                      const MotionSettings& m = MotionSettings{});
