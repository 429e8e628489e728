// The checks made of a set's paths before anything is written: what stands at each target and
// where its folder really is, whether two targets are one file, whether a folder tells names apart
// by case, and how much room a folder has.  They write nothing but the small probe of FoldsCase.
//
// Paths are byte strings; on Windows they are UTF-8.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>

/// What the system makes of a target path, before anything is written.
struct TargetInfo {
  std::string dest;        ///< the file that would be replaced (a symbolic link followed)
  std::string folder;      ///< dest's folder, fully resolved where it exists, in the case typed
  std::string name;        ///< dest's file name, as the system compares it (upper case on Windows)
  bool exists = false;     ///< something stands at dest
  bool is_folder = false;  ///< ... and it is a folder
  bool special = false;    ///< ... and it is neither a folder nor a regular file (FIFO, device)
  bool read_only = false;  ///< ... and it is a file the user may not write
  /// ... and it belongs to another user, this one (whom the system names so) may not write it
  std::string owner;
  /// why no new file can be made in folder, as a refusal says it after the target's path ("the
  /// folder /x does not exist"); "" when nothing is known against it (the write then says)
  std::string folder_problem;
  bool device_name = false;  ///< the name is one Windows keeps for a device (CON, NUL, COM1 ...)
  /// a symbolic link stands there that is not followed: another user's, in a sticky folder everyone
  /// may write in (as the kernel's protected_symlinks decides); dest is the link itself
  bool untrusted_link = false;
  /// a symbolic link or junction to a file stands there (Windows, where such a link is refused up
  /// front rather than replaced or followed)
  bool link_refused = false;
  uint64_t volume = 0;         ///< the existing file's device or volume
  uint64_t index = 0;          ///< the existing file's inode or file index
  uint64_t folder_volume = 0;  ///< the folder's device or volume
  uint64_t folder_index = 0;   ///< the folder's inode or file index; 0 when it is not known
  bool folds_case = false;     ///< the folder does not tell names apart by case (see FoldsCase)
};

/// Why a target with TargetInfo::untrusted_link is refused.
constexpr const char kUntrustedLink[] =
    "a symbolic link of another user stands there, in a folder everyone may write in, and it is "
    "not followed";

/// Why a target with TargetInfo::link_refused is refused.
constexpr const char kLinkRefused[] =
    "a symbolic link stands there, and on Windows a link at a target is neither followed nor "
    "replaced; remove the link, or choose another name";

/// Fills *t for path.  False, with "PATH: REASON" in *err, when the path cannot be looked at (too
/// many links, an unusable name).
bool InspectTarget(const std::string& path, TargetInfo* t, std::string* err);

/// True when the two targets name the same file: the same existing file, or the same folder (by
/// identity, whatever name reached it) and name, compared without regard to case where the folder
/// folds it.
bool SameTarget(const TargetInfo& a, const TargetInfo& b);

/// True when path ends in a folder separator ('/'; on Windows also '\\' and a drive's ':'), so it
/// names no file.
bool EndsInSeparator(const std::string& path);

/// The length in bytes of path's folder part, its last separator included (0: a bare file name,
/// in the working folder).
size_t FolderLength(const std::string& path);

/// A file the checks make and remove again (the case probe): its name is known before it is made
/// and for as long as it stands, so that a signal handler can remove it (FileSet::probe).
struct OwnedFile {
  std::string path;
  volatile sig_atomic_t made = 0;  ///< 1 while the file at path may stand
  /// How it is made (new, failing where anything stands) and removed: 0 or the system's error
  /// code; null: the system's own (a test puts failing ones here).
  uint32_t (*create)(const std::string& path) = nullptr;
  uint32_t (*remove)(const std::string& path) = nullptr;
};

/// Whether the resolved folder tells file names apart by case: *folds true on FAT, exFAT and most
/// Windows and macOS volumes.  It makes a small file there and removes it again, known in *probe
/// (when given) while it stands.  False, with "FOLDER: REASON" in *err, when the probe cannot be
/// made; false, with *folds set and "PROBE: it could not be removed: REASON" in *err, when it
/// cannot be removed (*probe then still names it).
bool FoldsCase(const std::string& folder, bool* folds, std::string* err,
               OwnedFile* probe = nullptr);

/// The bytes free for this user in folder.  False, with "FOLDER: REASON" in *err.
bool FreeBytes(const std::string& folder, uint64_t* bytes, std::string* err);
