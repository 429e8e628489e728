#include "thumbnail/thumbnail.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "thumbnail/packbits_unpack_test.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Picture = std::array<uint8_t, kDiverBytes>;

Bytes FromHex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return b;
}

uint32_t U16(const Bytes& b, size_t at) { return uint32_t{b.at(at)} << 8 | b.at(at + 1); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) << 16 | U16(b, at + 2); }
Bytes Slice(const Bytes& b, size_t at, size_t n) {
  if (at + n > b.size()) return {};
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
               b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// The picture from its picFrame to its pixel data, as the picture format has it for a 91 x 91
// direct-colour picture (written out here by hand, apart from the writer's code).
const Bytes kPictureHead = FromHex(
    "00 00 00 00 00 5B 00 5B  00 11 02 FF  0C 00 FF FE 00 00  00 48 00 00  00 48 00 0000 00 00 00 "
    "00 5B 00 5B  00 00 00 00  00 01 00 0A 00 00 00 00 02 58 02 5800 9A 00 00 00 FF 81 6C  00 00 "
    "00 00 00 5B 00 5B  00 00 00 04 00 00 00 0000 00 00 48 00 00 00 48  00 10 00 20 00 04 00 08  "
    "00 00 00 00 01 FF C2 C0 00 00 00 0000 00 00 00 00 5B 00 5B  00 00 00 00 00 5B 00 5B  00 00");
// The resource map after its copy of the file header.
const Bytes kMapTail = FromHex(
    "00 00 00 00 00 00 00 00 00 1C 00 32  00 00 50 49 43 54 00 00 00 0A00 80 00 00 00 00 00 00 00 "
    "00 00 00  07 70 72 65 76 69 65 77");

struct Decoded {
  Bytes picture;  // the PICT resource's data
  Bytes rgb;      // its pixels, unpacked
  size_t pixel_data_len = 0;
  std::vector<std::string> broken_rules;  // token rules the rows break, "row Y: RULE" each
};

// Walks the resource fork to its one PICT resource, checks every field that does not depend on
// the pixels, and unpacks the rows, noting the token rules they break.
void Decode(const Bytes& file, Decoded* d) {
  ASSERT_GE(file.size(), 16u);
  uint32_t data_offset = U32(file, 0), map_offset = U32(file, 4);
  uint32_t data_len = U32(file, 8), map_len = U32(file, 12);
  EXPECT_EQ(data_offset, 256u);
  EXPECT_EQ(map_len, 58u);
  EXPECT_EQ(data_offset + data_len, map_offset) << "the data area ends where the map begins";
  ASSERT_EQ(file.size(), size_t{map_offset} + map_len) << "the map ends the file";
  EXPECT_EQ(Slice(file, 16, 240), Bytes(240, 0));

  // The map: its copy of the header, then one type, PICT, with one resource, ID 128, "preview".
  EXPECT_EQ(Slice(file, map_offset, 16), Slice(file, 0, 16));
  EXPECT_EQ(Slice(file, map_offset + 16, 42), kMapTail);
  uint32_t type_list = map_offset + U16(file, map_offset + 24);
  uint32_t name_list = map_offset + U16(file, map_offset + 26);
  ASSERT_EQ(U16(file, type_list), 0u) << "one type";
  ASSERT_EQ(Slice(file, type_list + 2, 4), FromHex("50 49 43 54"));
  ASSERT_EQ(U16(file, type_list + 6), 0u) << "one resource";
  uint32_t ref = type_list + U16(file, type_list + 8);
  EXPECT_EQ(U16(file, ref), 128u);
  uint32_t name = name_list + U16(file, ref + 2);
  EXPECT_EQ(Slice(file, name, 8), FromHex("07 70 72 65 76 69 65 77"));
  uint32_t length_word = data_offset + (U32(file, ref + 4) & 0xFFFFFF);
  uint32_t picture_len = U32(file, length_word);
  EXPECT_EQ(size_t{picture_len} + 4, data_len) << "the one resource fills the data area";
  d->picture = Slice(file, length_word + 4, picture_len);
  ASSERT_EQ(d->picture.size(), picture_len);
  const Bytes& pic = d->picture;

  // The picture: picSize, the fixed fields, the rows, the alignment byte, OpEndPic.
  EXPECT_EQ(U16(pic, 0), picture_len);
  ASSERT_EQ(Slice(pic, 2, kPictureHead.size()), kPictureHead);
  size_t at = kThumbnailPixelDataOffset;
  for (int y = 0; y < kDiverSide; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    ASSERT_LE(at + 2, pic.size());
    size_t count = U16(pic, at);
    ASSERT_LE(at + 2 + count, pic.size());
    Bytes row;
    std::vector<PackBitsToken> tokens;
    std::string err;
    ASSERT_TRUE(UnpackBits(pic.data() + at + 2, count, &row, &tokens, &err)) << err;
    ASSERT_EQ(row.size(), kThumbnailRowBytes);
    EXPECT_EQ(Slice(row, 0, 91), Bytes(91, 0)) << "high-order bytes";
    for (const std::string& rule : BrokenTokenRules(row, tokens))
      d->broken_rules.push_back("row " + std::to_string(y) + ": " + rule);
    for (size_t x = 0; x < kDiverSide; ++x)
      for (size_t c = 0; c < 3; ++c) d->rgb.push_back(row[(c + 1) * kDiverSide + x]);
    at += 2 + count;
  }
  d->pixel_data_len = at - kThumbnailPixelDataOffset;
  if (d->pixel_data_len % 2) {
    EXPECT_EQ(pic.at(at), 0) << "alignment byte";
    ++at;
  }
  EXPECT_EQ(at % 2, 0u);
  EXPECT_EQ(Slice(pic, at, 2), FromHex("00 FF")) << "OpEndPic";
  EXPECT_EQ(at + 2, pic.size()) << "OpEndPic ends the picture";
}

Picture White() {
  Picture p;
  p.fill(0xFF);
  return p;
}

// Two grey pixels side by side at the left of row 3: three two-byte literals make that row, and so
// the pixel data, odd in length.
Picture WhiteWithPair() {
  Picture p = White();
  for (size_t i = 0; i < 6; ++i) p[3 * 91 * 3 + i] = 0xF4;
  return p;
}

TEST(Thumbnail, DecodesToItsPicture) {
  struct Case {
    const char* name;
    Picture picture;
    size_t pixel_data_len;  // 0: not pinned
    size_t file_len;
  } cases[] = {
      {"diver", {}, 0, 0},
      {"white", White(), 91 * 10, 256 + 4 + 122 + 910 + 2 + 58},
      {"odd pixel data", WhiteWithPair(), 90 * 10 + 19, 256 + 4 + 122 + 919 + 1 + 2 + 58},
  };
  std::copy(DiverPicture().begin(), DiverPicture().end(), cases[0].picture.begin());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = BuildThumbnail(c.picture);
    Decoded d;
    ASSERT_NO_FATAL_FAILURE(Decode(file, &d));
    EXPECT_EQ(d.rgb, Bytes(c.picture.begin(), c.picture.end()));
    EXPECT_EQ(d.broken_rules, std::vector<std::string>());
    if (c.pixel_data_len) {
      EXPECT_EQ(d.pixel_data_len, c.pixel_data_len);
      EXPECT_EQ(file.size(), c.file_len);
    }
  }
}

// RSR hands the one image, which is the diver's thumbnail, to the sink after what it holds.
TEST(Thumbnail, RsrWritesTheDiversThumbnailToTheSink) {
  std::string got = "\x01\x02";
  ASSERT_TRUE(RSR(StringSink(&got)));
  ASSERT_GT(got.size(), 2u);
  EXPECT_EQ(got.substr(0, 2), "\x01\x02");
  const Bytes image(got.begin() + 2, got.end());
  Decoded d;
  ASSERT_NO_FATAL_FAILURE(Decode(image, &d));
  EXPECT_EQ(d.rgb, Bytes(DiverPicture().begin(), DiverPicture().end()));
  EXPECT_EQ(image, ThumbnailImage());  // the bytes the thumbnail files are written from
  EXPECT_EQ(image.size(), ThumbnailBytes());
}

Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ThumbnailFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::path(testing::TempDir()) /
        ("thumbnail_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string In(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// ImageMagick's own reader, where it is installed: a PICT file is the picture after a 512-byte
// header of zeros.  ImageMagick sizes its canvas by the clip region (600 x 600) and draws the
// 91 x 91 pixel map at its top left, so the test reads that corner back.
TEST_F(ThumbnailFile, ImageMagickReadsThePicture) {
#ifdef _WIN32
  GTEST_SKIP() << "ImageMagick's convert is run as a POSIX program";
#endif
  const char* convert = "/usr/bin/convert";
  if (!std::filesystem::exists(convert)) GTEST_SKIP() << convert << " is not installed";
  Decoded d;
  ASSERT_NO_FATAL_FAILURE(Decode(ThumbnailImage(), &d));
  std::string pict = In("diver.pict"), rgb = In("diver.rgb");
  {
    std::ofstream out(pict, std::ios::binary);
    Bytes file(512, 0);
    file.insert(file.end(), d.picture.begin(), d.picture.end());
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    ASSERT_TRUE(out.good());
  }
  std::string command = std::string(convert) + " 'PICT:" + pict +
                        "' -crop 91x91+0+0 +repage -depth 8 'RGB:" + rgb + "' 2>&1";
  std::string said;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) said += buf;
  int status = pclose(p);
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(ReadFile(rgb), Bytes(DiverPicture().begin(), DiverPicture().end()));
}

}  // namespace
