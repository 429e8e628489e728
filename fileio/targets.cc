#include "fileio/targets.h"

#include "fileio/targets-sys.h"

namespace {

// False, with "PATH: REASON" in *err (when err is given).
bool Failed(const std::string& path, uint32_t code, std::string* err) {
  if (err) *err = path + ": " + SysReason(code);
  return false;
}

// a and b are the same bytes, the letters A to Z in either case where fold.
bool SameLetters(const std::string& a, const std::string& b, bool fold) {
  if (!fold) return a == b;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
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
          : SameLetters(a.folder, b.folder, SysPathsIgnoreCase());
  return same_folder && SameLetters(a.name, b.name, a.folds_case || b.folds_case);
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && SysIsSeparator(path.back());
}

size_t FolderLength(const std::string& path) {
  size_t n = path.size();
  while (n > 0 && !SysIsSeparator(path[n - 1])) --n;
  return n;
}

bool FoldsCase(const std::string& folder, bool* folds, std::string* err, OwnedFile* probe) {
  *folds = false;
  OwnedFile own;
  if (!probe) probe = &own;
  uint32_t unremoved = 0;
  const uint32_t code = SysFoldsCase(folder, folds, probe, &unremoved);
  if (code != 0) return Failed(folder, code, err);
  if (unremoved == 0) return true;
  if (err) *err = probe->path + ": it could not be removed: " + SysReason(unremoved);
  return false;
}

bool FreeBytes(const std::string& folder, uint64_t* bytes, std::string* err) {
  const uint32_t code = SysFreeBytes(folder, bytes);
  return code == 0 || Failed(folder, code, err);
}
