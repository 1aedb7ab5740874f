// Surface normals, point data and curvature.
#include "util/surfcurv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "util/poly.h"
#include "util/poly2.h"
#include "util/roots.h"
#include "util/vecgeom.h"

namespace {

constexpr double kSmall = 1e-7;
constexpr double kTiny = 2.220446049250313e-16;
constexpr double kBound = 9.999999999999998e-15;

bool present(const RealArray* p) { return p && p->data && p->length; }
bool present_matrix(const RealArray* m) { return m && m->data && ra_rows(m) && ra_cols(m); }

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm3(const double a[3]) { return std::sqrt(dot3(a, a)); }
void cross3(const double a[3], const double b[3], double out[3]) {
  const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
void zero_small3(double v[3]) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(v[i]) <= kSmall) v[i] = 0;
}

template <class F>
void each_present(const ComponentCurves* set, ComponentCurves* result, F f) {
  for (int i = 0; i < 4; ++i)
    if (present(set->c[i]) && result->c[i]) f(set->c[i], result->c[i]);
}

}  // namespace

// ---- component curve sets --------------------------------------------------

void init_component_curves(ComponentCurves* set, RealArray headers[4]) {
  for (int i = 0; i < 4; ++i) {
    headers[i] = RealArray{};
    set->c[i] = &headers[i];
  }
}

void free_component_curves(ComponentCurves* set) {
  for (RealArray* p : set->c)
    if (p) destroy_real_vector(p);
}

void resize_component_curves(ComponentCurves* set, std::size_t n) {
  for (RealArray* p : set->c)
    if (present(p)) real_array_resize(p, n);
}

void copy_component_curves(const ComponentCurves* source, ComponentCurves* target, UtilTrap* trap) {
  each_present(source, target, [&](const RealArray* p, RealArray* out) { poly_copy(p, out, trap); });
}

void evaluate_component_curves(const ComponentCurves* set, double t, RealArray* result, UtilTrap* trap) {
  if (!real_array_set_length(result, 4)) util_raise(trap, util_code(UTIL_MODULE_POLY, UTIL_CODE_NO_MEMORY));
  for (int i = 0; i < 4; ++i) result->data[i] = present(set->c[i]) ? poly_eval(set->c[i], t) : 0.0;
}

void derive_component_curves(const ComponentCurves* set, ComponentCurves* result, UtilTrap* trap) {
  each_present(set, result, [&](const RealArray* p, RealArray* out) { poly_derivative(p, out, trap); });
}

int scale_curve_parameter_pow2(const ComponentCurves* set, int k, ComponentCurves* result, UtilTrap* trap) {
  int ok = 1;
  each_present(set, result, [&](const RealArray* p, RealArray* out) {
    if (ok && !poly_scale_argument_pow2(p, k, out, trap)) ok = 0;
  });
  return ok;
}

void shift_curve_parameter(const ComponentCurves* set, double x, ComponentCurves* result, UtilTrap* trap) {
  each_present(set, result, [&](const RealArray* p, RealArray* out) { poly_shift_argument(p, x, out, trap); });
}

void scale_curve_parameter(const ComponentCurves* set, double x, ComponentCurves* result, UtilTrap* trap) {
  each_present(set, result, [&](const RealArray* p, RealArray* out) { poly_scale_argument(p, x, out, trap); });
}

void substitute_curve_parameter(const ComponentCurves* set, double a, double b, ComponentCurves* result,
                                UtilTrap* trap) {
  each_present(set, result, [&](const RealArray* p, RealArray* out) { poly_compose_affine(p, a, b, out, trap); });
}

void dot_component_curves(const ComponentCurves* a, const ComponentCurves* b, RealArray* result, UtilTrap* trap) {
  std::size_t n = 0;
  for (int i = 0; i < 4; ++i)
    if (present(a->c[i]) && present(b->c[i])) n = std::max<std::size_t>(n, a->c[i]->length + b->c[i]->length - 1);
  if (!real_array_set_length(result, std::max<std::size_t>(n, 1)))
    util_raise(trap, util_code(UTIL_MODULE_POLY, UTIL_CODE_NO_MEMORY));
  for (int i = 0; i < 4; ++i) {
    if (!present(a->c[i]) || !present(b->c[i])) continue;
    for (std::size_t j = 0; j < a->c[i]->length; ++j)
      for (std::size_t k = 0; k < b->c[i]->length; ++k) result->data[j + k] += a->c[i]->data[j] * b->c[i]->data[k];
  }
}

void combine_component_curves(const RealArray* const polys[4], const double weights[4], RealArray* result,
                              UtilTrap* trap) {
  std::size_t n = 0;
  for (int i = 0; i < 3; ++i)
    if (present(polys[i])) n = std::max<std::size_t>(n, polys[i]->length);
  if (!real_array_set_length(result, std::max<std::size_t>(n, 1)))
    util_raise(trap, util_code(UTIL_MODULE_POLY, UTIL_CODE_NO_MEMORY));
  for (int i = 0; i < 4; ++i) {
    if (!present(polys[i])) continue;
    // The fourth may not be longer than the others; its excess is dropped.
    const std::size_t m = std::min<std::size_t>(polys[i]->length, result->length);
    for (std::size_t j = 0; j < m; ++j) result->data[j] += weights[i] * polys[i]->data[j];
  }
}

double curvature_of(const double d1[3], const double d2[3]) {
  double c[3];
  cross3(d1, d2, c);
  const double l = norm3(d1);
  return norm3(c) / (l * l * l);
}

double curve_curvature_at(const ComponentCurves* d1, const ComponentCurves* d2, double t) {
  double a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = present(d1->c[i]) ? poly_eval(d1->c[i], t) : 0.0;
    b[i] = present(d2->c[i]) ? poly_eval(d2->c[i], t) : 0.0;
  }
  return curvature_of(a, b);
}

int same_direction_sign(int n, const double* a, const double* b, const double* c, const double* d, UtilTrap* trap) {
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    if (n == 2) {
      x[i] = a[i];
      y[i] = b[i];
    } else if (n == 3) {
      x[i] = a[i];
      y[i] = b[i] - c[i];
    } else {
      x[i] = a[i] - b[i];
      y[i] = c[i] - d[i];
    }
  }
  RealArray xa = real_array_view(x, 3), ya = real_array_view(y, 3);
  const double cosine = vec_cos_angle(&xa, &ya, trap);
  if (std::fabs(cosine) < 1e-7) return 0;
  return cosine > 0 ? 1 : -1;
}

// ---- patch records ---------------------------------------------------------

void init_patch_components(PatchComponents* rec) {
  rec->derived_from = nullptr;
  for (int i = 0; i < 4; ++i) {
    rec->own[i] = RealArray{};
    rec->c[i] = &rec->own[i];
  }
}

void free_patch_components(PatchComponents* rec) {
  for (int i = 0; i < 4; ++i)
    if (rec->c[i]) destroy_real_matrix(rec->c[i]);
  init_patch_components(rec);
}

void copy_patch_components(const PatchComponents* source, PatchComponents* target, UtilTrap* trap) {
  for (int i = 0; i < 4; ++i) {
    if (!present_matrix(source->c[i]) || !target->c[i]) continue;
    real_array_copy_matrix(source->c[i], target->c[i]);
    if (!same_real_matrix_shape(source->c[i], target->c[i]))
      util_raise(trap, util_code(UTIL_MODULE_POLY, UTIL_CODE_NO_MEMORY));
  }
}

void evaluate_patch_components(const PatchComponents* rec, double u, double v, double out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = present_matrix(rec->c[i]) ? poly2_eval(rec->c[i], u, v) : 0.0;
}

int evaluate_rational_patch(const PatchComponents* rec, double u, double v, double out[4]) {
  evaluate_patch_components(rec, u, v, out);
  if (!present_matrix(rec->c[3])) return 1;
  if (out[3] == 0) {
    out[0] = out[1] = out[2] = 0;
    return 0;
  }
  for (int i = 0; i < 3; ++i) out[i] /= out[3];
  return 1;
}

int evaluate_rational_derivative(const PatchComponents* rec, double u, double v, double out[4]) {
  evaluate_patch_components(rec, u, v, out);
  if (!present_matrix(rec->c[3])) return 1;
  if (!rec->derived_from) return 0;
  double s[4];
  evaluate_patch_components(rec->derived_from, u, v, s);
  const double w = s[3];
  if (w == 0) return 0;
  // (S'·w - S·w') / w², also where w' vanishes.
  for (int i = 0; i < 3; ++i) out[i] = (out[i] * w - s[i] * out[3]) / (w * w);
  return 1;
}

void surface_derivative_patches(const PatchComponents* surface, PatchComponents* du, PatchComponents* dv,
                                UtilTrap* trap) {
  for (int i = 0; i < 4; ++i) {
    if (!present_matrix(surface->c[i])) continue;
    poly2_partial_derivatives(surface->c[i], du ? du->c[i] : nullptr, dv ? dv->c[i] : nullptr, trap);
  }
  if (du) du->derived_from = surface;
  if (dv) dv->derived_from = surface;
}

namespace {

int normal_from(const DerivativePair* pair, const double p[2], const double q[2], double normal[3], bool strict) {
  double su[4], sv[4];
  const int ok_u = evaluate_rational_derivative(&pair->d[0], p[0], p[1], su);
  const int ok_v = evaluate_rational_derivative(&pair->d[1], q[0], q[1], sv);
  if (!ok_u) return ok_v ? 1 : 3;
  if (!ok_v) return 2;
  zero_small3(su);
  zero_small3(sv);
  double n[3];
  cross3(su, sv, n);
  const double ln = norm3(n), lu = norm3(su), lv = norm3(sv);
  if (strict) {
    if (lu <= kTiny) return lv > kTiny ? 1 : 3;
    if (lv <= kTiny) return 2;
    if (ln < kTiny) return 3;
  } else if (ln < kTiny) {
    if (lu <= kTiny) return lv > kTiny ? 1 : 3;
    if (lv <= kTiny) return 2;
    // Parallel derivatives: no normal to divide out.
    if (ln == 0) return 1;
  }
  for (int i = 0; i < 3; ++i) normal[i] = n[i] / ln;
  return 0;
}

}  // namespace

int surface_normal_at(const DerivativePair* pair, double u, double v, double normal[3]) {
  const double p[2] = {u, v};
  return normal_from(pair, p, p, normal, false);
}

int surface_normal_between(const double p[2], const double q[2], const DerivativePair* pair, double normal[3]) {
  return normal_from(pair, p, q, normal, true);
}

int robust_surface_normal(const DerivativePair* pair, double u, double v, double normal[3]) {
  double p[2] = {u, v}, q[2] = {u, v};
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (surface_normal_between(p, q, pair, normal) == 0) return 1;
    for (double* point : {p, q})
      for (int k = 0; k < 2; ++k) point[k] = std::clamp(point[k] < 0.5 ? point[k] + 0.01 : point[k] - 0.01, 0.0, 1.0);
  }
  return 0;
}

int surface_point_data(const DerivativePair* pair, double u, double v, PointData* out) {
  const PatchComponents& p0 = pair->d[0];
  const PatchComponents& p1 = pair->d[1];
  PatchComponents cross_patch;
  init_patch_components(&cross_patch);
  AutoRealArray cu[4], cv[4], du_curve, dv_curve;
  UtilTrap trap;
  double su[3] = {0, 0, 0}, sv[3] = {0, 0, 0}, suu[3] = {0, 0, 0}, svv[3] = {0, 0, 0}, c[4] = {0, 0, 0, 0};
  util_trap_run(trap, [&] {
    // C: the mixed derivative Suv, from Su along direction 1.
    surface_derivative_patches(&p0, nullptr, &cross_patch, &trap);
    cross_patch.derived_from = p0.derived_from;
    for (int i = 0; i < 3; ++i) {
      if (present_matrix(p0.c[i])) {
        poly2_substitute_v(p0.c[i], v, &cu[i], &trap);
        su[i] = poly_eval(&cu[i], u);
        poly_derivative(&cu[i], &du_curve, &trap);
        suu[i] = poly_eval(&du_curve, u);
      }
      if (present_matrix(p1.c[i])) {
        poly2_substitute_u(p1.c[i], u, &cv[i], &trap);
        sv[i] = poly_eval(&cv[i], v);
        poly_derivative(&cv[i], &dv_curve, &trap);
        svv[i] = poly_eval(&dv_curve, v);
      }
    }
  });
  evaluate_rational_patch(&cross_patch, u, v, c);
  free_patch_components(&cross_patch);
  zero_small3(c);
  zero_small3(su);
  zero_small3(sv);
  zero_small3(suu);
  zero_small3(svv);

  *out = PointData{};
  double n[3];
  cross3(su, sv, n);
  double m = dot3(n, n);
  int status = DERIVATIVE_DEFINED;
  if (std::fabs(m) <= kBound) {
    if (dot3(su, su) <= kBound) {
      status = DERIVATIVE_DU_ZERO;
      cross3(c, sv, n);
    } else {
      status = DERIVATIVE_DV_ZERO;
      cross3(su, c, n);
    }
    m = dot3(n, n);
    if (m > kBound) status = DERIVATIVE_DEFINED;
  }
  if (status == DERIVATIVE_DEFINED) {
    out->E = dot3(su, su);
    out->F = dot3(su, sv);
    out->G = dot3(sv, sv);
  }
  out->curvature_u = curvature_of(su, suu);
  out->curvature_v = curvature_of(sv, svv);
  if (status != DERIVATIVE_DEFINED) {
    const double* w = status == DERIVATIVE_DU_ZERO ? svv : suu;
    const double l = norm3(w);
    if (l != 0) {
      out->normal_length = l;
      for (int i = 0; i < 3; ++i) out->normal[i] = w[i] / l;
    }
    out->min_curvature = out->max_curvature = out->normal_length;
    if (std::fabs(out->normal_length) <= kBound) {
      status = DERIVATIVE_UNDEFINED;
      out->curvature_status = CURVATURE_UNDEFINED;
    } else {
      out->curvature_status = CURVATURE_DEFINED;
    }
    out->derivative_status = status;
    return 1;
  }
  out->derivative_status = status;
  const double len = std::sqrt(m);
  out->normal_length = len;
  for (int i = 0; i < 3; ++i) out->normal[i] = n[i] / len;
  out->L = dot3(suu, out->normal);
  out->N = dot3(svv, out->normal);
  out->M = dot3(c, out->normal);
  const double K = out->L * out->N - out->M * out->M;
  if (std::fabs(K) <= kSmall) {
    const bool flat = std::fabs(out->L) <= kSmall && std::fabs(out->M) <= kSmall && std::fabs(out->N) <= kSmall;
    out->point_class = flat ? POINT_PLANAR : POINT_PARABOLIC;
  } else {
    out->point_class = K > 0 ? POINT_ELLIPTIC : POINT_HYPERBOLIC;
  }
  const double D = out->E * out->G - out->F * out->F;
  if (D <= 0) {
    out->curvature_status = CURVATURE_DISC_NOT_POSITIVE;
    return 1;
  }
  double roots[2];
  int count = 0;
  quadratic_roots3(K, -(out->E * out->N - 2 * out->F * out->M + out->G * out->L), D, &count, roots);
  if (count == 0) {
    out->curvature_status = CURVATURE_NO_ROOTS;
    return 1;
  }
  out->curvature_status = CURVATURE_DEFINED;
  out->max_curvature = std::max(roots[0], roots[1]);
  out->min_curvature = std::min(roots[0], roots[1]);
  return 1;
}

const char* derivative_status_text(int status) {
  static const char* const texts[] = {"defined", "undefined", "dU is zero", "dV is zero", "not applicable"};
  return status >= 0 && status < 5 ? texts[status] : "<unknown>";
}

const char* curvature_status_text(int status) {
  static const char* const texts[] = {"defined", "undefined", "disc. not positive", "no roots", "not applicable"};
  return status >= 0 && status < 5 ? texts[status] : "<unknown>";
}

void print_point_data_curvature(const PointData* data) {
  std::fprintf(stderr, ">point_data: surface curvature is %s min=%g max=%g\n",
               curvature_status_text(data->curvature_status), data->min_curvature, data->max_curvature);
}

// ---- geometric functions ---------------------------------------------------

void axis_rotation_of_vector(const double v[3], int projection, int order, double* first, double* second) {
  double a, b;  // the two coordinates of the projection, in the order the table names them
  switch (projection) {
    case 3:
      a = v[0], b = v[1];  // x, y
      break;
    case 5:
      a = v[2], b = v[0];  // z, x
      break;
    case 6:
      a = v[1], b = v[2];  // y, z
      break;
    default:
      return;
  }
  const double r = std::sqrt(a * a + b * b);
  if (projection == 3) {
    *first = order ? a / r : b / r;
    *second = order ? b / r : a / r;
  } else if (projection == 5) {
    *first = order ? b / r : a / r;
    *second = order ? a / r : b / r;
  } else {
    *first = order == 1 ? b / r : a / r;
    *second = order == 1 ? a / r : b / r;
  }
}

void rotate_about_axis(const double v[3], int axis, double s, double c, double out[3]) {
  const double x = v[0], y = v[1], z = v[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  if (axis == 0) {
    out[1] = c * y - s * z;
    out[2] = s * y + c * z;
  } else if (axis == 1) {
    out[0] = c * x + s * z;
    out[2] = c * z - s * x;
  } else if (axis == 2) {
    out[0] = c * x - s * y;
    out[1] = s * x + c * y;
  }
}

double max_chord_deviation(const double* x, const double* y, const double* z, std::size_t n) {
  if (n < 3) return -DBL_MAX;
  const double a[3] = {x[0], y[0], z[0]}, b[3] = {x[n - 1], y[n - 1], z[n - 1]};
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double dd = dot3(d, d);
  double best = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (std::fabs(x[i] - x[i - 1]) + std::fabs(y[i] - y[i - 1]) + std::fabs(z[i] - z[i - 1]) < 1e-7) continue;
    const double p[3] = {x[i] - a[0], y[i] - a[1], z[i] - a[2]};
    const double t = dd == 0 ? -1 : dot3(p, d) / dd;
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = t < 0 ? p[k] : (t >= 1 ? p[k] - d[k] : p[k] - t * d[k]);
    best = std::max(best, dot3(q, q));
  }
  return best;
}

void zero_small_components(RealArray* v) {
  if (!v || !v->data) return;
  for (std::size_t i = 0; i < v->length; ++i)
    if (std::fabs(v->data[i]) <= kSmall) v->data[i] = 0;
}
