// The system calls beneath safe file writing, one half per platform (fileio-posix.cc, fileio-win32.cc).
// Each returns 0 on success or the system's error code (errno, or GetLastError on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Creates path as a new, empty file for writing, failing if anything exists there; *handle gets it.
uint32_t SysCreateNew(const std::string& path, intptr_t* handle);

/// True when code says that SysCreateNew found the name taken.
bool SysIsTaken(uint32_t code);

/// Writes all len bytes, retrying interrupted and short writes.
uint32_t SysWriteAll(intptr_t handle, const void* data, size_t len);

/// Starts, without waiting, the disk writes of the len bytes written at offset (bytes); a hint only,
/// so that the flush at the end finds little left to do.  Does nothing where the system has no such call.
void SysStartWriteback(intptr_t handle, uint64_t offset, uint64_t len);

/// Pushes the written bytes to the disk.
uint32_t SysFlush(intptr_t handle);

/// Closes the handle; it is gone afterwards, whatever the result.
uint32_t SysClose(intptr_t handle);

/// Renames from over to, replacing a file at to.
uint32_t SysReplace(const std::string& from, const std::string& to);

/// Removes the file at path, quietly.
void SysRemove(const std::string& path);

/// The system's text for code, without a trailing line end.
std::string SysReason(uint32_t code);

/// The code that SysWriteAll returns for a handle that is not open.
uint32_t SysNotOpen();

/// This process's id.
uint32_t SysProcessId();
