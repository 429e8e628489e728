// The library thumbnail as a PNG: the diver picture of the .rsr thumbnail, for the pose libraries
// that look for a PNG with the pose file's base name beside it.
#pragma once

#include <cstdint>
#include <string>

#include "sink/sink.h"

/// Encodes width x height pixels of 8-bit RGB (red, green, blue a pixel, rows top first, each row
/// from the leftmost pixel) as a PNG file into sink, handed on as libpng makes it (a chunk at a
/// time).  False when encoding fails, with libpng's reason in *err, or when the sink refused bytes,
/// with *err emptied (the sink's owner knows why).
bool EncodeRgbPng(const uint8_t* rgb, uint32_t width, uint32_t height, Sink sink, std::string* err);

/// The diver picture as a PNG thumbnail into sink; false as for EncodeRgbPng.
bool WritePngThumbnail(Sink sink, std::string* err);

/// The size of the PNG thumbnail file (bytes); 0 when it cannot be encoded.
uint64_t PngThumbnailBytes();
