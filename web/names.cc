#include "web/names.h"

#include <cstring>
#include <string>
#include <string_view>

#include "naming/naming.h"
#include "text/utf8.h"

namespace {

constexpr char kPoseEnding[] = ".pz2";

/// The names as the messages call them, in the order of PageNames::poses.
constexpr const char* kPoseWhats[] = {"the main pose", "the left fin's pose",
                                      "the right fin's pose"};
constexpr char kFolderWhat[] = "the folder";

std::string Capitalised(std::string what) {
  what[0] = static_cast<char>(what[0] - 'a' + 'A');
  return what;
}

/// The length of text in characters as Windows counts them (UTF-16 units).
size_t WindowsLength(const std::string& text) {
  Utf16String w;
  Utf8ToUtf16(text, Utf16Mode::kLenient, &w);
  return w.size();
}

}  // namespace

std::string PoseFileName(const std::string& name) {
  return EndsInPz2(name.c_str()) ? name : name + kPoseEnding;
}

bool CheckPageName(const std::string& name, const std::string& what, std::string* why) {
  if (name.empty() || name == "." || name == "..") {
    *why = "Please give " + what + " a name.";
    return false;
  }
  if (name.size() > kMaxPageNameBytes) {
    *why = "The name of " + what + " is too long: " + std::to_string(name.size()) +
           " bytes, and at most " + std::to_string(kMaxPageNameBytes) + " can be used.";
    return false;
  }
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      *why =
          "The name of " + what + " holds a control character; it cannot be used in a file name.";
      return false;
    }
    if (std::strchr("/\\:*?\"<>|", c) != nullptr) {
      *why = "The name of " + what + " holds '" + std::string(1, c) +
             "', which cannot be used in a file name.";
      return false;
    }
  }
  const char last = name.back();
  if (last == ' ' || last == '.') {
    *why = "The name of " + what + " ends in a " + (last == ' ' ? "space" : "dot") +
           ", which Windows leaves off; please leave it off.";
    return false;
  }
  if (IsWindowsDeviceName(name)) {
    *why = "\"" + name + "\" cannot be the name of " + what +
           ": Windows keeps that name for a device (CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 "
           "to LPT9, with any ending), so the set could not be unpacked there.";
    return false;
  }
  return true;
}

PageNameProblems CheckPageNames(const PageNames& names) {
  PageNameProblems p;
  const bool folder_ok = CheckPageName(names.folder, kFolderWhat, &p.folder);
  std::string files[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && names.follows_main[i] && !p.poses[0].empty()) continue;  // said beside the main
    files[i] = PoseFileName(names.poses[i]);
    if (!CheckPageName(names.poses[i], kPoseWhats[i], &p.poses[i]) ||
        !CheckPageName(files[i], kPoseWhats[i], &p.poses[i]) || !folder_ok) {
      continue;
    }
    // The pose file's thumbnail and PNG have names as long as its own.
    const std::string path = kPoseLibraryPath + names.folder + "/" + files[i];
    const size_t length = WindowsLength(path);
    if (length > kMaxDialogPath) {
      p.poses[i] = "The path of " + std::string(kPoseWhats[i]) + " in the zip, " + path + ", is " +
                   std::to_string(length) + " characters long; Windows unpacks paths of at most " +
                   std::to_string(kMaxDialogPath) +
                   " characters, the folder it is unpacked into counted. Please shorten the "
                   "folder's name or the pose's.";
    }
  }
  for (int j = 1; j < 3; ++j) {
    for (int i = 0; i < j && p.poses[j].empty(); ++i) {
      if (!p.poses[i].empty() || files[i].empty() || files[j].empty()) continue;
      const std::string both = Capitalised(kPoseWhats[j]) + " (" + files[j] + ") and " +
                               kPoseWhats[i] + " (" + files[i] + ")";
      if (files[i] == files[j]) {
        p.poses[j] = Capitalised(kPoseWhats[j]) + " has the name of " + kPoseWhats[i] + " (" +
                     files[i] + "). Please give each file its own name.";
      } else if (SameNameAnyCase(files[i], files[j])) {
        p.poses[j] = both +
                     " differ only in the case of their letters, and Windows and macOS take them "
                     "for one file. Please give each file its own name.";
      }
    }
  }
  return p;
}

bool NamesUsable(const PageNameProblems& problems) {
  for (const std::string& p : problems.poses) {
    if (!p.empty()) return false;
  }
  return problems.folder.empty();
}
