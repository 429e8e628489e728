#include "thumbnail/packbits.h"

namespace {

// Literal tokens for data[0, len), len > 0.
void AppendLiterals(const uint8_t* data, size_t len, std::vector<uint8_t>* out) {
  while (len > 0) {
    size_t take = len < kPackBitsMaxLiteral ? len : kPackBitsMaxLiteral;
    out->push_back(static_cast<uint8_t>(take - 1));
    out->insert(out->end(), data, data + take);
    data += take;
    len -= take;
  }
}

// Repeat tokens for run >= 3 copies of value.
void AppendRepeats(uint8_t value, size_t run, std::vector<uint8_t>* out) {
  while (run > 0) {
    size_t take = run < kPackBitsMaxRepeat ? run : kPackBitsMaxRepeat;
    size_t rest = run - take;
    if (rest > 0 && rest < kPackBitsMinRepeat) take -= kPackBitsMinRepeat - rest;
    out->push_back(static_cast<uint8_t>(257 - take));
    out->push_back(value);
    run -= take;
  }
}

}  // namespace

void PackBitsAppend(const uint8_t* data, size_t len, std::vector<uint8_t>* out) {
  size_t literal_start = 0;
  size_t i = 0;
  while (i < len) {
    size_t run = 1;
    while (i + run < len && data[i + run] == data[i]) ++run;
    if (run >= kPackBitsMinRepeat) {
      if (i > literal_start) AppendLiterals(data + literal_start, i - literal_start, out);
      AppendRepeats(data[i], run, out);
      literal_start = i + run;
    }
    i += run;
  }
  if (len > literal_start) AppendLiterals(data + literal_start, len - literal_start, out);
}
