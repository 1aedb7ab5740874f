#include "curves/polygon_plane.h"

#include <cmath>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"

void constrain_point_on_line(float p[2], const float origin[2], const float through[2], int mode) {
  float d[2] = {through[0] - origin[0], through[1] - origin[1]};
  normalize2d(d);
  if (mode == 1) {
    if (std::fabs(d[1]) < 1e-6f) return;
    p[0] = origin[0] + d[0] * (p[1] - origin[1]) / d[1];
  } else if (mode == 2) {
    if (std::fabs(d[0]) < 1e-6f) return;
    p[1] = origin[1] + d[1] * (p[0] - origin[0]) / d[0];
  } else {
    // The distance from origin times the cosine of the angle to d, along d.
    const float t = (p[0] - origin[0]) * d[0] + (p[1] - origin[1]) * d[1];
    p[0] = origin[0] + t * d[0];
    p[1] = origin[1] + t * d[1];
  }
}

bool fit_polygon_plane(const int32_t* curve, double plane[4], int* count, const double* tolerance) {
  for (int k = 0; k < 4; ++k) plane[k] = 0;
  if (count) *count = 0;
  if (!curve || get_record_listdepth(curve) != LEVEL_SUBOBJECT || rec_listtype(curve) < POLYL3 ||
      rec_listtype(curve) > BEZ_CTRL3)
    return false;
  const int n = rec_datalen(curve) / 3;
  const int32_t* w = curve + rec_headlen(curve);
  auto point = [&](int i, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = word_float(w[3 * i + k]);
  };
  if (n < 1) return false;
  double origin[3], nx = 0, ny = 0, nz = 0;
  point(0, origin);
  for (int i = 0; i < n; ++i) {
    double a[3], b[3];
    point(i, a);
    point((i + 1) % n, b);
    for (int k = 0; k < 3; ++k) {
      a[k] -= origin[k];
      b[k] -= origin[k];
    }
    nx += (a[1] - b[1]) * (a[2] + b[2]);
    ny += (a[2] - b[2]) * (a[0] + b[0]);
    nz += (a[0] - b[0]) * (a[1] + b[1]);
  }
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(len > 0)) {
    if (count) *count = n;
    return false;
  }
  double last[3];
  point(n - 1, last);
  plane[0] = nx / len;
  plane[1] = ny / len;
  plane[2] = nz / len;
  plane[3] = -(plane[0] * last[0] + plane[1] * last[1] + plane[2] * last[2]);
  const double tol = tolerance ? *tolerance : 0.001;
  int off = 0;
  for (int i = 0; i < n; ++i) {
    double p[3];
    point(i, p);
    if (std::fabs(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3]) > tol) ++off;
  }
  if (count) *count = off;
  return off == 0;
}

int curve_fit_plane(const int32_t* curve, double plane[4], int* off_plane, double tolerance) {
  return fit_polygon_plane(curve, plane, off_plane, &tolerance) ? 1 : 0;
}

int store_record_vector(int, int32_t* rec, const double v[3]) {
  if (rec)
    set_record_vector23(rec, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
  return 1;
}
