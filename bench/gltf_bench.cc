// Writes the glTF file of a long run to standard output, or prints its listed size, for
// bench/gltf_bench.py:
//
//   gltf_bench glb CYCLES     the .glb of CYCLES cycles of the default kick, through a sink that
//                             hands each block to write(2)
//   gltf_bench size CYCLES    its size as the set lists it (GltfBytes), printed in decimal
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/fd_sink.h"
#include "gltf/gltf.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "glb") != 0 && std::strcmp(argv[1], "size") != 0)) {
    std::fputs("usage: gltf_bench glb|size CYCLES\n", stderr);
    return 2;
  }
  SwimSettings s;
  s.ncycles = std::atoi(argv[2]);
  std::string err;
  if (!CheckSettings(s, &err)) {
    std::fprintf(stderr, "gltf_bench: %s\n", err.c_str());
    return 2;
  }
  NormalizeAngles(&s);
  const CycleMarks c = MakeCycleMarks(s);
  if (std::strcmp(argv[1], "size") == 0) {
    std::printf("%" PRIu64 "\n", GltfBytes(s, c, MotionSettings{}, "swim"));
    return 0;
  }
  int fd = 1;
  std::string why;
  if (!WriteGltf(Sink{FdSinkWrite, &fd}, s, c, MotionSettings{}, "swim", &why)) {
    std::fprintf(stderr, "gltf_bench: %s\n", why.empty() ? std::strerror(errno) : why.c_str());
    return 1;
  }
  return 0;
}
