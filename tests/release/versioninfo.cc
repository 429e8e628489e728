// versioninfo.exe: reads back the version resource of a program file, as the file's properties show
// it on Windows, and checks it against the project's version.
//
//   versioninfo EXE VERSION [NAMED]
//
// Prints the fixed file and product versions and the strings of the U.S. English (Unicode) table.
// Exit code 0 when both fixed versions are VERSION (MAJOR.MINOR.PATCH, the fourth part 0), the file
// and product version strings are NAMED (the version as the packages name it, a snapshot's with its
// suffix: 1.2.0~git20261225.1a2b3c4; VERSION when not given), ProductName is "kickpose",
// OriginalFilename is "kickpose.exe" and FileDescription and LegalCopyright are there; 1 otherwise,
// 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The string VALUE of the table, "" when it is missing.
std::string Value(const std::vector<char>& info, const char* name) {
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  char* text = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &len) || !text)
    return "";
  return std::string(text, strnlen(text, len));
}

// "MAJOR.MINOR.PATCH.BUILD" from the two halves of a fixed version.
std::string Fixed(DWORD ms, DWORD ls) {
  return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
         std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: versioninfo EXE VERSION [NAMED]\n");
    return 2;
  }
  const char* exe = argv[1];
  const std::string version = argv[2];
  const std::string named = argc == 4 ? argv[3] : version;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe, &handle);
  std::vector<char> info(size ? size : 1);
  if (!size || !GetFileVersionInfoA(exe, 0, size, info.data())) {
    std::printf("FAIL: %s has no version resource (error %lu)\n", exe, GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len) ||
      len < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD) {
    std::printf("FAIL: %s has no fixed version information\n", exe);
    return 1;
  }

  struct Check {
    const char* what;
    std::string got, want;  // want empty: it must only be there
  };
  const Check checks[] = {
      {"fixed file version", Fixed(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version + ".0"},
      {"fixed product version", Fixed(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
       version + ".0"},
      {"FileVersion", Value(info, "FileVersion"), named},
      {"ProductVersion", Value(info, "ProductVersion"), named},
      {"ProductName", Value(info, "ProductName"), "kickpose"},
      {"OriginalFilename", Value(info, "OriginalFilename"), "kickpose.exe"},
      {"FileDescription", Value(info, "FileDescription"), ""},
      {"LegalCopyright", Value(info, "LegalCopyright"), ""},
  };
  int failed = 0;
  for (const Check& c : checks) {
    const bool ok = c.want.empty() ? !c.got.empty() : c.got == c.want;
    std::printf("%s%s: \"%s\"", ok ? "" : "FAIL: ", c.what, c.got.c_str());
    if (!ok && c.want.empty()) std::printf(" (missing)");
    if (!ok && !c.want.empty()) std::printf(" (want \"%s\")", c.want.c_str());
    std::printf("\n");
    failed += !ok;
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}
