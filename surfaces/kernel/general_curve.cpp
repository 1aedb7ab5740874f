#include "surfaces/kernel/general_curve.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"

namespace {

double* dalloc(int n) { return static_cast<double*>(kernel_calloc(n > 0 ? n : 1, sizeof(double))); }

// Bernstein values of all degrees 0..d at t, degree i at i (i + 1) / 2.
void bernstein_triangle(double* bern, int d, double t) {
  bern[0] = 1;
  const double s = 1 - t;
  for (int i = 1; i <= d; ++i) {
    const double* prev = bern + (i - 1) * i / 2;
    double* row = bern + i * (i + 1) / 2;
    row[0] = s * prev[0];
    for (int j = 1; j < i; ++j) row[j] = s * prev[j] + t * prev[j - 1];
    row[i] = t * prev[i - 1];
  }
}

// Level i of a net of `width` doubles per point: (d - i + 1) times the
// differences of level i - 1.
double* difference_level(const double* prev, int points, int width, int factor) {
  double* out = dalloc(points * width);
  for (int j = 0; j < points; ++j)
    for (int c = 0; c < width; ++c)
      out[j * width + c] = factor * (prev[(j + 1) * width + c] - prev[j * width + c]);
  return out;
}

// The segment of a de Casteljau or quintic chain at x; h = its length.
int breakpoint_segment(const GeneralCurve* curve, double x, double* t, double* h) {
  if (curve->closed != 0) {
    std::fprintf(stderr, "Inquire_gcurve5: this branch is not impemented\n");
    kernel_memory_error(1);
  }
  const double* bp = curve->breakpoints;
  int a = curve->m - 1;
  for (int i = 0; i < curve->m; ++i)
    if (bp[i] > x) {
      a = i == 0 ? 0 : i - 1;
      break;
    }
  *h = bp[a + 1] - bp[a];
  *t = (x - bp[a]) / *h;
  return a;
}

void scale_derivatives(double* out, int order, double h) {
  double f = 1;
  for (int j = 1; j <= order; ++j) {
    f /= h;
    for (int c = 0; c < 3; ++c) out[3 * j + c] *= f;
  }
}

void bezier_cubic_decasteljau(const double* p, double t, int order, double* out) {
  double l1[9], l2[6];
  for (int e = 0; e < 3; ++e)
    for (int c = 0; c < 3; ++c) l1[3 * e + c] = (1 - t) * p[3 * e + c] + t * p[3 * e + 3 + c];
  for (int e = 0; e < 2; ++e)
    for (int c = 0; c < 3; ++c) l2[3 * e + c] = (1 - t) * l1[3 * e + c] + t * l1[3 * e + 3 + c];
  for (int c = 0; c < 3; ++c) {
    out[c] = (1 - t) * l2[c] + t * l2[3 + c];
    if (order >= 1) out[3 + c] = 3 * (l2[3 + c] - l2[c]);
    if (order >= 2) out[6 + c] = 6 * (l1[6 + c] - 2 * l1[3 + c] + l1[c]);
    if (order >= 3) out[9 + c] = 6 * (p[9 + c] - 3 * p[6 + c] + 3 * p[3 + c] - p[c]);
  }
  for (int j = 4; j <= order; ++j)
    for (int c = 0; c < 3; ++c) out[3 * j + c] = 0;
}

// Index of the largest component of v (ties as the kernel breaks them).
int dominant_component(const double* v) {
  const double x = std::fabs(v[0]), y = std::fabs(v[1]), z = std::fabs(v[2]);
  if (x > y && x > z) return 0;
  if (x > y) return 2;
  if (y > z) return 1;
  return 2;
}

// Outgoing over incoming in the incoming vector's largest component.
double component_ratio(const double* outgoing, const double* incoming) {
  const int k = dominant_component(incoming);
  if (incoming[k] == 0) {
    std::fprintf(stderr, "gcurve_parametrise error: zero tangent at a joint\n");
    kernel_memory_error(1);
  }
  // Knots must increase: a leg that stops or turns back leaves no parametrisation.
  const double r = outgoing[k] / incoming[k];
  if (!(r > 0)) {
    std::fprintf(stderr, "gcurve_parametrise error: tangent stops or turns back at a joint\n");
    kernel_memory_error(1);
  }
  return r;
}

double joint_tangent_ratio(const double* p, int i) {
  double in[3], out[3];
  for (int c = 0; c < 3; ++c) {
    in[c] = p[3 * (3 * i) + c] - p[3 * (3 * i - 1) + c];
    out[c] = p[3 * (3 * i + 1) + c] - p[3 * (3 * i) + c];
  }
  return component_ratio(out, in);
}

double closure_tangent_ratio(const double* p, int m) {
  double start[3], end[3];
  for (int c = 0; c < 3; ++c) {
    start[c] = p[3 + c] - p[c];
    end[c] = p[3 * (3 * m) + c] - p[3 * (3 * m - 1) + c];
  }
  return component_ratio(start, end);
}

}  // namespace

void hvec4_to_point(double* dst, const double* h) {
  for (int c = 0; c < 3; ++c) dst[c] = h[c] / h[3];
}
void hvec4_scale(double* dst, const double* h, double s) {
  for (int c = 0; c < 4; ++c) dst[c] = s * h[c];
}
void hvec4_combine2(double* dst, double a, const double* p, double b, const double* q) {
  for (int c = 0; c < 4; ++c) dst[c] = a * p[c] + b * q[c];
}
double hvec4_dot(const double* a, const double* b) {
  double s = 0;
  for (int c = 0; c < 4; ++c) s += a[c] * b[c];
  return s;
}
double hvec4_length2(const double* a) { return hvec4_dot(a, a); }
double hvec4_length(const double* a) { return std::sqrt(hvec4_length2(a)); }
double hvec4_distance(const double* a, const double* b) {
  double d[4];
  hvec4_sub(d, a, b);
  return hvec4_length(d);
}
void hvec4_copy(double* dst, const double* src) {
  for (int c = 0; c < 4; ++c) dst[c] = src[c];
}
void hvec4_clear(double* dst) {
  for (int c = 0; c < 4; ++c) dst[c] = 0;
}
void hvec4_add(double* dst, const double* a, const double* b) {
  for (int c = 0; c < 4; ++c) dst[c] = a[c] + b[c];
}
void hvec4_sub(double* dst, const double* a, const double* b) {
  for (int c = 0; c < 4; ++c) dst[c] = a[c] - b[c];
}
int hvec4_is_zero(const double* a) { return a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0; }
int hvec4_near(const double* a, const double* b, double tol) { return hvec4_distance(a, b) <= tol; }

BezierHodograph* new_bezier_hodograph(int d, int k, double* points) {
  auto* h = static_cast<BezierHodograph*>(kernel_calloc(1, sizeof(BezierHodograph)));
  h->degree = d;
  h->derivs = k;
  h->binom = static_cast<int**>(kernel_calloc(k + 1, sizeof(int*)));
  for (int i = 0; i <= k; ++i) {
    h->binom[i] = static_cast<int*>(kernel_calloc(i + 1, sizeof(int)));
    h->binom[i][0] = h->binom[i][i] = 1;
    for (int j = 1; j < i; ++j) h->binom[i][j] = h->binom[i - 1][j - 1] + h->binom[i - 1][j];
  }
  h->bern = dalloc((d + 1) * (d + 2) / 2);
  h->level = static_cast<double**>(kernel_calloc(k + 1, sizeof(double*)));
  h->level[0] = points;
  for (int i = 1; i <= k; ++i) h->level[i] = difference_level(h->level[i - 1], d - i + 1, 4, d - i + 1);
  h->result = dalloc(4 * (k + 1));
  return h;
}

void bezier_hodograph_eval(BezierHodograph* h, int order, double t, double* out) {
  const int d = h->degree;
  bernstein_triangle(h->bern, d, t);
  for (int i = 0; i <= order; ++i) {
    const double* row = h->bern + (d - i) * (d - i + 1) / 2;
    double* a = h->result + 4 * i;
    hvec4_clear(a);
    for (int j = 0; j <= d - i; ++j)
      for (int c = 0; c < 4; ++c) a[c] += row[j] * h->level[i][4 * j + c];
  }
  const double w = h->result[3];
  hvec4_to_point(out, h->result);
  for (int i = 1; i <= order; ++i)
    for (int c = 0; c < 3; ++c) {
      double v = h->result[4 * i + c];
      for (int j = 0; j < i; ++j) v -= h->binom[i][j] * h->result[4 * (i - j) + 3] * out[3 * j + c];
      out[3 * i + c] = v / w;
    }
}

void free_bezier_hodograph(BezierHodograph* h) {
  if (!h) return;
  for (int i = 0; i <= h->derivs; ++i) kernel_free(h->binom[i]);
  kernel_free(h->binom);
  for (int i = 1; i <= h->derivs; ++i) kernel_free(h->level[i]);
  kernel_free(h->level);
  kernel_free(h->bern);
  kernel_free(h->result);
  kernel_free(h);
}

BezierDerivTable* new_bezier_deriv_table(int degree, int levels, double* points) {
  auto* t = static_cast<BezierDerivTable*>(kernel_calloc(1, sizeof(BezierDerivTable)));
  t->degree = degree;
  t->levels = levels;
  t->bern = dalloc((degree + 1) * (degree + 2) / 2);
  t->bern[0] = 1;
  t->level = static_cast<double**>(kernel_calloc(levels + 1, sizeof(double*)));
  t->level[0] = points;
  for (int i = 1; i <= levels; ++i)
    t->level[i] = difference_level(t->level[i - 1], degree - i + 1, 3, degree - i + 1);
  return t;
}

void pol_compute_bezier(BezierDerivTable* table, int order, double t, double* out) {
  if (table->levels < order) {
    std::fprintf(stderr, "ERROR in pol_compute_bezier\n");
    kernel_memory_error(18);
  }
  const int n = table->degree;
  bernstein_triangle(table->bern, n, t);
  for (int i = 0; i <= order; ++i) {
    const double* row = table->bern + (n - i) * (n - i + 1) / 2;
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int j = 0; j <= n - i; ++j) s += row[j] * table->level[i][3 * j + c];
      out[3 * i + c] = s;
    }
  }
}

void free_bezier_deriv_table(BezierDerivTable* table) {
  if (!table) return;
  for (int i = 1; i <= table->levels; ++i) kernel_free(table->level[i]);
  kernel_free(table->level);
  kernel_free(table->bern);
  kernel_free(table);
}

GeneralCurve* new_gcurve(int kind, int degree, int m, int count, bool weighted) {
  auto* g = static_cast<GeneralCurve*>(kernel_calloc(1, sizeof(GeneralCurve)));
  g->kind = kind;
  g->degree = degree;
  g->m = m;
  g->current = -1;
  g->breakpoints = dalloc(m + 1);
  g->knots = dalloc(m + 1);
  g->b = 1;
  g->points = dalloc(3 * count);
  if (weighted) g->weights = dalloc(count);
  return g;
}

void free_gcurve(GeneralCurve* curve) {
  if (!curve) return;
  if (curve->weights) kernel_free(curve->weights);
  if (curve->knots) kernel_free(curve->knots);
  if (curve->breakpoints) kernel_free(curve->breakpoints);
  if (curve->evaluator) {
    if (curve->kind == 2) {
      free_bezier_deriv_table(static_cast<BezierDerivTable*>(curve->evaluator));
    } else {
      auto* h = static_cast<BezierHodograph*>(curve->evaluator);
      kernel_free(h->level[0]);
      free_bezier_hodograph(h);
    }
  }
  if (curve->points) kernel_free(curve->points);
  kernel_free(curve);
}

void inquire_gcurve_any(GeneralCurve* curve, double x, int order, double* out) {
  if (curve->kind == 1)
    Inquire_gcurve5b(curve, x, order, out);
  else if (curve->kind == 2)
    inquire_gcurve_bezier(curve, x, order, out);
  else if (curve->degree == 3)
    INQUIRE_GCURVE(curve, x, order, out);
  else
    Inquire_gcurve5(curve, x, order, out);
}

void INQUIRE_GCURVE(GeneralCurve* curve, double x, int order, double* out) {
  if (order > 3) {
    std::fprintf(stdout, "INQUIRE_GCURVE Warning: order is too high (%d)\n", order);
    order = 3;
  }
  const double* k = curve->knots;
  int i;
  if (get_patch_window() != 0) {
    if (curve->closed) x = x * (curve->b + curve->c * x);
    i = curve->current + 1;
  } else {
    if (curve->closed) {
      // Whole periods off: above 1 a whole number lands on 1, below 0 on 0.
      if (x > 1)
        x = x == std::trunc(x) ? 1.0 : std::fmod(x, 1.0);
      else if (x < 0)
        x = x == std::trunc(x) ? 0.0 : std::fmod(x, 1.0) + 1;
      x = x * (curve->b + curve->c * x);
    }
    i = curve->m;
    for (int s = 1; s < curve->m; ++s)
      if (x <= k[s]) {
        i = s;
        break;
      }
  }
  const double h = k[i] - k[i - 1];
  INQUIRE_SEGMENT(curve, i - 1, (x - k[i - 1]) / h, order, out);
  scale_derivatives(out, order, h);
}

void INQUIRE_SEGMENT(const GeneralCurve* curve, int segment, double t, int order, double* out) {
  if (order > 3) {
    std::fprintf(stdout, "INQUIRE_SEGMENT Warning: order is too high (%d)\n", order);
    order = 3;
  }
  const double s = 1 - t;
  const double basis[4][4] = {{s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t},
                              {-3 * s * s, s * (3 - 9 * t), 6 * t - 9 * t * t, 3 * t * t},
                              {6 * s, 6 * (3 * t - 2), 6 * (1 - 3 * t), 6 * t},
                              {-6, 18, -18, 6}};
  const double* p = curve->points + 3 * (3 * segment);
  for (int j = 0; j <= order; ++j)
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int q = 0; q < 4; ++q) v += basis[j][q] * p[3 * q + c];
      out[3 * j + c] = v;
    }
}

void Inquire_gcurve5b(GeneralCurve* curve, double x, int order, double* out) {
  double t, h;
  const int a = breakpoint_segment(curve, x, &t, &h);
  bezier_cubic_decasteljau(curve->points + 3 * (3 * a), t, order, out);
  scale_derivatives(out, order < 3 ? order : 3, h);
}

void Inquire_gcurve5(GeneralCurve* curve, double x, int order, double* out) {
  double t, h;
  const int a = breakpoint_segment(curve, x, &t, &h);
  if (a != curve->current) {
    if (curve->current != -1 && curve->evaluator) {
      auto* old = static_cast<BezierHodograph*>(curve->evaluator);
      kernel_free(old->level[0]);
      free_bezier_hodograph(old);
      curve->evaluator = nullptr;
    }
    double* hp = dalloc(24);
    for (int j = 0; j < 6; ++j) {
      const double w = curve->weights[5 * a + j];
      for (int c = 0; c < 3; ++c) hp[4 * j + c] = w * curve->points[3 * (5 * a + j) + c];
      hp[4 * j + 3] = w;
    }
    curve->evaluator = new_bezier_hodograph(5, 3, hp);
    curve->current = a;
  }
  bezier_hodograph_eval(static_cast<BezierHodograph*>(curve->evaluator), order, t, out);
  scale_derivatives(out, order, h);
}

void inquire_gcurve_bezier(GeneralCurve* curve, double x, int order, double* out) {
  if (!curve->evaluator) curve->evaluator = new_bezier_deriv_table(curve->degree, 3, curve->points);
  pol_compute_bezier(static_cast<BezierDerivTable*>(curve->evaluator), order, x, out);
}

void gcurve_parametrise(GeneralCurve* chain) {
  const int m = chain->m;
  const double* p = chain->points;
  double* k = chain->knots;
  double* q = chain->breakpoints;
  k[0] = 0;
  if (m >= 1) k[1] = 1;
  double product = 1;
  for (int i = 2; i <= m; ++i) {
    product *= joint_tangent_ratio(p, i - 1);
    k[i] = k[i - 1] + product;
  }
  const double total = k[m];
  for (int i = 0; i <= m; ++i) k[i] /= total;
  if (chain->closed) {
    const double d0 = closure_tangent_ratio(p, m);
    const double d = (k[m] - k[m - 1]) * d0 / k[1];
    const double b = 2 / (d + 1), c = (d - 1) / (d + 1);
    q[0] = 0;
    for (int i = 1; i < m; ++i) {
      const double disc = b * b + 4 * c * k[i];
      if (disc < 0) kernel_memory_error(1);
      q[i] = 2 * k[i] / (std::sqrt(disc) + b);
    }
    q[m] = 1;
    chain->b = b;
    chain->c = c;
  } else {
    for (int i = 0; i <= m; ++i) q[i] = k[i];
    chain->b = 1;
    chain->c = 0;
  }
}
