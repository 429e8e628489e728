#include "swim/rounding.h"

// The quotient toward zero, moved one step down (or up) when it is inexact and the true quotient
// lies below (or above) it; no intermediate value leaves the range of a.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }

int64_t CeilDiv(int64_t a, int64_t b) { return a / b + (a % b != 0 && a > 0 ? 1 : 0); }
