#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t Utf8Decode(std::string_view s, size_t* i, bool* valid) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(*i);
  if (lead < 0x80) {
    ++*i;
    return lead;
  }
  // The number of continuation bytes, and the range the first of them must lie in (which rules
  // out overlong forms, encoded surrogates and code points past U+10FFFF).
  size_t more = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++*i;
    *valid = false;
    return kReplacement;
  }
  size_t k = *i + 1;
  for (size_t n = 0; n < more; ++n, ++k) {
    const bool in_range =
        k < s.size() && byte(k) >= (n == 0 ? low : 0x80) && byte(k) <= (n == 0 ? high : 0xBF);
    if (!in_range) {
      *i = k;
      *valid = false;
      return kReplacement;
    }
    c = (c << 6) | (byte(k) & 0x3Fu);
  }
  *i = k;
  return c;
}

void Utf8Append(char32_t c, std::string* out) {
  const auto put = [out](char32_t b) { *out += static_cast<char>(b); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string_view Utf8Cut(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t n = max_bytes;
  while (n > 0 && !Utf8StartsCharacter(text[n])) --n;
  return text.substr(0, n);
}

bool Utf8ToUtf16(std::string_view s, Utf16Mode mode, Utf16String* out) {
  out->clear();
  out->reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool valid = true;
    const char32_t c = Utf8Decode(s, &i, &valid);
    if (!valid && mode == Utf16Mode::kStrict) {
      out->clear();
      return false;
    }
    if (c < 0x10000) {
      *out += static_cast<Utf16Unit>(c);
    } else {
      *out += static_cast<Utf16Unit>(0xD800 + ((c - 0x10000) >> 10));
      *out += static_cast<Utf16Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return true;
}

bool Utf16ToUtf8(Utf16View w, Utf16Mode mode, std::string* out) {
  out->clear();
  out->reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = static_cast<char16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDFFF) {
      const char32_t next = i + 1 < w.size() ? static_cast<char16_t>(w[i + 1]) : 0;
      if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      } else if (mode == Utf16Mode::kStrict) {
        out->clear();
        return false;
      } else {
        c = kReplacement;
      }
    }
    Utf8Append(c, out);
  }
  return true;
}
