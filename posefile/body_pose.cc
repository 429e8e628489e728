#include "posefile/body_pose.h"

#include <optional>

namespace {

constexpr Channel RX = Channel::kRotateX, RY = Channel::kRotateY, RZ = Channel::kRotateZ;
constexpr Channel TX = Channel::kTranslateX, TY = Channel::kTranslateY, TZ = Channel::kTranslateZ;

}  // namespace

// The rotation order differs by segment: Y Z X for the trunk, neck, head and shins; X Z Y for the
// collars and forearms; X Y Z for the shoulders and hands; Z Y X for the feet and toes.  The thighs
// write their keyed channels alone, in the shins' order.
const BodyActorRow BodyActorTable[kBodyActorCount] = {
    {"hip", 6, false, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 90, 0, 0, 0}},
    {"abdomen", 6, false, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"chest", 6, false, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"neck", 6, false, {RY, RZ, RX, TX, TY, TZ}, {0, 0, -32, 0, 0, 0}},
    {"head", 6, false, {RY, RZ, RX, TX, TY, TZ}, {0, 0, -47, 0, 0, 0}},
    {"rCollar", 6, false, {RX, RZ, RY, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"rShldr", 6, false, {RX, RY, RZ, TX, TY, TZ}, {0, 0, 70, 0, 0, 0}},
    {"rForeArm", 3, false, {RX, RZ, RY}, {0, 0, 0}},
    {"rHand", 6, false, {RX, RY, RZ, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"lCollar", 6, false, {RX, RZ, RY, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"lShldr", 6, false, {RX, RY, RZ, TX, TY, TZ}, {0, 0, -70, 0, 0, 0}},
    {"lForeArm", 3, false, {RX, RZ, RY}, {0, 0, 0}},
    {"lHand", 6, false, {RX, RY, RZ, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"rThigh", 3, true, {RY, RZ, RX}, {0, 0, 0}},
    {"rShin", 6, false, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"rFoot", 6, false, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 66, 0, 0, 0}},
    {"rToe", 6, false, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"lThigh", 3, true, {RY, RZ, RX}, {0, 0, 0}},
    {"lShin", 6, false, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
    {"lFoot", 6, false, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 70, 0, 0, 0}},
    {"lToe", 6, false, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}},
};

int64_t BodyTravel(const MotionSettings& m, int64_t f) {
  // mm/s * f / 30 s / 2621.28 mm, in millionths: speed * f * 10^7 / 786384, in two steps so that
  // it stays inside 64 bits for any 32-bit frame.
  constexpr int64_t kPer = 786384;
  const int64_t q = int64_t{m.speed} * f;
  return q / kPer * 10000000 + (q % kPer * 10000000 + kPer / 2) / kPer;
}

namespace {

// The last frame of a forward swim's animation, or none for a diver in place or a still one.
std::optional<int32_t> TravelEnd(const SwimSettings& s, const CycleMarks& c,
                                 const MotionSettings& m) {
  if (m.speed <= 0) return std::nullopt;
  const std::optional<int32_t> length = AnimationLength(s, c);
  if (!length || *length < 2) return std::nullopt;
  return *length - 1;
}

// The BODY block of a forward swim: its translateZ keyed at the first and the last frame.
void WriteBodyTravel(PoseTextWriter* w, const MotionSettings& m, int32_t last) {
  OpenActor(w, "BODY");
  WriteKeyedChannelOpening(w, Channel::kTranslateZ);
  WriteDecimalKey(w, 0, 0);
  WriteDecimalKey(w, last, BodyTravel(m, last));
  WriteKeyedChannelClosing(w);
  CloseActor(w);
}

}  // namespace

void WriteBodyPoseText(PoseTextWriter* w, const SwimSettings& s, const CycleMarks& c,
                       const MotionSettings& m) {
  WriteHeader(w);
  for (const BodyActorRow& row : BodyActorTable) {
    OpenActor(w, row.actor);
    for (size_t i = 0; i < row.count; ++i) {
      const Channel ch = row.channels[i];
      const ChannelPlay play = BodyChannel(s, m, row.actor, RotationAxis(ch), row.rest[i]);
      if (play.keyed) {
        WriteKeyedChannel(w, ch, s, c, play);
      } else if (!row.keyed_only) {
        WriteRestChannel(w, ch, play.rest);
      }
    }
    CloseActor(w);
  }
  if (const std::optional<int32_t> last = TravelEnd(s, c, m)) WriteBodyTravel(w, m, *last);
  WriteTrailer(w);
}

bool WriteBodyPose(Sink sink, const SwimSettings& s, const CycleMarks& c, const MotionSettings& m) {
  PoseTextWriter w;
  OpenPoseFile(&w, sink);
  WriteBodyPoseText(&w, s, c, m);
  return ClosePoseFile(&w);
}

uint64_t BodyPoseBytes(const SwimSettings& s, const CycleMarks& c, const MotionSettings& m) {
  // The text without keys (the same channels keyed: they depend on the angles alone), then each
  // keyed channel's key entries.
  const SwimSettings none = KeylessSettings(s);
  MotionSettings in_place = m;
  in_place.speed = 0;
  uint64_t bytes = 0;
  WriteBodyPose(CountSink(&bytes), none, MakeCycleMarks(none), in_place);
  if (const std::optional<int32_t> last = TravelEnd(s, c, m)) {
    // The BODY block: its opening and closing lines and its two keys.
    PoseTextWriter w;
    uint64_t frame = 0;
    OpenPoseFile(&w, CountSink(&frame));
    OpenActor(&w, "BODY");
    WriteKeyedChannelOpening(&w, Channel::kTranslateZ);
    WriteKeyedChannelClosing(&w);
    CloseActor(&w);
    ClosePoseFile(&w);
    bytes += frame + DecimalKeyBytes(0, 0) + DecimalKeyBytes(*last, BodyTravel(m, *last));
  }
  for (const BodyActorRow& row : BodyActorTable) {
    for (size_t i = 0; i < row.count; ++i) {
      const Channel ch = row.channels[i];
      bytes += KeyEntriesBytes(s, c, BodyChannel(s, m, row.actor, RotationAxis(ch), row.rest[i]));
    }
  }
  return bytes;
}
