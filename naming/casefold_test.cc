#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ios>
#include <map>
#include <string>

#include "naming/naming.h"

namespace {

// The whole table against the file it was made from (Debian's unicode-data): every common and
// simple mapping, and every other code point folding to itself.
TEST(SimpleCaseFold, IsTheUnicodeTable) {
  std::ifstream in(KICKPOSE_CASEFOLDING_TXT);
  ASSERT_TRUE(in) << KICKPOSE_CASEFOLDING_TXT << ": not there (Debian's unicode-data)";
  std::map<char32_t, char32_t> want;
  for (std::string line; std::getline(in, line);) {
    unsigned code = 0, folded = 0;
    char status = 0;
    if (std::sscanf(line.c_str(), "%x; %c; %x;", &code, &status, &folded) == 3 &&
        (status == 'C' || status == 'S')) {
      want[code] = folded;
    }
  }
  ASSERT_GT(want.size(), 1000u);
  size_t wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const auto it = want.find(c);
    const char32_t expected = it == want.end() ? c : it->second;
    if (SimpleCaseFold(c) != expected && ++wrong <= 10) {
      ADD_FAILURE() << std::hex << static_cast<uint32_t>(c) << " folds to "
                    << static_cast<uint32_t>(SimpleCaseFold(c)) << ", not "
                    << static_cast<uint32_t>(expected);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
