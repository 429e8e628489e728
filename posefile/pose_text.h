// The PZ2 movie-pose text: eight fixed pieces joined into a file, handed to a sink in 256 KiB
// blocks.
//
// Every line ends in CR LF on every host; the bytes are built in memory and handed on unchanged.
// Integers appear as "%d" renders them.  The writer checks every hand-over: after the sink's first
// refusal later pieces are dropped, and ClosePoseFile reports the failure (the sink's owner knows
// its reason).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sink/sink.h"
#include "swim/marks.h"
#include "swim/motion.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// The animation channels a pose file writes.
enum class Channel : uint8_t {
  kRotateX,
  kRotateY,
  kRotateZ,
  kTranslateX,
  kTranslateY,
  kTranslateZ
};

/// A channel's name and its internal name, as its first line gives them.
struct ChannelNames {
  Channel channel;
  const char* name;      ///< "rotateX"
  const char* internal;  ///< "xrot"
};

/// The six channels in Channel order, each with its two names.
inline constexpr ChannelNames ChannelTable[] = {
    {Channel::kRotateX, "rotateX", "xrot"},        {Channel::kRotateY, "rotateY", "yrot"},
    {Channel::kRotateZ, "rotateZ", "zrot"},        {Channel::kTranslateX, "translateX", "xtran"},
    {Channel::kTranslateY, "translateY", "ytran"}, {Channel::kTranslateZ, "translateZ", "ztran"},
};

/// The buffered bytes are handed to the sink whenever they reach this many (bytes).
constexpr size_t kPoseFlushSize = size_t{256} * 1024;

/// One pose text being written.  Begin with OpenPoseFile, end with ClosePoseFile.
struct PoseTextWriter {
  /// The sink, the bytes not yet handed to it (out.buf, under about out.block), the bytes handed
  /// so far, and whether it refused any (later pieces are then dropped).
  SinkBuffer out;
};

/// Starts a pose text into sink, handed on in blocks of kPoseFlushSize bytes.
void OpenPoseFile(PoseTextWriter* w, Sink sink);

/// The header (62 bytes): opens the outermost block, the version block and the thighLength line.
void WriteHeader(PoseTextWriter* w);

/// The actor opening for an ASCII actor name ("hip", "finblade1"): 30 bytes plus the name.
void OpenActor(PoseTextWriter* w, std::string_view actor);

/// A rest channel: one bare key at frame 0 with value rest (degrees for a rotation).
void WriteRestChannel(PoseTextWriter* w, Channel channel, int32_t rest);

/// The keyed channel opening (channel name line, "{", "keys", "{").
void WriteKeyedChannelOpening(PoseTextWriter* w, Channel channel);

/// One key entry: "k  FRAME  ANGLE", "sl  1", "lin", "sm"; 39 bytes plus the digits and signs.
void WriteKey(PoseTextWriter* w, Key key);

/// One key entry whose value is a decimal, v millionths ("k  FRAME  0.171676" with up to 6
/// decimals, no trailing zero, "-" when negative), and the same three lines after it.
void WriteDecimalKey(PoseTextWriter* w, int32_t frame, int64_t v);

/// The bytes WriteDecimalKey writes, counted from the digits of the numbers.
uint64_t DecimalKeyBytes(int32_t frame, int64_t v);

/// The keyed channel closing (an empty line, "}", "}"): 15 bytes.
void WriteKeyedChannelClosing(PoseTextWriter* w);

/// A keyed channel holding track's keys in order, none sorted, merged or dropped; an empty track
/// gives the opening followed at once by the closing.
void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const KeyTrack& track);

/// The same channel with its keys written as ProduceKeys makes them from the recipe, holding none;
/// the settings must pass CheckSettings.
void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const SwimSettings& s,
                       const CycleMarks& c, const TrackRecipe& recipe);

/// The same channel with the keys of a keyed channel's play (ProduceChannelKeys), holding none.
void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const SwimSettings& s,
                       const CycleMarks& c, const ChannelPlay& play);

/// The actor closing: 11 bytes.
void CloseActor(PoseTextWriter* w);

/// The trailer (20 bytes): an empty figure block and the "}" that closes the outermost block.
void WriteTrailer(PoseTextWriter* w);

/// The bytes of the key entries that WriteKeyedChannel writes from the recipe (its opening and
/// closing not counted), computed from the settings (which must pass CheckSettings) without
/// producing the keys.
uint64_t KeyEntriesBytes(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& recipe);

/// The bytes of the key entries of a keyed channel's play, from its key runs (0 for a rest
/// channel), whatever the number of cycles.
uint64_t KeyEntriesBytes(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play);

/// The axis ('X', 'Y', 'Z') of a rotation channel, 0 for a translation.
char RotationAxis(Channel channel);

/// Settings like s that make no key at all (no pass) and whose marks compute whatever s holds: a
/// pose file written with them is the file of s without its key entries.
SwimSettings KeylessSettings(const SwimSettings& s);

/// Hands the rest to the sink.  True when every byte of the text reached it; false after a
/// refusal (the sink's owner knows why).
bool ClosePoseFile(PoseTextWriter* w);
