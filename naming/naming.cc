#include "naming/naming.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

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

std::string MotionPathFor(const std::string& main_path) {
  return main_path.substr(0, main_path.size() - 4) + ".bvh";
}

std::string CompressedPosePathFor(const std::string& pose_path) {
  if (!EndsInPz2(pose_path.c_str())) return pose_path + ".p2z";
  return pose_path.substr(0, pose_path.size() - 4) + ".p2z";
}
