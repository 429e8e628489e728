// One operation of the page's worker, as its core runs it (web/kickpose_web.cc calls these same
// functions), timed once, for bench/cost_bench.py:
//
//   cost_bench OP W CYCLES KICK CURVE
//
// OP is one of review, preview, plot, previewMotion, makeSet, motionFile (the page's exports that
// depend on the settings), or longest (the most cycles accepted with W frames per cycle, up to
// CYCLES).  KICK and CURVE are the motion settings' words.  Prints the seconds the operation took,
// then what it answered (a size, a refusal).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/poseset.h"
#include "bvh/bvh.h"
#include "pictures/plot.h"
#include "pictures/preview.h"
#include "pictures/sideview.h"
#include "swim/marks.h"
#include "swim/motion.h"
#include "swim/settings.h"
#include "swim/tracks.h"

namespace {

// The page's limits (web/kickpose_web.cc).
constexpr uint64_t kPageSetBytes = 250000000;
constexpr uint64_t kPageChartBytes = 2000000;
constexpr int64_t kPageMotionFrames = 1800;

struct Cut {
  std::string text;
  uint64_t limit = 0;
};

bool TakeUpTo(void* ctx, const void* data, size_t len) {
  Cut* c = static_cast<Cut*>(ctx);
  if (c->text.size() + len > c->limit) return false;
  c->text.append(static_cast<const char*>(data), len);
  return true;
}

// The motion file's first lines, refusing what comes after them (as the page cuts the motion its
// 3D view plays after a number of frame lines).
struct LineCut {
  std::string text;
  int64_t lines = 0;  // still to take
};

bool TakeLines(void* ctx, const void* data, size_t len) {
  LineCut* c = static_cast<LineCut*>(ctx);
  const char* p = static_cast<const char*>(data);
  for (size_t i = 0; i < len; ++i) {
    if (c->lines == 0) return false;
    c->text += p[i];
    if (p[i] == '\n') --c->lines;
  }
  return c->lines > 0;
}

int64_t Lines(const std::string& text) {
  int64_t n = 0;
  for (char ch : text) n += ch == '\n' ? 1 : 0;
  return n;
}

// The page's PNG thumbnails, lent to the set: about the size its canvas makes.
uint64_t PngBytes(void*, OptionalFileId) { return 2000; }
bool PngFill(void*, OptionalFileId, Sink, std::string*) { return true; }

std::string Run(const std::string& op, SwimSettings s, const MotionSettings& m) {
  NormalizeAngles(&s);
  const CycleMarks c = MakeCycleMarks(s);
  if (op == "review") {
    const std::optional<int32_t> length = AnimationLength(s, c);
    return length ? std::to_string(*length) + " frames" : "no keyframes";
  }
  if (op == "preview") return std::to_string(PreviewSvg(s, m).size()) + " bytes of SVG";
  if (op == "plot") {
    Cut cut;
    cut.limit = kPageChartBytes;
    if (WritePlot(Sink{TakeUpTo, &cut}, s, m)) return std::to_string(cut.text.size()) + " bytes";
    return "refused: " + std::to_string(PlotBytes(s, m)) + " bytes";
  }
  if (op == "previewMotion") {
    const int64_t all = BvhFrameCount(s, c);
    const PreviewSpan span = PreviewFrames(s);
    int64_t frames = span.cut ? span.last + 1 : all;
    if (frames > kPageMotionFrames) frames = kPageMotionFrames;
    // The lines before the first frame's: those of a file of one frame, less one.
    SwimSettings none = s;
    none.ncycles = -1;
    std::string one;
    WriteBvh(StringSink(&one), none, MakeCycleMarks(none), m);
    LineCut cut;
    cut.lines = Lines(one) - 1 + frames;
    WriteBvh(Sink{TakeLines, &cut}, s, c, m);
    return std::to_string(cut.text.size()) + " bytes, " + std::to_string(frames) + " of " +
           std::to_string(all) + " frames";
  }
  if (op == "makeSet") {
    // Every optional file the page offers but the compressed poses: the motion file (and any file
    // the table gains, the glTF among them), the PNG thumbnails it always holds.
    const std::string poses[3] = {"swim.pz2", "swim_lFin.pz2", "swim_rFin.pz2"};
    const LentFormat png{nullptr, PngBytes, PngFill};
    SetChoices choices;
    for (const OptionalFile& o : OptionalFiles())
      Choose(&choices, o.id, o.id != OptionalFileId::kP2z);
    const PoseSetFiles set = ListPoseSet(s, &poses, {}, m, choices, &png);
    return (set.total > kPageSetBytes ? "refused: " : "made: ") + std::to_string(set.total) +
           " bytes listed";
  }
  if (op == "motionFile") {
    const uint64_t bytes = BvhBytes(s, c, m);
    return (bytes > kPageSetBytes ? "refused: " : "made: ") + std::to_string(bytes) + " bytes";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: cost_bench OP W CYCLES KICK CURVE\n", stderr);
    return 2;
  }
  const std::string op = argv[1];
  SwimSettings s;
  s.wavelength = std::atoi(argv[2]);
  s.ncycles = std::atoi(argv[3]);
  MotionSettings m;
  std::string err;
  if (!SetMotionField(&m, MotionFieldId::kKick, argv[4], &err) ||
      !SetMotionField(&m, MotionFieldId::kCurve, argv[5], &err)) {
    std::fprintf(stderr, "cost_bench: %s\n", err.c_str());
    return 2;
  }
  if (op == "longest") {
    // The most cycles up to CYCLES that the settings check accepts (it accepts a range of them).
    int64_t lo = 1, hi = s.ncycles;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo + 1) / 2;
      s.ncycles = static_cast<int32_t>(mid);
      if (CheckSettings(s, &err)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    std::printf("%lld\n", static_cast<long long>(lo));
    return 0;
  }
  if (!CheckSettings(s, &err)) {
    std::fprintf(stderr, "cost_bench: %s\n", err.c_str());
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string said = Run(op, s, m);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (said.empty()) {
    std::fprintf(stderr, "cost_bench: no operation %s\n", op.c_str());
    return 2;
  }
  std::printf("%.6f %s\n", took.count(), said.c_str());
  return 0;
}
