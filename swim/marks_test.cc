#include "swim/marks.h"

#include <gtest/gtest.h>

namespace {

TEST(MakeCycleMarks, TellingValuesTruncateTowardZero) {
  const struct {
    int32_t w, p1, p2, p3, p4, m, q0, q2;
  } cases[] = {
      {20, 5, 10, 15, 20, 2, 2, 12},      {16, 4, 8, 12, 16, 2, 2, 10},
      {10, 2, 5, 7, 10, 1, 1, 6},         {7, 1, 3, 5, 7, 1, 1, 4},
      {5, 1, 2, 3, 5, 1, 1, 3},           {3, 0, 1, 2, 3, 1, 1, 2},
      {0, 0, 0, 0, 0, 1, 1, 1},           {-7, -1, -3, -5, -7, 1, 1, -2},
      {-10, -2, -5, -7, -10, -1, -1, -6}, {-20, -5, -10, -15, -20, -2, -2, -12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    SwimSettings s;
    s.wavelength = c.w;
    const CycleMarks m = MakeCycleMarks(s);
    EXPECT_EQ(m.p[0], 0);
    EXPECT_EQ(m.p[1], c.p1);
    EXPECT_EQ(m.p[2], c.p2);
    EXPECT_EQ(m.p[3], c.p3);
    EXPECT_EQ(m.p[4], c.p4);
    EXPECT_EQ(m.m, c.m);
    EXPECT_EQ(m.q[0], c.q0);
    EXPECT_EQ(m.q[2], c.q2);
  }
}

TEST(MakeCycleMarks, MarksOrderedFromEightFramesAndCoincideBelow) {
  for (int32_t w = -8; w <= 40; ++w) {
    SCOPED_TRACE(w);
    SwimSettings s;
    s.wavelength = w;
    const CycleMarks c = MakeCycleMarks(s);
    if (w >= -7 && w <= 7) {
      EXPECT_EQ(c.m, 1);
    }
    if (w >= 8) {
      EXPECT_LT(c.p[0], c.q[0]);
      EXPECT_LT(c.q[0], c.p[1]);
      EXPECT_LT(c.p[1], c.p[2]);
      EXPECT_LT(c.p[2], c.q[2]);
      EXPECT_LT(c.q[2], c.p[3]);
      EXPECT_LT(c.p[3], c.p[4]);
    }
    if (w >= 0) {
      EXPECT_EQ(c.p[1] == c.q[0], w >= 4 && w <= 7);
      EXPECT_EQ(c.p[3] == c.q[2], w >= 3 && w <= 6);
    }
  }
}

TEST(MakeCycleMarks, StepsAndStartOffset) {
  const struct {
    int32_t w, ncycles, startomit, endomit, k, l;
  } cases[] = {
      {20, 1, 0, 0, 4, 0},   {20, 2, 1, 3, 4, 5},    {5, 1, 1, 0, 3, 1},   {20, 0, 0, 0, 0, 0},
      {20, 1, 2, 2, 0, 10},  {20, 1, 3, 3, -2, 15},  {20, 1, 4, 0, 0, 20}, {20, 1, 0, -3, 7, 0},
      {20, -1, 0, 0, -4, 0}, {-20, 1, 3, 0, 1, -15},
  };
  for (const auto& c : cases) {
    SwimSettings s;
    s.wavelength = c.w;
    s.ncycles = c.ncycles;
    s.startomit = c.startomit;
    s.endomit = c.endomit;
    const CycleMarks m = MakeCycleMarks(s);
    EXPECT_EQ(m.k, c.k) << c.w << " " << c.ncycles << " " << c.startomit << " " << c.endomit;
    EXPECT_EQ(m.l, c.l) << c.w << " " << c.ncycles << " " << c.startomit << " " << c.endomit;
  }
}

}  // namespace
