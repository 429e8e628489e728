#include "gz/gz.h"

#include <zlib.h>

#include <limits>
#include <new>

// The compressor keeps a pointer to the header until it has written it.
struct GzipState {
  z_stream z;
  gz_header header;
};

namespace {

constexpr size_t kOutBlock = size_t{64} * 1024;

// Runs the compressor over what it holds with flush, handing each full output block to out.
bool Pump(GzipWriter* g, int flush) {
  for (;;) {
    g->state->z.next_out = g->buf.data();
    g->state->z.avail_out = static_cast<uInt>(g->buf.size());
    const int rc = deflate(&g->state->z, flush);
    if (rc == Z_STREAM_ERROR) return false;
    const size_t made = g->buf.size() - g->state->z.avail_out;
    if (made > 0 && !SinkWrite(g->out, g->buf.data(), made)) return false;
    if (flush == Z_FINISH ? rc == Z_STREAM_END : g->state->z.avail_out != 0) return true;
  }
}

bool Take(void* ctx, const void* data, size_t len) {
  auto* g = static_cast<GzipWriter*>(ctx);
  if (g->failed || g->state == nullptr) return false;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (len > 0) {
    // avail_in is 32 bits wide: large pieces go in parts.
    const size_t part =
        len < std::numeric_limits<uInt>::max() ? len : std::numeric_limits<uInt>::max();
    g->state->z.next_in = const_cast<unsigned char*>(p);  // zlib does not write through it
    g->state->z.avail_in = static_cast<uInt>(part);
    if (!Pump(g, Z_NO_FLUSH)) {
      g->failed = true;
      return false;
    }
    p += part;
    len -= part;
  }
  return true;
}

}  // namespace

bool GzipStart(GzipWriter* g, const Sink& out) {
  g->out = out;
  g->failed = false;
  g->state = new (std::nothrow) GzipState{};
  if (g->state == nullptr) return false;
  // windowBits 15 + 16: a gzip member rather than a zlib stream.
  if (deflateInit2(&g->state->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    delete g->state;
    g->state = nullptr;
    return false;
  }
  g->state->header.time = 0;
  g->state->header.os = 3;
  if (deflateSetHeader(&g->state->z, &g->state->header) != Z_OK) {
    GzipAbandon(g);
    return false;
  }
  g->buf.assign(kOutBlock, 0);
  return true;
}

Sink GzipInput(GzipWriter* g) { return Sink{Take, g}; }

bool GzipFinish(GzipWriter* g) {
  if (g->state == nullptr) return false;
  g->state->z.next_in = nullptr;
  g->state->z.avail_in = 0;
  const bool ok = !g->failed && Pump(g, Z_FINISH);
  GzipAbandon(g);
  return ok;
}

void GzipAbandon(GzipWriter* g) {
  if (g->state == nullptr) return;
  deflateEnd(&g->state->z);
  delete g->state;
  g->state = nullptr;
  g->buf = {};
}

const SinkFilter kGzipFilter = {
    [](const Sink& out) -> void* {
      auto* g = new (std::nothrow) GzipWriter;
      if (g != nullptr && !GzipStart(g, out)) {
        delete g;
        g = nullptr;
      }
      return g;
    },
    [](void* state) { return GzipInput(static_cast<GzipWriter*>(state)); },
    [](void* state) {
      auto* g = static_cast<GzipWriter*>(state);
      const bool ok = GzipFinish(g);
      delete g;
      return ok;
    },
    [](void* state) {
      auto* g = static_cast<GzipWriter*>(state);
      GzipAbandon(g);
      delete g;
    }};
