#include "thumbnail/diver.h"

#include <array>

namespace {

struct DiverColour {
  char ch;
  uint8_t r, g, b;
};

#include "thumbnail/diver.inc"

constexpr const DiverColour* ColourOf(char ch) {
  for (const DiverColour& c : kDiverPalette)
    if (c.ch == ch) return &c;
  return nullptr;
}

// Every row is 91 characters of the palette.
constexpr bool RowsArePaletteCharacters() {
  for (const auto& row : kDiverRows) {
    if (row[kDiverSide] != '\0') return false;
    for (int x = 0; x < kDiverSide; ++x)
      if (ColourOf(row[x]) == nullptr) return false;
  }
  return true;
}
static_assert(RowsArePaletteCharacters(), "diver.inc: a row is not 91 characters of its palette");

// The library shows a margin: only rows 3 to 89 and columns 2 to 89 hold anything but white.
constexpr bool WhiteOutsideTheFrame() {
  const DiverColour* white = ColourOf(kDiverRows[0][0]);
  if (white->r != 0xFF || white->g != 0xFF || white->b != 0xFF) return false;
  for (int y = 0; y < kDiverSide; ++y)
    for (int x = 0; x < kDiverSide; ++x)
      if ((y < 3 || y > 89 || x < 2 || x > 89) && ColourOf(kDiverRows[y][x]) != white) return false;
  return true;
}
static_assert(WhiteOutsideTheFrame(),
              "diver.inc: the picture leaves rows 3 to 89 and columns 2 to 89");

constexpr std::array<uint8_t, kDiverBytes> Rasterise() {
  std::array<uint8_t, kDiverBytes> rgb{};
  size_t i = 0;
  for (const auto& row : kDiverRows) {
    for (int x = 0; x < kDiverSide; ++x) {
      const DiverColour* c = ColourOf(row[x]);
      rgb[i++] = c->r;
      rgb[i++] = c->g;
      rgb[i++] = c->b;
    }
  }
  return rgb;
}

constexpr std::array<uint8_t, kDiverBytes> kDiverRgb = Rasterise();

}  // namespace

std::span<const uint8_t, kDiverBytes> DiverPicture() { return kDiverRgb; }
