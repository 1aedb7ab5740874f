// Chebyshev polynomials of the first kind.
#include "util/chebyshev.h"

#include <cmath>

#include "util/utilmem.h"

int chebyshev_t_coefficients(int n, RealArray* out) {
  if (n < 0) return UTIL_ERR_ARGUMENT;
  if (!real_array_set_length(out, static_cast<std::size_t>(n) + 1)) return UTIL_ERR_NO_MEMORY;
  if (n == 0) {
    out->data[0] = 1;
    return UTIL_OK;
  }
  out->data[n] = std::ldexp(1.0, n - 1);
  // Coefficient of x^(n-2k): (-1)^k n 2^(n-2k-1) (n-k-1)! / (k! (n-2k)!).
  for (int k = 1; k <= n / 2; ++k) {
    double q = 1;  // (n-k-1)! / (k! (n-2k)!) as a product of integers
    if (n >= 3) {
      // (n-k-1)! / (n-2k)! = (n-2k+1)···(n-k-1); then divide by k!.
      for (int j = 1; j < k; ++j) q *= n - 2 * k + j;
      for (int i = 2; i <= k; ++i) q /= i;
    }
    const double sign = (k % 2) ? -1.0 : 1.0;
    out->data[n - 2 * k] = sign * n * std::ldexp(q, n - 2 * k - 1);
  }
  return UTIL_OK;
}
