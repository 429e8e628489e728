/*
 * Checks FieldInt against one table of texts and expected values, from signs and blanks to both
 * ends of the 32-bit range and malformed input.
 */
#include "app/fieldint.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(FieldInt, ReadsSignedDecimalsAndGivesZeroForAnythingElse) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {
      {"20", 20},
      {"-30", -30},
      {"+7", 7},
      {"007", 7},
      {"  12\t", 12},
      {"\t-4 ", -4},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-0", 0},
      // not a number: 0
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"12abc", 0},
      {"1 2", 0},
      {"1.5", 0},
      {"-", 0},
      {"+-3", 0},
      {"--3", 0},
      {"0x10", 0},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    // The quotes make blanks visible in a failure message, where "" and "   " would otherwise look
    // alike.
    EXPECT_EQ(FieldInt(c.text), c.want) << '"' << c.text << '"';
  }
}

}  // namespace
