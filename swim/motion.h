// The motion settings beside the seven: the kick style, the knee bend, the ankle turn and the curve
// of the keys; and what each channel of the legs and the fins plays for them, a rest value or a
// track of keys at the cycle's marks.
//
// Angles follow the figure's own axes: a positive rotateX swings a thigh, shin, foot or fin blade
// toward the diver's back (up, as he lies prone), so a positive shin rotateX bends the knee and a
// positive foot rotateX points the foot; a positive rotateZ swings a thigh toward his left, a
// positive rotateY twists it toward his right (so the right thigh opens and turns out with negative
// angles, the left with positive ones).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "swim/marks.h"
#include "swim/settings.h"
#include "swim/strokes.h"
#include "swim/tracks.h"

/// The kick the legs make: its value is its row in kKickStyles.
enum class KickStyle : int32_t {
  kFlutter,   ///< the legs in turn, from the hip (a knee whip when the knee is set)
  kModified,  ///< the modified flutter: the knees bent throughout, the kick from the knee
  kFrog,      ///< both legs together, mirrored: glide, recovery, power
  kDolphin,   ///< both legs together, in phase
};

/// How the keys follow the kick between its marks.
enum class KickCurve : int32_t {
  kStraight,  ///< keys at the quarter and lag marks alone, straight between them
  kSmooth,    ///< more keys between the marks, on an eased curve through the same values
};

/// How the arms are held, still through the swim: its value is its row in kArmHolds.
enum class ArmHold : int32_t {
  kSides,    ///< along the sides (the body pose's rest)
  kFolded,   ///< folded, the hands crossed under the chest
  kForward,  ///< reaching forward beside the head
};

/// One way of holding the arms: its word and the right arm's rest angles (degrees) in the body
/// pose's axes; the left arm's are the same mirrored (its Z and Y turned the other way).
struct ArmHoldRow {
  ArmHold hold;         ///< its value: its place in kArmHolds
  const char* word;     ///< "folded": the console's --arms value, the word of the lists
  int32_t shoulder[3];  ///< rShldr rotateX, rotateY, rotateZ
  int32_t forearm[3];   ///< rForeArm rotateX, rotateY, rotateZ
};

/// The arm holds in the order of their values; sides is the body pose's rest (rShldr rotateZ 70).
inline constexpr ArmHoldRow kArmHolds[] = {
    {ArmHold::kSides, "sides", {0, 0, 70}, {0, 0, 0}},
    {ArmHold::kFolded, "folded", {20, 15, 70}, {0, 135, -60}},
    {ArmHold::kForward, "forward", {0, 0, -80}, {0, 0, 0}},
};

/// The arm holds' words, in their order.
inline constexpr const char* kArmsWords[] = {"sides", "folded", "forward"};

/// The motion settings of a run; a fresh record (the flutter kick, knee, ankle and fins the kick's
/// own, straight, in place, the closing frame written) gives exactly the tracks and files of the
/// seven settings alone.
struct MotionSettings {
  KickStyle kick = KickStyle::kFlutter;
  std::optional<int32_t> knee;   ///< knee bend (degrees, 0 to 140); none: the kick's own
  std::optional<int32_t> ankle;  ///< ankle turn (degrees, 0 to 45); none: the kick's own
  KickCurve curve = KickCurve::kStraight;
  std::optional<FinMotion> fins;  ///< how the blades follow the kick; none: the kick's own
  std::optional<ArmHold> arms;    ///< how the arms are held; none: the kick's own
  int32_t speed = 0;              ///< forward speed (millimetres a second, 0 to 5000); 0: in place
  bool loop = false;  ///< the motion file without its closing frame, for tools that repeat a clip
  friend bool operator==(const MotionSettings&, const MotionSettings&) = default;
};

/// What one channel plays: a rest value at frame 0, or the keys of a track.
struct ChannelPlay {
  bool keyed = false;  ///< false: a rest channel holding rest
  int32_t rest = 0;    ///< the rest value (degrees) of a rest channel
  TrackRecipe recipe{TrackKind::kThigh, 0, 0, 0, 0, 0, 0};  ///< a keyed channel's marks
  KickCurve curve = KickCurve::kStraight;                   ///< smooth: eased keys between marks
  /// No key after the run's length: the marks' keys after the frame of the last thigh key are left
  /// out (before a smooth curve eases between those left).  False for the seven settings' own
  /// tracks, which key every mark.
  bool to_length = false;
};

/// The three segments of a leg that the motion turns.
enum class LegPart : uint8_t { kThigh, kShin, kFoot };

/// One channel the kick plays: a rotation axis of a leg segment, or a fin blade's rotateX.
struct KickChannel {
  Side side = Side::kRight;
  bool fin = false;                ///< a fin blade's rotateX; false: a leg segment's channel
  LegPart part = LegPart::kThigh;  ///< a leg channel's segment
  char axis = 'X';                 ///< a leg channel's axis: 'X', 'Y' or 'Z'
  int32_t rest = 0;                ///< a leg channel's rest value (degrees)
  FinSegment segment = FinSegment::kRoot;  ///< a fin's blade segment
};

/// What a kick style plays on one channel, for the normalised settings; the curve is the run's.
using KickChannels = ChannelPlay (*)(const SwimSettings& s, const MotionSettings& m,
                                     const KickChannel& ch);

/// The channels of each kick style (the functions kKickStyles names; LegChannel and FinChannel
/// tell what each plays).
ChannelPlay FlutterChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch);
ChannelPlay ModifiedChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch);
ChannelPlay FrogChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch);
ChannelPlay DolphinChannels(const SwimSettings& s, const MotionSettings& m, const KickChannel& ch);

/// One kick style: all the front ends show of it, and what it plays.
struct KickStyleRow {
  KickStyle style;      ///< its value: its place in kKickStyles
  ArmHold arms;         ///< its own arm hold, used when none is set
  const char* word;     ///< "flutter": the console's --kick value, the word of the lists
  const char* caption;  ///< "flutter kick": its name in captions
  const char* about;    ///< what the console's help says of it after its word, or ""
  int32_t knee;         ///< its own knee bend (degrees), used when none is set
  int32_t ankle;        ///< its own ankle turn (degrees), used when none is set
  KickChannels channels;
};

/// The kick styles in the order of their values, the order the lists show them.
inline constexpr KickStyleRow kKickStyles[] = {
    {KickStyle::kFlutter, ArmHold::kSides, "flutter", "flutter kick", "", 0, 0, FlutterChannels},
    {KickStyle::kModified, ArmHold::kFolded, "modified", "modified flutter",
     "the modified flutter: knees bent, the thighs swinging a third of the hip angles", 60, 15,
     ModifiedChannels},
    {KickStyle::kFrog, ArmHold::kFolded, "frog", "frog kick", "", 90, 30, FrogChannels},
    {KickStyle::kDolphin, ArmHold::kForward, "dolphin", "dolphin kick", "", 30, 10,
     DolphinChannels},
};
inline constexpr size_t kKickStyleCount = std::size(kKickStyles);
static_assert(
    [] {
      for (size_t i = 0; i < kKickStyleCount; ++i) {
        if (static_cast<size_t>(kKickStyles[i].style) != i) return false;
      }
      return true;
    }(),
    "each kick style's row is at its value");

/// The row of a kick style; the first row for a value outside the table.
const KickStyleRow& KickStyleOf(KickStyle kick);

/// The kick styles' words, in their order.
inline constexpr std::array<const char*, kKickStyleCount> kKickWords = [] {
  std::array<const char*, kKickStyleCount> words{};
  for (size_t i = 0; i < kKickStyleCount; ++i) words[i] = kKickStyles[i].word;
  return words;
}();

/// The curves' words, in the order of their values.
inline constexpr const char* kCurveWords[] = {"straight", "smooth"};

/// The most the frog kick bends the knees (degrees): a larger knee bend is taken as this.
inline constexpr int32_t kFrogKneeLimit = 120;

/// The most the dolphin kick bends the knees (degrees): a larger knee bend is taken as this.
inline constexpr int32_t kDolphinKneeLimit = 90;

/// The fin motions' words, in the order of their values.
inline constexpr const char* kFinsWords[] = {"lag", "flex"};

/// The motion settings, as the front ends ask for them.
enum class MotionFieldId : uint8_t { kKick, kKnee, kAnkle, kCurve, kFins, kArms, kSpeed };

/// One motion setting as the user is asked for it: a choice of words or a number in a range.
struct MotionField {
  MotionFieldId id;
  const char* name;                    ///< "kick": the console's --kick, the page's field name
  const char* prompt;                  ///< the question; MotionPrompt adds a choice's words
  const char* what;                    ///< "the kick style": names the setting in a message
  std::span<const char* const> words;  ///< a choice: its words in the order of its values
  int32_t lo, hi;                      ///< a number: the range it takes (degrees)
};

/// The motion settings in the order the user is asked for them.
inline constexpr MotionField kMotionFields[] = {
    {MotionFieldId::kKick, "kick", "kick style?", "the kick style", kKickWords, 0, 0},
    {MotionFieldId::kKnee,
     "knee",
     "knee bend? (degrees, 0 to 140; empty: the kick's own)",
     "the knee bend",
     {},
     0,
     140},
    {MotionFieldId::kAnkle,
     "ankle",
     "ankle turn? (degrees, 0 to 45; empty: the kick's own)",
     "the ankle turn",
     {},
     0,
     45},
    {MotionFieldId::kCurve, "curve", "curve of the keys?", "the curve", kCurveWords, 0, 0},
};
inline constexpr size_t kMotionFieldCount = std::size(kMotionFields);

/// The question as the motion dialog and the page ask it; a choice's with its words in brackets:
/// "kick style? (flutter, modified, frog or dolphin)".
std::string MotionPrompt(const MotionField& f);

/// A choice's words as a list: "flutter, modified, frog or dolphin".
std::string MotionChoices(const MotionField& f);

/// The motion settings the console asks for beside those: the choices each kick style has its own
/// of.
inline constexpr MotionField kMoreMotionFields[] = {
    {MotionFieldId::kFins, "fins", "fin blades? (empty: the kick's own)", "the fin blades",
     kFinsWords, 0, 0},
    {MotionFieldId::kArms, "arms", "arms held? (empty: the kick's own)", "the arms", kArmsWords, 0,
     0},
    {MotionFieldId::kSpeed,
     "speed",
     "speed through the water? (metres a second, 0 to 5, up to 3 decimals; 0: in place)",
     "the speed",
     {},
     0,
     5000},
};

/// A ready-made swim: all the values of a diver's swim as measured (a kick rate of 0.5 to 0.7
/// kicks a second at 30 frames a second); the hip angles and the fin bend stay the seven's.
struct ReadySwim {
  const char* name;    ///< "cruising": the console's --swim value
  const char* about;   ///< what the help says of it
  int32_t wavelength;  ///< frames per swim cycle
  KickStyle kick;
  int32_t knee, ankle;  ///< degrees
  KickCurve curve;
  FinMotion fins;
  ArmHold arms;
};

/// The ready-made swims, in the order the lists show them.
inline constexpr ReadySwim kReadySwims[] = {
    {"cruising", "a cruising flutter kick", 48, KickStyle::kFlutter, 20, 12, KickCurve::kSmooth,
     FinMotion::kFlex, ArmHold::kFolded},
    {"modified", "the modified flutter near the bottom", 50, KickStyle::kModified, 60, 15,
     KickCurve::kSmooth, FinMotion::kFlex, ArmHold::kFolded},
    {"frog", "a technical diver's frog kick", 60, KickStyle::kFrog, 90, 30, KickCurve::kSmooth,
     FinMotion::kFlex, ArmHold::kFolded},
    {"dolphin", "a dolphin kick", 44, KickStyle::kDolphin, 45, 15, KickCurve::kSmooth,
     FinMotion::kFlex, ArmHold::kForward},
};

/// Sets the frames per cycle of *s and every motion setting of *m but the speed and the loop to
/// the ready-made swim named name (in any case).  False, leaving both alone, with a message naming
/// the swims in *err.
bool SetReadySwim(std::string_view name, SwimSettings* s, MotionSettings* m, std::string* err);

/// The kick rate of a cycle of w frames at 30 frames a second, one kick a cycle, in words: "1.5
/// kicks a second" (up to two decimals, rounded); "no kick" for w of 0 or less.
std::string KickRateText(int32_t w);

/// The field of an id.
const MotionField& MotionFieldOf(MotionFieldId id);

/// The knee bend and ankle turn a kick takes when they are not set (degrees): its row's.
int32_t StyleKnee(KickStyle kick);
int32_t StyleAnkle(KickStyle kick);

/// How the blades follow a kick when that is not set: the flutter kick's lag (the seven's), the
/// other kicks' flex.
FinMotion StyleFins(KickStyle kick);

/// How the blades follow the kick in a run: the one set, or else the kick's own.
FinMotion FinsOf(const MotionSettings& m);

/// How the arms are held in a run: the one set, or else the kick's own.
ArmHold ArmsOf(const MotionSettings& m);

/// The rest value (degrees) of an arm channel for an arm hold: actor "rShldr", "lShldr",
/// "rForeArm" or "lForeArm", axis 'X', 'Y' or 'Z'; rest itself for any other actor.
int32_t ArmRest(ArmHold hold, std::string_view actor, char axis, int32_t rest);

/// The knee bend and ankle turn a run uses: the one set, or else the kick's own (degrees).
int32_t KneeBend(const MotionSettings& m);
int32_t AnkleTurn(const MotionSettings& m);

/// Sets one motion setting from what the user typed (blanks around it allowed; a choice's word in
/// any case; an empty number or fins choice: the kick's own).  False, leaving *m as it was, with a
/// message for the user naming the setting and what it takes in *err.
bool SetMotionField(MotionSettings* m, MotionFieldId id, std::string_view text, std::string* err);

/// One motion setting as the fields show it: its word, its number (the speed in metres a second,
/// "0.45"), or "" for the kick's own.
std::string MotionFieldText(const MotionSettings& m, MotionFieldId id);

/// True when every motion setting lies in its range; otherwise false with the message that
/// SetMotionField gives for it in *err.
bool CheckMotion(const MotionSettings& m, std::string* err);

/// The motion in a few words for captions: "flutter kick", "frog kick, knee 90°, ankle 30°,
/// smooth".
std::string MotionCaption(const MotionSettings& m);

/// The rotation channel axis ('X', 'Y' or 'Z') of one leg segment, whose rest value (degrees) is
/// rest, for the normalised settings: the thighs' X always keyed (the seven's thigh tracks for the
/// flutter and dolphin kicks, a third of them for the modified flutter); a shin's X keyed when the
/// knee bend is not 0 (the frog kick's at most kFrogKneeLimit, the dolphin kick's at most
/// kDolphinKneeLimit), a foot's X when the ankle turn is not 0 (about its rest, never pointed past
/// it); the thighs' Z and Y for the frog kick only, when the backward hip angle (Z) is not 0, or
/// the twist (Y: a third of the ankle turn, less while the knees bend less than 90) is not 0.  Any
/// other channel rests.
ChannelPlay LegChannel(const SwimSettings& s, const MotionSettings& m, Side side, LegPart part,
                       char axis, int32_t rest);

/// The same by the body pose's actor name ("rThigh", "lShin", "rFoot", ...); the dolphin kick's
/// abdomen, chest and neck X play DolphinTrunkRecipe (when the hip angles give it a sweep); the
/// shoulders and forearms rest as ArmRest holds them for ArmsOf(m) (rest itself for the sides);
/// every other actor's channel rests at rest.
ChannelPlay BodyChannel(const SwimSettings& s, const MotionSettings& m, std::string_view actor,
                        char axis, int32_t rest);

/// A fin blade segment's rotateX for the normalised settings.  Lagging blades: the root and the
/// tip each half the bend, the whole all of it, the seven's fin tracks for the flutter kicks;
/// flexing ones: FlexBladeRecipe on the leg's timing; the frog kick's bent through the push and
/// straight through the glide (lagging: bent by the end of the recovery already).
ChannelPlay FinChannel(const SwimSettings& s, const MotionSettings& m, Side fin, FinSegment seg);

/// Keys a smooth curve puts at most between two marks, the marks' own not counted, plus one.
constexpr int32_t kSmoothSteps = 8;

/// The angle (degrees) of the eased curve from a to b at frame i of n (0 < i < n < 2^32):
/// a + (b - a)(3t^2 - 2t^3), t = i / n, rounded to the nearest whole degree, halves away from zero;
/// worked exactly in whole numbers, so every platform gets the same.
int32_t EasedAngle(int32_t a, int32_t b, int64_t i, int64_t n);

/// Where the production of one channel's keys stands, so that a reader (the motion file, playing
/// many channels a frame at a time) takes them one at a time: the keys of its marks' cursor and,
/// with a smooth curve, the eased keys between each two of them in turn.
struct ChannelCursor {
  KeyCursor marks;      ///< the recipe's keys
  bool keyed = false;   ///< false: a rest channel, no key at all
  bool smooth = false;  ///< eased keys between the marks' keys
  bool has_prev = false;
  Key prev{};                   ///< the last mark key given
  bool easing = false;          ///< eased keys from prev toward next are being given
  Key next{};                   ///< the mark key the eased keys lead to, given after them
  int32_t step = 0, steps = 0;  ///< the eased key given next, of steps
  int64_t limit = INT64_MAX;    ///< no key lies after this frame (the length's last, to_length)
};

/// A cursor before the first key of the channel (settings as for ProduceKeys).
ChannelCursor StartChannelKeys(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play);

/// Sets *out to the channel's next key and returns true, or returns false when none is left.
/// Eased keys come between two mark keys lying 2 or more frames apart, the later one after them,
/// with another angle: min(frames apart, kSmoothSteps) - 1 of them at evenly cut frames, each
/// with the curve's angle at its own frame (so the speed rises to the middle and falls again).
bool NextChannelKey(ChannelCursor* t, Key* out);

/// A frame that no key still to come lies before (INT64_MIN when the cycle does not run forward).
int64_t ChannelKeyFloor(const ChannelCursor& t);

/// A frame that no key still to come lies after (INT64_MAX when the cycle runs forward).
int64_t ChannelKeyCeiling(const ChannelCursor& t);

/// The last frame a channel may key (INT64_MAX for all): for to_length, the frame of the run's
/// last thigh key, when it has one.
int64_t ChannelKeyLimit(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play);

/// Calls emit(Key) for every key of a keyed channel in production order, holding none, until emit
/// returns false (settings and emit as for ProduceKeys): the cursor's keys.  Nothing for a rest
/// channel.
template <typename Emit>
void ProduceChannelKeys(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play,
                        Emit&& emit) {
  if (!play.keyed) return;
  if (play.curve == KickCurve::kStraight && !play.to_length) {
    ProduceKeys(s, c, play.recipe, emit);
    return;
  }
  ChannelCursor t = StartChannelKeys(s, c, play);
  Key key;
  while (NextChannelKey(&t, &key) && EmitKey(emit, key)) {
  }
}

/// The keys of a channel, held (for the tests, the dry run and the short runs of the pictures).
KeyTrack ChannelTrack(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play);

/// Calls run(ctx, first_frame, count, angle) for runs of keys that together are the keys
/// ProduceChannelKeys emits, in another order: count > 0 keys with that angle at first_frame,
/// first_frame + W, ...  A few passes' keys, whatever the number of cycles; nothing for a rest
/// channel.
void ForEachChannelKeyRun(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play,
                          void (*run)(void* ctx, int64_t first_frame, int64_t count, int32_t angle),
                          void* ctx);

/// How many keys ProduceChannelKeys emits, from the key runs.
int64_t ChannelKeyCount(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play);
