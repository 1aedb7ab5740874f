// Bezier basis module: Bernstein matrices, basis values, patch conversion
// and subdivision.
#include "util/bezier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "util/matrix.h"
#include "util/patchstore.h"
#include "util/utilinit.h"

namespace {

// ---- program-wide state: the Bernstein caches ------------------------------

struct BernsteinCaches {
  std::vector<RealArray*> direct;   // by degree; null until first asked for
  std::vector<RealArray*> inverse;
};
BernsteinCaches g_caches;

double g_cubic[16] = {1, -3, 3, -1,  //
                      0, 3,  -6, 3,  //
                      0, 0,  3,  -3,  //
                      0, 0,  0,  1};
double g_cubic_inverse[16] = {1, 1,       1,       1,  //
                              0, 1.0 / 3, 2.0 / 3, 1,  //
                              0, 0,       1.0 / 3, 1,  //
                              0, 0,       0,       1};
RealArray g_cubic_m = real_array_matrix_view(g_cubic, 4, 4);
RealArray g_cubic_inverse_m = real_array_matrix_view(g_cubic_inverse, 4, 4);

constexpr int64_t kIntLimit = int64_t{1} << 31;

// C(n, k) in 64-bit integers; -1 when it does not fit 32 bits.
int64_t binomial32(int n, int k) {
  if (k < 0 || k > n) return 0;
  int64_t c = 1;
  for (int i = 1; i <= k; ++i) {
    c = c * (n - k + i) / i;
    if (c >= kIntLimit) return -1;
  }
  return c;
}

int fill_direct(int n, RealArray* m) {
  if (n == 3) {
    real_array_copy_matrix(&g_cubic_m, m);
    return UTIL_OK;
  }
  for (int i = 0; i <= n; ++i) {
    const int64_t cni = binomial32(n, i);
    if (cni < 0) return UTIL_ERR_ARGUMENT;
    for (int k = 0; k <= (i + 1) / 2 && k <= i; ++k) {
      const int64_t cik = binomial32(i, k);
      if (cik < 0 || cni * cik >= kIntLimit) return UTIL_ERR_ARGUMENT;
      const double v = static_cast<double>(cni * cik);
      // (k, i) and its mirror (i - k, i) share C(i, k) = C(i, i - k).
      ra_at(m, static_cast<std::size_t>(k), static_cast<std::size_t>(i)) = ((i - k) % 2) ? -v : v;
      ra_at(m, static_cast<std::size_t>(i - k), static_cast<std::size_t>(i)) = (k % 2) ? -v : v;
    }
  }
  return UTIL_OK;
}

int fill_inverse(int n, RealArray* m) {
  if (n > 17) return UTIL_ERR_ARGUMENT;
  if (n == 3) {
    real_array_copy_matrix(&g_cubic_inverse_m, m);
    return UTIL_OK;
  }
  for (int i = 0; i <= n; ++i)
    for (int k = i; k <= n; ++k)
      ra_at(m, static_cast<std::size_t>(i), static_cast<std::size_t>(k)) =
          static_cast<double>(binomial32(k, i)) / static_cast<double>(binomial32(n, i));
  return UTIL_OK;
}

// The cached matrix of degree n, built on first use.
int cached(std::vector<RealArray*>& cache, int n, bool inverse, const RealArray** out) {
  if (n < 0 || n > 0xfffe) return UTIL_ERR_ARGUMENT;
  const std::size_t slot = static_cast<std::size_t>(n);
  try {
    if (cache.size() <= slot) cache.resize(slot + 1, nullptr);
  } catch (const std::bad_alloc&) {
    return UTIL_ERR_NO_MEMORY;
  }
  if (!cache[slot]) {
    RealArray* m = new_real_matrix(REAL_ARRAY_POOLED, slot + 1, slot + 1, nullptr);
    if (!m) return UTIL_ERR_NO_MEMORY;
    const int status = inverse ? fill_inverse(n, m) : fill_direct(n, m);
    if (status != UTIL_OK) {
      destroy_real_matrix(m);
      return status;
    }
    cache[slot] = m;
  }
  *out = cache[slot];
  return UTIL_OK;
}

int copy_cached(std::vector<RealArray*>& cache, int n, bool inverse, RealArray* m) {
  if (!m) return UTIL_ERR_ARGUMENT;
  const RealArray* c = nullptr;
  const int status = cached(cache, n, inverse, &c);
  if (status != UTIL_OK) return status;
  if (!real_array_set_shape(m, ra_rows(c), ra_cols(c))) return UTIL_ERR_NO_MEMORY;
  real_array_copy_matrix(c, m);
  return UTIL_OK;
}

int times_matrix(const RealArray* v, bool inverse, RealArray* result) {
  if (!v || !result) return UTIL_ERR_ARGUMENT;
  if (!v->data || v->length == 0) {
    result->length = 0;
    return UTIL_OK;
  }
  const RealArray* m = nullptr;
  const int status = cached(inverse ? g_caches.inverse : g_caches.direct, static_cast<int>(v->length) - 1, inverse, &m);
  if (status != UTIL_OK) return status;
  return vector_times_mat(v, m, result) ? UTIL_OK : UTIL_ERR_NO_MEMORY;
}

int accept_bezier(BasisObject*) { return 0; }

// ---- de Casteljau on one line of values ------------------------------------

// p[0], p[stride], ... (n values) become the first half; the second half goes
// to q with the same stride.
void split_line(double* p, double* q, std::size_t n, std::size_t stride, double t, bool half) {
  if (n == 0) return;
  auto at = [stride](double* a, std::size_t i) -> double& { return a[i * stride]; };
  at(q, n - 1) = at(p, n - 1);
  for (std::size_t j = 1; j < n; ++j) {
    for (std::size_t k = n - 1; k >= j; --k) {
      const double a = at(p, k - 1), b = at(p, k);
      at(p, k) = half ? (a + b) * 0.5 : (1 - t) * a + t * b;
    }
    at(q, n - 1 - j) = at(p, n - 1);
  }
}

// Splits every column (direction 0) or row (direction 1) of patch in place;
// second takes the patch's shape.
int split_patch(RealArray* patch, RealArray* second, int direction, double t, bool half) {
  if (!patch || !second || (ra_count(patch) && !patch->data)) return UTIL_ERR_ARGUMENT;
  const std::size_t r = ra_rows(patch), c = ra_cols(patch);
  if (second->data == patch->data && patch->data) return UTIL_ERR_ARGUMENT;
  if (!real_array_set_shape(second, r, c)) return UTIL_ERR_NO_MEMORY;
  if (direction == 0) {
    for (std::size_t j = 0; j < c; ++j) split_line(patch->data + j, second->data + j, r, c, t, half);
  } else {
    for (std::size_t i = 0; i < r; ++i) split_line(patch->data + i * c, second->data + i * c, c, 1, t, half);
  }
  return UTIL_OK;
}

}  // namespace

int bezier_basis_init() {
  if (basis_module_ready(MODULE_BEZIER)) return 0;
  const UtilBuildRecord record{1, 9, "Util/bezier"};
  if (!util_check_build_options(&record, nullptr, nullptr)) {
    std::fputs("?Caller may have no error handling\n", stderr);
    return 0;
  }
  free_bernstein_caches();
  const BasisMethod methods[12] = {
      as_basis_method(&release_basis_type_data), as_basis_method(&convert_surface_parameter),
      as_basis_method(&bernstein_basis_values),  as_basis_method(&evaluate_surface_point),
      as_basis_method(&begin_patch),             as_basis_method(&get_control_point),
      as_basis_method(&put_control_point),       as_basis_method(&extract_patch),
      nullptr,                                   as_basis_method(&convert_bezier_patch),
      as_basis_method(&split_bezier_patch),      nullptr};
  register_basis_type(BASIS_BEZIER, accept_bezier, methods);
  basis_module_ready(MODULE_BEZIER) = true;
  return 0;
}

void reset_bezier_basis_init() { basis_module_ready(MODULE_BEZIER) = false; }

const RealArray* cubic_bernstein_matrix() { return &g_cubic_m; }
const RealArray* cubic_bernstein_matrix_inverse() { return &g_cubic_inverse_m; }

void free_bernstein_caches() {
  for (RealArray* m : g_caches.direct) destroy_real_matrix(m);
  for (RealArray* m : g_caches.inverse) destroy_real_matrix(m);
  g_caches = BernsteinCaches{};
}

int bernstein_matrix(int n, RealArray* m) { return copy_cached(g_caches.direct, n, false, m); }
int bernstein_matrix_inverse(int n, RealArray* m) { return copy_cached(g_caches.inverse, n, true, m); }

int power_to_bernstein(const RealArray* coefficients, RealArray* result) {
  return times_matrix(coefficients, true, result);
}

int bernstein_to_power(const RealArray* control, RealArray* result) { return times_matrix(control, false, result); }

int power_to_bernstein_xyzw(RealArray* const components[4], RealArray* results[4]) {
  for (int c = 0; c < 4; ++c) {
    if (!components[c] || !components[c]->data || components[c]->length == 0) continue;
    const int status = power_to_bernstein(components[c], results[c]);
    if (status != UTIL_OK) return status;
  }
  return UTIL_OK;
}

int bernstein_basis_values(BasisObject* object, const ParameterValue* p, double* result) {
  if (!object || !p || !result || p->form != PARAMETER_LOCAL || std::isnan(p->value)) return UTIL_ERR_ARGUMENT;
  SplineContext* ctx = object->context;
  if (!ctx || (ctx->direction != 0 && ctx->direction != 1)) return UTIL_ERR_ARGUMENT;
  const int dir = ctx->direction;
  const int d = ctx->degree[dir];
  const double t = p->value;
  if (d < 0) return UTIL_ERR_ARGUMENT;
  if (d == 0) {
    result[0] = 1;
    return UTIL_OK;
  }
  if (d == 3) {
    const double c = 3 * (t - t * t);
    const double t3 = t * t * t;
    result[3] = t3;
    result[2] = t * c;
    result[1] = c * (1 - t);
    result[0] = 1 - c - t3;
    return UTIL_OK;
  }
  EvaluatorCache* cache = basis_evaluator_cache(object, dir, d);
  if (!cache) return UTIL_ERR_NO_MEMORY;
  const int status = bernstein_matrix(d, &cache->matrix);
  if (status != UTIL_OK) return status;
  return evaluate_cache_rows(cache, t, result);
}

int convert_bezier_patch(UtilHandle* target, int mask, int pu, int pv) {
  if (!target || target->kind != UTIL_HANDLE_PATCH || !target->data) return UTIL_ERR_ARGUMENT;
  auto* out = static_cast<PatchStore*>(target->data);
  BasisObject* tobj = out->object;
  if (!tobj || !tobj->context) return UTIL_ERR_ARGUMENT;
  SplineContext* ctx = tobj->context;
  bool inverse;
  BasisObject* src;
  if (tobj->type == BASIS_BEZIER) {
    inverse = true;
    src = ctx->objects[BASIS_POWER];
  } else if (tobj->type == BASIS_POWER) {
    inverse = false;
    src = ctx->objects[BASIS_BEZIER];
  } else {
    return UTIL_ERR_NOT_CONVERTIBLE;
  }
  if (!src || !src->patches) return UTIL_ERR_NOT_CONVERTIBLE;
  const int du = std::max(ctx->degree[0], 0), dv = std::max(ctx->degree[1], 0);
  AutoRealArray mu, mv;
  int status = inverse ? bernstein_matrix_inverse(du, &mu) : bernstein_matrix(du, &mu);
  if (status == UTIL_OK) status = inverse ? bernstein_matrix_inverse(dv, &mv) : bernstein_matrix(dv, &mv);
  if (status != UTIL_OK) return status;
  return transform_patch_into(out, src, mask, pu, pv, &mu, &mv, du, dv, false);
}

// ---- subdivision -----------------------------------------------------------

int split_bezier_curve_half(const RealArray* control, RealArray* first, RealArray* second) {
  if (!control || !first || !second) return UTIL_ERR_ARGUMENT;
  const std::size_t n = control->data ? control->length : 0;
  AutoRealArray copy;
  if (!real_array_copy_vector(control, &copy) || copy.length != n) return UTIL_ERR_NO_MEMORY;
  if (!real_array_set_length(first, n) || !real_array_set_length(second, n)) return UTIL_ERR_NO_MEMORY;
  if (n == 0) return UTIL_OK;
  split_line(copy.data, second->data, n, 1, 0.5, true);
  std::memcpy(first->data, copy.data, n * sizeof(double));
  return UTIL_OK;
}

int split_bezier_curve_half_xyzw(RealArray* const sources[4], RealArray* firsts[4], RealArray* seconds[4]) {
  for (int c = 0; c < 4; ++c) {
    if (!sources[c] || !sources[c]->data || sources[c]->length == 0) continue;
    const int status = split_bezier_curve_half(sources[c], firsts[c], seconds[c]);
    if (status != UTIL_OK) return status;
  }
  return UTIL_OK;
}

int split_bezier_patch_rows(RealArray* patch, RealArray* second) { return split_patch(patch, second, 0, 0.5, true); }
int split_bezier_patch_columns(RealArray* patch, RealArray* second) {
  return split_patch(patch, second, 1, 0.5, true);
}
int split_bezier_patch_rows_at(RealArray* second, double t, RealArray* patch) {
  return split_patch(patch, second, 0, t, false);
}
int split_bezier_patch_columns_at(RealArray* second, double t, RealArray* patch) {
  return split_patch(patch, second, 1, t, false);
}

int split_bezier_patch_matrix(const RealArray* source, RealArray* first, RealArray* second, int direction, double t) {
  if (!source || !first || !second) return UTIL_ERR_ARGUMENT;
  AutoRealArray copy;
  real_array_copy_matrix(source, &copy);
  if (!same_real_matrix_shape(source, &copy)) return UTIL_ERR_NO_MEMORY;
  if (!real_array_set_shape(first, ra_rows(source), ra_cols(source))) return UTIL_ERR_NO_MEMORY;
  real_array_copy_matrix(&copy, first);
  return split_patch(first, second, direction ? 1 : 0, t, t == 0.5);
}

int split_bezier_patch(UtilHandle* patch, int direction, int mask, UtilHandle** first, UtilHandle** second) {
  if (!patch || patch->kind != UTIL_HANDLE_PATCH || !patch->data || !first || !second) return UTIL_ERR_ARGUMENT;
  auto* src = static_cast<PatchStore*>(patch->data);
  if (!src->object || !src->object->context) return UTIL_ERR_ARGUMENT;
  const SplineContext* ctx = src->object->context;
  const std::size_t nu = static_cast<std::size_t>(std::max(ctx->degree[0], 0)) + 1;
  const std::size_t nv = static_cast<std::size_t>(std::max(ctx->degree[1], 0)) + 1;
  if (nu * nv != src->patch_size || src->total < src->patch_size) return UTIL_ERR_ARGUMENT;
  auto copy_store = [&]() -> PatchStore* {
    auto* s = static_cast<PatchStore*>(mm_malloc(sizeof(PatchStore)));
    if (!s) return nullptr;
    *s = *src;
    for (int c = 0; c < 4; ++c) {
      s->values[c] = nullptr;
      s->current[c] = -1;
    }
    s->total = s->patch_size;
    return s;
  };
  PatchStore* a = copy_store();
  PatchStore* b = copy_store();
  if (!a || !b) {
    free_patch_store(a);
    free_patch_store(b);
    return UTIL_ERR_NO_MEMORY;
  }
  for (int c = 0; c < 4; ++c) {
    if (!(mask & (1 << c)) || !src->values[c]) continue;
    a->values[c] = static_cast<double*>(mm_malloc(a->total * sizeof(double)));
    b->values[c] = static_cast<double*>(mm_malloc(b->total * sizeof(double)));
    if (!a->values[c] || !b->values[c]) {
      free_patch_store(a);
      free_patch_store(b);
      return UTIL_ERR_NO_MEMORY;
    }
    const std::ptrdiff_t at = src->current[c] >= 0 ? src->current[c] : 0;
    std::memcpy(a->values[c], src->values[c] + at, src->patch_size * sizeof(double));
    RealArray pa = real_array_matrix_view(a->values[c], nu, nv);
    RealArray pb = real_array_matrix_view(b->values[c], nu, nv);
    split_patch(&pa, &pb, direction ? 1 : 0, 0.5, true);
    a->current[c] = 0;
    b->current[c] = 0;
  }
  UtilHandle* ha = new_patch_handle(a);
  UtilHandle* hb = ha ? new_patch_handle(b) : nullptr;
  if (!ha || !hb) {
    if (ha) free_util_handle(ha);
    else free_patch_store(a);
    free_patch_store(b);
    return UTIL_ERR_NO_MEMORY;
  }
  *first = ha;
  *second = hb;
  return UTIL_OK;
}
