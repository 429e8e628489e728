#include "posefile/body_pose.h"

namespace {

constexpr Channel RX = Channel::kRotateX, RY = Channel::kRotateY, RZ = Channel::kRotateZ;
constexpr Channel TX = Channel::kTranslateX, TY = Channel::kTranslateY, TZ = Channel::kTranslateZ;

}  // namespace

// The rotation order differs by segment: Y Z X for the trunk, neck, head and shins; X Z Y for the
// collars and forearms; X Y Z for the shoulders and hands; Z Y X for the feet and toes.
const BodyActorRow BodyActorTable[kBodyActorCount] = {
    {"hip", 6, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 90, 0, 0, 0}, false, Side::kRight},
    {"abdomen", 6, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"chest", 6, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"neck", 6, {RY, RZ, RX, TX, TY, TZ}, {0, 0, -32, 0, 0, 0}, false, Side::kRight},
    {"head", 6, {RY, RZ, RX, TX, TY, TZ}, {0, 0, -47, 0, 0, 0}, false, Side::kRight},
    {"rCollar", 6, {RX, RZ, RY, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"rShldr", 6, {RX, RY, RZ, TX, TY, TZ}, {0, 0, 70, 0, 0, 0}, false, Side::kRight},
    {"rForeArm", 3, {RX, RZ, RY}, {0, 0, 0}, false, Side::kRight},
    {"rHand", 6, {RX, RY, RZ, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"lCollar", 6, {RX, RZ, RY, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"lShldr", 6, {RX, RY, RZ, TX, TY, TZ}, {0, 0, -70, 0, 0, 0}, false, Side::kRight},
    {"lForeArm", 3, {RX, RZ, RY}, {0, 0, 0}, false, Side::kRight},
    {"lHand", 6, {RX, RY, RZ, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"rThigh", 1, {RX}, {0}, true, Side::kRight},
    {"rShin", 6, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"rFoot", 6, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 66, 0, 0, 0}, false, Side::kRight},
    {"rToe", 6, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"lThigh", 1, {RX}, {0}, true, Side::kLeft},
    {"lShin", 6, {RY, RZ, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
    {"lFoot", 6, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 70, 0, 0, 0}, false, Side::kRight},
    {"lToe", 6, {RZ, RY, RX, TX, TY, TZ}, {0, 0, 0, 0, 0, 0}, false, Side::kRight},
};

void WriteBodyPoseText(PoseTextWriter* w, const SwimSettings& s, const CycleMarks& c) {
  WriteHeader(w);
  for (const BodyActorRow& row : BodyActorTable) {
    OpenActor(w, row.actor);
    if (row.keyed) {
      WriteKeyedChannel(w, row.channels[0], s, c, ThighRecipe(s, row.side));
    } else {
      for (size_t i = 0; i < row.count; ++i) WriteRestChannel(w, row.channels[i], row.rest[i]);
    }
    CloseActor(w);
  }
  WriteTrailer(w);
}

bool WriteBodyPose(Sink sink, const SwimSettings& s, const CycleMarks& c) {
  PoseTextWriter w;
  OpenPoseFile(&w, sink);
  WriteBodyPoseText(&w, s, c);
  return ClosePoseFile(&w);
}

uint64_t BodyPoseBytes(const SwimSettings& s, const CycleMarks& c) {
  // The text without keys, then each keyed channel's key entries.
  const SwimSettings none = KeylessSettings(s);
  uint64_t bytes = 0;
  WriteBodyPose(CountSink(&bytes), none, MakeCycleMarks(none));
  for (const BodyActorRow& row : BodyActorTable) {
    if (row.keyed) bytes += KeyEntriesBytes(s, c, ThighRecipe(s, row.side));
  }
  return bytes;
}
