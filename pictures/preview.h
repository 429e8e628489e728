// The preview: an animated SVG side view of the frogman doing the run's kick, played with SMIL in a
// loop at Poser's 30 frames a second, as Poser plays the files: each moving part at its keys'
// angles on their frames, straight between them, held before the first key and after the last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fileio/fileio.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// Frames a second at which the preview plays (Poser's default).
constexpr int kPreviewFps = 30;

/// Past this many cycles a run's preview holds only its first this many.
constexpr int32_t kPreviewCycles = 10;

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

/// The preview of a run as SVG text (settings checked and normalised): the diver lying prone in his
/// rest pose, his thighs and two-segment fin blades turned by their tracks, one SMIL element a
/// moving part, a frame counter, the settings in a caption; the still rest pose, and a title saying
/// so, when the run has no keys.
std::string PreviewSvg(const SwimSettings& s);

/// The size of the preview of a run (settings as for PreviewSvg), in bytes.
uint64_t PreviewBytes(const SwimSettings& s);

/// Writes the preview of a run (settings as for PreviewSvg) to path safely; with set, as the set's
/// next member.  False, with "PATH: REASON" in *err.
bool WritePreview(const std::string& path, const SwimSettings& s, std::string* err,
                  FileSet* set = nullptr);
