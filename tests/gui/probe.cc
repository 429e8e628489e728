// probe.exe: prints what kickpose.exe holds and shows, for the GUI test, which drives the program with
// the keyboard as a person would and reads back here what it carries and what is on the screen.
//
//   probe menu EXE           the menu bar "KICKPOSE" of the program file EXE: a line per item,
//                            "ID<TAB>TEXT", with "<TAB>POPUP" after an item that opens a menu
//   probe template EXE NAME  the dialog template NAME in EXE: a first line
//                            "dialog<TAB>X,Y,W,H<TAB>STYLE<TAB>EXSTYLE<TAB>MENU<TAB>CLASS<TAB>FONT<TAB>CAPTION",
//                            then a line per control in order,
//                            "ID<TAB>CLASS<TAB>TEXT<TAB>X,Y,W,H<TAB>STYLE<TAB>EXSTYLE<TAB>EXTRA BYTES"
//                            ("-" for no menu, class or font; classes by name; dialog units)
//   probe window TITLE       the top-level window captioned TITLE as it is on the screen: a first line
//                            "window<TAB>X,Y,W,H" (its client area, from the top left of its owner's
//                            client area), then a line per child window in order,
//                            "ID<TAB>CLASS<TAB>TEXT<TAB>X,Y,W,H" (from the top left of the client area);
//                            dialog units of the system font, the font of dialogs that name none
//
// Styles are printed in hex.  Exit code 0 when what was asked for was found, 1 when not, 2 for a
// wrong command line.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---- Resources of the program file -----------------------------------------------------------------

HMODULE OpenExe(const char* exe) { return LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE); }

int Menu(const char* exe) {
  HMODULE m = OpenExe(exe);
  HMENU menu = m ? LoadMenuA(m, "KICKPOSE") : nullptr;
  if (!menu) return 1;
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    char text[256] = "";
    GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
    const UINT id = GetMenuItemID(menu, i);
    std::printf("%d\t%s%s\n", id == static_cast<UINT>(-1) ? -1 : static_cast<int>(id), text,
                GetSubMenu(menu, i) ? "\tPOPUP" : "");
  }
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
  std::string Text() {  // zero-ended UTF-16, all of it within the single-byte range here
    std::string s;
    for (unsigned c = Word(); ok && c != 0; c = Word()) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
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
      static const char* const kClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
      if (n >= 0x80 && n <= 0x85) return kClasses[n - 0x80];
    }
    return "#" + std::to_string(n);
  }
  void AlignDword(const uint8_t* base) {
    while ((p - base) % 4 != 0) ++p;
  }
};

int Template(const char* exe, const char* name) {
  HMODULE m = OpenExe(exe);
  HRSRC r = m ? FindResourceA(m, name, reinterpret_cast<LPCSTR>(RT_DIALOG)) : nullptr;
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
  std::printf("dialog\t%d,%d,%d,%d\t%08lX\t%08lX\t%s\t%s\t%s\t%s\n", x, y, w, h, style, exstyle, menu.c_str(),
              cls.c_str(), font.c_str(), caption.c_str());
  for (unsigned i = 0; i < count && in.ok; ++i) {
    in.AlignDword(base);
    const unsigned long cstyle = in.Dword(), cexstyle = in.Dword();
    const int cx = in.Short(), cy = in.Short(), cw = in.Short(), ch = in.Short();
    const unsigned id = in.Word();
    const std::string ccls = in.NameOrOrdinal(true);
    const std::string text = in.NameOrOrdinal(false);
    const unsigned extra = in.Word();
    in.p += extra;
    std::printf("%u\t%s\t%s\t%d,%d,%d,%d\t%08lX\t%08lX\t%u\n", id, ccls.c_str(), text == "-" ? "" : text.c_str(), cx,
                cy, cw, ch, cstyle, cexstyle, extra);
  }
  if (!in.ok) std::printf("template ends early\n");
  return 0;
}

// ---- Windows on the screen -------------------------------------------------------------------------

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
  std::printf("%d,%d,%d,%d", MulDiv(x, 4, u.bx), MulDiv(y, 8, u.by), MulDiv(w, 4, u.bx), MulDiv(h, 8, u.by));
}

// WM_GETTEXT, not GetWindowText, which gives only the caption of another program's window: an edit
// field's text is its own.
std::string TextOf(HWND w) {
  char s[1024] = "";
  DWORD_PTR got = 0;
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof s, reinterpret_cast<LPARAM>(s), SMTO_ABORTIFHUNG, 5000, &got);
  for (char* p = s; *p; ++p) {
    if (*p == '\n' || *p == '\r' || *p == '\t') *p = ' ';  // one line per window
  }
  return s;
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

int Window(const char* title) {
  HWND w = FindWindowA(nullptr, title);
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

}  // namespace

int main(int argc, char** argv) {
  int rc = 2;
  if (argc == 3 && std::strcmp(argv[1], "menu") == 0) rc = Menu(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "template") == 0) rc = Template(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "window") == 0) rc = Window(argv[2]);
  if (rc == 2) std::fprintf(stderr, "usage: probe menu EXE | probe template EXE NAME | probe window TITLE\n");
  std::fflush(stdout);
  return rc;
}
