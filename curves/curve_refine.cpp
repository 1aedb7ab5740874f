#include "curves/curve_refine.h"

#include <cstddef>

#include "core/point_chain.h"
#include "core/records.h"

void refine_bspline_curve(const int32_t* curve, int dim, std::vector<int32_t>& out) {
  const int h = rec_headlen(curve);
  const int n = chain_point_count(curve, dim);
  out.assign(curve, curve + h);
  if (n < 3) {
    out.insert(out.end(), curve + h, curve + h + dim * n);
    out[W_DATALEN] = dim * n;
    return;
  }
  const auto p = [&](int i, int k) { return word_float(curve[h + dim * (i - 1) + k]); };
  const auto push = [&](float v) { out.push_back(float_word(v)); };
  for (int i = 1; i < n; ++i) {
    if (i > 1)
      for (int k = 0; k < dim; ++k) push((p(i - 1, k) + 6 * p(i, k) + p(i + 1, k)) / 8);
    for (int k = 0; k < dim; ++k) push((p(i, k) + p(i + 1, k)) / 2);
  }
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - h;
}

void refine_bspline_curve_3d(const int32_t* curve, std::vector<int32_t>& out) {
  refine_bspline_curve(curve, 3, out);
}
