// A byte sink: where a format's bytes go, as a function and its context.
//
// Every format of the set (the pose text, the thumbnail, the PNG, the pictures, the motion file)
// writes through a Sink and knows no file: the make command decides which sink each file gets (a
// temporary file of the set, a buffer of the page's zip, a string in a test).  A format streams:
// it hands its bytes on in pieces as it makes them and never holds a large file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Where bytes go.  write takes len bytes (len may be 0) in order; false when they could not be
/// taken, after which the writer stops and reports a failure.  The reason stays with the sink's
/// owner (a file sink keeps "PATH: REASON").
struct Sink {
  bool (*write)(void* ctx, const void* data, size_t len) = nullptr;
  void* ctx = nullptr;
};

/// Hands len bytes to sink; false when the sink refused them.
inline bool SinkWrite(const Sink& sink, const void* data, size_t len) {
  return sink.write(sink.ctx, data, len);
}

/// Hands the bytes of text to sink; false when the sink refused them.
inline bool SinkWrite(const Sink& sink, std::string_view text) {
  return sink.write(sink.ctx, text.data(), text.size());
}

/// A sink adapter a front end lends a format's output, such as a compressor: what is written to its
/// input reaches out changed.  start gives the adapter's state (null when it could not start);
/// finish ends it and frees the state, true when every byte reached out; abandon frees the state
/// after a failure, ending nothing.
struct SinkFilter {
  void* (*start)(const Sink& out);
  Sink (*input)(void* state);
  bool (*finish)(void* state);
  void (*abandon)(void* state);
};

/// A sink that appends everything to *out and never fails.
Sink StringSink(std::string* out);

/// A sink that only adds the number of bytes it is given to *bytes, and never fails: a format's
/// size, measured by writing it.
Sink CountSink(uint64_t* bytes);

/// Collects small pieces and hands them to a sink in blocks of about block bytes, so that a format
/// that makes its text line by line costs one sink call per block.  After the first refusal it
/// drops every later piece and stays failed.
struct SinkBuffer {
  Sink sink;
  size_t block = size_t{256} * 1024;  ///< bytes collected before they are handed on
  std::string buf;                    ///< bytes not yet handed on
  uint64_t handed = 0;                ///< bytes handed to the sink so far
  bool failed = false;                ///< the sink refused a block; later pieces are dropped
};

/// Appends text to b, handing the collected bytes on once they reach b->block.
void SinkBufferPut(SinkBuffer* b, std::string_view text);

/// Hands on what b has collected; true when every byte so far reached the sink.
bool SinkBufferFlush(SinkBuffer* b);

/// Appends v as one byte.
void put_u8(std::vector<uint8_t>* out, uint32_t v);
/// Appends the low 16 bits of v, big-endian.
void put_u16be(std::vector<uint8_t>* out, uint32_t v);
/// Appends v, big-endian.
void put_u32be(std::vector<uint8_t>* out, uint32_t v);
/// Appends the low 16 bits of v, little-endian.
void put_u16le(std::vector<uint8_t>* out, uint32_t v);
/// Appends v, little-endian.
void put_u32le(std::vector<uint8_t>* out, uint32_t v);
