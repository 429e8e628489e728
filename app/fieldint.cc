#include "app/fieldint.h"

#include <cstdint>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int32_t FieldInt(const char* text) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Gathered as a magnitude in 64 bits, stopping as soon as it leaves the 32-bit range.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) return 0;
  }
  if (p == digits) return 0;
  while (IsBlank(*p)) ++p;
  if (*p != '\0') return 0;
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}
