// Cycle timing: where the quarter and lag marks of a swim cycle fall, and which marks are written.
#pragma once

#include <cstdint>

#include "swim/settings.h"

/// The marks of one run, all in frames but k (quarter steps).  Derived once per make command.
struct CycleMarks {
  /// offsets of quarters 0 to 3 within a cycle, and the end of the cycle: 0, W/4, W/2, 3W/4, W
  int32_t p[5];
  int32_t m;  ///< one eighth of a cycle, W/8, or 1 where that is 0
  /// lag marks, indexed like p: q[0] = p[0] + m, q[2] = p[2] + m; q[1] is unused and 0
  int32_t q[3];
  /// quarter steps from the first written mark to the last: 4*ncycles - startomit - endomit
  int32_t k;
  int32_t l;  ///< start offset, p[startomit]: the within-cycle offset of the first written mark
};

/// Derives the marks from wavelength, ncycles, startomit and endomit; the settings must pass
/// CheckSettings (startomit 0 to 4, no 32-bit overflow).  Divisions truncate toward zero.
CycleMarks MakeCycleMarks(const SwimSettings& s);
