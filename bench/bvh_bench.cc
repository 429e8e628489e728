// Writes one file of a long run to standard output, for bench/bvh_bench.py:
//
//   bvh_bench bvh CYCLES      the motion file (BVH) of CYCLES cycles of the default kick
//   bvh_bench poses CYCLES    the three pose files of the same run, one after another
//
// Both write through the same sink, in the formats' own blocks, with write(2) to the descriptor, so
// the two differ only in the format that makes the bytes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/fd_sink.h"
#include "bvh/bvh.h"
#include "posefile/body_pose.h"
#include "posefile/fin_pose.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "bvh") != 0 && std::strcmp(argv[1], "poses") != 0)) {
    std::fputs("usage: bvh_bench bvh|poses CYCLES\n", stderr);
    return 2;
  }
  SwimSettings s;
  s.ncycles = std::atoi(argv[2]);
  std::string err;
  if (!CheckSettings(s, &err)) {
    std::fprintf(stderr, "bvh_bench: %s\n", err.c_str());
    return 2;
  }
  NormalizeAngles(&s);
  const CycleMarks c = MakeCycleMarks(s);
  int fd = STDOUT_FILENO;
  const Sink out{FdSinkWrite, &fd};
  const bool ok = std::strcmp(argv[1], "bvh") == 0
                      ? WriteBvh(out, s, c)
                      : WriteBodyPose(out, s, c) && WriteFinPose(out, Side::kLeft, s, c) &&
                            WriteFinPose(out, Side::kRight, s, c);
  if (!ok) {
    std::perror("bvh_bench: write");
    return 1;
  }
  return 0;
}
