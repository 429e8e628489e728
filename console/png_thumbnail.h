// The library thumbnail as a PNG: the diver picture of the .rsr thumbnail, for the pose libraries
// that look for a PNG with the pose file's base name beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fileio.h"
#include "naming/naming.h"

/// Encodes width x height pixels of 8-bit RGB (red, green, blue a pixel, rows top first, each row
/// from the leftmost pixel) as a PNG file into *png, replacing its content.  False, with libpng's
/// reason in *err, when encoding fails.
bool EncodeRgbPng(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>* png,
                  std::string* err);

/// Writes the diver picture as a PNG beside pose_path (at PngPathFor's path) safely; with set, as
/// the set's next member.  False, with "PATH: REASON" in *err, when it cannot be written or its
/// path is the pose path itself.
bool WritePngThumbnailFor(const std::string& pose_path, std::string* err, FileSet* set = nullptr);

/// The size of the PNG thumbnail file (bytes); 0 when it cannot be encoded.
uint64_t PngThumbnailBytes();
