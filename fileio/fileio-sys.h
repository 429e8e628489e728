// The system calls beneath safe file writing, one half per platform (fileio-posix.cc,
// fileio-win32.cc); those of the checks before it are in targets-sys.h. Each returns 0 on success
// or the system's error code (errno, or GetLastError on Windows).  Paths are byte strings; the
// Windows half reads them as UTF-8.
//
// The calls that change the disk go through one table of function pointers (SysCalls), so that a
// test can make any one of them fail; the rest are plain functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fileio/targets-sys.h"

/// A file's identity on its system: device and inode (POSIX), volume and file index (Windows).
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool regular = false;  ///< a plain file, not a folder, link, FIFO, device or socket
};

/// The folder handle of a call whose names are whole paths.  create, link, copy, rename, remove,
/// identify and place_new take names in the folder open at their folder handle (open_folder), so
/// that a set's temporaries and its commit stay in the folder it opened even when the folder is
/// moved meanwhile; with kNoFolder, they take paths.
constexpr intptr_t kNoFolder = -1;

/// A lock's wait without end.
constexpr uint32_t kWaitForEver = 0xFFFFFFFF;

/// The calls of one commit that reach the disk, as a table so that a test can fail the Nth call of
/// any kind.  SysDefaultCalls() is the system's own.
struct SysCalls {
  /// Creates name as a new, empty file for writing, failing if anything exists there.
  uint32_t (*create)(intptr_t folder, const std::string& name, intptr_t* handle);
  /// Writes all len bytes, retrying interrupted and short writes.
  uint32_t (*write)(intptr_t handle, const void* data, size_t len);
  /// Pushes the written bytes to the disk.
  uint32_t (*flush)(intptr_t handle);
  /// Closes the handle; it is gone afterwards, whatever the result.
  uint32_t (*close)(intptr_t handle);
  /// Gives the new file at handle the permission bits, owner (where allowed), access list and
  /// extended attributes of the existing file dest, as far as its file system keeps them.
  uint32_t (*keep_mode)(intptr_t handle, const std::string& dest);
  /// Makes name a second name (a hard link) of the existing file; fails when name is taken.
  uint32_t (*link)(intptr_t folder, const std::string& existing, const std::string& name);
  /// Copies the existing file to the new file name, flushed, with its mode; fails when name is
  /// taken.  For file systems without hard links.
  uint32_t (*copy)(intptr_t folder, const std::string& existing, const std::string& name);
  /// Renames from over to, replacing a file at to.
  uint32_t (*rename)(intptr_t folder, const std::string& from, const std::string& to);
  /// Removes the file at path.  On POSIX it makes only async-signal-safe calls.
  uint32_t (*remove)(intptr_t folder, const std::string& name);
  /// Opens the resolved folder for its lock and its flush; *folder gets a handle.
  uint32_t (*open_folder)(const std::string& folder, intptr_t* handle);
  /// Fills *id with the identity of the folder open at handle.
  uint32_t (*folder_id)(intptr_t folder, FileId* id);
  /// Takes the folder's lock, waiting up to wait_ms milliseconds (0: not at all; kWaitForEver:
  /// until it comes) for another process that holds it; when it does not come, fails with a code
  /// SysIsBusy knows.
  uint32_t (*lock)(intptr_t folder, uint32_t wait_ms);
  /// Pushes the folder's entries to the disk (POSIX); nothing on Windows, where each move writes
  /// through.
  uint32_t (*sync_folder)(intptr_t folder);
  /// Releases the lock, if taken, and closes the handle.
  void (*close_folder)(intptr_t folder);
  /// Fills *id for name, not following a symbolic link (SysIdentifyIn): a look, which a FUSE or
  /// network file system may answer wrongly now and then.
  uint32_t (*identify)(intptr_t folder, const std::string& name, FileId* id);
  /// Renames from to the name to only while nothing stands there: fails with a code SysIsTaken
  /// knows when to is taken, so that a file a look missed is never replaced (POSIX: renameat2's
  /// RENAME_NOREPLACE, else a hard link and the removal of from, else, on a file system with
  /// neither, a look and a rename; Windows: a move without replacing).
  uint32_t (*place_new)(intptr_t folder, const std::string& from, const std::string& to);
};

/// The system's own calls.
const SysCalls& SysDefaultCalls();

/// True when code says that create, link or copy found the name taken.
bool SysIsTaken(uint32_t code);

/// True when code says that a lock taken without waiting is held by another process.
bool SysIsBusy(uint32_t code);

/// True when code says that the folder's file system takes no lock (NFS, CIFS without locking).
bool SysTakesNoLock(uint32_t code);

/// True when code says that the file system makes no hard links (FAT, some FUSE and network file
/// systems).
bool SysHasNoLinks(uint32_t code);

/// Fills *id for the file name in the folder open at folder (kNoFolder: name is a path), not
/// following a symbolic link; ENOENT (or the system's "not found") when nothing is there.
uint32_t SysIdentifyIn(intptr_t folder, const std::string& name, FileId* id);

/// Fills *id for the file at path (see SysIdentifyIn).
inline uint32_t SysIdentify(const std::string& path, FileId* id) {
  return SysIdentifyIn(kNoFolder, path, id);
}

/// Fills *id for the folder at path, following links as open_folder does (a junction on Windows),
/// so that it compares with what folder_id read of a handle open_folder gave for the same path.
uint32_t SysFolderIdentity(const std::string& path, FileId* id);

/// Fills *id for the file open at handle (as create gives it): what a file the run made is known
/// by, read from the file itself rather than by a look at its name.
uint32_t SysIdentifyHandle(intptr_t handle, FileId* id);

/// Where the folder open at folder is now, as a path; "" where the system cannot tell.
std::string SysFolderNow(intptr_t folder);
/// True when code says that nothing is at the path.
bool SysIsNotFound(uint32_t code);

/// Starts, without waiting, the disk writes of the len bytes written at offset (bytes); a hint
/// only, so that the flush at the end finds little left to do.  Does nothing where the system has
/// no such call.
void SysStartWriteback(intptr_t handle, uint64_t offset, uint64_t len);

/// Holds back the signals of RunEndingSignals (POSIX; nothing on Windows); returns which of them
/// were held already (a bit a signal, in the list's order), for SysReleaseSignals.
uint64_t SysHoldSignals();

/// Lets the signals held by SysHoldSignals arrive again, but those in was_held.
void SysReleaseSignals(uint64_t was_held);

/// The code that a write returns for a handle that is not open.
uint32_t SysNotOpen();

/// The code for a target that is a folder.
uint32_t SysIsFolderCode();

/// This process's id.
uint32_t SysProcessId();
