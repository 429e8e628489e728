// UTF-8 texts: cutting one short without splitting a character, and converting to and from UTF-16,
// which the Windows calls take.  Plain C++, the same on every system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

/// True when byte c begins a character of a UTF-8 text (it is not a continuation byte 10xxxxxx).
constexpr bool Utf8StartsCharacter(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

/// The code point of the UTF-8 character at s[*i] (*i < s.size()), *i moved past it.  For an
/// invalid piece (the longest start of a sequence that could still have been valid, at least one
/// byte) U+FFFD, with *valid set to false; *valid is left alone otherwise.
char32_t Utf8Decode(std::string_view s, size_t* i, bool* valid);

/// Appends code point c (at most U+10FFFF) to *out as UTF-8.
void Utf8Append(char32_t c, std::string* out);

/// text cut to at most max_bytes bytes, never inside a UTF-8 character: the whole text when it
/// fits; otherwise cut back from max_bytes to the start of the character there.
std::string_view Utf8Cut(std::string_view text, size_t max_bytes);

/// A UTF-16 code unit: wchar_t where it has 16 bits (Windows, whose wide calls take these texts),
/// char16_t elsewhere.
using Utf16Unit = std::conditional_t<sizeof(wchar_t) == 2, wchar_t, char16_t>;
/// A UTF-16 text, held; std::wstring on Windows.
using Utf16String = std::basic_string<Utf16Unit>;
/// A UTF-16 text, looked at; std::wstring_view on Windows.
using Utf16View = std::basic_string_view<Utf16Unit>;

/// How a conversion meets a text that is not valid in its encoding.
enum class Utf16Mode {
  /// The text is refused: for paths, which must name the file they say, letter for letter.
  kStrict,
  /// Each invalid piece (the longest start of a UTF-8 sequence that could still have been valid, or
  /// one lone UTF-16 surrogate) becomes U+FFFD: for texts shown to the user.
  kLenient,
};

/// s (UTF-8) as UTF-16 into *out (a zero byte converted like any other character).  False, with
/// *out empty, when mode is kStrict and s is not valid UTF-8 (an overlong form, an encoded
/// surrogate, a code point past U+10FFFF, a cut or stray sequence); kLenient always succeeds.
bool Utf8ToUtf16(std::string_view s, Utf16Mode mode, Utf16String* out);

/// w (UTF-16) as UTF-8 into *out.  False, with *out empty, when mode is kStrict and w holds a lone
/// surrogate; kLenient always succeeds.
bool Utf16ToUtf8(Utf16View w, Utf16Mode mode, std::string* out);
