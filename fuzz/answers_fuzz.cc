// Fuzz target: the answers typed at the terminal, one a line.  Each line is read as a path answer
// and as a whole number.  A path answer accepted holds no NUL byte and fits its buffer; a number
// accepted is the value its digits say; a refusal's message is never longer than the shown-value
// cut allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/options.h"

namespace {

constexpr size_t kBuffer = 512;

// The value text says as a decimal number (spaces and tabs around it allowed), in 64 bits, when it
// is one of at most 18 digits.
bool Value(const std::string& text, int64_t* v) {
  const size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return false;
  const std::string t = text.substr(from, text.find_last_not_of(" \t") + 1 - from);
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return false;
  int64_t n = 0;
  size_t digits = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    if (n == 0 && t[i] == '0') continue;  // leading zeros
    if (++digits > 18) return false;
    n = n * 10 + (t[i] - '0');
  }
  *v = t[0] == '-' ? -n : n;
  return true;
}

void CheckLine(const std::string& line) {
  std::string why;
  if (CheckPathAnswer(line, kBuffer, &why)) {
    if (line.find('\0') != std::string::npos || line.size() >= kBuffer) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  int32_t got = 0;
  int64_t want = 0;
  const bool number = Value(line, &want) && want >= INT32_MIN && want <= INT32_MAX;
  if (ParseWholeNumber(line, &got, &why)) {
    if (!number || got != want) std::abort();
  } else {
    if (number) std::abort();
    if (why.size() > 200) std::abort();  // the value is shown cut, not whole
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      CheckLine(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  CheckLine(line);
  return 0;
}
