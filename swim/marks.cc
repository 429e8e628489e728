#include "swim/marks.h"

CycleMarks MakeCycleMarks(const SwimSettings& s) {
  const int32_t w = s.wavelength;
  CycleMarks c{};
  c.p[0] = 0;
  c.p[1] = w / 4;
  c.p[2] = w / 2;
  c.p[3] = (3 * w) / 4;  // the product first: W 10 gives 7, not 6
  c.p[4] = w;
  c.m = w / 8;
  if (c.m == 0) c.m = 1;
  c.q[0] = c.p[0] + c.m;
  c.q[1] = 0;
  c.q[2] = c.p[2] + c.m;
  c.k = 4 * s.ncycles - s.startomit - s.endomit;
  c.l = c.p[s.startomit];
  return c;
}
