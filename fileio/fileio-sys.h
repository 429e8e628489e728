// The system calls beneath safe file writing, one half per platform (fileio-posix.cc,
// fileio-win32.cc). Each returns 0 on success or the system's error code (errno, or GetLastError on
// Windows).  Paths are byte strings; the Windows half reads them as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TargetInfo;

/// Creates path as a new, empty file for writing, failing if anything exists there; *handle gets
/// it.
uint32_t SysCreateNew(const std::string& path, intptr_t* handle);

/// True when code says that SysCreateNew found the name taken.
bool SysIsTaken(uint32_t code);

/// Writes all len bytes, retrying interrupted and short writes.
uint32_t SysWriteAll(intptr_t handle, const void* data, size_t len);

/// Starts, without waiting, the disk writes of the len bytes written at offset (bytes); a hint
/// only, so that the flush at the end finds little left to do.  Does nothing where the system has
/// no such call.
void SysStartWriteback(intptr_t handle, uint64_t offset, uint64_t len);

/// Gives the new file at handle the permission bits (and, where allowed, the owner) of the existing
/// file dest, as far as its file system keeps them; does nothing where the system keeps no such
/// bits.
uint32_t SysKeepMode(intptr_t handle, const std::string& dest);

/// Runs fn(ctx) with SIGINT, SIGTERM and SIGHUP held back until it returns (POSIX), so that such a
/// signal cannot end the process half way through; on Windows it just runs fn(ctx).
void SysWithSignalsDeferred(void (*fn)(void* ctx), void* ctx);

/// Pushes the written bytes to the disk.
uint32_t SysFlush(intptr_t handle);

/// Closes the handle; it is gone afterwards, whatever the result.
uint32_t SysClose(intptr_t handle);

/// Renames from over to, replacing a file at to; on Windows retried for about a second while
/// another program holds either file open.
uint32_t SysReplace(const std::string& from, const std::string& to);

/// Keeps the existing file dest under the second name backup while a set is put in place: POSIX a
/// hard link (*kept false, and 0, where the file system has none), Windows dest moved to backup
/// (retried while another program holds it, and its failure returned, as replacing it would fail
/// too).
uint32_t SysKeepOld(const std::string& dest, const std::string& backup, bool* kept);

/// Removes the file at path, quietly.  On POSIX it makes only async-signal-safe calls.
void SysRemove(const std::string& path);

/// The system's text for code, without a trailing line end.
std::string SysReason(uint32_t code);

/// The code that SysWriteAll returns for a handle that is not open.
uint32_t SysNotOpen();

/// The code for a target that is a folder.
uint32_t SysIsFolderCode();

/// This process's id.
uint32_t SysProcessId();

/// True for a folder separator of this system.
bool SysIsSeparator(char c);

/// Fills *t for path (see InspectTarget).
uint32_t SysInspect(const std::string& path, TargetInfo* t);

/// Takes the lock of the resolved folder (waiting for it); *lock gets a handle that also serves
/// SysSyncFolder.
uint32_t SysLockFolder(const std::string& folder, intptr_t* lock);

/// Pushes the folder's entries to the disk (POSIX); nothing on Windows, where each move writes
/// through.
uint32_t SysSyncFolder(intptr_t lock);

/// Releases a lock taken by SysLockFolder.
void SysUnlockFolder(intptr_t lock);

/// The bytes free for this user in folder.
uint32_t SysFreeBytes(const std::string& folder, uint64_t* bytes);
