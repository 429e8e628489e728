// The Windows program's motion dialog "BOX2": the kick style, the knee bend, the ankle turn, the
// curve of the keys, the fin blades, the arms and the speed, beside the seven settings of "BOX1",
// and a list of ready-made swims that fills them (and sets the frames per cycle); the values
// accepted are the next make command's, as the settings record's are.
#pragma once

#include <windows.h>

#include "app/poseset.h"
#include "swim/motion.h"
#include "swim/settings.h"

/// The records the motion dialog edits, process-wide in the program; each stored only when the
/// user accepts, every field usable.
struct MotionDialogRecords {
  MotionSettings* motion;
  /// the optional files of the set, a check box for each of MenuFiles(); null: none shown
  SetChoices* choices = nullptr;
  /// the settings record, whose frames per cycle a ready-made swim chosen sets; null: left alone
  SwimSettings* settings = nullptr;
};

/// Runs "BOX2" over owner; true when accepted (the records then hold the fields' values), false
/// when cancelled or when the dialog could not be shown (records untouched).  A field the core
/// refuses is named in a warning with the core's message, and the dialog stays open.
bool RunMotionDialog(HINSTANCE instance, HWND owner, const MotionDialogRecords& r);
