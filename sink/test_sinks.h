// Sinks for tests: one that takes a given number of bytes and then refuses, counting its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sink/sink.h"

/// Takes bytes into got until limit would be passed, then refuses that write and every later one.
struct FailAfter {
  uint64_t limit = 0;
  std::string got;
  int calls = 0;
  int refused = 0;
};

inline bool FailAfterWrite(void* ctx, const void* data, size_t len) {
  auto* f = static_cast<FailAfter*>(ctx);
  ++f->calls;
  if (f->refused > 0 || f->got.size() + len > f->limit) {
    ++f->refused;
    return false;
  }
  f->got.append(static_cast<const char*>(data), len);
  return true;
}

/// A sink over f.
inline Sink FailAfterSink(FailAfter* f) { return Sink{FailAfterWrite, f}; }
