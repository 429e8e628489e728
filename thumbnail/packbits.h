// PackBits: the run-length packing of one QuickDraw pixel-map row.
//
// A token is a count byte c and its data: c from 0 to 127 is followed by c + 1 literal bytes; c
// from 130 to 254 is followed by one byte that stands for 257 - c equal bytes.  The count bytes
// 128, 129 and 255 are never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Longest stretch one repeat token holds (bytes).
constexpr size_t kPackBitsMaxRepeat = 127;
/// Shortest stretch a repeat token holds (bytes): two equal bytes stay literal.
constexpr size_t kPackBitsMinRepeat = 3;
/// Longest stretch one literal token holds (bytes).
constexpr size_t kPackBitsMaxLiteral = 128;

/// Appends the PackBits tokens of data[0, len) to *out.  Every stretch of three or more equal bytes
/// becomes repeat tokens of 127 bytes with the rest last; a rest of one or two bytes, which no
/// repeat token can hold, is made up to three from the token before it (128 bytes: 125 + 3).  The
/// bytes between such stretches become one literal token, or literal tokens of 128 bytes with the
/// rest last when there are more than 128 of them.
void PackBitsAppend(const uint8_t* data, size_t len, std::vector<uint8_t>* out);
