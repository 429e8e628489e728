// Writing a file safely: a complete new file replaces the old one, or nothing changes at all.
//
// The bytes go to a new temporary file in the target's folder; only once every write, the flush and
// the close have succeeded is it renamed over the target.  On any failure the temporary file is
// removed, whatever stood at the target stays as it was, and the caller gets the target's path and
// the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// A file being written.  Fill it with OutFileOpen; end it with OutFileCommit or OutFileAbort.
struct OutFile {
  std::string path;       ///< the target, as the caller gave it
  std::string temp_path;  ///< the temporary file beside it, while open
  intptr_t handle = -1;   ///< the platform's handle of the temporary file; -1 when none is open
  uint64_t written = 0;   ///< bytes written to the temporary file so far
};

/// Creates the temporary file for path.  False, with "PATH: REASON" in *err, when it cannot be created.
bool OutFileOpen(OutFile* f, const std::string& path, std::string* err);

/// Appends len bytes, unchanged (no line-end translation).  False, with "PATH: REASON" in *err, on
/// failure; the caller then calls OutFileAbort.
bool OutFileWrite(OutFile* f, const void* data, size_t len, std::string* err);

/// Flushes and closes the temporary file and renames it over the target.  False, with "PATH: REASON"
/// in *err, on failure, after removing the temporary file; the target is then untouched.
bool OutFileCommit(OutFile* f, std::string* err);

/// Closes and removes the temporary file, if one is open; the target is untouched.
void OutFileAbort(OutFile* f);

/// The name of the temporary file for path: in path's folder, ".kickpose-PID-ATTEMPT.tmp".
std::string OutFileTempPath(const std::string& path, uint32_t pid, uint32_t attempt);

/// Writes len bytes as the whole new content of path, safely.  False, with "PATH: REASON" in *err.
bool WriteFileSafely(const std::string& path, const void* data, size_t len, std::string* err);
