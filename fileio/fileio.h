// Writing files safely: a complete new file replaces the old one, or nothing changes at all; and a
// set of files replaces the old set whole, or not at all.  (The checks made of the paths before
// anything is written are in fileio/targets.h.)
//
// The bytes go to a new temporary file in the target's folder; only once every write, the flush and
// the close have succeeded is it renamed over the target.  On any failure the temporary file is
// removed, whatever stood at the target stays as it was, and the caller gets the target's path and
// the system's reason.  On POSIX a target that is a symbolic link is followed: the file it names is
// replaced and the link stays (on Windows the link itself is replaced).  Only a regular file is
// replaced (never a device, a FIFO or a socket).  An existing target keeps its permission bits and
// extended attributes (its access list; on Windows its shown attributes, not its access rights); a
// read-only one, or one this user may not write, is refused.
//
// Paths are byte strings; on Windows they are UTF-8, and any path the system can hold can be
// written.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/targets.h"

#include "sink/sink.h"

struct FileSet;
struct SysCalls;

/// A file being written.  Fill it with OutFileOpen; end it with OutFileCommit or OutFileAbort.
struct OutFile {
  std::string path;       ///< the target, as the caller gave it
  std::string dest;       ///< the file replaced: path, or the file a symbolic link at path leads to
  std::string temp_path;  ///< the temporary file beside dest, while open
  intptr_t handle = -1;   ///< the platform's handle of the temporary file; -1 when none is open
  uint64_t written = 0;   ///< bytes written to the temporary file so far
  FileSet* set = nullptr;           ///< the set the file belongs to; null for a file on its own
  int slot = -1;                    ///< its place in the set
  const SysCalls* calls = nullptr;  ///< the system calls used (the set's); null: the system's own
  std::string error;  ///< "PATH: REASON" of the first write through OutFileSink that failed

  OutFile() = default;
  /// An unfinished temporary file goes with its owner (OutFileAbort).
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
};

/// Creates the temporary file for path; with set, the file becomes the set's next member, made in
/// its folder through the set's handle of that folder (opened for its first member).  A name the
/// create says is taken although it was free just before is this run's own (a reply lost on NFS):
/// it is removed again, or named.  False,
/// with "PATH: REASON" in *err, when it cannot be created, path is a folder or a read-only file, or
/// the set is full.
bool OutFileOpen(OutFile* f, const std::string& path, std::string* err, FileSet* set = nullptr);

/// Appends len bytes, unchanged (no line-end translation).  False, with "PATH: REASON" in *err, on
/// failure; the caller then calls OutFileAbort.
bool OutFileWrite(OutFile* f, const void* data, size_t len, std::string* err);

/// A sink over the open file f, for a format to write into: each write goes through OutFileWrite;
/// the first failure's "PATH: REASON" is kept in f->error, and it and every later write are
/// refused.
Sink OutFileSink(OutFile* f);

/// Hands everything written so far to the disk without waiting for it (Linux: sync_file_range's
/// write; elsewhere nothing), so that OutFileCommit's flush, and the flushes of other files written
/// before it, wait less.  Nothing is promised until OutFileCommit.
void OutFileStartFlush(OutFile* f);

/// Flushes and closes the temporary file.  On its own, the file is then renamed over the target; in
/// a set, it waits complete for FileSetCommit.  False, with "PATH: REASON" in *err, on failure,
/// after removing the temporary file; the target is then untouched.
bool OutFileCommit(OutFile* f, std::string* err);

/// Closes and removes the temporary file, if one is open; the target is untouched.  In a set, a
/// temporary file that cannot be removed stays the set's, so that FileSetAbort names it.
void OutFileAbort(OutFile* f);

/// Writes len bytes as the whole new content of path, safely; with set, as the set's next member.
/// False, with "PATH: REASON" in *err.
bool WriteFileSafely(const std::string& path, const void* data, size_t len, std::string* err,
                     FileSet* set = nullptr);

/// The most files one set holds.
constexpr int kMaxSetFiles = 24;

/// What stands at a member's temporary name.
enum MemberState : int {
  kMemberFree = 0,      ///< nothing of this run
  kMemberWriting = 1,   ///< a temporary file being written
  kMemberComplete = 2,  ///< a complete one waiting for the rename
  kMemberLeft = 3,      ///< an unfinished one that could not be removed
};

/// What FileSet::in_place says.
enum SetPlaced : int { kSetNotPlaced = 0, kSetInPlace = 1, kSetMixed = 2 };

/// One member of a set.
struct FileSetMember {
  std::string path;          ///< the target as given
  std::string dest;          ///< the file replaced
  std::string temp;          ///< its temporary file, as a path (for the messages)
  std::string temp_name;     ///< its temporary file's name in folder
  intptr_t folder = -1;      ///< the handle of the set's folder it is made in (-1: none yet)
  uint64_t temp_volume = 0;  ///< the temporary file's device or volume, read from it as it was made
  uint64_t temp_index = 0;   ///< its inode or file index; 0 when not known
  volatile sig_atomic_t state = kMemberFree;
};

/// A folder of a set, open from its first member on, so that the set's temporaries are made,
/// renamed and removed in the folder the set began in, wherever it is moved meanwhile.
struct SetFolder {
  std::string path;      ///< the resolved folder, as it was opened
  intptr_t handle = -1;  ///< the platform's handle (open_folder)
  uint64_t volume = 0;   ///< its device or volume
  uint64_t index = 0;    ///< its inode or file index
};

/// Files written as one unit: each member is prepared as a complete, flushed temporary file, in the
/// set's order; FileSetCommit then renames them all into place in that order, holding a lock on
/// each folder so that two runs on one folder cannot interleave.  Temporaries are files, never
/// buffers.
struct FileSet {
  FileSetMember members[kMaxSetFiles];
  int count = 0;  ///< members handed out so far, in set order
  /// The folders of the members, each once (by identity), open until the set ends.
  SetFolder folders[kMaxSetFiles];
  int folder_count = 0;
  uint64_t written = 0;  ///< bytes written to all the temporary files so far
  /// Optional: called with written now and then while the temporaries grow (about every 4 MiB).
  void (*progress)(void* ctx, uint64_t written) = nullptr;
  void* progress_ctx = nullptr;
  /// Optional: called with a folder's path before the commit waits for another run's lock on it.
  void (*waiting)(void* ctx, const std::string& folder) = nullptr;
  void* waiting_ctx = nullptr;
  /// Optional: asked about every tenth of a second while the commit waits for another run's lock;
  /// false ends the wait, and the set is not written.  Null: the wait lasts until the lock comes.
  bool (*keep_waiting)(void* ctx) = nullptr;
  void* keep_waiting_ctx = nullptr;
  /// Set by FileSetCommit before the signals it held back may arrive: kSetInPlace once the whole
  /// new set is in place, kSetMixed when a failure left new files that could not be taken back;
  /// cleared when the next set begins.  A signal handler reads it.
  volatile sig_atomic_t in_place = 0;
  /// The old files' second names that FileSetCommit could not remove once the set was in (the
  /// first unremoved_count), known before the signals it held back may arrive, so that a handler
  /// can name them; cleared when the next set begins.
  std::string unremoved[kMaxSetFiles];
  volatile sig_atomic_t unremoved_count = 0;
  /// The case probe of the checks before the set (see FoldsCase), so that a signal removes it too.
  OwnedFile probe;
  /// The system calls used; null: the system's own (a test puts failing ones here).
  const SysCalls* calls = nullptr;
};

/// Renames every complete member over its target, in set order, under a lock on each target folder
/// (POSIX: flock on the folder itself, one per folder however many names reach it, in a fixed
/// order; where the file system takes no lock, none; Windows: a named mutex from the folder's
/// volume and file index, or its full path where those cannot be read), then flushes the folders
/// (POSIX).  The folders are the set's own (SetFolder); one whose path leads elsewhere now (moved
/// or replaced since the first member) stops the set, and its temporaries are removed where it
/// went.  Whether a target exists is decided at its rename, under the lock: where no look finds
/// one, the new file is put only where nothing stands (place_new), so that an old file a look
/// missed is kept all the same; an existing one first gets a second name,
/// ".kickpose-replaced-PID-N.tmp", made new for this run (a hard link, or a copy where the file
/// system has none), removed once the set is in.  A file of the run is told from another program's
/// by the identity recorded when it was made, a look that fails being asked again.  True when the
/// whole new set
/// is in place; *note then says what could not be removed or flushed ("" when nothing).  False,
/// with the reason in *err, when a member is not complete (none is then renamed) or a call fails:
/// the members renamed before it are put back, a target only while it still is the file this run
/// put there, and *err says which files are new, which old, and where an old one is kept that could
/// not be put back; a kept copy is never removed while it is the only one.  Every temporary of the
/// set is removed; one that cannot be is named.  The set is empty afterwards.
bool FileSetCommit(FileSet* set, std::string* err, std::string* note = nullptr);

/// Removes every temporary file of the set; no target is touched.  Those that cannot be removed
/// are named in *left ("PATH (REASON)", joined by "; "), when given.  The set is empty afterwards.
void FileSetAbort(FileSet* set, std::string* left = nullptr);

/// Removes every temporary file of the set and nothing else, with async-signal-safe calls only, so
/// a signal handler can run it (POSIX).  The set itself is left as it was.  Each file that cannot
/// be removed, and each the commit could not remove before the signal came, is handed to
/// unremoved (when given) as a path.
void FileSetRemoveTemps(const FileSet* set, void (*unremoved)(const char* path) = nullptr);

/// The signals that end a run, caught by the console program and held back while a set goes in:
/// every one whose default action ends the process and that can come from outside it, those of a
/// fault (IsFaultSignal) among them (POSIX; none on Windows).
const std::vector<int>& RunEndingSignals();

/// True for a signal the system also raises for a fault of the program itself (SIGSEGV, SIGBUS,
/// SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGABRT); a handler tells the two apart by SentByAProcess.  A
/// fault while the signal is held back ends the process at once.
bool IsFaultSignal(int sig);

/// True when a signal's si_code says another process (or this one, by kill, raise or abort) sent it
/// rather than the system for a fault: SI_USER, SI_QUEUE, SI_TKILL.
bool SentByAProcess(int si_code);
