/*
 * Encodes RGB pixels as a PNG in memory with libpng and puts the diver picture beside a pose file
 * in that form. EncodeRgbPng prepares the row pointers and a PngSink; Encode drives libpng, whose
 * callbacks append to the caller's vector and keep the message texts. An error jumps straight back
 * into Encode, which is why the row vector lives one level up. The file is written only after the
 * whole picture has been encoded.
 */
#include "console/png_thumbnail.h"

#include <png.h>
#include <strings.h>

#include <cstdio>

#include "fileio/fileio.h"
#include "thumbnail/diver.h"

namespace {

// Where libpng's output and its messages go.
struct PngSink {
  std::vector<uint8_t>* out;
  char message[512];
  char warning[256];  // libpng often gives the detail of an error as a warning just before it
};

void AppendBytes(png_structp png, png_bytep data, size_t len) {
  PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + len);
}

// A vector needs no flushing, but with a null pointer here libpng would fall back on its own flush
// for a FILE.
void Flush(png_structp) {}

// libpng requires that an error handler never returns, hence the jump to the setjmp in Encode.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  PngSink* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->warning[0]) {
    // Both parts are cut to 240 characters, so at most 240 + 240 + 3 = 483 go into the 512 bytes.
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
  // setjmp gives 0 at first and 1 after OnError's jump, when the message is already filled in. The
  // calls that write must come after it.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(sink->message, sizeof sink->message, "libpng could not start");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, sink, AppendBytes, Flush);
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

bool EncodeRgbPng(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>* png,
                  std::string* err) {
  png->clear();
  std::vector<png_const_bytep> rows(height);
  // Widening y first keeps the product out of 32 bits: row 39999 at width 40000 starts at byte
  // 4799880000.
  for (uint32_t y = 0; y < height; ++y) rows[y] = rgb + size_t{y} * width * 3;
  PngSink sink{png, {}, {}};
  if (Encode(&sink, rows.data(), width, height)) return true;
  // Drops the bytes that were appended before the error.
  png->clear();
  *err = sink.message;
  return false;
}

uint64_t PngThumbnailBytes() {
  std::vector<uint8_t> png;
  std::string why;
  return EncodeRgbPng(DiverPicture().data(), kDiverSide, kDiverSide, &png, &why) ? png.size() : 0;
}

bool WritePngThumbnailFor(const std::string& pose_path, std::string* err, FileSet* set) {
  const std::string path = PngPathFor(pose_path);
  // also the same file where case is not told apart
  if (strcasecmp(path.c_str(), pose_path.c_str()) == 0) {
    *err =
        path +
        ": the PNG thumbnail would replace the pose file itself; give the pose file another ending";
    return false;
  }
  std::vector<uint8_t> png;
  std::string why;
  if (!EncodeRgbPng(DiverPicture().data(), kDiverSide, kDiverSide, &png, &why)) {
    *err = path + ": " + why;
    return false;
  }
  return WriteFileSafely(path, png.data(), png.size(), err, set);
}
