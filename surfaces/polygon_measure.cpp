#include "surfaces/polygon_measure.h"

#include "core/records.h"

namespace {

double volume_term(const int32_t* face) {
  const int32_t lt = rec_listtype(face);
  if (lt != POLYL3 && lt != POLYG3) return 0;
  const int32_t n = rec_datalen(face) / 3;
  if (n < 3 || n > 4) return 0;
  const int32_t* d = face + rec_headlen(face);
  double p[4][3];
  double c[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      p[i][k] = word_float(d[3 * i + k]);
      c[k] += p[i][k];
    }
  for (double& v : c) v /= n;
  // Cyclic from the last point to the first, relative to the centre.
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const double* a = p[(i + n - 1) % n];
    const double* b = p[i];
    s += (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
  }
  return s * c[2] / 2;
}

}  // namespace

void polygon_volume_term(const int32_t* face, float* out) {
  *out = face ? static_cast<float>(volume_term(face)) : 0.0f;
}

void sum_polygon_volumes(const int32_t* list, float* out) {
  double sum = 0;
  rec_for_each_child(list, [&](const int32_t* face) {
    sum += volume_term(face);
    return true;
  });
  *out = static_cast<float>(sum);
}
