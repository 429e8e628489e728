// Paths on Windows, shared by the two halves of the Windows file code: UTF-8 to and from the UTF-16
// of the wide calls, full paths in the long-path form ("\\?\C:\..."), upper case as the system
// compares names, and the identity (volume serial number and file index) of a file or folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace winpath {

/// UTF-8 to UTF-16; false for bytes that are not UTF-8, which name no file.
bool Widen(const std::string& s, std::wstring* w);

/// UTF-16 from the system to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(const wchar_t* w, size_t len);

/// True when s begins with prefix.
bool StartsWith(const std::wstring& s, const wchar_t* prefix);

/// The full path of a UTF-8 path, without the long-path prefix; 0 or the system's error code.
uint32_t FullPath(const std::string& path, std::wstring* full);

/// A full path in the long-path form.
std::wstring LongForm(const std::wstring& full);

/// The path for a wide call: the full path in the long-path form; 0 or the system's error code.
uint32_t LongPath(const std::string& path, std::wstring* out);

/// s in upper case, as the system compares names.
std::wstring Upper(std::wstring s);

/// The volume serial number and file index of the file or folder at w (long form), opened with the
/// extra CreateFileW flags; both left alone when it cannot be opened or asked.
void ReadIdentity(const std::wstring& w, uint32_t flags, uint64_t* volume, uint64_t* index);

}  // namespace winpath
