#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// A UTF-16 literal as this system's UTF-16 string.
Utf16String U16(std::u16string_view s) { return Utf16String(s.begin(), s.end()); }

TEST(Utf8Cut, NeverInsideACharacter) {
  const struct {
    std::string_view text;
    size_t max;
    std::string_view cut;
  } cases[] = {
      {"abc", 3, "abc"},                                // fits exactly
      {"abc", 10, "abc"},                               // fits
      {"abcd", 3, "abc"},                               // ASCII: at the limit
      {"ab\xC3\xA9z", 3, "ab"},                         // "é" across the limit: cut before it
      {"ab\xC3\xA9z", 4, "ab\xC3\xA9"},                 // "é" just inside
      {"\xE6\x97\xA5\xE6\x9C\xAC", 5, "\xE6\x97\xA5"},  // "日本": the second character left out
      {"\xF0\x9F\x98\x80", 3, ""},  // one four-byte character longer than the limit
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Cut(c.text, c.max), c.cut) << c.text << " " << c.max;
}

TEST(Utf8ToUtf16, ValidTextsBothWaysInEitherMode) {
  const struct {
    std::string_view utf8;
    std::u16string_view utf16;
  } cases[] = {
      {"", u""},
      {"swim.pz2", u"swim.pz2"},
      {"\xC5\x9Bwim", u"\u015Bwim"},                          // "świm"
      {"C:\\\xE6\x97\xA5\xE6\x9C\xAC", u"C:\\\u65E5\u672C"},  // "日本"
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},                  // past U+FFFF: a surrogate pair
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                             // the last code point
      {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},  // a zero kept
  };
  for (const auto& c : cases) {
    for (const Utf16Mode mode : {Utf16Mode::kStrict, Utf16Mode::kLenient}) {
      Utf16String w;
      std::string back;
      EXPECT_TRUE(Utf8ToUtf16(c.utf8, mode, &w)) << c.utf8;
      EXPECT_EQ(w, U16(c.utf16)) << c.utf8;
      EXPECT_TRUE(Utf16ToUtf8(w, mode, &back)) << c.utf8;
      EXPECT_EQ(back, c.utf8);
    }
  }
}

TEST(Utf8ToUtf16, InvalidUtf8RefusedStrictlyReplacedLeniently) {
  const struct {
    std::string_view utf8;
    std::u16string_view lenient;
  } cases[] = {
      {"a\x80z", u"a\uFFFDz"},                            // a stray continuation byte
      {"a\xC0\xAFz", u"a\uFFFD\uFFFDz"},                  // overlong '/': C0 can begin nothing
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"x\xE6\x97", u"x\uFFFD"},                  // a character cut at the end: one replacement
      {"\xE6\x97z", u"\uFFFDz"},                  // ... or in the middle
      {"\xF0\x9F\x98\xC3\xA9", u"\uFFFD\u00E9"},  // the next character starts afresh
  };
  for (const auto& c : cases) {
    Utf16String w = U16(u"old");
    EXPECT_FALSE(Utf8ToUtf16(c.utf8, Utf16Mode::kStrict, &w)) << c.utf8;
    EXPECT_TRUE(w.empty());
    EXPECT_TRUE(Utf8ToUtf16(c.utf8, Utf16Mode::kLenient, &w));
    EXPECT_EQ(w, U16(c.lenient)) << c.utf8;
  }
}

TEST(Utf16ToUtf8, LoneSurrogatesRefusedStrictlyReplacedLeniently) {
  const struct {
    std::u16string_view utf16;
    std::string_view lenient;
  } cases[] = {
      {u"a\xD83D", "a\xEF\xBF\xBD"},                            // a high surrogate at the end
      {u"\xDE00z", "\xEF\xBF\xBDz"},                            // a low one alone
      {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // a high one before a pair
  };
  for (const auto& c : cases) {
    std::string s = "old";
    EXPECT_FALSE(Utf16ToUtf8(U16(c.utf16), Utf16Mode::kStrict, &s));
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(Utf16ToUtf8(U16(c.utf16), Utf16Mode::kLenient, &s));
    EXPECT_EQ(s, c.lenient);
  }
}

}  // namespace
