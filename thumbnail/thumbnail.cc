#include "thumbnail/thumbnail.h"

#include "thumbnail/packbits.h"

namespace {

void put_zeros(std::vector<uint8_t>* out, size_t n) { out->insert(out->end(), n, 0); }

void put_text(std::vector<uint8_t>* out, const char* text) {
  while (*text) out->push_back(static_cast<uint8_t>(*text++));
}

// A QuickDraw rectangle: top, left, bottom, right.
void put_rect(std::vector<uint8_t>* out, uint16_t top, uint16_t left, uint16_t bottom,
              uint16_t right) {
  put_u16be(out, top);
  put_u16be(out, left);
  put_u16be(out, bottom);
  put_u16be(out, right);
}

void put_picture_rect(std::vector<uint8_t>* out) { put_rect(out, 0, 0, kDiverSide, kDiverSide); }

constexpr uint16_t kOpVersion = 0x0011;
constexpr uint16_t kOpHeader = 0x0C00;
constexpr uint16_t kOpClip = 0x0001;
constexpr uint16_t kOpDirectBitsRect = 0x009A;
constexpr uint16_t kOpEndPic = 0x00FF;
constexpr uint32_t kFixed72 = 72u << 16;  // 72.0 in 16.16 fixed point

// The picture, whose length is picture_len, around its packed pixel data.
void put_picture(std::vector<uint8_t>* out, uint16_t picture_len,
                 const std::vector<uint8_t>& pixels) {
  put_u16be(out, picture_len);  // picSize
  put_picture_rect(out);        // picFrame
  put_u16be(out, kOpVersion);
  put_u16be(out, 0x02FF);  // version 2
  put_u16be(out, kOpHeader);
  put_u16be(out, 0xFFFE);  // extended version 2 header (-2)
  put_u16be(out, 0);
  put_u32be(out, kFixed72);  // horizontal resolution
  put_u32be(out, kFixed72);  // vertical resolution
  put_picture_rect(out);     // source rectangle
  put_u32be(out, 0);
  put_u16be(out, kOpClip);
  put_u16be(out, 10);  // region size: a plain rectangle
  put_rect(out, 0, 0, 600, 600);
  put_u16be(out, kOpDirectBitsRect);
  put_u32be(out, 0x000000FF);  // baseAddr of a direct pixel map
  // rowBytes, as a pixel map
  put_u16be(out, static_cast<uint16_t>(0x8000 | kThumbnailRowBytes));
  put_picture_rect(out);       // bounds
  put_u16be(out, 0);           // pmVersion
  put_u16be(out, 4);           // packType: run-length by component
  put_u32be(out, 0);           // packSize
  put_u32be(out, 72);          // hRes, a plain integer here
  put_u32be(out, 72);          // vRes
  put_u16be(out, 16);          // pixelType: direct RGB
  put_u16be(out, 32);          // pixelSize
  put_u16be(out, 4);           // cmpCount
  put_u16be(out, 8);           // cmpSize
  put_u32be(out, 0);           // planeBytes
  put_u32be(out, 0x01FFC2C0);  // pmTable: no colour table follows
  put_u32be(out, 0);           // pmReserved
  put_picture_rect(out);       // source rectangle
  put_picture_rect(out);       // destination rectangle
  put_u16be(out, 0);           // transfer mode srcCopy
  out->insert(out->end(), pixels.begin(), pixels.end());
  if (pixels.size() % 2) put_u8(out, 0);  // so that OpEndPic starts at an even offset
  put_u16be(out, kOpEndPic);
}

void put_fork_header(std::vector<uint8_t>* out, uint32_t map_offset, uint32_t data_len) {
  put_u32be(out, kThumbnailDataOffset);
  put_u32be(out, map_offset);
  put_u32be(out, data_len);
  put_u32be(out, kThumbnailMapBytes);
}

// The resource map: one type, "PICT", holding one resource, ID 128, named "preview".
void put_map(std::vector<uint8_t>* out, uint32_t map_offset, uint32_t data_len) {
  put_fork_header(out, map_offset, data_len);  // the map's copy of the header
  put_u32be(out, 0);                           // handle to the next map
  put_u16be(out, 0);                           // file reference number
  put_u16be(out, 0);                           // fork attributes
  put_u16be(out, 28);                          // offset to the type list
  put_u16be(out, 50);                          // offset to the name list
  put_u16be(out, 0);                           // types minus one
  put_text(out, "PICT");
  put_u16be(out, 0);    // resources of this type minus one
  put_u16be(out, 10);   // offset from the type list to the reference list
  put_u16be(out, 128);  // resource ID
  put_u16be(out, 0);    // offset of its name in the name list
  put_u8(out, 0);       // resource attributes
  put_u8(out, 0);       // offset of its length word in the data area,
  put_u16be(out, 0);    //   24 bits
  put_u32be(out, 0);    // handle
  put_u8(out, 7);
  put_text(out, "preview");
}

}  // namespace

void RowByComponent(const uint8_t* rgb_row, uint8_t row[kThumbnailRowBytes]) {
  for (int x = 0; x < kDiverSide; ++x) {
    row[x] = 0;
    for (int c = 0; c < 3; ++c) row[(c + 1) * kDiverSide + x] = rgb_row[3 * x + c];
  }
}

std::vector<uint8_t> PackPixelData(std::span<const uint8_t, kDiverBytes> rgb) {
  std::vector<uint8_t> out;
  uint8_t row[kThumbnailRowBytes];
  std::vector<uint8_t> packed;
  for (size_t y = 0; y < kDiverSide; ++y) {
    RowByComponent(rgb.data() + size_t{3} * kDiverSide * y, row);
    packed.clear();
    PackBitsAppend(row, kThumbnailRowBytes, &packed);
    put_u16be(&out, static_cast<uint16_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

std::vector<uint8_t> BuildThumbnail(std::span<const uint8_t, kDiverBytes> rgb) {
  // A packed row takes at most 369 bytes with its count, so every length fits its field.
  std::vector<uint8_t> pixels = PackPixelData(rgb);
  size_t picture_len = kThumbnailPixelDataOffset + pixels.size() + pixels.size() % 2 + 2;
  uint32_t data_len = static_cast<uint32_t>(4 + picture_len);
  uint32_t map_offset = static_cast<uint32_t>(kThumbnailDataOffset) + data_len;

  std::vector<uint8_t> out;
  out.reserve(map_offset + kThumbnailMapBytes);
  put_fork_header(&out, map_offset, data_len);
  put_zeros(&out, kThumbnailDataOffset - out.size());  // reserved for the system, application data
  put_u32be(&out, static_cast<uint32_t>(picture_len));
  put_picture(&out, static_cast<uint16_t>(picture_len), pixels);
  put_map(&out, map_offset, data_len);
  return out;
}

const std::vector<uint8_t>& ThumbnailImage() {
  static const std::vector<uint8_t> image = BuildThumbnail(DiverPicture());
  return image;
}

bool RSR(Sink sink) {
  const std::vector<uint8_t>& image = ThumbnailImage();
  return SinkWrite(sink, image.data(), image.size());
}

bool WriteThumbnailFor(Sink sink) { return RSR(sink); }

uint64_t ThumbnailBytes() { return ThumbnailImage().size(); }
