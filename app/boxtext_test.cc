#include "app/boxtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WrapLongRuns, BreaksOnlyRunsLongerThanTheWidthPreferablyAfterASeparator) {
  const struct {
    const char* text;
    size_t width;
    const char* want;
  } cases[] = {
      {"short words stay as they are", 8, "short words stay as they are"},
      {"exactly8", 8, "exactly8"},                // a run of width characters is not broken
      {"123456789", 8, "12345678\n9"},            // no separator: after width characters
      {"C:\\ab\\cdefgh", 8, "C:\\ab\\\ncdefgh"},  // after the separator in the piece's second half
      {"C:\\abcdefgh", 8, "C:\\abcde\nfgh"},      // a separator in the first half is too early
      {"a/b/c/d/e/f/g/h/i", 8, "a/b/c/d/\ne/f/g/h/\ni"},
      {"file Z:\\abcd\\efghij\\k.pz2: denied", 8, "file Z:\\abcd\\\nefghij\\\nk.pz2: denied"},
      {"line\n123456789\nnext", 8, "line\n12345678\n9\nnext"},  // line ends end a run
      {"", 8, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapLongRuns(c.text, c.width), c.want) << c.text;
  }
}

TEST(WrapLongRuns, CountsCharactersNotBytes) {
  // "ś" and "日" are two and three bytes; eight of them are one piece.
  EXPECT_EQ(WrapLongRuns("śśśśśśśś", 8), "śśśśśśśś");
  EXPECT_EQ(WrapLongRuns("日本日本日本日本日", 8), "日本日本日本日本\n日");
  EXPECT_EQ(WrapLongRuns("ż\\żżżżżżżżż", 4), "ż\\\nżżżż\nżżżż\nż");
}

TEST(WrapLongRuns, APathOfTheLongestKindBreaksIntoRunsTheBoxHolds) {
  const std::string text =
      "I could not write the file Z:\\" + std::string(240, 'x') + "\\swim.pz2: Access denied";
  const std::string wrapped = WrapLongRuns(text);
  size_t run = 0;
  std::string joined;
  for (char c : wrapped) {
    run = c == ' ' || c == '\n' ? 0 : run + 1;
    EXPECT_LE(run, kBoxLineCharacters);
    if (c != '\n') joined += c;
  }
  EXPECT_EQ(joined, text);  // only line ends were added
  EXPECT_NE(wrapped, text);
}

}  // namespace
