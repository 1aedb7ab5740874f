#include "curves/fit_chain.h"

#include "core/point_chain.h"
#include "core/records.h"

std::vector<Vec3> read_fit_points(const int32_t* chain) {
  const int n = chain ? chain_point_count(chain, 3) : 0;
  std::vector<Vec3> p(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const int32_t* w = chain_point(chain, 3, k);
    p[static_cast<std::size_t>(k - 1)] = {word_float(w[0]), word_float(w[1]), word_float(w[2])};
  }
  return p;
}
