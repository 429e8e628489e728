// The picture of the library thumbnail: a frogman swimming down to the left, head at the lower
// left, fins at the upper right, on white.  Its source is diver.svg; make-diver.sh rasterises it
// into the pixel map diver.inc, which the build turns into the bytes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

/// Width and height of the picture (pixels).
constexpr int kDiverSide = 91;
/// Bytes of the picture: three a pixel.
constexpr size_t kDiverBytes = size_t{kDiverSide} * kDiverSide * 3;

/// The diver: kDiverBytes bytes, red, green, blue for each pixel, rows top first, each row from the
/// leftmost pixel to the rightmost.  Fixed at build time.
std::span<const uint8_t, kDiverBytes> DiverPicture();
