#include "naming/naming.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace {

/// Code points first, first + stride, ... (count of them) fold to themselves plus delta.
struct FoldRun {
  char32_t first;
  uint16_t count;
  uint8_t stride;
  int32_t delta;
};

constexpr FoldRun kFoldRuns[] = {
#include "naming/casefold_table.inc"
};

/// The ASCII letters of text in capitals.
std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool SamePz2Ending(const char* end4) {
  static const char kEnding[] = ".pz2";
  for (int i = 0; i < 4; ++i) {
    char c = end4[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEnding[i]) return false;
  }
  return true;
}

}  // namespace

bool EndsInPz2(const char* path) {
  const size_t len = std::strlen(path);
  return len >= 5 && SamePz2Ending(path + len - 4);
}

void MakeFinDefault(const char* file, const char* suffix, char* out) {
  const size_t len = std::strlen(file);
  std::memcpy(out, file, len - 4);
  std::memcpy(out + len - 4, suffix, std::strlen(suffix) + 1);
}

bool ThumbnailPathFor(const std::string& pose_path, std::string* rsr, std::string* err) {
  if (pose_path.size() < 3) {
    *err = "the pose path \"" + pose_path +
           "\" is too short to name its thumbnail: it needs at least three characters";
    return false;
  }
  *rsr = pose_path;
  rsr->replace(rsr->size() - 3, 3, "rsr");
  return true;
}

std::string PngPathFor(const std::string& pose_path) {
  const size_t slash = pose_path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = pose_path.rfind('.');
  if (dot == std::string::npos || dot <= name) return pose_path + ".png";
  return pose_path.substr(0, dot) + ".png";
}

char32_t SimpleCaseFold(char32_t c) {
  // The last run that starts at or before c.
  size_t lo = 0, hi = std::size(kFoldRuns);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (kFoldRuns[mid].first <= c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return c;
  const FoldRun& r = kFoldRuns[lo - 1];
  const char32_t offset = c - r.first;
  if (offset % r.stride != 0 || offset / r.stride >= r.count) return c;
  return static_cast<char32_t>(static_cast<int64_t>(c) + r.delta);
}

std::string FoldCase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const size_t start = i;
    bool valid = true;
    const char32_t c = Utf8Decode(name, &i, &valid);
    if (valid) {
      Utf8Append(SimpleCaseFold(c), &out);
    } else {
      out.append(name.substr(start, i - start));
    }
  }
  return out;
}

bool SameNameAnyCase(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

bool IsWindowsDeviceName(std::string_view name) {
  const auto trim = [](std::string_view s, std::string_view blanks) {
    while (!s.empty() && blanks.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
  };
  name = trim(name, ". ");
  name = trim(name.substr(0, name.find_first_of(".:")), " ");
  const std::string base = AsciiUpper(name);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (base == device) return true;
  }
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const std::string_view number = std::string_view(base).substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" ||
         number == "\u00B2" || number == "\u00B3";
}

std::string MotionPathFor(const std::string& main_path) {
  return main_path.substr(0, main_path.size() - 4) + ".bvh";
}

std::string GlbPathFor(const std::string& main_path) {
  return main_path.substr(0, main_path.size() - 4) + ".glb";
}

std::string CompressedPosePathFor(const std::string& pose_path) {
  if (!EndsInPz2(pose_path.c_str())) return pose_path + ".p2z";
  return pose_path.substr(0, pose_path.size() - 4) + ".p2z";
}
