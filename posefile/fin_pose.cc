#include "posefile/fin_pose.h"

namespace {

// The three blade actors: the two segments of a two-segment blade, and a blade of one segment.
struct FinBlade {
  const char* actor;
  FinSegment segment;
};
constexpr FinBlade kFinBlades[] = {{"finblade1", FinSegment::kRoot},
                                   {"finblade2", FinSegment::kTip},
                                   {"finblade", FinSegment::kWhole}};

}  // namespace

void WriteFinPoseText(PoseTextWriter* w, Side side, const SwimSettings& s, const CycleMarks& c,
                      const MotionSettings& m) {
  WriteHeader(w);
  for (const FinBlade& blade : kFinBlades) {
    OpenActor(w, blade.actor);
    WriteKeyedChannel(w, Channel::kRotateX, s, c, FinChannel(s, m, side, blade.segment));
    CloseActor(w);
  }
  WriteTrailer(w);
}

bool WriteFinPose(Sink sink, Side side, const SwimSettings& s, const CycleMarks& c,
                  const MotionSettings& m) {
  PoseTextWriter w;
  OpenPoseFile(&w, sink);
  WriteFinPoseText(&w, side, s, c, m);
  return ClosePoseFile(&w);
}

uint64_t FinPoseBytes(Side side, const SwimSettings& s, const CycleMarks& c,
                      const MotionSettings& m) {
  // The text without keys, then each blade's key entries.
  const SwimSettings none = KeylessSettings(s);
  uint64_t bytes = 0;
  WriteFinPose(CountSink(&bytes), side, none, MakeCycleMarks(none), m);
  for (const FinBlade& blade : kFinBlades) {
    bytes += KeyEntriesBytes(s, c, FinChannel(s, m, side, blade.segment));
  }
  return bytes;
}
