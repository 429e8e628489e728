// A sink onto an open file descriptor, for the benchmarks that write a format to standard output.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "sink/sink.h"

/// Writes len bytes to the file descriptor *ctx (an int), again after EINTR; false when a write
/// fails.
inline bool FdSinkWrite(void* ctx, const void* data, size_t len) {
  const int fd = *static_cast<int*>(ctx);
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}
