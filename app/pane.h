// The settings dialog's preview pane: a child window that plays the side view of the kick for the
// settings it is given, looping at 30 frames a second, painted with GDI through an off-screen
// bitmap (no flicker).  Its timer runs only while the window exists, and the keys are worked out
// only when it is given other settings, never on a frame.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "pictures/sideview.h"
#include "pictures/topview.h"
#include "swim/motion.h"
#include "swim/settings.h"

/// The pane's window class, as the dialog template names it.
inline constexpr wchar_t kPreviewPaneClass[] = L"KickposePreview";

/// Registers the pane's window class for instance (again is harmless); false when it is not there.
bool RegisterPreviewPane(HINSTANCE instance);

/// The pane plays settings s (checked and normalised) with the motion m from now on; the keys are
/// worked out again only when s or m differs from what it plays.  in_effect (UTF-8): what the set
/// is made with beyond the seven settings, said on the caption's second line.
void PreviewPaneShow(HWND pane, const SwimSettings& s, const MotionSettings& m = MotionSettings{},
                     const std::string& in_effect = "");

/// True while the system shows a high-contrast scheme, whose colours the pane and the main window
/// then take.
bool HighContrastOn();

/// Paints the side view at frame f of play into rect of dc: white ground, the diver scaled to fit,
/// the frame counter and the animation's length above him (in the dc's font), and under them rate
/// (the kick rate) and in_effect, each when it is not empty; in a high-contrast scheme, the window
/// colour's ground and the figure and text in the window text's colour.
void PaintSideView(HDC dc, const RECT& rect, const SideViewPlay& play, int64_t f,
                   const std::wstring& in_effect = L"", const std::wstring& rate = L"");
