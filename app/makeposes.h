// The make command: ask for the three paths and the settings, then write the six files of a pose set.
//
// It knows the user only through the five operations of PoseSetUi, so any front end (the Windows
// program, the console program, a test) runs the same flow.
#pragma once

#include <cstddef>

#include "swim/settings.h"

/// Size of each path buffer: at most 511 bytes and a terminating zero byte.
constexpr size_t kPathBufferSize = 512;

/// The process-wide records the command works on; the front end owns them for the whole process.
struct PoseSetRecords {
  SwimSettings* settings;  ///< edited by the settings dialog, normalised by the command
  char* file;              ///< main (body) pose path, kPathBufferSize bytes; kept from one command to the next
  char* fileL;             ///< left fin pose path, kPathBufferSize bytes; rebuilt from file at every command
  char* fileR;             ///< right fin pose path, kPathBufferSize bytes; rebuilt from file at every command
};

/// The five user-interface operations, each given ctx first.
struct PoseSetUi {
  void* ctx;
  /// Asks for a save path into path (kPathBufferSize bytes, holding the proposed name on entry), under
  /// title; 1 when accepted (path then holds it), 0 when cancelled.
  int (*ask_save_path)(void* ctx, char* path, const char* title);
  /// Runs the settings dialog over *settings; nonzero when accepted (all seven fields then hold the
  /// values typed), 0 when cancelled (*settings untouched).
  int (*run_settings_dialog)(void* ctx, SwimSettings* settings);
  /// Shows a warning (exclamation icon, one OK button) and returns when it is dismissed.
  void (*show_warning)(void* ctx, const char* text, const char* caption);
  /// Shows a message (no icon, one OK button) and returns when it is dismissed.
  void (*show_message)(void* ctx, const char* text, const char* caption);
  /// Repaints the help text; run on every way out of the command.
  void (*repaint_help)(void* ctx);
};

/// How a command ended.
enum class MakeOutcome {
  kCancelled,         ///< a prompt or the dialog was cancelled; nothing written
  kRefusedPath,       ///< the main path does not end in ".pz2"; warned, nothing written
  kRefusedSettings,   ///< the settings check refused the settings; warned, nothing written
  kWriteFailed,       ///< a file could not be written; warned; the files before it are complete
  kMade,              ///< all six files written; the completion message shown
};

/// Runs the make command once over the records, reaching the user only through ui.
MakeOutcome MakePoseSet(const PoseSetRecords& r, const PoseSetUi& ui);
