// The strokes the motion settings add to the seven's: fin blades that bend under the water's load,
// the frog kick's glide, recovery and push, and feet that turn within the ankle's range.  Each is
// a track recipe on the right leg's timing (its backward extreme at quarter 0, the downbeat from
// quarter 0 to quarter 2); the left leg's is the same half a cycle later.
#pragma once

#include <cstdint>

#include "swim/settings.h"
#include "swim/tracks.h"

/// How the fin blades follow the kick: the value is its place among the choice's words.
enum class FinMotion : int32_t {
  kLag,   ///< each blade flips a lag after the leg turns and holds its bend (the seven's)
  kFlex,  ///< each blade bends under the load, most at mid-stroke, least at the turns
};

/// The segments of a fin's blade, as the fin pose and the motion file key them.
enum class FinSegment : uint8_t {
  kRoot,   ///< finblade1: the segment at the foot
  kTip,    ///< finblade2: the segment after it
  kWhole,  ///< finblade: a blade of one segment, the two segments' bend together
};

/// A flexing blade's whole bend (degrees, 0 or more) at the middle of the downbeat, 7/8 of the fin
/// bend, and of the upbeat, 27/40 of it (35 and 27 at 40), rounded to the nearest degree.
int32_t DownbeatBend(const SwimSettings& s);
int32_t UpbeatBend(const SwimSettings& s);

/// A segment's share of a whole bend b: the root the larger half, the tip the smaller, the whole
/// all of it.
int32_t SegmentBend(int32_t b, FinSegment seg);

/// A flexing blade segment's rotateX in a kick of the flutter's kind, right timing (normalised
/// settings): the root 0 at each turn of the leg, bent toward the back through the downbeat (most
/// at its middle), toward the front through the upbeat; the tip trailing it, straight a lag after
/// each turn; the whole their sum.  An every-mark track.
TrackRecipe FlexBladeRecipe(const SwimSettings& s, FinSegment seg);

/// The frog kick's timing on one channel, both legs alike but for the sign, base added to every
/// value: still (base) through the glide, from quarter 3 to the lag after quarter 0 (three
/// eighths); the recovery to quarter 2 (a third of the way at quarter 1); the push back to base by
/// quarter 3 (a quarter of the cycle), through push_mid at the lag after quarter 2.  An every-mark
/// track.
TrackRecipe FrogRecipe(int32_t base, int32_t recovered, int32_t push_mid);

/// The trunk's joints that the dolphin kick's wave turns.
enum class TrunkJoint : uint8_t {
  kAbdomen,  ///< the abdomen's rotateX: the lower trunk's pitch
  kChest,    ///< the chest's rotateX: the upper trunk's pitch, against the lower's
  kNeck,     ///< the neck's rotateX: against the two, so the head keeps the eyes forward
};

/// The dolphin kick's wave in the trunk, on the right leg's timing, as a rotateX about rest
/// (degrees): the upper trunk pitching up and down by (D + U) / 16 with its peak three eighths of a
/// cycle before the thighs' backward extreme, the lower trunk by (D + U) / 8 a quarter before it,
/// so the wave runs from the chest through the hips to the fins, growing as it goes; the neck
/// turning the head back by the two so its pitch stays.  An every-mark track.
TrackRecipe DolphinTrunkRecipe(const SwimSettings& s, TrunkJoint joint, int32_t rest);

/// A flutter-kind foot's rotateX, right timing, for a foot resting at rest (degrees) and an ankle
/// turn of ankle (0 to 45): pointed at rest while the blade bends toward the back through the
/// downbeat, brought back toward neutral by the turn, rest - ankle, through the upbeat; never
/// pointed past its rest.  A fin blade track (flips a lag after each turn).
TrackRecipe FlutterFootRecipe(int32_t rest, int32_t ankle);
