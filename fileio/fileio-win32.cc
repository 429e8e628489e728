// The Windows half of safe file writing: CreateFileW(CREATE_NEW), WriteFile, FlushFileBuffers,
// CloseHandle, MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), DeleteFileW.
//
// Paths come in as UTF-8 and go to the wide calls in the long-path form ("\\?\C:\..." and
// "\\?\UNC\server\share\..."), made from the full path, so that a path the system can hold is never
// refused for the length of MAX_PATH, nor because the temporary file's name is longer than the
// target's.  The set's lock is a named mutex derived from the folder's identity (volume and file
// index): nothing is left on the disk, and the system drops it with the process.
#include <windows.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/fileio-sys.h"
#include "fileio/paths-win32.h"

namespace {

using namespace winpath;

// The largest piece handed to one WriteFile call, which counts in a DWORD.
constexpr size_t kMaxWriteChunk = size_t{1} << 30;

// A move that finds a file held open (a virus scanner or the search indexer that has just opened
// the new file) is tried again this many times, this far apart: about a second in all.
constexpr int kMoveAttempts = 10;
constexpr DWORD kMoveRetryMs = 100;

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool IsHeldOpen(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_LOCK_VIOLATION;
}

// Calls attempt() (0 or the system's error code) until it succeeds, fails otherwise than by a file
// held open, or has been tried for about a second.
template <typename Attempt>
uint32_t WhileHeldOpen(Attempt&& attempt) {
  uint32_t code = 0;
  for (int tried = 0; tried < kMoveAttempts; ++tried) {
    if (tried > 0) Sleep(kMoveRetryMs);
    code = attempt();
    if (code == 0 || !IsHeldOpen(code)) break;
  }
  return code;
}

// Moves from to to with flags, tried again for about a second while either file is held open.
uint32_t Move(const std::string& from, const std::string& to, DWORD flags) {
  std::wstring wf, wt;
  if (const uint32_t code = LongPath(from, &wf)) return code;
  if (const uint32_t code = LongPath(to, &wt)) return code;
  return WhileHeldOpen([&]() -> uint32_t {
    return MoveFileExW(wf.c_str(), wt.c_str(), flags) ? 0 : GetLastError();
  });
}

// A folder of a set: its handle (for its identity), and the named mutex that is its lock, made
// when the lock is first asked for.
struct FolderLock {
  HANDLE dir = INVALID_HANDLE_VALUE;
  std::string path;   // as it was opened, for the names of the calls in it
  std::wstring full;  // its full path in upper case, as the folder is resolved
  uint64_t volume = 0;
  uint64_t index = 0;  // 0: not read
  HANDLE mutex = nullptr;
  bool held = false;
};

FolderLock* AsFolder(intptr_t h) { return reinterpret_cast<FolderLock*>(h); }

// A call's name in folder as a path: the folder's path and the name; the name itself with
// kNoFolder.
std::string In(intptr_t folder, const std::string& name) {
  if (folder == kNoFolder) return name;
  const std::string& path = AsFolder(folder)->path;
  return path.empty() || path.back() == '\\' || path.back() == '/' ? path + name
                                                                   : path + "\\" + name;
}

uint32_t CreateNew(intptr_t folder, const std::string& name, intptr_t* handle) {
  std::wstring w;
  if (const uint32_t code = LongPath(In(folder, name), &w)) return code;
  const HANDLE h =
      CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  *handle = reinterpret_cast<intptr_t>(h);
  return 0;
}

uint32_t WriteAll(intptr_t handle, const void* data, size_t len) {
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

uint32_t Flush(intptr_t handle) { return FlushFileBuffers(AsHandle(handle)) ? 0 : GetLastError(); }

uint32_t Close(intptr_t handle) { return CloseHandle(AsHandle(handle)) ? 0 : GetLastError(); }

// The old file's attributes that say how it is shown and kept (hidden, system, archive, not
// indexed) go to the new one; its access rights are those the new file gets from its folder.
uint32_t KeepMode(intptr_t handle, const std::string& dest) {
  std::wstring w;
  if (const uint32_t code = LongPath(dest, &w)) return code;
  const DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return GetLastError();
  const DWORD kept = attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (kept == 0) return 0;
  FILE_BASIC_INFO info = {};
  info.FileAttributes = kept;
  if (!SetFileInformationByHandle(AsHandle(handle), FileBasicInfo, &info, sizeof info)) {
    const DWORD code = GetLastError();
    // a file system that keeps no such attribute
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ? 0 : code;
  }
  return 0;
}

// The second name is made only once the existing file may be replaced: a file another program
// holds open without sharing its deletion (Poser, a viewer) is waited for about a second, then
// refused, so that no second name is left that could not be removed either.
uint32_t Link(intptr_t folder, const std::string& existing, const std::string& name) {
  std::wstring we, wn;
  if (const uint32_t code = LongPath(In(folder, existing), &we)) return code;
  if (const uint32_t code = LongPath(In(folder, name), &wn)) return code;
  const uint32_t code = WhileHeldOpen([&]() -> uint32_t {
    const HANDLE h =
        CreateFileW(we.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(h);
    return 0;
  });
  if (code != 0) return code;
  return CreateHardLinkW(wn.c_str(), we.c_str(), nullptr) ? 0 : GetLastError();
}

uint32_t Copy(intptr_t folder, const std::string& existing, const std::string& name) {
  std::wstring we, wn;
  if (const uint32_t code = LongPath(In(folder, existing), &we)) return code;
  if (const uint32_t code = LongPath(In(folder, name), &wn)) return code;
  return CopyFileW(we.c_str(), wn.c_str(), TRUE) ? 0 : GetLastError();
}

uint32_t Rename(intptr_t folder, const std::string& from, const std::string& to) {
  return Move(In(folder, from), In(folder, to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// A move that never replaces: it fails with ERROR_ALREADY_EXISTS where a file stands at to.
uint32_t PlaceNew(intptr_t folder, const std::string& from, const std::string& to) {
  return Move(In(folder, from), In(folder, to), MOVEFILE_WRITE_THROUGH);
}

uint32_t Remove(intptr_t folder, const std::string& name) {
  std::wstring w;
  if (const uint32_t code = LongPath(In(folder, name), &w)) return code;
  return DeleteFileW(w.c_str()) ? 0 : GetLastError();
}

uint32_t OpenFolder(const std::string& folder, intptr_t* handle) {
  std::wstring w;
  if (const uint32_t code = LongPath(folder, &w)) return code;
  // Shared for reading and writing but not for deletion: the folder cannot be moved or removed
  // while a set, from its first file to its commit, works in it by its path (Windows has no calls
  // relative to a folder handle).
  const HANDLE dir = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) {
    // A folder that is not there is a path not found, as a file's creation in it would say.
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code;
  }
  FolderLock* f = new FolderLock;
  f->dir = dir;
  f->path = folder;
  f->full = Upper(w);
  *handle = reinterpret_cast<intptr_t>(f);
  return 0;
}

uint32_t FolderId(intptr_t folder, FileId* id) {
  FolderLock* f = AsFolder(folder);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(f->dir, &info)) return GetLastError();
  f->volume = id->volume = info.dwVolumeSerialNumber;
  f->index = id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id->regular = false;
  return 0;
}

// The folder's mutex, one a folder however many names reach it: named from the folder's volume
// serial number and file index, or, where the file system gives no index, from a 64-bit FNV-1a
// hash of its full path.  In the Global\ namespace, so that runs of two users' sessions keep
// apart; where this user may not use that name, in the session's own (Local\).
uint32_t MakeMutex(FolderLock* f) {
  wchar_t key[48];
  if (f->index != 0) {
    swprintf(key, std::size(key), L"%08llx-%016llx", static_cast<unsigned long long>(f->volume),
             static_cast<unsigned long long>(f->index));
  } else {
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : f->full) {
      hash ^= static_cast<uint16_t>(c);
      hash *= 1099511628211ull;
    }
    swprintf(key, std::size(key), L"%016llx", static_cast<unsigned long long>(hash));
  }
  uint32_t code = 0;
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    const std::wstring name = std::wstring(space) + L"kickpose-folder-" + key;
    f->mutex = CreateMutexExW(nullptr, name.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (f->mutex != nullptr) return 0;
    code = GetLastError();
  }
  return code;
}

uint32_t Lock(intptr_t folder, uint32_t wait_ms) {
  FolderLock* f = AsFolder(folder);
  if (!f->mutex) {
    if (const uint32_t code = MakeMutex(f)) return code;
  }
  const DWORD waited = WaitForSingleObject(f->mutex, wait_ms == kWaitForEver ? INFINITE : wait_ms);
  // abandoned: its holder died; ours now
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    f->held = true;
    return 0;
  }
  if (waited == WAIT_TIMEOUT) return WAIT_TIMEOUT;
  const DWORD code = GetLastError();
  return code != 0 ? code : ERROR_INVALID_HANDLE;
}

uint32_t SyncFolder(intptr_t) { return 0; }

void CloseFolder(intptr_t folder) {
  FolderLock* f = AsFolder(folder);
  if (f->held) ReleaseMutex(f->mutex);
  if (f->mutex) CloseHandle(f->mutex);
  CloseHandle(f->dir);
  delete f;
}

constexpr SysCalls kCalls = {CreateNew,  WriteAll,    Flush,         Close,      KeepMode, Link,
                             Copy,       Rename,      Remove,        OpenFolder, FolderId, Lock,
                             SyncFolder, CloseFolder, SysIdentifyIn, PlaceNew};

}  // namespace

const SysCalls& SysDefaultCalls() { return kCalls; }

bool SysIsTaken(uint32_t code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

bool SysIsBusy(uint32_t code) { return code == WAIT_TIMEOUT; }

bool SysTakesNoLock(uint32_t) { return false; }  // a named mutex is always there

bool SysHasNoLinks(uint32_t code) {
  return code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
         code == ERROR_TOO_MANY_LINKS || code == ERROR_NOT_SAME_DEVICE;
}

uint32_t SysIdentifyIn(intptr_t folder, const std::string& name, FileId* id) {
  std::wstring w;
  if (const uint32_t code = LongPath(In(folder, name), &w)) return code;
  const DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return GetLastError();
  id->regular =
      (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ==
      0;
  // There, but its identity unknown when it cannot be opened.
  ReadIdentity(w, FILE_FLAG_OPEN_REPARSE_POINT, &id->volume, &id->index);
  return 0;
}

uint32_t SysFolderIdentity(const std::string& path, FileId* id) {
  std::wstring w;
  if (const uint32_t code = LongPath(path, &w)) return code;
  const HANDLE dir =
      CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  const uint32_t code = GetFileInformationByHandle(dir, &info) ? 0 : GetLastError();
  CloseHandle(dir);
  if (code != 0) return code;
  id->volume = info.dwVolumeSerialNumber;
  id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id->regular = false;
  return 0;
}

uint32_t SysIdentifyHandle(intptr_t handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(handle), &info)) return GetLastError();
  id->volume = info.dwVolumeSerialNumber;
  id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id->regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                          FILE_ATTRIBUTE_DEVICE)) == 0;
  return 0;
}

std::string SysFolderNow(intptr_t folder) {
  wchar_t path[32768];
  const DWORD n = GetFinalPathNameByHandleW(AsFolder(folder)->dir, path, std::size(path),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= std::size(path)) return "";
  std::wstring w(path, n);
  if (StartsWith(w, L"\\\\?\\UNC\\")) {
    w = L"\\\\" + w.substr(8);
  } else if (StartsWith(w, L"\\\\?\\")) {
    w = w.substr(4);
  }
  return Narrow(w.c_str(), w.size());
}

bool SysIsNotFound(uint32_t code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

void SysStartWriteback(intptr_t, uint64_t, uint64_t) {}

const std::vector<int>& RunEndingSignals() {
  static const std::vector<int> none;
  return none;
}

bool IsFaultSignal(int) { return false; }

bool SentByAProcess(int) { return false; }

uint64_t SysHoldSignals() { return 0; }

void SysReleaseSignals(uint64_t) {}

uint32_t SysNotOpen() { return ERROR_INVALID_HANDLE; }

uint32_t SysIsFolderCode() { return ERROR_ACCESS_DENIED; }  // what CreateFile says of a folder

uint32_t SysProcessId() { return GetCurrentProcessId(); }
