// Chebyshev polynomials of the first kind.
#pragma once

#include "util/realarray.h"

// out = the n + 1 power coefficients of T_n (n >= 1; T_0 = 1 for n = 0).
// Status 0, 6 for n < 0, 7 when out cannot be sized.
int chebyshev_t_coefficients(int n, RealArray* out);
