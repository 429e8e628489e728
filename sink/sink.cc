#include "sink/sink.h"

namespace {

bool AppendToString(void* ctx, const void* data, size_t len) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), len);
  return true;
}

bool AddToCount(void* ctx, const void*, size_t len) {
  *static_cast<uint64_t*>(ctx) += len;
  return true;
}

}  // namespace

Sink StringSink(std::string* out) { return Sink{AppendToString, out}; }

Sink CountSink(uint64_t* bytes) { return Sink{AddToCount, bytes}; }

void SinkBufferPut(SinkBuffer* b, std::string_view text) {
  if (b->failed) return;
  b->buf.append(text);
  if (b->buf.size() >= b->block) SinkBufferFlush(b);
}

bool SinkBufferFlush(SinkBuffer* b) {
  if (b->failed) return false;
  if (b->buf.empty()) return true;
  if (!SinkWrite(b->sink, b->buf.data(), b->buf.size())) {
    b->failed = true;
    b->buf.clear();
    return false;
  }
  b->handed += b->buf.size();
  b->buf.clear();
  return true;
}

void put_u8(std::vector<uint8_t>* out, uint32_t v) { out->push_back(static_cast<uint8_t>(v)); }

void put_u16be(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void put_u32be(std::vector<uint8_t>* out, uint32_t v) {
  put_u16be(out, v >> 16);
  put_u16be(out, v);
}

void put_u16le(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32le(std::vector<uint8_t>* out, uint32_t v) {
  put_u16le(out, v);
  put_u16le(out, v >> 16);
}
