#include "text/wholenumber.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Longest stretch of the typed text quoted in a message, in bytes.
constexpr size_t kMaxQuoted = 40;

// text in single quotes, cut after kMaxQuoted bytes (never inside a UTF-8 sequence) with "..."
// after it.
std::string Quoted(std::string_view text) {
  if (text.size() <= kMaxQuoted) return "'" + std::string(text) + "'";
  return "'" + std::string(Utf8Cut(text, kMaxQuoted)) + "...'";
}

}  // namespace

WholeNumber ReadWholeNumber(std::string_view text) {
  size_t i = 0, end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  const bool negative = i < end && text[i] == '-';
  if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == end) return {WholeNumberKind::kNotANumber, 0};
  // The magnitude, gathered in 64 bits; once past the 32-bit range only the digits are checked.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  bool too_big = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return {WholeNumberKind::kNotANumber, 0};
    if (!too_big) {
      magnitude = magnitude * 10 + (c - '0');
      too_big = magnitude > limit;
    }
  }
  if (too_big) return {WholeNumberKind::kOutOfRange, 0};
  return {WholeNumberKind::kValue, static_cast<int32_t>(negative ? -magnitude : magnitude)};
}

const char* WholeNumberReason(WholeNumberKind kind) {
  if (kind == WholeNumberKind::kOutOfRange) {
    return " is out of range: whole numbers from -2147483648 to 2147483647 can be used";
  }
  return " is not a whole number";
}

std::string WholeNumberProblem(std::string_view text, WholeNumberKind kind) {
  return Quoted(text) + WholeNumberReason(kind);
}
