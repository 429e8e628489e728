#include "fileio/targets.h"

#include "fileio/targets-sys.h"

namespace {

// False, with "PATH: REASON" in *err (when err is given).
bool Failed(const std::string& path, uint32_t code, std::string* err) {
  if (err) *err = path + ": " + SysReason(code);
  return false;
}

}  // namespace

bool InspectTarget(const std::string& path, TargetInfo* t, std::string* err) {
  const uint32_t code = SysInspect(path, t);
  return code == 0 || Failed(path, code, err);
}

bool SameTarget(const TargetInfo& a, const TargetInfo& b) {
  if (a.exists && b.exists && a.volume == b.volume && a.index == b.index) return true;
  const bool same_folder =
      a.folder_index != 0 || b.folder_index != 0
          ? a.folder_volume == b.folder_volume && a.folder_index == b.folder_index
          : a.folder == b.folder;
  if (!same_folder) return false;
  if (!a.folds_case && !b.folds_case) return a.name == b.name;
  if (a.name.size() != b.name.size()) return false;
  for (size_t i = 0; i < a.name.size(); ++i) {
    char x = a.name[i], y = b.name[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && SysIsSeparator(path.back());
}

size_t FolderLength(const std::string& path) {
  size_t n = path.size();
  while (n > 0 && !SysIsSeparator(path[n - 1])) --n;
  return n;
}

bool FoldsCase(const std::string& folder, bool* folds, std::string* err) {
  *folds = false;
  const uint32_t code = SysFoldsCase(folder, folds);
  return code == 0 || Failed(folder, code, err);
}

bool FreeBytes(const std::string& folder, uint64_t* bytes, std::string* err) {
  const uint32_t code = SysFreeBytes(folder, bytes);
  return code == 0 || Failed(folder, code, err);
}
