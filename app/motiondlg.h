// The Windows program's motion dialog "BOX2": the kick style, the knee bend, the ankle turn and the
// curve of the keys, beside the seven settings of "BOX1"; the values accepted are the next make
// command's, as the settings record's are.
#pragma once

#include <windows.h>

#include "app/poseset.h"
#include "swim/motion.h"

/// The records the motion dialog edits, process-wide in the program; each stored only when the
/// user accepts, every field usable.
struct MotionDialogRecords {
  MotionSettings* motion;
  /// the optional files of the set, a check box for each of MenuFiles(); null: none shown
  SetChoices* choices = nullptr;
};

/// Runs "BOX2" over owner; true when accepted (the records then hold the fields' values), false
/// when cancelled or when the dialog could not be shown (records untouched).  A field the core
/// refuses is named in a warning with the core's message, and the dialog stays open.
bool RunMotionDialog(HINSTANCE instance, HWND owner, const MotionDialogRecords& r);
