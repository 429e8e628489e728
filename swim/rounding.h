// Whole-number division rounded toward minus or plus infinity, where C++ rounds toward zero.
#pragma once

#include <cstdint>

/// a / b rounded toward minus infinity: FloorDiv(-7, 4) is -2.  b > 0; any a.
int64_t FloorDiv(int64_t a, int64_t b);

/// a / b rounded toward plus infinity: CeilDiv(7, 4) is 2.  b > 0; any a.
int64_t CeilDiv(int64_t a, int64_t b);
