// The Windows half of safe file writing: CreateFileA(CREATE_NEW), WriteFile, FlushFileBuffers,
// CloseHandle, MoveFileExA(MOVEFILE_REPLACE_EXISTING), DeleteFileA.
#include <windows.h>

#include "fileio/fileio-sys.h"

namespace {

// The largest piece handed to one WriteFile call, which counts in a DWORD.
constexpr size_t kMaxWriteChunk = size_t{1} << 30;

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

uint32_t SysCreateNew(const std::string& path, intptr_t* handle) {
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  *handle = reinterpret_cast<intptr_t>(h);
  return 0;
}

bool SysIsTaken(uint32_t code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

uint32_t SysWriteAll(intptr_t handle, const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const DWORD want = static_cast<DWORD>(len < kMaxWriteChunk ? len : kMaxWriteChunk);
    DWORD done = 0;
    if (!WriteFile(AsHandle(handle), p, want, &done, nullptr)) return GetLastError();
    if (done == 0) return ERROR_WRITE_FAULT;  // a file that takes nothing: never loop on it
    p += done;
    len -= done;
  }
  return 0;
}

void SysStartWriteback(intptr_t, uint64_t, uint64_t) {}

uint32_t SysFlush(intptr_t handle) { return FlushFileBuffers(AsHandle(handle)) ? 0 : GetLastError(); }

uint32_t SysClose(intptr_t handle) { return CloseHandle(AsHandle(handle)) ? 0 : GetLastError(); }

uint32_t SysReplace(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : GetLastError();
}

void SysRemove(const std::string& path) { DeleteFileA(path.c_str()); }

std::string SysReason(uint32_t code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) {
    --n;
  }
  if (n == 0) return "system error " + std::to_string(code);
  return std::string(text, n);
}

uint32_t SysNotOpen() { return ERROR_INVALID_HANDLE; }

uint32_t SysProcessId() { return GetCurrentProcessId(); }
