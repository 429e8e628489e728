// Gzip: a sink adapter that deflates the bytes written to it into another sink as one gzip member.
//
// The member's header is the same on every host and every run: no file name, no comment, time 0,
// the operating system byte 3 (Unix), as the page's compressor writes it.  Gunzip gives back
// exactly the bytes written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sink/sink.h"

struct GzipState;

/// One gzip member being written: start with GzipStart, write through GzipInput, end with
/// GzipFinish (or GzipAbandon after a failure).
struct GzipWriter {
  Sink out;                        ///< where the compressed bytes go
  GzipState* state = nullptr;      ///< the compressor and the header it writes, owned
  std::vector<unsigned char> buf;  ///< compressed bytes on their way to out
  bool failed = false;             ///< out refused, or the compressor failed
};

/// Starts a member that goes to out; false (nothing to finish) when the compressor could not be
/// set up.
bool GzipStart(GzipWriter* g, const Sink& out);

/// The sink the uncompressed bytes are written to; it refuses once out has refused.
Sink GzipInput(GzipWriter* g);

/// Ends the member (its CRC-32 and length), hands the rest to out and frees the compressor; true
/// when every byte reached out.
bool GzipFinish(GzipWriter* g);

/// Frees the compressor without ending the member.
void GzipAbandon(GzipWriter* g);

/// The same writer as a filter: the set's compressor of its .p2z poses.
extern const SinkFilter kGzipFilter;

/// The most bytes a member of n uncompressed bytes can take (bytes): zlib's bound for its default
/// settings (the stored form and its block headers), with the gzip header and trailer (18 bytes)
/// in place of the zlib wrapper's 6.  Inline, so that the page's file list, which has no zlib,
/// counts the same.
inline uint64_t GzipBound(uint64_t n) {
  return n + (n >> 12) + (n >> 14) + (n >> 25) + 13 - 6 + 18;
}
