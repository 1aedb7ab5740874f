// Degree reduction of tensor-product polynomial patches by constrained
// Chebyshev economization: the top term in a direction is replaced by a
// lower-degree polynomial that keeps the patch's border values, until the
// target degrees are reached; a piece whose error would pass the tolerance
// is halved. Options come as (tag, value) pairs (util/econopts.h):
//   0 input patch (x, y, z power matrices)   1 tolerance (float)
//   2, 3 target degree in u, v               4, 5 integers (a nonzero preset
//   6 output callback                             limits a piece to 3 steps)
//   7 user data                              9 Q(s, m) table file name
//   14, 15 global u, v interval (two doubles each)
// Tags a call does not give take their presets; 0 to 6 must be set.
#pragma once

#include <cstdint>
#include <span>

#include "util/econopts.h"
#include "util/realarray.h"

// 1 when every piece was delivered and accepted, else 0.
int economize_patch(std::span<const EconOption> options);
// Writes the options' values as the working values; answers the mask of the
// tags given (tags outside 0-15 are ignored). *ok (when given) turns false
// when a value does not have its tag's kind.
uint32_t parse_economize_options(std::span<const EconOption> options, bool* ok = nullptr);

// Q(s, m) moved to [0, 1] and made monic, with its maximum norm there.
// Closed forms for s < 2 or m < 2, else the table file of tag 9. 1, or 0
// when it cannot be had (a missing table entry is reported on stderr).
int get_qsm_polynomial(int m, int s, RealArray* out, double* norm);
// Entry (s, m) of a Q(s, m) table file: 1 found, else 0.
int read_qsm_table_entry(int s, int m, const char* file_name, RealArray* out, double* norm);
