// The names the page's user types for the set: the folder under the Pose library and the three
// pose files in it.  Each must be one plain file name that every system the set is unpacked on
// takes as it is.
#pragma once

#include <string>

/// The longest name of a file or folder (bytes of UTF-8), as common file systems allow.
constexpr size_t kMaxPageNameBytes = 255;

/// The file name of a pose typed as name: name itself when it ends in ".pz2" (letters compared
/// without regard to case), otherwise name with ".pz2" added.
std::string PoseFileName(const std::string& name);

/// True when name is usable as one file or folder name: not empty, not "." or "..", at most
/// kMaxPageNameBytes bytes, no control character and none of / \ : * ? " < > |, not ending in a
/// space or a dot; otherwise false with the reason, naming what
/// ("the folder", "the main pose", ...), in *why.
bool CheckPageName(const std::string& name, const std::string& what, std::string* why);

/// True when a and b name one file where letters are compared without regard to case, as on
/// Windows and macOS: equal once A to Z are read as a to z (other letters compared as they are).
bool SameFileAnywhere(const std::string& a, const std::string& b);
