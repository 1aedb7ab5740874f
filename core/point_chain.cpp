#include "core/point_chain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/core_defaults.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

void read_point(const int32_t* chain, int dim, int k, float* p) {
  const int32_t* w = chain_point(chain, dim, k);
  for (int i = 0; i < dim; ++i) p[i] = word_float(w[i]);
}

bool chain_points_equal(const int32_t* chain, int dim, int a, int b) {
  float p[3], q[3];
  read_point(chain, dim, a, p);
  read_point(chain, dim, b, q);
  return dim == 2 ? points2d_equal(p, q) : points3d_equal(p, q);
}

int end_condition(const int32_t* chain, int dim) {
  const int n = chain_point_count(chain, dim);
  if (n < 3) return 0;
  auto eq = [&](int a, int b) { return chain_points_equal(chain, dim, a, b); };
  if (eq(1, n - 2) && eq(2, n - 1) && eq(3, n)) return 2;
  if (eq(1, 2) && eq(1, 3) && eq(n, n - 1) && eq(n, n - 2)) return 1;
  return 0;
}

}  // namespace

int curve_steps_for_level(int level) {
  if (level < 0) return 0;
  if (level <= 10) return 1 << level;
  return 8;
}

int display_level_steps(int i) { return curve_steps_for_level(display_resolution_levels[i] - 1); }

int pow2_steps(int n) {
  if (n <= 0) return 1;
  return n < 31 ? 1 << n : 1 << 30;
}

std::size_t polyline_record_size(int n, int s, int d) {
  // Samples per span: the multiples of the stride below 1024 (equal to s for a
  // power of two in 1..1024).
  const int stride = kBasisTableSteps / std::clamp(s, 1, kBasisTableSteps);
  const std::size_t per_span =
      std::max<std::size_t>(static_cast<std::size_t>(std::max(s, 0)),
                            static_cast<std::size_t>((kBasisTableSteps - 1) / stride + 1));
  const std::size_t spans = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t dims = static_cast<std::size_t>(std::max(d, 0));
  return dims * (spans * per_span + 1) + 100;
}

int chain_point_count(const int32_t* chain, int dim) {
  if (!chain || dim <= 0 || rec_datalen(chain) < 0) return 0;
  return rec_datalen(chain) / dim;
}

const int32_t* chain_point(const int32_t* chain, int dim, int k) {
  return chain + rec_headlen(chain) + static_cast<std::ptrdiff_t>(k - 1) * dim;
}

int curve2d_end_condition(const int32_t* chain) { return end_condition(chain, 2); }
int curve3d_end_condition(const int32_t* chain) { return end_condition(chain, 3); }

void begin_polyline_record(int32_t* out, const int32_t* src, int32_t listtype) {
  if (src && rec_headlen(src) >= 4 && rec_headlen(src) <= kMaxCopiedHeaderWords &&
      rec_datalen(src) >= 0) {
    copy_record_header(out, src);
  } else {
    init_record(out, listtype, PDATA);
  }
  out[W_LISTTYPE] = listtype;
  out[W_SUBTYPE] = PDATA;
  out[W_DATALEN] = 0;
}

int sample_cubic_span(const int32_t* chain, int dim, int last_point, const float* const tables[4],
                      int stride, bool include_end, int32_t* out) {
  const int32_t* p[4];
  for (int k = 0; k < 4; ++k) p[k] = chain_point(chain, dim, last_point - k);
  constexpr int kSteps = 1024;
  int emitted = 0;
  for (int j = 0; j <= kSteps; j += stride) {
    if (j == kSteps && !include_end) continue;
    for (int d = 0; d < dim; ++d) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += double{word_float(p[k][d])} * tables[k][j];
      out[emitted * dim + d] = float_word(static_cast<float>(v));
    }
    ++emitted;
  }
  return emitted;
}
