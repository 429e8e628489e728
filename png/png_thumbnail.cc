#include "png/png_thumbnail.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "thumbnail/diver.h"

namespace {

// Where libpng's output and its messages go.
struct PngSink {
  Sink out;
  bool refused;  // the sink refused bytes: the encoding was stopped there
  char message[512];
  char warning[256];  // libpng often gives the detail of an error as a warning just before it
};

void HandOn(png_structp png, png_bytep data, size_t len) {
  PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (SinkWrite(sink->out, data, len)) return;
  sink->refused = true;
  png_error(png, "the bytes could not be written");
}

void Flush(png_structp) {}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  PngSink* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->warning[0]) {
    std::snprintf(sink->message, sizeof sink->message, "%.240s (%.240s)", message, sink->warning);
  } else {
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
  }
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  PngSink* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->warning, sizeof sink->warning, "%s", message);
}

// Runs libpng over the rows.  Only plain data lives in this frame, so the jump back from an error
// skips no destructor.
bool Encode(PngSink* sink, png_const_bytep const* rows, uint32_t width, uint32_t height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnError, OnWarning);
  if (!png) {
    std::snprintf(sink->message, sizeof sink->message, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(sink->message, sizeof sink->message, "libpng could not start");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, sink, HandOn, Flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 72 pixels an inch, as in the .rsr picture
  png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows[y]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodeRgbPng(const uint8_t* rgb, uint32_t width, uint32_t height, Sink sink,
                  std::string* err) {
  std::vector<png_const_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = rgb + size_t{y} * width * 3;
  PngSink out{sink, false, {}, {}};
  if (Encode(&out, rows.data(), width, height)) return true;
  *err = out.refused ? "" : out.message;
  return false;
}

bool WritePngThumbnail(Sink sink, std::string* err) {
  return EncodeRgbPng(DiverPicture().data(), kDiverSide, kDiverSide, sink, err);
}

uint64_t PngThumbnailBytes() {
  uint64_t bytes = 0;
  std::string why;
  return WritePngThumbnail(CountSink(&bytes), &why) ? bytes : 0;
}
