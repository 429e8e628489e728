// holder.exe PATH: holds the file PATH open as another program may (a virus scanner, an editor):
// for reading, shared with no one, so that no other process can open, replace or delete it
// meanwhile.
// holder.exe --folder-lock FOLDER: holds the lock a kickpose run takes on FOLDER while its set goes
// in, through the file writer's own calls, as another run would.
// Either prints "held" once it holds, then waits until it is ended (at most two minutes).  Exit
// code 1 when it could not hold, 2 for a wrong command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fileio/fileio-sys.h"
#include "text/utf8.h"

namespace {

int HoldFile(const wchar_t* path) {
  const HANDLE h =
      CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "holder: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(120000);
  CloseHandle(h);
  return 0;
}

int HoldFolderLock(const wchar_t* folder) {
  std::string utf8;
  Utf16ToUtf8(folder, Utf16Mode::kLenient, &utf8);
  const SysCalls& sys = SysDefaultCalls();
  intptr_t handle = -1;
  FileId id;
  uint32_t code = sys.open_folder(utf8, &handle);
  if (code == 0) code = sys.folder_id(handle, &id);
  if (code == 0) code = sys.lock(handle, 0);
  if (code != 0) {
    std::fprintf(stderr, "holder: cannot lock the folder: %s\n", SysReason(code).c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(120000);
  sys.close_folder(handle);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc == 2) return HoldFile(argv[1]);
  if (argc == 3 && std::wcscmp(argv[1], L"--folder-lock") == 0) return HoldFolderLock(argv[2]);
  std::fprintf(stderr, "usage: holder PATH | holder --folder-lock FOLDER\n");
  return 2;
}
