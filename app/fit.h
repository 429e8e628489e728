// The Windows program's windows laid out to fit the screen: a dialog whose template is larger than
// the work area at a high DPI on a small screen is scaled down as one, then placed on the work area
// (where its template puts it, or centred on its owner); a text that may hold a long path is
// laid out in lines at its separators to the width of the control that shows it.
#pragma once

#include <windows.h>

#include <string>

/// The work area of the screen window w is on (the screen without the task bar); false when it
/// cannot be read.
bool WorkArea(HWND w, RECT* work);

/// Lays dialog db out again when it would not fit the work area of its screen: the same controls
/// in the same places, every position and size scaled down by the one factor that makes the dialog
/// fit, in the system's message font scaled by it.  spare_h: pixels of client height the caller
/// gives up next where the dialog is still too high (0: none), not counted in the fit.  Where it
/// fits, nothing changes.  The dialog is not moved.
void FitDialogToWorkArea(HWND db, LONG spare_h = 0);

/// Moves window w onto the work area of its screen, as far as it goes: from its left and its top
/// edge.
void KeepOnWorkArea(HWND w);

/// Places window w centred on its owner's window (on the work area when it has none), then on the
/// work area as far as it goes.
void CentreOnOwner(HWND w);

/// text (UTF-8) as UTF-16, laid out in lines that fit control c's client width in c's font: words
/// as they fit, a word wider than a line (a long path) broken after a folder separator where one
/// lies in the second half of the line, else where the line is full.  Its own line ends are kept.
std::wstring WrapToControl(HWND c, const std::string& text);
