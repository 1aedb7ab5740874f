#include "surfaces/kernel/corner_check.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/sxs.h"

namespace {

// Unit normals of the marked surfaces at x (1-based).
void normals(const double* x, const bool marked[2], double n[2][3]) {
  if (marked[0]) sxs_unit_normal(x[1], x[2], 1, n[0]);
  if (marked[1]) sxs_unit_normal(x[3], x[4], 2, n[1]);
}

}  // namespace

void march_corner_check_step(std::uint64_t border_record, void*) {
  MarchEngine& e = march_engine();
  auto bits = [&](int i) { return static_cast<int>((border_record >> (2 * i)) & 3); };
  auto switch_border = [&](int i, double value, int direction) {
    e.march_switch_border(i, value, direction, e.march_user);
  };
  const double* x = e.current->x;
  bool marked[2] = {false, false};
  double y[5];
  for (int i = 1; i <= 4; ++i) y[i] = x[i];
  for (int i = 0; i < 4; ++i) {
    const int b = bits(i);
    if (!b) continue;
    const bool wraps = (e.march_var_flags[i] & kVarPeriodic) != 0;
    marked[i / 2] = true;
    if (b & 1) {
      if (y[i + 1] == e.march_bounds[i].high && !wraps) marked[i / 2] = false;
      switch_border(i, y[i + 1], -1);
    }
    if (b & 2) {
      if (y[i + 1] == e.march_bounds[i].low && !wraps) marked[i / 2] = false;
      switch_border(i, y[i + 1], +1);
    }
  }
  double before[2][3];
  normals(y, marked, before);
  for (int i = 1; i <= 4; ++i) y[i] = x[i];
  for (int i = 0; i < 4; ++i) {
    const int b = bits(i);
    const bool wraps = (e.march_var_flags[i] & kVarPeriodic) != 0;
    if (b & 1) {
      if (wraps && y[i + 1] == e.march_bounds[i].high) y[i + 1] -= e.march_bounds[i].high;
      switch_border(i, y[i + 1], +1);
    }
    if (b & 2) {
      if (wraps && y[i + 1] == e.march_bounds[i].low) y[i + 1] += e.march_bounds[i].high;
      switch_border(i, y[i + 1], -1);
    }
  }
  double after[2][3];
  normals(y, marked, after);
  static const char* const kWhich[2] = {"first", "second"};
  for (int s = 0; s < 2; ++s) {
    if (!marked[s]) continue;
    const double c = before[s][0] * after[s][0] + before[s][1] * after[s][1] + before[s][2] * after[s][2];
    if (std::fabs(c) < kSharpCornerCos) {
      std::printf("\n Error : sharp corner on the %s surface", kWhich[s]);
      std::fflush(stdout);
      kernel_memory_error(16);
    }
  }
}
