#include "app/motiondlg.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/DEFINES.h"
#include "app/fit.h"
#include "text/utf8.h"

namespace {

// The fields of "BOX2" in tab order, by the motion setting each holds: a drop-down list for a
// choice, an edit field for a number.
constexpr int kMotionControls[] = {ID_KICK, ID_KNEE, ID_ANKLE, ID_CURVE};
static_assert(sizeof kMotionControls / sizeof kMotionControls[0] == kMotionFieldCount);

// The letter of each prompt (its first) that Alt takes to its field, as the template's check boxes
// (the optional files' menu texts, &BVH and com&pressed) and buttons have theirs (acc&ept,
// &cancel): no two alike.
constexpr char kMnemonics[] = {'k', 'n', 'a', 'u'};
static_assert(sizeof kMnemonics == kMotionFieldCount);

constexpr char kRefusedCaption[] = "a motion setting cannot be used";

std::wstring Wide(std::string_view s) {
  std::wstring w;
  Utf8ToUtf16(s, Utf16Mode::kLenient, &w);
  return w;
}

std::string Utf8(const std::wstring& w) {
  std::string s;
  Utf16ToUtf8(w.c_str(), Utf16Mode::kLenient, &s);
  return s;
}

// The text of control c of dialog db (an edit field's, or a list's chosen word), as UTF-8.
std::string Text(HWND db, int c) {
  const HWND w = GetDlgItem(db, c);
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

// prompt with each '&' doubled (shown as it stands) and a '&' before the first letter l.
std::string WithMnemonic(std::string_view prompt, char l) {
  std::string out;
  bool marked = false;
  for (const char c : prompt) {
    if (c == '&') out += '&';
    if (c == l && !marked) {
      out += '&';
      marked = true;
    }
    out += c;
  }
  return out;
}

// The check boxes of the optional files show their names, with the menu's mnemonics, and choices,
// or are hidden when the program offers none.
void FillChoices(HWND db, const SetChoices* choices) {
  const std::vector<const OptionalFile*> offered = MenuFiles();
  for (size_t k = 0; k < offered.size(); ++k) {
    const int c = ID_BVH + static_cast<int>(k);
    if (!choices) {
      ShowWindow(GetDlgItem(db, c), SW_HIDE);
      continue;
    }
    SetDlgItemTextW(db, c, Wide(offered[k]->menu).c_str());
    CheckDlgButton(db, c, Chosen(*choices, offered[k]->id) ? BST_CHECKED : BST_UNCHECKED);
  }
}

void Fill(HWND db, const MotionSettings& m) {
  for (size_t i = 0; i < kMotionFieldCount; ++i) {
    const MotionField& f = kMotionFields[i];
    const int c = kMotionControls[i];
    const std::wstring prompt = Wide(WithMnemonic(MotionPrompt(f), kMnemonics[i]));
    SetDlgItemTextW(db, c - 1, prompt.c_str());  // each prompt's id is its field's less one
    const std::wstring value = Wide(MotionFieldText(m, f.id));
    if (f.words.empty()) {
      SetDlgItemTextW(db, c, value.c_str());
      continue;
    }
    for (const char* word : f.words) {
      SendDlgItemMessageW(db, c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(word).c_str()));
    }
    SendDlgItemMessageW(db, c, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(value.c_str()));
  }
}

// Reads every field into a copy of the records' values; stores them and ends the dialog when the
// core takes each, else warns with its message about the first it refuses and focuses that field.
void Accept(HWND db, const MotionDialogRecords& r) {
  MotionSettings typed = *r.motion;
  for (size_t i = 0; i < kMotionFieldCount; ++i) {
    std::string err;
    if (!SetMotionField(&typed, kMotionFields[i].id, Text(db, kMotionControls[i]), &err)) {
      err += ".";
      MessageBoxW(db, Wide(err).c_str(), Wide(kRefusedCaption).c_str(), MB_ICONWARNING | MB_OK);
      SendMessageW(db, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(db, kMotionControls[i])),
                   TRUE);
      return;
    }
  }
  *r.motion = typed;
  if (r.choices) {
    const std::vector<const OptionalFile*> offered = MenuFiles();
    for (size_t k = 0; k < offered.size(); ++k) {
      const int c = ID_BVH + static_cast<int>(k);
      Choose(r.choices, offered[k]->id, IsDlgButtonChecked(db, c) == BST_CHECKED);
    }
  }
  EndDialog(db, 1);
}

INT_PTR CALLBACK MotionProc(HWND db, UINT m, WPARAM w, LPARAM l) {
  const auto* r = reinterpret_cast<const MotionDialogRecords*>(GetWindowLongPtrW(db, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(db, DWLP_USER, l);
      const auto* records = reinterpret_cast<const MotionDialogRecords*>(l);
      Fill(db, *records->motion);
      FillChoices(db, records->choices);
      FitDialogToWorkArea(db);
      CentreOnOwner(db);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDOK && r) {
        Accept(db, *r);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndDialog(db, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunMotionDialog(HINSTANCE instance, HWND owner, const MotionDialogRecords& r) {
  return DialogBoxParamW(instance, L"BOX2", owner, MotionProc, reinterpret_cast<LPARAM>(&r)) == 1;
}
