// For the tests: an unpacker for PackBits streams, written apart from the packer, and a check of
// the token rules that the thumbnail's rows follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PackBitsToken {
  uint8_t count;  ///< the count byte
  size_t start;   ///< offset of the token's first unpacked byte
  size_t length;  ///< unpacked bytes
  bool repeat;    ///< a repeat token, else a literal one
};

/// Unpacks packed[0, len), appending to *out and, if tokens is given, the tokens to *tokens. False,
/// with the reason in *err, when a token runs past the end or has the count byte 128.
inline bool UnpackBits(const uint8_t* packed, size_t len, std::vector<uint8_t>* out,
                       std::vector<PackBitsToken>* tokens, std::string* err) {
  size_t i = 0;
  while (i < len) {
    uint8_t c = packed[i++];
    PackBitsToken t{c, out->size(), 0, c > 128};
    if (c == 128) {
      *err = "count byte 128 at " + std::to_string(i - 1);
      return false;
    }
    if (t.repeat) {
      if (i >= len) {
        *err = "repeat token without its byte at " + std::to_string(i - 1);
        return false;
      }
      t.length = 257 - c;
      out->insert(out->end(), t.length, packed[i++]);
    } else {
      t.length = size_t{c} + 1;
      if (len - i < t.length) {
        *err = "literal token runs past the end at " + std::to_string(i - 1);
        return false;
      }
      out->insert(out->end(), packed + i, packed + i + t.length);
      i += t.length;
    }
    if (tokens) tokens->push_back(t);
  }
  return true;
}

/// The token rules that tokens (over the unpacked bytes data) break, one text each: a count byte
/// 128, 129 or 255; two literal tokens in a row; a stretch of three or more equal bytes not written
/// as repeat tokens of 127 with the rest last; a stretch of one or two equal bytes in a repeat
/// token.
inline std::vector<std::string> BrokenTokenRules(const std::vector<uint8_t>& data,
                                                 const std::vector<PackBitsToken>& tokens) {
  std::vector<std::string> broken;
  std::vector<size_t> token_of(data.size());
  for (size_t k = 0; k < tokens.size(); ++k) {
    const PackBitsToken& t = tokens[k];
    if (t.count == 128 || t.count == 129 || t.count == 255)
      broken.push_back("count byte " + std::to_string(t.count));
    if (k > 0 && !t.repeat && !tokens[k - 1].repeat)
      broken.push_back("two literal tokens at " + std::to_string(t.start));
    for (size_t b = t.start; b < t.start + t.length; ++b) token_of[b] = k;
  }
  for (size_t s = 0; s < data.size();) {
    size_t e = s + 1;
    while (e < data.size() && data[e] == data[s]) ++e;
    size_t n = e - s;
    std::string where = std::to_string(n) + " equal bytes at " + std::to_string(s);
    if (n < 3) {
      for (size_t b = s; b < e; ++b)
        if (tokens[token_of[b]].repeat) broken.push_back(where + " in a repeat token");
    } else {
      // Expected: repeat tokens of 127 bytes, the rest last, exactly covering the stretch.
      bool ok = tokens[token_of[s]].start == s;
      size_t b = s;
      while (ok && b < e) {
        const PackBitsToken& t = tokens[token_of[b]];
        size_t want = e - b < 127 ? e - b : 127;
        ok = t.repeat && t.length == want;
        b += t.length;
      }
      if (!ok || b != e) broken.push_back(where + " not cut as 127s and the rest");
    }
    s = e;
  }
  return broken;
}
