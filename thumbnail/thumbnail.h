// The library thumbnail: the file beside each pose file that the pose library shows as its preview.
//
// The file is a bare Macintosh resource fork (no header before it) holding one resource: a
// QuickDraw version 2 picture, type "PICT", ID 128, name "preview", 91 x 91 pixels of 32-bit direct
// colour packed row by row with PackBits.  All integers in it are big-endian.  The picture is the
// diver, so the image is the same bytes for every pose file and in every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sink/sink.h"
#include "thumbnail/diver.h"

/// Bytes of one unpacked pixel-map row: 91 high-order bytes (all 0), then 91 red, 91 green, 91
/// blue.
constexpr size_t kThumbnailRowBytes = 4 * size_t{kDiverSide};
/// Offset of the resource data area in the file (bytes).
constexpr size_t kThumbnailDataOffset = 256;
/// Length of the resource map (bytes); the map ends the file.
constexpr size_t kThumbnailMapBytes = 58;
/// Offset of the packed pixel data in the picture (bytes).
constexpr size_t kThumbnailPixelDataOffset = 122;

/// Lays out one row of 91 pixels (red, green, blue each, leftmost first) by component into row.
void RowByComponent(const uint8_t* rgb_row, uint8_t row[kThumbnailRowBytes]);

/// The packed pixel data of a 91 x 91 picture (red, green, blue a pixel, rows top first): for each
/// row a big-endian 2-byte count, then that many bytes of PackBits tokens for its 364 bytes by
/// component.
std::vector<uint8_t> PackPixelData(std::span<const uint8_t, kDiverBytes> rgb);

/// The whole thumbnail file for a 91 x 91 picture: resource fork header, data area holding the
/// picture's length and the picture (with an alignment byte after odd-length pixel data), and the
/// map.
std::vector<uint8_t> BuildThumbnail(std::span<const uint8_t, kDiverBytes> rgb);

/// The thumbnail of the diver, built at the first call; the same bytes at every call and in every
/// run.
const std::vector<uint8_t>& ThumbnailImage();

/// Hands the thumbnail image (ThumbnailBytes() bytes) to sink in one write; false when the sink
/// refused it.
bool RSR(Sink sink);

/// The thumbnail file that stands beside a pose file (at ThumbnailPathFor's path), into sink: the
/// image, written by RSR.  False when the sink refused it.
bool WriteThumbnailFor(Sink sink);

/// The size of the thumbnail file (bytes): the same for every pose and every run.
uint64_t ThumbnailBytes();
