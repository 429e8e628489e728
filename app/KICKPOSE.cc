// kickpose.exe: the Windows program.  One maximised window with the help text and a menu bar of two
// commands; the make command asks for three paths with the save dialog and for the settings with the
// dialog "BOX1", and the core writes the six files.
#include <windows.h>
#include <commdlg.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/DEFINES.h"
#include "app/fieldint.h"
#include "app/makeposes.h"
#include "swim/settings.h"

// Size of the open-file-name record as Windows 95 and NT 4 knew it (up to lpTemplateName): 76 bytes on
// 32-bit Windows, 136 on 64-bit.  Windows accepts it on every later version.
constexpr DWORD kOpenFileNameSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
#if !defined(_WIN64)
static_assert(kOpenFileNameSize == 76);
#else
static_assert(kOpenFileNameSize == 136);
#endif

// ---- Process-wide values ---------------------------------------------------------------------------

// The one settings record of the process.  The variable shares the name of its type; below it the type
// is called Settings.
using Settings = SwimSettings;
static Settings SwimSettings;
static char file[kPathBufferSize];   // main (body) pose path
static char fileL[kPathBufferSize];  // left fin pose path
static char fileR[kPathBufferSize];  // right fin pose path
static char tit[256];                // file title of the last path a file dialog returned
static OPENFILENAMEA ofn;
static unsigned char KEYS[256];      // 0xFF while the key with that virtual-key code is down
static HWND mwn;                     // the main window
static HINSTANCE Instance;
static const char* const progname = "kickpose";
static const char* const help =
    "This program makes a set of Poser movie pose files to animate a frogman / scuba diver swimming.\n"
    "You can set how many frames per swimming cycle, and how many swimming cycles, and where in a swim "
    "cycle to start and stop.\n"
    "The pose files should be put in one of the sub-folders of your folder "
    "...\\Poser...\\Runtime\\Libraries\\Pose\\\n"
    "\n"
    "* The main pose should be applied to the man (not to any part of his equipment). It starts with "
    "keyframes for all his segments except his BODY and his finger joints. As a result, to put him in the "
    "correct place and attitude beforehand, he should be posed using his BODY and not using his hip. After "
    "that, it only has keyframes for his hip joints, 4 times in each swim cycle.\n"
    "\n"
    "* The other two poses should be applied to his fins, if the first segment of their blades is named "
    "\"finblade\", or the first two segments of their blades are named \"finblade1\" and \"finblade2\" (as "
    "it is with Quennow's bendable diver's fin models). They have keyframes in the same places as the main "
    "pose and 1/8 of a swim cycle after the extreme up and down leg position keyframes.\n"
    "\n"
    "Before applying these movie poses, the duration of his swim for his hips and legs and fins should be "
    "cleared of all existing keyframe settings: in the Animation Pallette, drag the mouse across each area "
    "and each time then press the \"delete\" key.";

// The one filter of the pose-file prompts (the literal's own zero ends the list).
static const char filterPZ2[] = "PZ2 (Poser pose) files\0*.PZ2\0";

// A path the save dialog returns may be as long as the longest main path, whose fin paths (five
// characters longer) still fit their buffers.
constexpr DWORD kMaxDialogPath = kMaxMainPathLength;

// ---- Dialog helpers --------------------------------------------------------------------------------

/// Sets the caption of window wn to S.
static void SetTitle(HWND wn, const char* S) { SendMessageA(wn, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(S)); }

/// Control c of dialog db shows s.
static void diput(HWND db, int c, const char* s) { SetDlgItemTextA(db, c, s); }

/// Control c of dialog db shows i in signed decimal.
static void diput(HWND db, int c, int32_t i) {
  char s[16];
  std::snprintf(s, sizeof s, "%ld", static_cast<long>(i));
  diput(db, c, s);
}

/// s (256 bytes) receives the text of control c of dialog db, cut to 255 characters.
static void diget(HWND db, int c, char* s) {
  s[0] = '\0';
  GetDlgItemTextA(db, c, s, 256);
}

/// *i receives the text of control c of dialog db read as a signed decimal integer (0 when it is not one).
static void diget(HWND db, int c, int32_t* i) {
  char s[256];
  diget(db, c, s);
  *i = FieldInt(s);
}

/// Shows a warning without owner window (exclamation icon, one OK button).
static void Warn(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_ICONWARNING | MB_OK); }

/// Asks for a path into file (kPathBufferSize bytes, holding the proposed name) with the save dialog
/// (write nonzero) or the open dialog (write 0), titled t, filter f; 1 when a path was accepted, else 0.
/// A dialog that fails, rather than being cancelled, is reported in a warning.
static int GetFileName(HWND wn, char* file, const char* t, const char* f, int write) {
  if (file[0] == '\0') std::memcpy(file, tit, sizeof tit);
  ofn = OPENFILENAMEA{};
  ofn.lStructSize = kOpenFileNameSize;
  ofn.hwndOwner = wn;
  ofn.lpstrFilter = f;
  ofn.nFilterIndex = 0;
  ofn.lpstrFile = file;
  ofn.nMaxFile = kMaxDialogPath + 1;
  ofn.lpstrFileTitle = tit;
  ofn.nMaxFileTitle = sizeof tit;
  ofn.lpstrTitle = t;
  ofn.Flags = write ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
  if (write ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn)) return 1;
  const DWORD error = CommDlgExtendedError();
  if (error != 0) {
    char text[160];
    if (error == FNERR_BUFFERTOOSMALL) {
      std::snprintf(text, sizeof text, "The path is too long: it may have at most %lu characters.",
                    static_cast<unsigned long>(kMaxDialogPath));
    } else {
      std::snprintf(text, sizeof text, "The file dialog failed (error 0x%04lX).", static_cast<unsigned long>(error));
    }
    Warn(text, progname);
  }
  return 0;
}

/// Runs the dialog from template name modally over owner wn; the value it ended with, or -1 when it
/// could not be shown.
static INT_PTR rundialogbox(HWND wn, HINSTANCE I, const char* name, DLGPROC proc) {
  return DialogBoxParamA(I, name, wn, proc, 0);
}

/// Records a key message in KEYS: 0xFF when bit 31 of L is 0 (key down), 0 when it is 1 (key up).
static void RecordKey(WPARAM S, LPARAM L) { KEYS[S & 0xFF] = (static_cast<DWORD>(L) & 0x80000000u) ? 0 : 0xFF; }

// The seven edit fields of "BOX1" and the settings they show, in tab order.
static const struct {
  int id;
  int32_t Settings::*setting;
} kBox1Fields[] = {
    {ID_WAVELENGTH, &Settings::wavelength}, {ID_NCYCLES, &Settings::ncycles}, {ID_STARTOMIT, &Settings::startomit},
    {ID_ENDOMIT, &Settings::endomit},       {ID_DOWNLEG, &Settings::downleg}, {ID_UPLEG, &Settings::upleg},
    {ID_BENDFIN, &Settings::bendfin},
};

/// Stores the seven fields of dialog db in the settings and ends the dialog with 1.
static void Box1Accept(HWND db) {
  for (const auto& f : kBox1Fields) diget(db, f.id, &(SwimSettings.*f.setting));
  EndDialog(db, 1);
}

/// Dialog procedure of "BOX1", over the process-wide settings.
static INT_PTR CALLBACK box1proc(HWND db, UINT M, WPARAM S, LPARAM L) {
  switch (M) {
    case WM_INITDIALOG:
      ValidateRect(mwn, nullptr);  // the make command repaints the main window when it ends
      for (const auto& f : kBox1Fields) diput(db, f.id, SwimSettings.*f.setting);
      return 1;
    case WM_COMMAND:
      if (S == IDOK) {
        Box1Accept(db);
      } else if (S == IDCANCEL) {
        EndDialog(db, 0);
      }
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:  // only while the dialog window itself, not a control, has the focus
      RecordKey(S, L);
      if (KEYS[VK_ESCAPE]) {
        Box1Accept(db);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// ---- The make command's five operations ------------------------------------------------------------

static HWND OwnerOf(void* ctx) { return static_cast<HWND>(ctx); }

static void info(HWND wn);

static int AskSavePath(void* ctx, char* path, const char* title) {
  return GetFileName(OwnerOf(ctx), path, title, filterPZ2, 1);
}

// box1proc works on the process-wide record, which is the one MakePoseSetIn hands the command.
static int RunSettingsDialog(void* ctx, Settings*) {
  const INT_PTR ended = rundialogbox(OwnerOf(ctx), Instance, "BOX1", box1proc);
  if (ended == -1) {
    char text[96];
    std::snprintf(text, sizeof text, "The settings dialog could not be shown (error %lu).",
                  static_cast<unsigned long>(GetLastError()));
    Warn(text, progname);
    return 0;
  }
  return ended != 0;
}

static void ShowWarning(void*, const char* text, const char* caption) { Warn(text, caption); }

static void ShowMessage(void*, const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK);
}

static void RepaintHelp(void* ctx) { info(OwnerOf(ctx)); }

/// The make command, run for menu command 257 of window wn.
static void MakePoseSetIn(HWND wn) {
  const PoseSetRecords records = {&SwimSettings, file, fileL, fileR};
  const PoseSetUi ui = {wn, AskSavePath, RunSettingsDialog, ShowWarning, ShowMessage, RepaintHelp};
  MakePoseSet(records, ui);
}

// ---- The main window -------------------------------------------------------------------------------

/// Paints the help text over the whole client area of wn at once, through the window's own device
/// context, so that it also works outside WM_PAINT.
static void info(HWND wn) {
  RECT r;
  GetClientRect(wn, &r);
  HDC dc = GetDC(wn);
  if (r.right != 0 && r.bottom != 0) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawTextA(dc, help, static_cast<int>(std::strlen(help)), &r, DT_WORDBREAK);
  }
  ReleaseDC(wn, dc);
}

/// Window procedure of the main window.
static LRESULT CALLBACK MainWinProc(HWND wn, UINT iMessage, WPARAM S, LPARAM L) {
  switch (iMessage) {
    case WM_CREATE:
      SetMenu(wn, LoadMenuA(Instance, progname));
      SetTitle(wn, "KICKPOSE: make a set of Poser movie poses for a frogman swimming");
      ShowWindow(wn, SW_SHOWMAXIMIZED);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      InvalidateRect(wn, nullptr, FALSE);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(wn, &ps);
      info(wn);
      EndPaint(wn, &ps);
      break;
    }
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(L)->ptMaxPosition = POINT{-4, -4};
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      RecordKey(S, L);
      break;
    case WM_INITMENU:
      std::memset(KEYS, 0, sizeof KEYS);
      break;
    case WM_COMMAND:
      switch (LOWORD(S)) {
        case CM_EXIT:
          SendMessageA(wn, WM_CLOSE, 0, 0);
          break;
        case CM_MAKEPOSES:
          MakePoseSetIn(wn);
          break;
        default:
          return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(wn, iMessage, S, L);
}

/// Registers the window class name with window procedure proc; ends the process (exit code 0) when
/// it cannot be registered.
static void Register(const char* name, WNDPROC proc) {
  WNDCLASSA wc = {};
  wc.style = CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 2;
  wc.hInstance = Instance;
  wc.hIcon = LoadIconA(Instance, progname);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc)) ExitProcess(0);
}

/// A new top-level window of class clas with caption name and the style bits c besides
/// WS_OVERLAPPEDWINDOW, shown and painted; null when it could not be created.
static HWND newwindow(const char* clas, const char* name, DWORD c) {
  HWND wn = CreateWindowExA(0, clas, name, c | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, nullptr, Instance, nullptr);
  if (wn) {
    ShowWindow(wn, SW_SHOW);
    UpdateWindow(wn);
  }
  return wn;
}

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE hPrev, LPSTR CmdLine, int nCmdShow) {
  (void)CmdLine;
  (void)nCmdShow;
  Instance = hInst;
  if (!hPrev) Register(progname, MainWinProc);
  std::memset(KEYS, 0, sizeof KEYS);
  mwn = newwindow(progname, progname, WS_MAXIMIZE);
  if (!mwn) ExitProcess(0);
  MSG m = {};
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {  // -1 is a failure, not a message
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}
