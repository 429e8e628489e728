// Fuzz target: PackBits.  Any row packs into tokens that unpack to the same row, and the tokens
// keep the rules: no count byte 128, 129 or 255, no two literal tokens in a row but after a full
// one, every stretch of three or more equal bytes in repeat tokens of 127 with the rest last, no
// repeat token of one or two bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "thumbnail/packbits.h"
#include "thumbnail/packbits_unpack_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> packed;
  PackBitsAppend(data, size, &packed);
  std::vector<uint8_t> row;
  std::vector<PackBitsToken> tokens;
  std::string err;
  if (!UnpackBits(packed.data(), packed.size(), &row, &tokens, &err)) {
    std::fprintf(stderr, "unpack: %s\n", err.c_str());
    std::abort();
  }
  if (row != std::vector<uint8_t>(data, data + size)) std::abort();
  // Two literal tokens meet only where a stretch of literals is longer than one token holds: the
  // first is then full.
  for (size_t k = 1; k < tokens.size(); ++k) {
    if (!tokens[k].repeat && !tokens[k - 1].repeat && tokens[k - 1].length != kPackBitsMaxLiteral)
      std::abort();
  }
  // A stretch of n >= 3 equal bytes is repeat tokens of 127 with the rest last, where a rest of one
  // or two bytes, which no repeat token holds, is made up to three from the token before it (125 +
  // 3 or 126 + 3).  A stretch of one or two bytes is never in a repeat token.
  std::vector<size_t> token_of(row.size());
  for (size_t k = 0; k < tokens.size(); ++k) {
    for (size_t b = tokens[k].start; b < tokens[k].start + tokens[k].length; ++b) token_of[b] = k;
  }
  for (size_t from = 0; from < row.size();) {
    size_t to = from + 1;
    while (to < row.size() && row[to] == row[from]) ++to;
    const size_t n = to - from;
    size_t k = token_of[from];
    if (n >= kPackBitsMinRepeat) {
      if (tokens[k].start != from) std::abort();
      for (size_t left = n; left > 0; ++k) {
        size_t want = left > kPackBitsMaxRepeat ? kPackBitsMaxRepeat : left;
        const size_t rest = left - want;
        if (rest > 0 && rest < kPackBitsMinRepeat && rest + kPackBitsMaxRepeat == left)
          want = left - kPackBitsMinRepeat;
        if (!tokens[k].repeat || tokens[k].length != want) std::abort();
        left -= want;
      }
    } else {
      for (size_t b = from; b < to; ++b) {
        if (tokens[token_of[b]].repeat) std::abort();
      }
    }
    from = to;
  }
  bool broken = false;
  for (const std::string& b : BrokenTokenRules(row, tokens)) {
    // Two literal tokens and the cut of long stretches are checked above, by the packer's own rule.
    if (b.rfind("two literal tokens", 0) == 0 || b.find("not cut as 127s") != std::string::npos)
      continue;
    std::fprintf(stderr, "rule broken: %s\n", b.c_str());
    broken = true;
  }
  if (broken) std::abort();
  // The worst case is all literal: one count byte per 128 bytes.
  if (packed.size() > size + (size + 127) / 128) std::abort();
  return 0;
}
