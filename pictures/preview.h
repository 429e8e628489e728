// The preview: an animated SVG side view of the frogman doing the run's kick, played with SMIL in a
// loop at Poser's 30 frames a second, as Poser plays the files: each moving part at its keys'
// angles on their frames, straight between them, held before the first key and after the last.
// The figure and the keys it plays are the side view's (pictures/sideview.h).
#pragma once

#include <cstdint>
#include <string>

#include "pictures/sideview.h"
#include "sink/sink.h"
#include "swim/motion.h"
#include "swim/settings.h"

/// The preview of a run as SVG text (settings checked and normalised) with its motion settings:
/// the diver lying prone in his rest pose, his thighs, knees, ankles and two-segment fin blades
/// turned by their tracks, one SMIL element a moving part, and beside him the view from above, its
/// legs' outlines moving through the frames; a frame counter, the settings in a caption; the still
/// rest pose, and a title saying so, when the run has no keys.
std::string PreviewSvg(const SwimSettings& s, const MotionSettings& m = MotionSettings{});

/// The size of the preview of a run (settings as for PreviewSvg), in bytes.
uint64_t PreviewBytes(const SwimSettings& s, const MotionSettings& m = MotionSettings{});

/// Writes the preview of a run (settings as for PreviewSvg) into sink; it is a few kilobytes (ten
/// cycles at most), so it is made whole and handed on in one write.  False when the sink refused
/// it.
bool WritePreview(Sink sink, const SwimSettings& s, const MotionSettings& m = MotionSettings{});
