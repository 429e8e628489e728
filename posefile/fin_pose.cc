#include "posefile/fin_pose.h"

namespace {

// The three blade actors; the two segments of a two-segment blade each take half the bend.
struct FinBlade {
  const char* actor;
  bool half_bend;
};
constexpr FinBlade kFinBlades[] = {{"finblade1", true}, {"finblade2", true}, {"finblade", false}};

}  // namespace

void WriteFinPoseText(PoseTextWriter* w, Side side, const SwimSettings& s, const CycleMarks& c) {
  WriteHeader(w);
  for (const FinBlade& blade : kFinBlades) {
    OpenActor(w, blade.actor);
    const int32_t a = FinQuarter0Angle(s, side, blade.half_bend);
    WriteKeyedChannel(w, Channel::kRotateX, s, c, FinBladeRecipe(a));
    CloseActor(w);
  }
  WriteTrailer(w);
}

bool WriteFinPose(Sink sink, Side side, const SwimSettings& s, const CycleMarks& c) {
  PoseTextWriter w;
  OpenPoseFile(&w, sink);
  WriteFinPoseText(&w, side, s, c);
  return ClosePoseFile(&w);
}

uint64_t FinPoseBytes(Side side, const SwimSettings& s, const CycleMarks& c) {
  // The text without keys, then each blade's key entries.
  const SwimSettings none = KeylessSettings(s);
  uint64_t bytes = 0;
  WriteFinPose(CountSink(&bytes), side, none, MakeCycleMarks(none));
  for (const FinBlade& blade : kFinBlades) {
    bytes += KeyEntriesBytes(s, c, FinBladeRecipe(FinQuarter0Angle(s, side, blade.half_bend)));
  }
  return bytes;
}
