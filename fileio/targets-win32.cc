// The Windows half of the checks before a set is written: GetFullPathNameW for the folder,
// GetFileAttributesW and the file's identity for what stands at a target, GetDiskFreeSpaceExW for
// the room.
#include <windows.h>

#include <string>

#include "fileio/paths-win32.h"
#include "fileio/targets-sys.h"
#include "fileio/targets.h"
#include "naming/naming.h"

namespace {

using namespace winpath;

}  // namespace

std::string SysReason(uint32_t code) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                           sizeof text / sizeof text[0], nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ' ||
                   text[n - 1] == L'.')) {
    --n;
  }
  if (n == 0) return "system error " + std::to_string(code);
  return Narrow(text, n);
}

bool SysPathsIgnoreCase() { return true; }

bool SysIsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

uint32_t SysInspect(const std::string& path, TargetInfo* t) {
  *t = TargetInfo{};
  std::wstring full;
  if (const uint32_t code = FullPath(path, &full)) return code;
  t->dest = path;
  size_t cut = full.size();
  while (cut > 0 && full[cut - 1] != L'\\' && full[cut - 1] != L'/') --cut;
  // The folder as typed, for the messages that show it, without its last separator but for a
  // root's (C:\ stays as it is).
  std::wstring folder = full.substr(0, cut);
  if (folder.size() > 1 && folder.back() == L'\\' && folder[folder.size() - 2] != L':')
    folder.pop_back();
  t->folder = Narrow(folder.c_str(), folder.size());
  const std::wstring typed = full.substr(cut);
  const std::wstring name = Upper(typed);
  t->name = Narrow(name.c_str(), name.size());
  // One rule for the names kept for devices, the page's too.
  t->device_name = IsWindowsDeviceName(Narrow(typed.c_str(), typed.size()));
  if (t->device_name) return 0;  // no file: the make command refuses the name as such
  // The folder's identity, so that one folder reached under two names (a mapped or subst drive, a
  // junction, a share) is known as one.
  if (!folder.empty()) ReadIdentity(LongForm(folder), 0, &t->folder_volume, &t->folder_index);
  const std::wstring w = LongForm(full);
  const DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 0 : code;
  }
  t->exists = true;
  t->is_folder = (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
  t->link_refused = !t->is_folder && (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  t->read_only = !t->is_folder && (attr & FILE_ATTRIBUTE_READONLY) != 0;
  ReadIdentity(w, 0, &t->volume, &t->index);
  return 0;
}

uint32_t SysFoldsCase(const std::string&, bool* folds, OwnedFile*, uint32_t*) {
  *folds = true;  // names are compared in upper case on Windows anyway
  return 0;
}

uint32_t SysFreeBytes(const std::string& folder, uint64_t* bytes) {
  std::wstring w;
  if (const uint32_t code = LongPath(folder, &w)) return code;
  if (!w.empty() && w.back() != L'\\') w += L'\\';
  ULARGE_INTEGER avail;
  if (!GetDiskFreeSpaceExW(w.c_str(), &avail, nullptr, nullptr)) return GetLastError();
  *bytes = avail.QuadPart;
  return 0;
}
