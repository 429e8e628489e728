#include "png/png_thumbnail.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "thumbnail/diver.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  Bytes rgb;
  std::string err;
};

// Reads a PNG back with libpng's own reader, as 8-bit RGB.
Decoded DecodePng(const Bytes& png) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    d.err = image.message;
    return d;
  }
  image.format = PNG_FORMAT_RGB;
  d.width = image.width;
  d.height = image.height;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  d.ok = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
  if (!d.ok) d.err = image.message;
  png_image_free(&image);
  return d;
}

Bytes Diver() { return Bytes(DiverPicture().begin(), DiverPicture().end()); }

TEST(PngThumbnail, DecodesToExactlyThePicture) {
  // The diver, and a small picture that is neither square nor the same in every row or channel.
  Bytes odd;
  for (int i = 0; i < 5 * 3 * 3; ++i) odd.push_back(static_cast<uint8_t>(i * 37 + 1));
  const struct {
    Bytes rgb;
    uint32_t width, height;
  } cases[] = {{Diver(), kDiverSide, kDiverSide}, {odd, 5, 3}, {odd, 3, 5}};
  for (const auto& c : cases) {
    std::string bytes;
    std::string err;
    ASSERT_TRUE(EncodeRgbPng(c.rgb.data(), c.width, c.height, StringSink(&bytes), &err)) << err;
    const Bytes png(bytes.begin(), bytes.end());
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    const Decoded d = DecodePng(png);
    ASSERT_TRUE(d.ok) << d.err;
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.rgb, c.rgb) << c.width << " x " << c.height;
  }
}

TEST(PngThumbnail, EncodingFailureIsReportedNotThrown) {
  const uint8_t pixel[3] = {1, 2, 3};
  std::string png;
  std::string err;
  EXPECT_FALSE(EncodeRgbPng(pixel, 0, 1, StringSink(&png), &err));  // libpng refuses a zero width
  EXPECT_FALSE(err.empty()) << "libpng's reason is passed on";      // its wording is libpng's own
}

// The thumbnail the set's files are written from is the diver, and its size is the one the set's
// room check counts.
TEST(PngThumbnail, TheThumbnailIsTheDiverAtItsCountedSize) {
  std::string bytes, err;
  ASSERT_TRUE(WritePngThumbnail(StringSink(&bytes), &err)) << err;
  EXPECT_EQ(bytes.size(), PngThumbnailBytes());
  const Decoded d = DecodePng(Bytes(bytes.begin(), bytes.end()));
  ASSERT_TRUE(d.ok) << d.err;
  EXPECT_EQ(d.width, uint32_t{kDiverSide});
  EXPECT_EQ(d.rgb, Diver());
}

}  // namespace
