#include "gz/gz.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include "sink/test_sinks.h"

namespace {

// Gzip of text written in pieces of the given size.
std::string Gzip(const std::string& text, size_t piece) {
  std::string out;
  GzipWriter g;
  EXPECT_TRUE(GzipStart(&g, StringSink(&out)));
  const Sink in = GzipInput(&g);
  for (size_t at = 0; at < text.size(); at += piece) {
    EXPECT_TRUE(SinkWrite(in, text.data() + at, std::min(piece, text.size() - at)));
  }
  EXPECT_TRUE(SinkWrite(in, "", 0));
  EXPECT_TRUE(GzipFinish(&g));
  return out;
}

// What gunzip makes of a member: the bytes, or "<error>" when it is not one whole gzip member.
std::string Gunzip(const std::string& member) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "<error>";
  std::string out;
  unsigned char buf[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  z.avail_in = static_cast<uInt>(member.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : "<error>";
}

std::string PoseLikeText(size_t keys) {
  std::string t = "{\r\n\r\nversion\r\n\t{\r\n\tnumber 4.01\r\n\t}\r\n";
  for (size_t i = 0; i < keys; ++i) {
    t += "\t\t\t\tk  " + std::to_string(i * 10) + "  " + std::to_string(i % 2 ? -25 : 25) +
         "\r\n\t\t\t\tsl  1\r\n\t\t\t\tlin\r\n\t\t\t\tsm\r\n";
  }
  return t;
}

std::string NoiseBytes(size_t n) {
  std::string t(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : t) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return t;
}

TEST(Gzip, GunzipGivesBackTheBytesWhateverThePieces) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"one byte", "}"},
      {"pose text, 200,000 keys", PoseLikeText(200000)},
      {"incompressible, 300 kB", NoiseBytes(300000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = Gzip(c.text, c.text.size() + 1);
    // A fixed header: deflate, no name, time 0, no extra flags at the default level, Unix.
    ASSERT_GE(whole.size(), 18u);
    EXPECT_EQ(whole.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
    EXPECT_EQ(Gunzip(whole), c.text);
    EXPECT_LE(whole.size(), GzipBound(c.text.size()));
    // The same bytes however the input is cut.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{65537}}) {
      if (piece == 1 && c.text.size() > 100000) continue;  // a byte at a time: the small ones
      EXPECT_EQ(Gzip(c.text, piece), whole) << piece;
    }
  }
  // Pose text shrinks to a small part of itself.
  const std::string pose = PoseLikeText(200000);
  EXPECT_LT(Gzip(pose, 4096).size() * 10, pose.size());
}

TEST(Gzip, ARefusingSinkFailsTheMemberAndIsOfferedNothingMore) {
  const std::string text = NoiseBytes(400000);  // several output blocks
  const std::string whole = Gzip(text, text.size());
  for (uint64_t limit : {uint64_t{0}, uint64_t{70000}, uint64_t{whole.size() - 1}}) {
    SCOPED_TRACE(limit);
    FailAfter f;
    f.limit = limit;
    GzipWriter g;
    ASSERT_TRUE(GzipStart(&g, FailAfterSink(&f)));
    const Sink in = GzipInput(&g);
    bool taken = true;
    for (size_t at = 0; at < text.size() && taken; at += 50000) {
      taken = SinkWrite(in, text.data() + at, std::min<size_t>(50000, text.size() - at));
    }
    EXPECT_FALSE(taken && GzipFinish(&g));
    if (!taken) {
      EXPECT_FALSE(SinkWrite(in, "x", 1));  // stays failed
      GzipAbandon(&g);
    }
    EXPECT_EQ(f.refused, 1);
    EXPECT_EQ(whole.compare(0, f.got.size(), f.got), 0);
  }
}

}  // namespace
