// holder.exe PATH: holds the file PATH open as another program may (a virus scanner, an editor):
// for reading, shared with no one, so that no other process can open, replace or delete it
// meanwhile. Prints "held" once the file is open, then waits until it is ended (at most two
// minutes).  Exit code 1 when the file could not be opened, 2 for a wrong command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) {
    std::fprintf(stderr, "usage: holder PATH\n");
    return 2;
  }
  const HANDLE h =
      CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
