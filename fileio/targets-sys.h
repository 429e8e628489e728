// The system calls beneath the checks of a set's paths, one half per platform (targets-posix.cc,
// targets-win32.cc).  Each returns 0 on success or the system's error code (errno, or GetLastError
// on Windows).  Paths are byte strings; the Windows half reads them as UTF-8.
#pragma once

#include <cstdint>
#include <string>

struct OwnedFile;
struct TargetInfo;

/// The system's text for code, without a trailing line end.
std::string SysReason(uint32_t code);

/// True where the system compares whole paths without regard to case (Windows).
bool SysPathsIgnoreCase();

/// True for a folder separator of this system.
bool SysIsSeparator(char c);

/// Fills *t for path (see InspectTarget).
uint32_t SysInspect(const std::string& path, TargetInfo* t);

/// Whether the resolved folder tells file names apart by case: a new file made there, known in
/// *probe while it stands, is looked for under its name in another case, then removed; a removal
/// that fails leaves its code in *unremoved (and probe->made set).
uint32_t SysFoldsCase(const std::string& folder, bool* folds, OwnedFile* probe,
                      uint32_t* unremoved);

/// The bytes free for this user in folder.
uint32_t SysFreeBytes(const std::string& folder, uint64_t* bytes);
