#include "fileio/paths-win32.h"

#include <windows.h>

#include <cwchar>

#include "text/utf8.h"

namespace winpath {

bool Widen(const std::string& s, std::wstring* w) { return Utf8ToUtf16(s, Utf16Mode::kStrict, w); }

std::string Narrow(const wchar_t* w, size_t len) {
  std::string s;
  Utf16ToUtf8(std::wstring_view(w, len), Utf16Mode::kLenient, &s);
  return s;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) {
  return s.compare(0, std::wcslen(prefix), prefix) == 0;
}

uint32_t FullPath(const std::string& path, std::wstring* full) {
  std::wstring w;
  if (!Widen(path, &w)) return ERROR_NO_UNICODE_TRANSLATION;
  if (w.empty()) return ERROR_PATH_NOT_FOUND;
  if (StartsWith(w, L"\\\\?\\")) {
    *full = w;
    return 0;
  }
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  for (;;) {
    if (n == 0) return GetLastError();
    full->assign(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, full->data(), nullptr);
    if (got == 0) return GetLastError();
    if (got < n) {
      full->resize(got);
      return 0;
    }
    n = got;  // the working folder changed in between: once more with the larger size
  }
}

std::wstring LongForm(const std::wstring& full) {
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

uint32_t LongPath(const std::string& path, std::wstring* out) {
  std::wstring full;
  const uint32_t code = FullPath(path, &full);
  if (code != 0) return code;
  *out = LongForm(full);
  return 0;
}

std::wstring Upper(std::wstring s) {
  if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

void ReadIdentity(const std::wstring& w, uint32_t flags, uint64_t* volume, uint64_t* index) {
  const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    *volume = info.dwVolumeSerialNumber;
    *index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
}

}  // namespace winpath
