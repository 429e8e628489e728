// The make command: ask for the three paths and the settings, then write the six files of a pose
// set (and the files a front end adds) as one unit: every path checked and the size compared with
// the free space before anything is written, then the whole set replacing the old one, or nothing
// replaced.  The set's files are those ListPoseSet lists; each is filled into a temporary file of
// the set.
//
// It knows the user only through the five operations of PoseSetUi, so any front end (the Windows
// program, the console program, a test) runs the same flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/poseset.h"
#include "fileio/fileio.h"
#include "naming/naming.h"
#include "swim/motion.h"
#include "swim/settings.h"

/// Captions of the command's own warnings (beside those of poseset.h, which the page shares).
constexpr const char kLargeSetCaption[] = "a very large set";
constexpr const char kRoomUnknownCaption[] = "free space unknown";
constexpr const char kAfterSetCaption[] = "the new files are in place";
/// Caption of the question about the old files a set replaces or leaves beside it.
constexpr const char kReplaceCaption[] = "replace the old files?";
/// Caption of the message that the user cancelled the wait for another run, and nothing changed.
constexpr const char kMakeCancelledCaption[] = "the make was cancelled";

/// Sets larger than this (bytes) are written only when the user says yes.
constexpr uint64_t kLargeSetBytes = 1000000000;

/// The process-wide records the command works on; the front end owns them for the whole process.
struct PoseSetRecords {
  SwimSettings* settings;  ///< edited by the settings dialog, normalised by the command
  char* file;   ///< main (body) pose path, buffer_size bytes; kept from one command to the next
  char* fileL;  ///< left fin pose path, buffer_size bytes; rebuilt from file at every command
  char* fileR;  ///< right fin pose path, buffer_size bytes; rebuilt from file at every command
  /// the motion settings beside the seven, read as the command writes; null: the defaults
  const MotionSettings* motion = nullptr;
  /// the size of each of file, fileL and fileR (bytes): kPathBufferSize, or the Windows program's
  /// kWidePathBufferSize
  size_t buffer_size = kPathBufferSize;
};

/// The five user-interface operations, and two optional ones, each given ctx first.
struct PoseSetUi {
  void* ctx;
  /// Asks for a save path into path (a buffer of the records, holding the proposed name on entry),
  /// under title; 1 when accepted (path then holds it), 0 when cancelled.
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
  /// Optional (null answers yes): asks a yes/no question, such as whether to write a very large
  /// set; 1 for yes, 0 for no.
  int (*ask_yes_no)(void* ctx, const char* text, const char* caption) = nullptr;
  /// Optional: how far writing the set has come, done of total bytes; called with done 0 before the
  /// first byte, now and then while writing, and once with finished true on every way out of
  /// writing.
  void (*progress)(void* ctx, uint64_t done, uint64_t total, bool finished) = nullptr;
  /// Optional: says text while the command goes on, with no answer awaited (such as that it waits
  /// for another run to finish writing into a folder).
  void (*notice)(void* ctx, const char* text) = nullptr;
};

/// How a command ended.
enum class MakeOutcome {
  /// a prompt, the dialog or the wait for another run was cancelled; nothing written (a wait
  /// cancelled says so in a message)
  kCancelled,
  kRefusedPath,      ///< the main path does not end in ".pz2"; warned, nothing written
  kRefusedSettings,  ///< the settings check refused the settings; warned, nothing written
  /// a path of the set names no usable file, or two name the same; warned, nothing written
  kRefusedTargets,
  kNoRoom,  ///< the set is larger than the free space of a folder; warned, nothing written
  /// a file could not be written, or one the run made (a folder's case probe) not removed;
  /// warned, saying which files are new, if any
  kWriteFailed,
  kMade,  ///< the whole set written; the completion message shown
  /// the whole set in place, the completion message shown, then a warning: a file that could not
  /// be removed, a folder that could not be flushed to the disk
  kMadeWithWarning,
};

/// What a front end adds to the six files of the set.
struct FrontEndFiles {
  std::vector<ExtraFile> extras;     ///< files after the pose files, in order
  SetChoices choices;                ///< the optional files of the set
  const LentFormat* lent = nullptr;  ///< formats the front end lends the set; null: none
  /// The set to write into, so that the front end can remove its temporary files on a signal; null:
  /// one of the command's own.
  FileSet* set = nullptr;
};

/// Runs the make command once over the records, reaching the user only through ui; files, when
/// given, adds the front end's own files to the set.  Every path of the set is checked before
/// anything is written, and the set replaces the old files whole or not at all.
MakeOutcome MakePoseSet(const PoseSetRecords& r, const PoseSetUi& ui,
                        const FrontEndFiles* files = nullptr);

/// Writes the front end's extra files alone, for the normalised settings s (which must pass
/// CheckSettings), as the make command writes its set: every path checked and the room compared
/// first, then all put in place together, or none; warnings through ui (its show_warning, and its
/// ask_yes_no, progress and notice when given); kMade (or kMadeWithWarning) when all are in place,
/// with no completion message.
/// For a run that writes no pose file, such as a dry run's pictures.  set: as FrontEndFiles::set.
MakeOutcome MakeExtraFiles(const std::vector<ExtraFile>& extras, const SwimSettings& s,
                           const PoseSetUi& ui, FileSet* set = nullptr);
