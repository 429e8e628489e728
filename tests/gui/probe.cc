// probe.exe: prints what kickpose.exe holds and shows, for the GUI test, which drives the program
// with the keyboard as a person would and reads back here what it carries and what is on the
// screen.
//
//   probe manifest EXE
//       the application manifest (resource 1 of type RT_MANIFEST) of EXE, as it is
//   probe prompts
//       the settings' heading, note and seven prompts of the core's table, a line each
//   probe menu EXE
//       the menu bar "KICKPOSE" of the program file EXE: a line per item, "ID<TAB>TEXT", with
//       "<TAB>POPUP" after an item that opens a menu, followed by that menu's items, each line
//       begun with ">"
//   probe template EXE NAME
//       the dialog template NAME in EXE: a first line
//       "dialog<TAB>X,Y,W,H<TAB>STYLE<TAB>EXSTYLE<TAB>MENU<TAB>CLASS<TAB>FONT<TAB>CAPTION", then a
//       line per control in order, "ID<TAB>CLASS<TAB>TEXT<TAB>X,Y,W,H<TAB>STYLE<TAB>EXSTYLE<TAB>
//       EXTRA BYTES" ("-" for no menu, class or font; classes by name; dialog units)
//   probe window TITLE
//       the top-level window captioned TITLE as it is on the screen: a first line
//       "window<TAB>X,Y,W,H" (its client area, from the top left of its owner's client area),
//       then a line per child window in order, "ID<TAB>CLASS<TAB>TEXT<TAB>X,Y,W,H" (from the top
//       left of the client area); dialog units of the system font, the font of dialogs that name
//       none
//   probe settext TITLE CLASS TEXT
//       puts TEXT into the first child window of class CLASS in the window captioned TITLE, as a
//       paste would (for texts that the keyboard driver cannot type reliably)
//   probe shortname PATH
//       the 8.3 short form of the existing PATH, as GetShortPathNameW gives it
//   probe rect TITLE ID
//       the child window ID of the window captioned TITLE, in pixels from the top left corner of
//       that window (as its screenshot shows it): "X Y W H"
//   probe screen
//       the work area of the primary screen as the programs see it: "X Y W H"
//   probe checked TITLE ID
//       1 when the check box ID of the window captioned TITLE is checked, else 0
//   probe cwd TITLE
//       the current folder of the program that shows the window captioned TITLE
//   probe paint TITLE
//       times the settings dialog's painter: every frame of the default kick painted, over and over
//       for about a second, into an off-screen picture the size of the child window of class
//       KickposePreview in the window captioned TITLE; prints "paint<TAB>W x H<TAB>MICROSECONDS a
//       frame<TAB>FRAMES painted" (a figure for the reader, not a check)
//
// Texts are printed in UTF-8, a line end inside one as the byte 0x1F; arguments are read
// as Windows gives them, in UTF-16.  Styles are printed in hex.  Exit code 0 when what was asked
// for was found, 1 when not, 2 for a wrong command line.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "app/pane.h"
#include "pictures/sideview.h"
#include "swim/settings.h"

namespace {

std::string Utf8(const wchar_t* w, int len = -1) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, len, s.data(), n, nullptr, nullptr);
  if (len == -1 && !s.empty()) s.pop_back();  // the zero
  return s;
}

// ---- The core's table of the settings' questions ------------------------------------------------

int Prompts() {
  std::printf("%s\n%s\n", kSettingsHeading, kSettingsNote);
  for (const SettingPrompt& p : kSettingPrompts) std::printf("%s\n", p.prompt);
  return 0;
}

// ---- Resources of the program file --------------------------------------------------------------

HMODULE OpenExe(const wchar_t* exe) {
  return LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

int Manifest(const wchar_t* exe) {
  HMODULE m = OpenExe(exe);
  HRSRC r = m ? FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  const void* data = g ? LockResource(g) : nullptr;
  if (!data) return 1;
  std::fwrite(data, 1, SizeofResource(m, r), stdout);
  return 0;
}

void PrintMenu(HMENU menu, const char* indent) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    wchar_t text[256] = L"";
    GetMenuStringW(menu, static_cast<UINT>(i), text, std::size(text), MF_BYPOSITION);
    const UINT id = GetMenuItemID(menu, i);
    HMENU sub = GetSubMenu(menu, i);
    std::printf("%s%d\t%s%s\n", indent, id == static_cast<UINT>(-1) ? -1 : static_cast<int>(id),
                Utf8(text).c_str(), sub ? "\tPOPUP" : "");
    if (sub) PrintMenu(sub, ">");
  }
}

int Menu(const wchar_t* exe) {
  HMODULE m = OpenExe(exe);
  HMENU menu = m ? LoadMenuW(m, L"KICKPOSE") : nullptr;
  if (!menu) return 1;
  PrintMenu(menu, "");
  return 0;
}

// Reads a dialog template: 16-bit words, little-endian, as the resource holds them.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;

  unsigned Word() {
    if (end - p < 2) {
      ok = false;
      return 0;
    }
    const unsigned w = p[0] | p[1] << 8;
    p += 2;
    return w;
  }
  unsigned long Dword() {
    const unsigned long lo = Word();
    return lo | static_cast<unsigned long>(Word()) << 16;
  }
  int Short() { return static_cast<int16_t>(Word()); }
  std::string Text() {  // zero-ended UTF-16
    std::wstring s;
    for (unsigned c = Word(); ok && c != 0; c = Word()) s += static_cast<wchar_t>(c);
    return Utf8(s.c_str());
  }
  // A name or an ordinal: none, 0xFFFF then a number, or a text.
  std::string NameOrOrdinal(bool control_class) {
    if (end - p < 2) {
      ok = false;
      return "";
    }
    const unsigned first = p[0] | p[1] << 8;
    if (first == 0) {
      p += 2;
      return "-";
    }
    if (first != 0xFFFF) return Text();
    p += 2;
    const unsigned n = Word();
    if (control_class) {
      static const char* const kClasses[] = {"Button",  "Edit",      "Static",
                                             "ListBox", "ScrollBar", "ComboBox"};
      if (n >= 0x80 && n <= 0x85) return kClasses[n - 0x80];
    }
    return "#" + std::to_string(n);
  }
  void AlignDword(const uint8_t* base) {
    while ((p - base) % 4 != 0) ++p;
  }
};

int Template(const wchar_t* exe, const wchar_t* name) {
  HMODULE m = OpenExe(exe);
  HRSRC r = m ? FindResourceW(m, name, MAKEINTRESOURCEW(5)) : nullptr;  // RT_DIALOG
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  const uint8_t* base = g ? static_cast<const uint8_t*>(LockResource(g)) : nullptr;
  if (!base) return 1;
  Reader in{base, base + SizeofResource(m, r)};
  const unsigned long style = in.Dword();
  if ((style & 0xFFFF) == 1 && (style >> 16) == 0xFFFF) {
    std::printf("dialog\textended template (DIALOGEX)\n");
    return 0;
  }
  const unsigned long exstyle = in.Dword();
  const unsigned count = in.Word();
  const int x = in.Short(), y = in.Short(), w = in.Short(), h = in.Short();
  const std::string menu = in.NameOrOrdinal(false);
  const std::string cls = in.NameOrOrdinal(false);
  const std::string caption = in.Text();
  std::string font = "-";
  if (style & DS_SETFONT) {
    const unsigned points = in.Word();
    font = std::to_string(points) + " " + in.Text();
  }
  std::printf("dialog\t%d,%d,%d,%d\t%08lX\t%08lX\t%s\t%s\t%s\t%s\n", x, y, w, h, style, exstyle,
              menu.c_str(), cls.c_str(), font.c_str(), caption.c_str());
  for (unsigned i = 0; i < count && in.ok; ++i) {
    in.AlignDword(base);
    const unsigned long cstyle = in.Dword(), cexstyle = in.Dword();
    const int cx = in.Short(), cy = in.Short(), cw = in.Short(), ch = in.Short();
    const unsigned id = in.Word();
    const std::string ccls = in.NameOrOrdinal(true);
    const std::string text = in.NameOrOrdinal(false);
    const unsigned extra = in.Word();
    in.p += extra;
    std::printf("%u\t%s\t%s\t%d,%d,%d,%d\t%08lX\t%08lX\t%u\n", id, ccls.c_str(),
                text == "-" ? "" : text.c_str(), cx, cy, cw, ch, cstyle, cexstyle, extra);
  }
  if (!in.ok) std::printf("template ends early\n");
  return 0;
}

// ---- Windows on the screen ----------------------------------------------------------------------

// Pixels per 4 horizontal and per 8 vertical dialog units of the system font.  (MapDialogRect would
// give a dialog's own units, but only inside the program that owns the dialog.)
struct Units {
  int bx, by;
};

Units SystemUnits() {
  const LONG u = GetDialogBaseUnits();
  return {LOWORD(u), HIWORD(u)};
}

void PrintRect(const Units& u, int x, int y, int w, int h) {
  std::printf("%d,%d,%d,%d", MulDiv(x, 4, u.bx), MulDiv(y, 8, u.by), MulDiv(w, 4, u.bx),
              MulDiv(h, 8, u.by));
}

// WM_GETTEXT, not GetWindowText, which gives only the caption of another program's window: an edit
// field's text is its own.  One line per window: a line end shows as the byte 0x1F (a character no
// file name holds, so a path's "\n" stays as it is), a tab as a space.
std::string TextOf(HWND w) {
  wchar_t s[2048] = L"";
  DWORD_PTR got = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, std::size(s), reinterpret_cast<LPARAM>(s), SMTO_ABORTIFHUNG,
                      5000, &got);
  std::string out;
  for (const char c : Utf8(s)) {
    if (c == '\n') {
      out += '\x1f';
    } else if (c != '\r') {
      out += c == '\t' ? ' ' : c;
    }
  }
  return out;
}

struct Walk {
  HWND top;
  Units units;
};

BOOL CALLBACK PrintChild(HWND w, LPARAM l) {
  const Walk& walk = *reinterpret_cast<const Walk*>(l);
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  RECT r;
  GetWindowRect(w, &r);
  POINT tl = {r.left, r.top};
  ScreenToClient(walk.top, &tl);
  std::printf("%d\t%s\t%s\t", GetDlgCtrlID(w), cls, TextOf(w).c_str());
  PrintRect(walk.units, tl.x, tl.y, r.right - r.left, r.bottom - r.top);
  std::printf("\n");
  return TRUE;
}

int Window(const wchar_t* title) {
  HWND w = FindWindowW(nullptr, title);
  if (!w) return 1;
  const Walk walk = {w, SystemUnits()};
  RECT cr;
  GetClientRect(w, &cr);
  POINT client = {0, 0}, owner_client = {0, 0};
  ClientToScreen(w, &client);
  if (HWND owner = GetWindow(w, GW_OWNER)) ClientToScreen(owner, &owner_client);
  std::printf("window\t");
  PrintRect(walk.units, client.x - owner_client.x, client.y - owner_client.y, cr.right, cr.bottom);
  std::printf("\n");
  EnumChildWindows(w, PrintChild, reinterpret_cast<LPARAM>(&walk));
  return 0;
}

struct Find {
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK FindChild(HWND w, LPARAM l) {
  Find& find = *reinterpret_cast<Find*>(l);
  wchar_t cls[64] = L"";
  GetClassNameW(w, cls, std::size(cls));
  if (std::wcscmp(cls, find.cls) != 0) return TRUE;
  find.found = w;
  return FALSE;
}

int SetText(const wchar_t* title, const wchar_t* cls, const wchar_t* text) {
  HWND w = FindWindowW(nullptr, title);
  if (!w) return 1;
  Find find = {cls, nullptr};
  EnumChildWindows(w, FindChild, reinterpret_cast<LPARAM>(&find));
  if (!find.found) return 1;
  DWORD_PTR done = 0;
  if (!SendMessageTimeoutW(find.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &done)) {
    return 1;
  }
  return done == TRUE ? 0 : 1;
}

int ShortName(const wchar_t* path) {
  wchar_t out[MAX_PATH];
  const DWORD n = GetShortPathNameW(path, out, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  std::printf("%s\n", Utf8(out).c_str());
  return 0;
}

int Rect(const wchar_t* title, const wchar_t* id) {
  HWND w = FindWindowW(nullptr, title);
  HWND c = w ? GetDlgItem(w, static_cast<int>(std::wcstol(id, nullptr, 10))) : nullptr;
  RECT top, r;
  if (!c || !GetWindowRect(w, &top) || !GetWindowRect(c, &r)) return 1;
  std::printf("%ld %ld %ld %ld\n", static_cast<long>(r.left - top.left),
              static_cast<long>(r.top - top.top), static_cast<long>(r.right - r.left),
              static_cast<long>(r.bottom - r.top));
  return 0;
}

int Screen() {
  RECT work = {};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return 1;
  std::printf("%ld %ld %ld %ld\n", static_cast<long>(work.left), static_cast<long>(work.top),
              static_cast<long>(work.right - work.left), static_cast<long>(work.bottom - work.top));
  return 0;
}

int Checked(const wchar_t* title, const wchar_t* id) {
  HWND w = FindWindowW(nullptr, title);
  HWND c = w ? GetDlgItem(w, static_cast<int>(std::wcstol(id, nullptr, 10))) : nullptr;
  DWORD_PTR state = 0;
  if (!c || !SendMessageTimeoutW(c, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state)) return 1;
  std::printf("%d\n", state == BST_CHECKED ? 1 : 0);
  return 0;
}

// The current folder of the process that owns the window captioned title, read from its process
// parameters (RTL_USER_PROCESS_PARAMETERS::CurrentDirectory), as the probe is built for the same
// word size as the program.
int CurrentFolder(const wchar_t* title) {
  HWND w = FindWindowW(nullptr, title);
  DWORD pid = 0;
  if (!w || !GetWindowThreadProcessId(w, &pid)) return 1;
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return 1;
  struct BasicInformation {  // PROCESS_BASIC_INFORMATION
    void* reserved1;
    char* peb;
    void* reserved2[2];
    ULONG_PTR pid;
    void* reserved3;
  } basic = {};
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  // The offsets of the process parameters in the PEB and of CurrentDirectory.DosPath in them.
  const size_t params_at = sizeof(void*) == 8 ? 0x20 : 0x10;
  const size_t dir_at = sizeof(void*) == 8 ? 0x38 : 0x24;
  char* params = nullptr;
  struct {
    USHORT length, maximum;
    wchar_t* buffer;
  } dir = {};
  wchar_t text[MAX_PATH + 1] = L"";
  const bool ok =
      query && query(process, 0, &basic, sizeof basic, nullptr) == 0 &&
      ReadProcessMemory(process, basic.peb + params_at, &params, sizeof params, nullptr) &&
      ReadProcessMemory(process, params + dir_at, &dir, sizeof dir, nullptr) &&
      dir.length / 2 <= MAX_PATH &&
      ReadProcessMemory(process, dir.buffer, text, dir.length, nullptr);
  CloseHandle(process);
  if (!ok) return 1;
  std::printf("%s\n", Utf8(text).c_str());
  return 0;
}

// ---- The preview pane's painter
// ------------------------------------------------------------------

int Paint(const wchar_t* title) {
  HWND w = FindWindowW(nullptr, title);
  if (!w) return 1;
  Find find = {kPreviewPaneClass, nullptr};
  EnumChildWindows(w, FindChild, reinterpret_cast<LPARAM>(&find));
  if (!find.found) return 1;
  RECT r;
  GetClientRect(find.found, &r);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const SideViewPlay play = SideViewKeys(SwimSettings{});
  LARGE_INTEGER hz, t0, t1;
  QueryPerformanceFrequency(&hz);
  QueryPerformanceCounter(&t0);
  int64_t frames = 0;
  do {
    for (int64_t f = 0; f <= play.span.last; ++f, ++frames) PaintSideView(dc, r, play, f);
    GdiFlush();
    QueryPerformanceCounter(&t1);
  } while (t1.QuadPart - t0.QuadPart < hz.QuadPart);
  const double us = static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e6 /
                    static_cast<double>(hz.QuadPart) / static_cast<double>(frames);
  std::printf("paint\t%ld x %ld\t%.1f\t%lld\n", static_cast<long>(r.right),
              static_cast<long>(r.bottom), us, static_cast<long long>(frames));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const auto is = [&](const wchar_t* command, int n) {
    return argc == n && std::wcscmp(argv[1], command) == 0;
  };
  int rc = 2;
  if (is(L"manifest", 3)) rc = Manifest(argv[2]);
  if (is(L"prompts", 2)) rc = Prompts();
  if (is(L"menu", 3)) rc = Menu(argv[2]);
  if (is(L"template", 4)) rc = Template(argv[2], argv[3]);
  if (is(L"window", 3)) rc = Window(argv[2]);
  if (is(L"settext", 5)) rc = SetText(argv[2], argv[3], argv[4]);
  if (is(L"shortname", 3)) rc = ShortName(argv[2]);
  if (is(L"rect", 4)) rc = Rect(argv[2], argv[3]);
  if (is(L"paint", 3)) rc = Paint(argv[2]);
  if (is(L"cwd", 3)) rc = CurrentFolder(argv[2]);
  if (is(L"screen", 2)) rc = Screen();
  if (is(L"checked", 4)) rc = Checked(argv[2], argv[3]);
  if (rc == 2) {
    std::fprintf(
        stderr,
        "usage: probe manifest EXE | probe prompts | probe menu EXE | probe template EXE NAME | "
        "probe window TITLE | probe settext TITLE CLASS TEXT | probe shortname PATH | probe rect "
        "TITLE ID | probe paint TITLE | probe cwd TITLE | probe screen | probe checked TITLE ID\n");
  }
  std::fflush(stdout);
  return rc;
}
