#include "text/wholenumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

constexpr WholeNumberKind kValue = WholeNumberKind::kValue;
constexpr WholeNumberKind kNaN = WholeNumberKind::kNotANumber;
constexpr WholeNumberKind kRange = WholeNumberKind::kOutOfRange;

TEST(ReadWholeNumber, SignedDecimalsWithin32BitsBlanksAroundAllowed) {
  const struct {
    const char* text;
    WholeNumberKind kind;
    int32_t value;
  } cases[] = {
      {"20", kValue, 20},
      {"-30", kValue, -30},
      {"+7", kValue, 7},
      {"007", kValue, 7},
      {"-0", kValue, 0},
      {"  12\t", kValue, 12},
      {"\t-4 ", kValue, -4},
      {"2147483647", kValue, INT32_MAX},
      {"-2147483648", kValue, INT32_MIN},
      {"00000000000000000000000042", kValue, 42},  // leading zeros do not make it large
      // Not a number at all.
      {"", kNaN, 0},
      {"   ", kNaN, 0},
      {"-", kNaN, 0},
      {" + ", kNaN, 0},
      {"abc", kNaN, 0},
      {"12abc", kNaN, 0},
      {"16.5", kNaN, 0},
      {"1 2", kNaN, 0},
      {"- 3", kNaN, 0},  // the sign belongs to the digits
      {"+-3", kNaN, 0},
      {"--3", kNaN, 0},
      {"0x10", kNaN, 0},
      {"1e3", kNaN, 0},
      {"\n5", kNaN, 0},                    // only spaces and tabs are blanks
      {"99999999999999999999x", kNaN, 0},  // letters after many digits: still not a number
      // Whole numbers, but too large for 32 bits.
      {"2147483648", kRange, 0},
      {"-2147483649", kRange, 0},
      {"+2147483648", kRange, 0},
      {"9999999999999999999", kRange, 0},
      {" 99999999999999999999999999999999 ", kRange, 0},
  };
  for (const auto& c : cases) {
    const WholeNumber got = ReadWholeNumber(c.text);
    EXPECT_EQ(got.kind, c.kind) << '"' << c.text << '"';
    if (c.kind == kValue) {
      EXPECT_EQ(got.value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(ReadWholeNumber, StopsAtTheViewsEndNotAtAZeroByte) {
  const std::string text("12\03", 4);
  EXPECT_EQ(ReadWholeNumber(text).kind, kNaN);
  EXPECT_EQ(ReadWholeNumber(std::string_view(text).substr(0, 2)).value, 12);
}

TEST(WholeNumberProblem, QuotesTheTextAndSaysWhatIsWrong) {
  EXPECT_EQ(WholeNumberProblem("abc", kNaN), "'abc' is not a whole number");
  EXPECT_EQ(WholeNumberProblem("", kNaN), "'' is not a whole number");
  EXPECT_EQ(
      WholeNumberProblem("2147483648", kRange),
      "'2147483648' is out of range: whole numbers from -2147483648 to 2147483647 can be used");
}

TEST(WholeNumberProblem, LongTextIsCutOutsideACharacter) {
  // 39 digits, then "é" (two bytes) across the 40-byte cut: the cut goes before it.
  const std::string digits(39, '1');
  const std::string got = WholeNumberProblem(digits + "\xC3\xA9tail", kNaN);
  EXPECT_EQ(got, "'" + digits + "...' is not a whole number");
  // Exactly 40 bytes: quoted whole.
  const std::string forty(40, '7');
  EXPECT_EQ(WholeNumberProblem(forty, kRange).substr(0, 42), "'" + forty + "'");
}

}  // namespace
