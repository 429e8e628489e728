#include "web/names.h"

#include <cstring>
#include <string>

#include "naming/naming.h"

namespace {

constexpr char kPoseEnding[] = ".pz2";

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
  return true;
}

bool SameFileAnywhere(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}
