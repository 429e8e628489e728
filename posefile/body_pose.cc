#include "posefile/body_pose.h"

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
  uint64_t bytes = 0;
  WriteBodyPose(CountSink(&bytes), none, MakeCycleMarks(none), m);
  for (const BodyActorRow& row : BodyActorTable) {
    for (size_t i = 0; i < row.count; ++i) {
      const Channel ch = row.channels[i];
      bytes += KeyEntriesBytes(s, c, BodyChannel(s, m, row.actor, RotationAxis(ch), row.rest[i]));
    }
  }
  return bytes;
}
