#include "swim/rounding.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Rounding, TowardMinusAndPlusInfinityForEverySign) {
  const struct {
    int64_t a, b, floor, ceil;
  } cases[] = {
      {0, 4, 0, 0},
      {7, 4, 1, 2},
      {8, 4, 2, 2},
      {-7, 4, -2, -1},
      {-8, 4, -2, -2},
      {-1, 4, -1, 0},
      {1, 4, 0, 1},
      {5, 1, 5, 5},
      {-5, 1, -5, -5},
      {3, 7, 0, 1},
      {-3, 7, -1, 0},
      // At the ends of the range, where a form through -a or a + b - 1 would overflow.
      {INT64_MIN, 3, INT64_MIN / 3 - 1, INT64_MIN / 3},
      {INT64_MAX, 3, INT64_MAX / 3, INT64_MAX / 3 + 1},
      {INT64_MIN, INT64_MAX, -2, -1},
      {INT64_MAX, INT64_MAX, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloorDiv(c.a, c.b), c.floor) << c.a << " / " << c.b;
    EXPECT_EQ(CeilDiv(c.a, c.b), c.ceil) << c.a << " / " << c.b;
  }
}

}  // namespace
