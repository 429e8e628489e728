// The names the page's user types for the set: the folder under the Pose library and the three
// pose files in it.  Each must be one plain file name that every system the set is unpacked on
// takes as it is, and the set's paths inside its zip short enough for Windows to unpack.
#pragma once

#include <cstddef>
#include <string>

/// The longest name of a file or folder (bytes of UTF-8), as common file systems allow.
constexpr size_t kMaxPageNameBytes = 255;

/// The folder of the Pose library, as the zip's paths begin.
constexpr char kPoseLibraryPath[] = "Runtime/Libraries/Pose/";

/// The file name of a pose typed as name: name itself when it ends in ".pz2" (letters compared
/// without regard to case), otherwise name with ".pz2" added.
std::string PoseFileName(const std::string& name);

/// True when name is usable as one file or folder name: not empty, not "." or "..", at most
/// kMaxPageNameBytes bytes, no control character and none of / \ : * ? " < > |, not ending in a
/// space or a dot, no name Windows keeps for a device; otherwise false with the reason, naming what
/// ("the folder", "the main pose", ...), in *why.
bool CheckPageName(const std::string& name, const std::string& what, std::string* why);

/// The names of a set as typed: the three poses (main, left fin, right fin; ".pz2" may be left
/// off) and the folder.
struct PageNames {
  std::string poses[3];
  std::string folder;
  /// For each fin (1 and 2), true while its name is the one made from the main name rather than
  /// one typed: its problems are then the main name's, said once beside the main name.
  bool follows_main[3] = {false, false, false};
};

/// What is wrong with each of the names, beside the field it is about; "" where nothing is.
struct PageNameProblems {
  std::string poses[3];
  std::string folder;
};

/// Each name checked (CheckPageName, of the name as typed and of its pose file), then the set's
/// paths in the zip (at most the classic Windows path limit of characters: kPoseLibraryPath, the
/// folder, a slash and the file), then each pose file against those before it: the same name, or
/// one that Windows and macOS take for the same (letters compared without regard to case, by
/// Unicode's simple case folding), is refused beside the later one.
PageNameProblems CheckPageNames(const PageNames& names);

/// True when no name of problems has a problem.
bool NamesUsable(const PageNameProblems& problems);
