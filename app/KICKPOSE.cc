// kickpose.exe: the Windows program.  One maximised window with the help text and a menu bar of two
// commands; the make command asks for three paths with the save dialog and for the settings with
// the dialog "BOX1", and the core writes the six files.
//
// Texts and paths are UTF-8 inside the program and its core, whatever the system's code page; they
// cross to the window system through its wide (UTF-16) calls only, converted at that edge, so a
// name such as "świm.pz2" or a folder "日本" keeps every letter.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/DEFINES.h"
#include "app/boxtext.h"
#include "app/fit.h"
#include "app/makeposes.h"
#include "app/motiondlg.h"
#include "app/pane.h"
#include "fileio/targets.h"
#include "naming/naming.h"
#include "swim/settings.h"
#include "text/utf8.h"
#include "text/wholenumber.h"

// Size of the open-file-name record as Windows 95 and NT 4 knew it (up to lpTemplateName): 76 bytes
// on 32-bit Windows, 136 on 64-bit.  Windows accepts it on every later version.
constexpr DWORD kOpenFileNameSize = offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(LPCWSTR);
#if !defined(_WIN64)
static_assert(kOpenFileNameSize == 76);
#else
static_assert(kOpenFileNameSize == 136);
#endif

// ---- Process-wide values ------------------------------------------------------------------------

// The one settings record of the process.  The variable shares the name of its type; below it the
// type is called Settings.
using Settings = SwimSettings;
static Settings SwimSettings;
// The motion settings beside the seven (the dialog "BOX2"), read by the next make command.
static MotionSettings Motion;
static char file[kWidePathBufferSize];   // main (body) pose path
static char fileL[kWidePathBufferSize];  // left fin pose path
static char fileR[kWidePathBufferSize];  // right fin pose path
static SetChoices choices;               // the "options" menu's check marks: what a set also holds
// The file title of the last path a file dialog returned (UTF-8): as long as any title of a path
// the dialog takes, in UTF-16 units as Windows counts them.
static char tit[kWidePathBufferSize];
static OPENFILENAMEW ofn;
static unsigned char KEYS[256];  // 0xFF while the key with that virtual-key code is down
static HWND mwn;                 // the main window
static HINSTANCE Instance;
// the cursor the wait cursor stands in for while a set is written
static HCURSOR cursorBeforeWriting;
static const char* const progname = "kickpose";
static const char* const help =
    "This program makes a set of Poser movie pose files to animate a frogman / scuba diver "
    "swimming.\n"
    "You can set how many frames per swimming cycle, and how many swimming cycles, and where in a "
    "swim cycle to start and stop.\n"
    "The pose files should be put in one of the sub-folders of your folder "
    "...\\Poser...\\Runtime\\Libraries\\Pose\\\n"
    "\n"
    "* The main pose should be applied to the man (not to any part of his equipment). It starts "
    "with keyframes for all his segments except his BODY and his finger joints. As a result, to "
    "put him in the correct place and attitude beforehand, he should be posed using his BODY and "
    "not using his hip. After that, it only has keyframes for his hip joints, 4 times in each swim "
    "cycle.\n"
    "\n"
    "* The other two poses should be applied to his fins, if the first segment of their blades is "
    "named \"finblade\", or the first two segments of their blades are named \"finblade1\" and "
    "\"finblade2\" (as it is with Quennow's bendable diver's fin models). They have keyframes in "
    "the same places as the main pose and 1/8 of a swim cycle after the extreme up and down leg "
    "position keyframes.\n"
    "\n"
    "Before applying these movie poses, the duration of his swim for his hips and legs and fins "
    "should be cleared of all existing keyframe settings: in the Animation Pallette, drag the "
    "mouse across each area and each time then press the \"delete\" key.";

// The one filter of the pose-file prompts (the literal's own zero ends the list).
static const wchar_t filterPZ2[] = L"PZ2 (Poser pose) files\0*.PZ2\0";

// The save dialog's limit (kMaxDialogPath, with the main path's kMaxDialogMainPath) is the classic
// Windows path limit.
static_assert(kMaxDialogPath == MAX_PATH - 1);

// ---- UTF-8 and UTF-16 at the edge ---------------------------------------------------------------

/// s (UTF-8) as UTF-16; invalid bytes become U+FFFD.
static std::wstring Wide(std::string_view s) {
  std::wstring w;
  Utf8ToUtf16(s, Utf16Mode::kLenient, &w);
  return w;
}

/// w (UTF-16, zero-ended) as UTF-8; a lone surrogate becomes U+FFFD.
static std::string Utf8(const wchar_t* w) {
  std::string s;
  Utf16ToUtf8(w, Utf16Mode::kLenient, &s);
  return s;
}

/// Copies s and a zero byte into out (size bytes); false, with out untouched, when they do not fit.
static bool CopyIfFits(const std::string& s, char* out, size_t size) {
  if (s.size() >= size) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

/// Copies the UTF-8 text s (zero-ended) into out (size units) as UTF-16 with a zero; false, with
/// out empty, when they do not fit.
static bool WideIfFits(const char* s, wchar_t* out, size_t size) {
  const std::wstring w = Wide(s);
  if (w.size() >= size) {
    out[0] = L'\0';
    return false;
  }
  std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  return true;
}

// ---- Dialog helpers -----------------------------------------------------------------------------

/// Sets the caption of window wn to S (UTF-8).
static void SetTitle(HWND wn, const char* S) {
  const std::wstring w = Wide(S);
  SendMessageW(wn, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
}

/// Control c of dialog db shows s (UTF-8).
static void diput(HWND db, int c, const char* s) { SetDlgItemTextW(db, c, Wide(s).c_str()); }

/// Control c of dialog db shows i in signed decimal.
static void diput(HWND db, int c, int32_t i) {
  char s[16];
  std::snprintf(s, sizeof s, "%ld", static_cast<long>(i));
  diput(db, c, s);
}

/// The whole text of control c of dialog db as UTF-8, however long (a field scrolls, so a paste
/// longer than it shows is all there).
static std::string FieldText(HWND db, int c) {
  const HWND field = GetDlgItem(db, c);
  std::wstring w(static_cast<size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
  w.resize(static_cast<size_t>(GetWindowTextW(field, w.data(), static_cast<int>(w.size()))));
  return Utf8(w.c_str());
}

/// Shows a message box over owner (null: none) with the UTF-8 text, long paths wrapped to fit, and
/// caption; the button pressed.
static int Box(HWND owner, const char* text, const char* caption, UINT type) {
  return MessageBoxW(owner, Wide(WrapLongRuns(text)).c_str(), Wide(caption).c_str(), type);
}

/// Shows a warning (exclamation icon, one OK button) over owner, null for none.
static void Warn(HWND owner, const char* text, const char* caption) {
  Box(owner, text, caption, MB_ICONWARNING | MB_OK);
}

/// The path with each folder and file that has a long name under it (an 8.3 short name typed, such
/// as FROG~3AZ) written with that long name; a file not there yet keeps its own name, in its
/// folder's long path.  Unchanged where nothing can be expanded.
static std::wstring LongNames(const std::wstring& path) {
  std::wstring out(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetLongPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0) break;
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.assign(n, L'\0');
  }
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut == 0) return path;
  const std::wstring folder = LongNames(path.substr(0, cut));
  return folder + path.substr(cut);
}

/// The program's current folder; empty when it cannot be read.
static std::wstring CurrentFolder() {
  std::wstring w(GetCurrentDirectoryW(0, nullptr), L'\0');
  const DWORD n = w.empty() ? 0 : GetCurrentDirectoryW(static_cast<DWORD>(w.size()), w.data());
  w.resize(n < w.size() ? n : 0);
  return w;
}

/// Asks for a path into buf (kWidePathBufferSize bytes of UTF-8, holding the proposed name) with
/// the save dialog (write nonzero) or the open dialog (write 0), titled t, filter f; 1 when a path
/// was accepted, else 0.  The dialog works on a copy, so buf (and tit) change only when a path is
/// accepted: a failed dialog, which may leave a number in its buffer, leaves them as they were.  A
/// dialog that fails, rather than being cancelled, is reported in a warning.
static int GetFileName(HWND wn, char* buf, const char* t, const wchar_t* f, int write) {
  if (buf[0] == '\0') std::memcpy(buf, tit, sizeof tit);
  wchar_t path[kMaxDialogPath + 1];
  wchar_t title[kMaxDialogPath + 1];
  WideIfFits(buf, path, std::size(path));  // a proposal the dialog cannot hold is not proposed
  title[0] = L'\0';
  const std::wstring caption = Wide(t);
  ofn = OPENFILENAMEW{};
  ofn.lStructSize = kOpenFileNameSize;
  ofn.hwndOwner = wn;
  ofn.lpstrFilter = f;
  ofn.nFilterIndex = 0;
  ofn.lpstrFile = path;
  ofn.nMaxFile = std::size(path);
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = std::size(title);
  ofn.lpstrTitle = caption.c_str();
  ofn.Flags = write ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
  // With these flags the dialog makes the folder it was left in the program's current folder, which
  // would hold that folder (it could not be renamed or removed) until the program quits: the
  // program's own is put back.
  const std::wstring current = CurrentFolder();
  const BOOL chosen = write ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!current.empty()) SetCurrentDirectoryW(current.c_str());
  if (chosen) {
    // Short names typed are written out long, so that the set replaces the files under their
    // names and the fin proposals are made from them.
    // (A name Windows keeps for a device is left as typed, for the make command to refuse.)
    TargetInfo typed;
    const bool device = InspectTarget(Utf8(path), &typed, nullptr) && typed.device_name;
    const std::wstring accepted = device ? std::wstring(path) : LongNames(path);
    if (accepted.size() < std::size(path)) std::wcscpy(path, accepted.c_str());
    // The buffer holds any path of the dialog's length (kWidePathBufferSize).
    if (!CopyIfFits(Utf8(path), buf, kWidePathBufferSize)) return 0;
    if (!CopyIfFits(Utf8(title), tit, sizeof tit)) tit[0] = '\0';
    return 1;
  }
  const DWORD error = CommDlgExtendedError();
  if (error != 0) {
    char text[160];
    if (error == FNERR_BUFFERTOOSMALL) {
      std::snprintf(text, sizeof text, "The path is too long: it may have at most %lu characters.",
                    static_cast<unsigned long>(kMaxDialogPath));
    } else {
      std::snprintf(text, sizeof text, "The file dialog failed (error 0x%04lX).",
                    static_cast<unsigned long>(error));
    }
    Warn(wn, text, progname);
  }
  return 0;
}

/// Runs the dialog from template name modally over owner wn; the value it ended with, or -1 when it
/// could not be shown.
static INT_PTR rundialogbox(HWND wn, HINSTANCE I, const char* name, DLGPROC proc) {
  return DialogBoxParamW(I, Wide(name).c_str(), wn, proc, 0);
}

/// Records a key message in KEYS: 0xFF when bit 31 of L is 0 (key down), 0 when it is 1 (key up).
static void RecordKey(WPARAM S, LPARAM L) {
  KEYS[S & 0xFF] = (static_cast<DWORD>(L) & 0x80000000u) ? 0 : 0xFF;
}

// The seven edit fields of "BOX1", in tab order: the settings of kSettingPrompts, in its order.
static const int kBox1Fields[] = {ID_WAVELENGTH, ID_NCYCLES, ID_STARTOMIT, ID_ENDOMIT,
                                  ID_DOWNLEG,    ID_UPLEG,   ID_BENDFIN};
static_assert(std::size(kBox1Fields) == std::size(kSettingPrompts));

/// Caption of the warning about a field that does not hold a usable whole number.
static const char* const kFieldCaption = "a field needs a whole number";

/// A field of "BOX1" that does not hold a whole number within 32 bits: its index in kBox1Fields,
/// its text and what is wrong with it.
struct FieldProblem {
  size_t field;
  std::string text;
  WholeNumberKind kind;
};

/// Reads the seven fields of dialog db into *typed; false, with the first field that does not hold
/// a whole number within 32 bits in *bad, when one does not (*typed then holds the fields before
/// it).
static bool Box1Read(HWND db, Settings* typed, FieldProblem* bad) {
  for (size_t i = 0; i < std::size(kBox1Fields); ++i) {
    const std::string s = FieldText(db, kBox1Fields[i]);
    const WholeNumber n = ReadWholeNumber(s);
    if (n.kind != WholeNumberKind::kValue) {
      *bad = {i, s, n.kind};
      return false;
    }
    typed->*kSettingPrompts[i].field = n.value;
  }
  return true;
}

/// Stores the seven fields of dialog db in the settings and ends the dialog with 1, when each holds
/// a whole number within 32 bits.  Otherwise warns about the first that does not, naming it and
/// what it holds, and leaves the dialog open, that field's text selected and the settings
/// untouched.
static void Box1Accept(HWND db) {
  Settings typed = SwimSettings;
  FieldProblem bad;
  if (!Box1Read(db, &typed, &bad)) {
    const std::string text = std::string("In the field \"") + kSettingPrompts[bad.field].prompt +
                             "\", " + WholeNumberProblem(bad.text, bad.kind) +
                             ".\n\nType a whole number there, such as 20 or -5.";
    Warn(db, text.c_str(), kFieldCaption);
    SendMessageW(db, WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(db, kBox1Fields[bad.field])), TRUE);
    return;
  }
  SwimSettings = typed;
  EndDialog(db, 1);
}

/// The preview pane of dialog db plays the fields' values when they make a run; otherwise it keeps
/// playing the last that did, and the line under it says why (no message box while typing).
static void Box1Preview(HWND db) {
  Settings typed = SwimSettings;
  FieldProblem bad;
  std::string why;
  if (!Box1Read(db, &typed, &bad)) {
    why = std::string("\"") + kSettingPrompts[bad.field].prompt +
          "\": " + WholeNumberProblem(bad.text, bad.kind);
  } else if (CheckSettings(typed, &why)) {
    NormalizeAngles(&typed);
    PreviewPaneShow(GetDlgItem(db, ID_PREVIEW), typed, Motion, SetInEffect(Motion, choices));
  }
  if (!why.empty()) {
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    why = "The preview shows the last settings that work. " + why + ".";
  }
  diput(db, ID_PREVIEWNOTE, why.c_str());
}

/// Lays dialog db out again when it would not fit the work area of its screen (a high DPI on a
/// small screen), its height counted with the preview pane at a quarter, which Box1FitPane gives
/// up next, and moves it onto the work area.  The template stays as it is; where it fits, nothing
/// changes.
static void Box1FitScreen(HWND db) {
  RECT pane;
  if (!GetWindowRect(GetDlgItem(db, ID_PREVIEW), &pane)) return;
  FitDialogToWorkArea(db, (pane.bottom - pane.top) * 3 / 4);
  KeepOnWorkArea(db);
}

/// Keeps dialog db inside the work area of its screen by giving up height of the preview pane (down
/// to a quarter of it): the pane, and the line under it, take what room there is below the buttons.
static void Box1FitPane(HWND db) {
  RECT box, pane, note, work;
  HWND pw = GetDlgItem(db, ID_PREVIEW), nw = GetDlgItem(db, ID_PREVIEWNOTE);
  if (!GetWindowRect(db, &box) || !GetWindowRect(pw, &pane) || !GetWindowRect(nw, &note) ||
      !WorkArea(db, &work)) {
    return;
  }
  const LONG height = pane.bottom - pane.top;
  const LONG cut = std::min(box.bottom - work.bottom, height - height / 4);
  if (cut <= 0) return;
  MapWindowPoints(nullptr, db, reinterpret_cast<POINT*>(&pane), 2);
  MapWindowPoints(nullptr, db, reinterpret_cast<POINT*>(&note), 2);
  SetWindowPos(pw, nullptr, 0, 0, pane.right - pane.left, height - cut,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(nw, nullptr, note.left, note.top - cut, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(db, nullptr, 0, 0, box.right - box.left, box.bottom - box.top - cut,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

/// Dialog procedure of "BOX1", over the process-wide settings.
static INT_PTR CALLBACK box1proc(HWND db, UINT M, WPARAM S, LPARAM L) {
  switch (M) {
    case WM_INITDIALOG:
      ValidateRect(mwn, nullptr);  // the make command repaints the main window when it ends
      for (size_t i = 0; i < std::size(kBox1Fields); ++i)
        diput(db, kBox1Fields[i], SwimSettings.*kSettingPrompts[i].field);
      Box1FitScreen(db);
      Box1FitPane(db);
      Box1Preview(db);
      return 1;
    case WM_COMMAND:
      if (HIWORD(S) == EN_CHANGE) {
        Box1Preview(db);  // the fields as typed so far
      } else if (S == IDOK) {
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

// ---- The make command's five operations ---------------------------------------------------------

static HWND OwnerOf(void* ctx) { return static_cast<HWND>(ctx); }

// The window "WAITING" while the make command waits for another run's lock; null otherwise.
static HWND waitBox;
// Its "cancel" was pressed.
static bool waitCancelled;

/// Dialog procedure of "WAITING": its one button, "cancel", ends the wait, however it is pressed
/// (a click, Space, Alt+C, or Enter while it is the default button) and so does Esc.
static INT_PTR CALLBACK WaitProc(HWND, UINT M, WPARAM S, LPARAM) {
  if (M == WM_COMMAND && (LOWORD(S) == IDCANCEL || LOWORD(S) == IDOK)) {
    waitCancelled = true;
    return 1;
  }
  return M == WM_INITDIALOG;
}

static void info(HWND wn);

// The main path (the process-wide file) is refused at once when its fin defaults could not be shown
// in the dialog; the refused path stays in file, so the next command proposes it again.  Lengths
// are counted in UTF-16 units, as Windows counts them: the buffers hold any path the dialog takes.
static_assert(3 * kMaxDialogMainPath <= kWidePathBufferSize - 1 - kFinPathExtra);
static int AskSavePath(void* ctx, char* path, const char* title) {
  if (!GetFileName(OwnerOf(ctx), path, title, filterPZ2, 1)) return 0;
  if (path != file || Wide(path).size() <= kMaxDialogMainPath) return 1;
  const std::string text =
      "The path is too long: the fin pose files beside it have five characters more and must fit "
      "the file dialog's limit of " +
      std::to_string(kMaxDialogPath) + " characters, so at most " +
      std::to_string(kMaxDialogMainPath) + " characters can be used here.\n\n" + path;
  Warn(OwnerOf(ctx), text.c_str(), "path too long");
  return 0;
}

// box1proc works on the process-wide record, which is the one MakePoseSetIn hands the command.
static int RunSettingsDialog(void* ctx, Settings*) {
  RegisterPreviewPane(Instance);  // the template's pane; without it the dialog cannot be made
  const INT_PTR ended = rundialogbox(OwnerOf(ctx), Instance, "BOX1", box1proc);
  if (ended == -1) {
    char text[96];
    std::snprintf(text, sizeof text, "The settings dialog could not be shown (error %lu).",
                  static_cast<unsigned long>(GetLastError()));
    Warn(OwnerOf(ctx), text, progname);
    return 0;
  }
  return ended != 0;
}

// The command's warnings and its completion message come as it ends, without owner window.
static void ShowWarning(void*, const char* text, const char* caption) {
  Warn(nullptr, text, caption);
}

static void ShowMessage(void*, const char* text, const char* caption) {
  Box(nullptr, text, caption, MB_OK);
}

static void RepaintHelp(void* ctx) { info(OwnerOf(ctx)); }

// The question comes in the middle of the command: owned by the main window, which takes no input
// (no second command) until it is answered.
static int AskYesNo(void* ctx, const char* text, const char* caption) {
  return Box(OwnerOf(ctx), text, caption, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

// The window "WAITING" goes, and the main window takes input again.
static void EndWaiting() {
  if (!waitBox) return;
  EnableWindow(GetWindow(waitBox, GW_OWNER), TRUE);
  DestroyWindow(waitBox);
  waitBox = nullptr;
}

// The wait cursor while the set is written.  No message is handled meanwhile (but while the set
// waits for another run), so nothing puts the class's arrow back before writing ends.
static void ShowProgress(void*, uint64_t, uint64_t, bool finished) {
  if (finished) {
    EndWaiting();
    if (cursorBeforeWriting) SetCursor(cursorBeforeWriting);
    cursorBeforeWriting = nullptr;
    return;
  }
  HCURSOR before = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  if (!cursorBeforeWriting)
    cursorBeforeWriting =
        before ? before : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
}

/// Shows text in the window "WAITING": its text control as high as the text, wrapped (a long path
/// at its separators) to the control's width, and the button below it as the template spaces them.
static void LayOutWaiting(HWND box, const char* text) {
  const HWND t = GetDlgItem(box, ID_WAITTEXT), b = GetDlgItem(box, IDCANCEL);
  const std::wstring wrapped = WrapToControl(t, text);
  SetWindowTextW(t, wrapped.c_str());
  RECT tr, br, calc;
  if (!GetWindowRect(t, &tr) || !GetWindowRect(b, &br)) return;
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&tr), 2);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&br), 2);
  calc = {0, 0, tr.right - tr.left, 0};
  HDC dc = GetDC(t);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(t, WM_GETFONT, 0, 0)));
  DrawTextW(dc, wrapped.c_str(), static_cast<int>(wrapped.size()), &calc,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(t, dc);
  const LONG grow = std::max(0L, calc.bottom - (tr.bottom - tr.top));
  if (grow == 0) return;
  RECT box_rect;
  GetWindowRect(box, &box_rect);
  SetWindowPos(t, nullptr, 0, 0, tr.right - tr.left, tr.bottom - tr.top + grow,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(b, nullptr, br.left, br.top + grow, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(box, nullptr, 0, 0, box_rect.right - box_rect.left,
               box_rect.bottom - box_rect.top + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

/// Shows text in the window "WAITING", centred over the main window, which takes no input
/// meanwhile: the make command waits for another run to finish writing into a folder of the set.
/// The window is laid out to fit the work area, and again for each text.
static void ShowNotice(void* ctx, const char* text) {
  if (!waitBox) {
    waitCancelled = false;
    waitBox = CreateDialogParamW(Instance, L"WAITING", OwnerOf(ctx), WaitProc, 0);
    if (!waitBox) return;
    FitDialogToWorkArea(waitBox);
    EnableWindow(OwnerOf(ctx), FALSE);
  }
  LayOutWaiting(waitBox, text);
  CentreOnOwner(waitBox);
  ShowWindow(waitBox, SW_SHOW);
}

/// Asked every tenth of a second while the set waits: the messages that came meanwhile are handled
/// (the window "WAITING" stays live, the main window is painted), and the wait goes on until
/// "cancel" is pressed or the program is asked to quit.
static bool KeepWaiting(void*) {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // again, for the main loop
      waitCancelled = true;
      break;
    }
    if (!waitBox || !IsDialogMessageW(waitBox, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return !waitCancelled;
}

/// The make command, run for menu command 257 of window wn.
static void MakePoseSetIn(HWND wn) {
  const PoseSetRecords records = {&SwimSettings, file, fileL, fileR, &Motion, kWidePathBufferSize};
  PoseSetUi ui = {wn, AskSavePath, RunSettingsDialog, ShowWarning, ShowMessage, RepaintHelp};
  ui.ask_yes_no = AskYesNo;
  ui.progress = ShowProgress;
  ui.notice = ShowNotice;
  FileSet set;  // its wait for another run's lock can be cancelled
  set.keep_waiting = KeepWaiting;
  FrontEndFiles files;
  files.set = &set;
  files.choices = choices;
  MakePoseSet(records, ui, &files);
}

/// Sets the "options" menu's check marks of window wn to the choices: item CM_BVH + k for the k-th
/// optional file the program offers.
static void MarkChoices(HWND wn) {
  const std::vector<const OptionalFile*> offered = MenuFiles();
  for (size_t k = 0; k < offered.size(); ++k) {
    const UINT mark = Chosen(choices, offered[k]->id) ? UINT{MF_CHECKED} : UINT{MF_UNCHECKED};
    CheckMenuItem(GetMenu(wn), CM_BVH + static_cast<UINT>(k), UINT{MF_BYCOMMAND} | mark);
  }
}

/// Turns the optional file of the "options" menu's item id of window wn on or off, and its check
/// mark with it; false when id is no item of that menu.
static bool ToggleChoice(HWND wn, UINT id) {
  const std::vector<const OptionalFile*> offered = MenuFiles();
  if (id < CM_BVH || id - CM_BVH >= offered.size()) return false;
  const OptionalFileId which = offered[id - CM_BVH]->id;
  Choose(&choices, which, !Chosen(choices, which));
  MarkChoices(wn);
  return true;
}

// ---- The main window ----------------------------------------------------------------------------

/// Paints the help text over the whole client area of wn at once, through the window's own device
/// context, so that it also works outside WM_PAINT.
/// Nothing is painted when wn has no client area or is gone (closed while an ownerless message box
/// of a command was up).
static void info(HWND wn) {
  RECT r = {};
  if (!GetClientRect(wn, &r) || r.right <= 0 || r.bottom <= 0) return;
  HDC dc = GetDC(wn);
  if (!dc) return;
  static const std::wstring text = Wide(help);
  // White, as the class's brush, but in a high-contrast scheme, whose colours the text then takes.
  const bool contrast = HighContrastOn();
  FillRect(
      dc, &r,
      contrast ? GetSysColorBrush(COLOR_WINDOW) : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (contrast) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  }
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK);
  ReleaseDC(wn, dc);
}

/// Window procedure of the main window.
static LRESULT CALLBACK MainWinProc(HWND wn, UINT iMessage, WPARAM S, LPARAM L) {
  switch (iMessage) {
    case WM_CREATE:
      SetMenu(wn, LoadMenuW(Instance, Wide(progname).c_str()));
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
          SendMessageW(wn, WM_CLOSE, 0, 0);
          break;
        case CM_MAKEPOSES:
          MakePoseSetIn(wn);
          break;
        case CM_MOTION:
          // The dialog's check boxes and the "options" menu's marks hold the same choices.
          if (RunMotionDialog(Instance, wn, MotionDialogRecords{&Motion, &choices, &SwimSettings}))
            MarkChoices(wn);
          break;
        default:
          if (!ToggleChoice(wn, LOWORD(S))) return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(wn, iMessage, S, L);
}

/// Registers the window class name with window procedure proc; ends the process (exit code 0) when
/// it cannot be registered.
static void Register(const char* name, WNDPROC proc) {
  static const std::wstring class_name = Wide(name);  // lives as long as the class
  WNDCLASSW wc = {};
  wc.style = CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 2;
  wc.hInstance = Instance;
  wc.hIcon = LoadIconW(Instance, Wide(progname).c_str());
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = class_name.c_str();
  if (!RegisterClassW(&wc)) ExitProcess(0);
}

/// A new top-level window of class clas with caption name and the style bits c besides
/// WS_OVERLAPPEDWINDOW, shown and painted; null when it could not be created.
static HWND newwindow(const char* clas, const char* name, DWORD c) {
  HWND wn = CreateWindowExW(0, Wide(clas).c_str(), Wide(name).c_str(), c | WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, Instance, nullptr);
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
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {  // -1 is a failure, not a message
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}
