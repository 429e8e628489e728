#include "thumbnail/packbits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "thumbnail/packbits_unpack_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Same(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Alternating(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = i % 2 ? 0xF4 : 0xFF;
  return b;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", x);
    s += buf;
  }
  return s;
}

Bytes Pack(const Bytes& in) {
  Bytes out;
  PackBitsAppend(in.data(), in.size(), &out);
  return out;
}

struct Case {
  const char* name;
  Bytes in;
  std::string packed;               // hex of the expected tokens
  std::vector<std::string> broken;  // rules no valid stream can keep for this input
};

// A row of the thumbnail: 91 high-order zeros, then red, green, blue.
Bytes WhiteRowWith(size_t column, uint8_t grey) {
  Bytes row = Cat({Same(91, 0), Same(273, 0xFF)});
  for (size_t c = 1; c <= 3; ++c) row[91 * c + column] = grey;
  return row;
}

TEST(PackBits, TokensFollowTheRules) {
  const std::vector<Case> cases = {
      {"empty", {}, "", {}},
      {"all-white row", WhiteRowWith(0, 0xFF), "A6 00 82 FF 82 FF EE FF", {}},
      {"one odd pixel",
       WhiteRowWith(76, 0xF4),
       "A6 00 B5 FF 00 F4 A7 FF 00 F4 A7 FF 00 F4 F3 FF",
       {}},
      {"one byte", {7}, "00 07", {}},
      {"two equal bytes stay literal", {7, 7}, "01 07 07", {}},
      {"pair inside a literal", {1, 2, 2, 3}, "03 01 02 02 03", {}},
      {"pair before a run", {1, 1, 2, 2, 2}, "01 01 01 FE 02", {}},
      {"three equal bytes", {5, 5, 5}, "FE 05", {}},
      {"literal, run, literal", {1, 2, 3, 3, 3, 4}, "01 01 02 FE 03 00 04", {}},
      {"runs back to back", Cat({Same(4, 1), Same(3, 2)}), "FD 01 FE 02", {}},
      {"127 equal bytes", Same(127, 9), "82 09", {}},
      {"130 equal bytes", Same(130, 9), "82 09 FE 09", {}},
      {"273 equal bytes", Same(273, 0xFF), "82 FF 82 FF EE FF", {}},
      {"128 alternating bytes", Alternating(128), "7F " + Hex(Alternating(128)), {}},
      // No valid stream keeps every rule here; the packer keeps all the bytes in repeat tokens.
      {"128 equal bytes",
       Same(128, 9),
       "84 09 FE 09",
       {"128 equal bytes at 0 not cut as 127s and the rest"}},
      {"129 equal bytes",
       Same(129, 9),
       "83 09 FE 09",
       {"129 equal bytes at 0 not cut as 127s and the rest"}},
      {"255 equal bytes",
       Same(255, 9),
       "82 09 84 09 FE 09",
       {"255 equal bytes at 0 not cut as 127s and the rest"}},
      {"256 equal bytes after a literal",
       Cat({{1, 2}, Same(256, 9)}),
       "01 01 02 82 09 83 09 FE 09",
       {"256 equal bytes at 2 not cut as 127s and the rest"}},
      {"200 alternating bytes",
       Alternating(200),
       "7F " + Hex(Alternating(128)) + " 47 " + Hex(Alternating(72)),
       {"two literal tokens at 128"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = Pack(c.in);
    EXPECT_EQ(Hex(packed), c.packed);
    Bytes back;
    std::vector<PackBitsToken> tokens;
    std::string err;
    ASSERT_TRUE(UnpackBits(packed.data(), packed.size(), &back, &tokens, &err)) << err;
    EXPECT_EQ(back, c.in);
    EXPECT_EQ(BrokenTokenRules(back, tokens), c.broken);
  }
}

// Random rows over a few byte values: every stream unpacks to its row, and no count byte 128, 129
// or 255 ever appears, whatever the stretches.
TEST(PackBits, RandomRowsRoundTrip) {
  std::mt19937 rng(4);
  for (int trial = 0; trial < 2000; ++trial) {
    std::uniform_int_distribution<size_t> len_of(0, 600), values_of(1, 3), stretch_of(1, 300);
    size_t len = len_of(rng);
    size_t values = values_of(rng);
    Bytes row;
    while (row.size() < len) {
      uint8_t v = static_cast<uint8_t>(rng() % values);
      size_t n = rng() % 4 == 0 ? stretch_of(rng) : 1;
      row.insert(row.end(), n, v);
    }
    Bytes packed = Pack(row), back;
    std::vector<PackBitsToken> tokens;
    std::string err;
    ASSERT_TRUE(UnpackBits(packed.data(), packed.size(), &back, &tokens, &err)) << err;
    ASSERT_EQ(back, row) << "trial " << trial;
    for (const PackBitsToken& t : tokens) {
      ASSERT_NE(t.count, 128);
      ASSERT_NE(t.count, 129);
      ASSERT_NE(t.count, 255);
    }
  }
}

}  // namespace
