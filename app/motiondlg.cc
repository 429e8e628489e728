#include "app/motiondlg.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/DEFINES.h"
#include "app/fit.h"
#include "text/utf8.h"

namespace {

// The fields of "BOX2" in tab order, by the motion setting each holds (the table's row): a
// drop-down list for a choice, an edit field for a number; and the letter of each prompt (its
// first) that Alt takes to its field, as the template's check boxes (the optional files' menu
// texts, &BVH, com&pressed and &glTF) and buttons have theirs (acc&ept, &cancel): no two alike.
struct MotionControl {
  const MotionField* field;
  int control;  // its prompt's id is this less one
  char mnemonic;
};
constexpr MotionControl kMotionControls[] = {
    {&kMotionFields[0], ID_KICK, 'k'},      {&kMotionFields[1], ID_KNEE, 'n'},
    {&kMotionFields[2], ID_ANKLE, 'a'},     {&kMotionFields[3], ID_CURVE, 'u'},
    {&kMoreMotionFields[0], ID_FINS, 'f'},  {&kMoreMotionFields[1], ID_ARMS, 'r'},
    {&kMoreMotionFields[2], ID_SPEED, 's'},
};
static_assert(std::size(kMotionControls) == kMotionFieldCount + std::size(kMoreMotionFields));

// The ready-made swims' list: its first item empty (none chosen); choosing one fills the fields
// above and, when the dialog is accepted, sets the frames per cycle of the settings record.
constexpr char kSwimPrompt[] = "ready-made swim? (also sets the frames per cycle)";
constexpr char kSwimMnemonic = 'w';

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

// Shows the motion settings m in the fields: an edit field's text, a list's word.
void Show(HWND db, const MotionSettings& m) {
  for (const MotionControl& mc : kMotionControls) {
    const std::wstring value = Wide(MotionFieldText(m, mc.field->id));
    if (mc.field->words.empty()) {
      SetDlgItemTextW(db, mc.control, value.c_str());
      continue;
    }
    const LRESULT at =
        SendDlgItemMessageW(db, mc.control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(value.c_str()));
    SendDlgItemMessageW(db, mc.control, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? 0 : at),
                        0);
  }
}

void AddItem(HWND db, int c, std::string_view item) {
  SendDlgItemMessageW(db, c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
}

void Fill(HWND db, const MotionSettings& m) {
  for (const MotionControl& mc : kMotionControls) {
    const MotionField& f = *mc.field;
    const std::wstring prompt = Wide(WithMnemonic(MotionPrompt(f), mc.mnemonic));
    SetDlgItemTextW(db, mc.control - 1, prompt.c_str());
    // A choice that may be left to the kick has an empty first item.
    if (!f.words.empty() && f.id != MotionFieldId::kKick && f.id != MotionFieldId::kCurve) {
      AddItem(db, mc.control, "");
    }
    for (const char* word : f.words) AddItem(db, mc.control, word);
  }
  SetDlgItemTextW(db, ID_SWIM_T, Wide(WithMnemonic(kSwimPrompt, kSwimMnemonic)).c_str());
  AddItem(db, ID_SWIM, "");
  for (const ReadySwim& rs : kReadySwims) AddItem(db, ID_SWIM, rs.name);
  SendDlgItemMessageW(db, ID_SWIM, CB_SETCURSEL, 0, 0);
  Show(db, m);
}

// The ready-made swim chosen fills the motion fields (the speed stays as typed).
void ChooseSwim(HWND db, const MotionDialogRecords& r) {
  SwimSettings s = r.settings ? *r.settings : SwimSettings{};
  MotionSettings m = *r.motion;
  std::string err;
  if (!SetReadySwim(Text(db, ID_SWIM), &s, &m, &err)) return;  // the empty item: nothing to fill
  const std::string speed = Text(db, ID_SPEED);
  Show(db, m);
  SetDlgItemTextW(db, ID_SPEED, Wide(speed).c_str());
}

// Reads every field into a copy of the records' values; stores them and ends the dialog when the
// core takes each, else warns with its message about the first it refuses and focuses that field.
// A ready-made swim chosen sets the frames per cycle; the fields, as typed after it, the motion.
void Accept(HWND db, const MotionDialogRecords& r) {
  MotionSettings typed = *r.motion;
  SwimSettings settings = r.settings ? *r.settings : SwimSettings{};
  {
    MotionSettings unused = typed;
    std::string err;
    SetReadySwim(Text(db, ID_SWIM), &settings, &unused, &err);  // none chosen: left as it was
  }
  for (const MotionControl& mc : kMotionControls) {
    std::string err;
    if (!SetMotionField(&typed, mc.field->id, Text(db, mc.control), &err)) {
      err += ".";
      MessageBoxW(db, Wide(err).c_str(), Wide(kRefusedCaption).c_str(), MB_ICONWARNING | MB_OK);
      SendMessageW(db, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(db, mc.control)), TRUE);
      return;
    }
  }
  *r.motion = typed;
  if (r.settings) *r.settings = settings;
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
      if (LOWORD(w) == ID_SWIM && HIWORD(w) == CBN_SELCHANGE && r) {
        ChooseSwim(db, *r);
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
