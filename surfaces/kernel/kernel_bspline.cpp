#include "surfaces/kernel/kernel_bspline.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/bspline_eval.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"

namespace {

int order_of(const KernelBSplineCurve* c) { return c->degree + 1; }

template <class T>
T* alloc_array(int count) {
  if (count < 0) kernel_memory_error(1);
  return static_cast<T*>(kernel_calloc(static_cast<std::size_t>(count), sizeof(T)));
}

}  // namespace

void ini_pascal(int count) {
  KernelContext& k = kernel_context();
  if (k.pascal) {
    std::fprintf(stderr, "\nini_pascal: Pascal triangle already initialised\n");
    kernel_memory_error(1);
  }
  const int rows = count < 2 ? 2 : count;
  double** table = alloc_array<double*>(rows + 1);
  for (int i = 0; i < rows; ++i) {
    table[i] = alloc_array<double>(i + 1);
    table[i][0] = table[i][i] = 1;
    for (int j = 1; j < i; ++j) table[i][j] = table[i - 1][j - 1] + table[i - 1][j];
  }
  k.pascal = table;
  k.pascal_rows = rows;
}

int reset_pascal_triangle() {
  kernel_context().pascal = nullptr;
  kernel_context().pascal_rows = 0;
  return 1;
}

const double* pascal_row(int i) {
  const KernelContext& k = kernel_context();
  return k.pascal && i >= 0 && i < k.pascal_rows ? k.pascal[i] : nullptr;
}

KernelBSplineCurve* new_kernel_bspline_curve(int d, int /*reserved*/, int k, int n, double* knots, double* points) {
  if (k < 1 || n < 0 || d < 0) kernel_memory_error(1);
  auto* c = alloc_array<KernelBSplineCurve>(1);
  c->degree = k - 1;
  c->n = n;
  c->prepared = 0;
  c->polynomial = 1;
  c->points = points;
  c->knots = knots;
  c->work = alloc_array<double>(k);
  bspline_curve_prepare(c, d);
  return c;
}

void bspline_curve_prepare(KernelBSplineCurve* curve, int d) {
  if (d < 0) kernel_memory_error(1);
  const int m = curve->n + 1, k = order_of(curve);
  curve->result = alloc_array<double>(3 * (d + 1));
  double* column = alloc_array<double>(m);
  for (int xyz = 0; xyz < 3; ++xyz) {
    double** levels = alloc_array<double*>(d + 1);
    for (int l = 0; l <= d; ++l) levels[l] = alloc_array<double>(m);
    for (int j = 0; j < m; ++j) column[j] = curve->points[3 * j + xyz];
    bspline_derivative_coefs(d, k, m + k, curve->knots, column, levels);
    curve->coef[xyz] = levels;
  }
  kernel_free(column);
  curve->prepared = d;
}

void bspline_curve_release_levels(KernelBSplineCurve* curve) {
  if (curve->result) kernel_free(curve->result);
  curve->result = nullptr;
  for (double**& levels : curve->coef) {
    if (!levels) continue;
    for (int l = curve->prepared; l >= 0; --l) kernel_free(levels[l]);
    kernel_free(levels);
    levels = nullptr;
  }
}

void bspline_curve_ensure_order(KernelBSplineCurve* curve, int d) {
  if (d <= curve->prepared && curve->result) return;
  bspline_curve_release_levels(curve);
  bspline_curve_prepare(curve, d);
}

void bspline_curve_set_points(KernelBSplineCurve* curve, const double* points) {
  const int d = curve->prepared;
  bspline_curve_release_levels(curve);
  for (int i = 0; i < 3 * (curve->n + 1); ++i) curve->points[i] = points[i];
  bspline_curve_prepare(curve, d);
}

void eval_kernel_bspline_curve(KernelBSplineCurve* curve, double t, int a) {
  bspline_curve_ensure_order(curve, a);
  const int k = order_of(curve), count = curve->n + 1 + k;
  for (int l = 0; l <= a; ++l)
    for (int xyz = 0; xyz < 3; ++xyz)
      curve->result[3 * l + xyz] =
          l < k ? bspline_eval(k - l, count - l, curve->knots, curve->coef[xyz][l], curve->work, t) : 0;
}

void free_kernel_bspline_curve(KernelBSplineCurve* curve) {
  bspline_curve_release_levels(curve);
  kernel_free(curve->work);
  kernel_free(curve->points);
  if (curve->weights) kernel_free(curve->weights);
  kernel_free(curve->knots);
  kernel_free(curve);
}

double S_Base(int k, int i, const double* t, double x) {
  if (x < t[i] || x > t[i + k]) return 0;
  if (k == 1) return x < t[i + 1] ? 1 : 0;
  const double span = t[i + k] - t[i];
  if (span == 0) return 0;
  if (t[i] == t[i + k - 1]) return std::pow((t[i + k] - x) / span, k - 1);
  if (t[i + k] != t[i + 1])
    return (x - t[i]) / (t[i + k - 1] - t[i]) * S_Base(k - 1, i, t, x) +
           (t[i + k] - x) / (t[i + k] - t[i + 1]) * S_Base(k - 1, i + 1, t, x);
  if (x != t[i + k]) return std::pow((x - t[i]) / span, k - 1);
  return x == 1.0 ? 1 : 0;
}
