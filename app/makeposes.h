// The make command: ask for the three paths and the settings, then write the six files of a pose set.
//
// It knows the user only through the five operations of PoseSetUi, so any front end (the Windows
// program, the console program, a test) runs the same flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "swim/settings.h"

/// Size of each path buffer: at most 511 bytes and a terminating zero byte.
constexpr size_t kPathBufferSize = 512;

/// The longest main path: a fin default is five characters longer and must fit its buffer.
constexpr size_t kMaxMainPathLength = kPathBufferSize - 1 - 5;

/// Captions of the command's own warnings.
constexpr const char kSettingsRefusedCaption[] = "these settings cannot be used";
constexpr const char kFileNotWrittenCaption[] = "a file could not be written";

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

/// A file a front end writes beside each pose file, right after that pose's thumbnail.
struct CompanionWriter {
  void* ctx;
  /// Writes the companion of pose_path safely; false, with "PATH: REASON" in *err, on failure.
  bool (*write)(void* ctx, const char* pose_path, std::string* err);
};

/// Runs the make command once over the records, reaching the user only through ui; companion, when
/// given, adds a file beside each pose file.
MakeOutcome MakePoseSet(const PoseSetRecords& r, const PoseSetUi& ui, const CompanionWriter* companion = nullptr);

/// True when path is at least five bytes long and ends in ".pz2", letters compared without regard to case.
bool EndsInPz2(const char* path);

/// Writes into out (kPathBufferSize bytes) the path file with its last four characters replaced by
/// suffix ("_lFin.pz2" or "_rFin.pz2"); file must pass EndsInPz2 and be at most kMaxMainPathLength long.
void MakeFinDefault(const char* file, const char* suffix, char* out);

/// The completion message for an animation of length frames, or for one without any key.
std::string CompletionMessage(std::optional<int32_t> length);
