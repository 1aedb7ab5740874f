#include "surfaces/kernel/up_down_facing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/grid_surface_eval.h"

namespace {

bool zero_vector(const float v[3]) {
  return std::fabs(v[0]) <= 0.001f && std::fabs(v[1]) <= 0.001f && std::fabs(v[2]) <= 0.001f;
}

void normalise(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0)
    for (int k = 0; k < 3; ++k) v[k] /= len;
}

// z of unit(h x e) with both normalised first; false for a zero vector.
bool normal_z(float e[3], float h[3], float* z) {
  if (zero_vector(e) || zero_vector(h)) return false;
  normalise(e);
  normalise(h);
  float n[3] = {h[1] * e[2] - h[2] * e[1], h[2] * e[0] - h[0] * e[2], h[0] * e[1] - h[1] * e[0]};
  normalise(n);
  *z = n[2];
  return true;
}

void net_point(const int32_t* surface, int r, int c, float out[3]) {
  const int32_t* q = chain_point(grid_row(surface, r), 3, c);
  for (int k = 0; k < 3; ++k) out[k] = word_float(q[k]);
}

// The first and second index of corner i of count patches and the sign flip
// of the far corner.
void corner_indices(int i, int count, int* i0, int* i1, float* s) {
  if (i == count + 1) {
    *i0 = 4 * count;
    *i1 = 4 * count - 1;
    *s = -*s;
  } else {
    *i0 = 4 * i - 3;
    *i1 = 4 * i - 2;
  }
}

// The last loop of the trim group.
const int32_t* last_loop(const int32_t* trim_group) {
  const int32_t* last = nullptr;
  if (!trim_group) return nullptr;
  rec_for_each_child(trim_group, [&](const int32_t* loop) {
    if (rec_listtype(loop) == POLYG2) last = loop;
    return true;
  });
  return last;
}

}  // namespace

int classify_up_down_facing(const int32_t* surface, const int32_t* trim_group, int) {
  const int R = grid_row_count(surface) / 4;
  const int C = grid_row_length(surface) / 4;
  float minz = 2, maxz = -2;
  int count = 0;
  for (int i = 1; R > 0 && C > 0 && i <= R + 1; ++i)
    for (int j = 1; j <= C + 1; ++j) {
      if (trim_group &&
          !count_loops_containing_point(static_cast<float>(i - 1), static_cast<float>(j - 1), trim_group))
        continue;
      float s = 1;
      int r0, r1, c0, c1;
      corner_indices(i, R, &r0, &r1, &s);
      corner_indices(j, C, &c0, &c1, &s);
      float p00[3], p10[3], p01[3];
      net_point(surface, r0, c0, p00);
      net_point(surface, r1, c0, p10);
      net_point(surface, r0, c1, p01);
      float e[3], h[3], z;
      for (int k = 0; k < 3; ++k) e[k] = p10[k] - p00[k], h[k] = p01[k] - p00[k];
      if (!normal_z(e, h, &z)) continue;
      z *= s;
      ++count;
      minz = std::min(minz, z);
      maxz = std::max(maxz, z);
    }
  if (count == 0) {
    const int32_t* loop = last_loop(trim_group);
    const int points = loop ? chain_point_count(loop, 2) : 0;
    if (points < 1) return 0;
    const int32_t* pick = chain_point(loop, 2, points);
    for (int k = 1; k <= points; ++k) {
      const int32_t* q = chain_point(loop, 2, k);
      const float x = word_float(q[0]), y = word_float(q[1]);
      if (x >= 0.1f && y >= 0.1f && x <= C && y <= R) {
        pick = q;
        break;
      }
    }
    const float x = std::max(word_float(pick[0]), 0.1f), y = std::max(word_float(pick[1]), 0.1f);
    float a[3], b[3], c[3];
    eval_surface_point(surface, y, x, a);
    eval_surface_point(surface, y - 0.1f, x, b);
    eval_surface_point(surface, y, x - 0.1f, c);
    float e[3], h[3], z;
    for (int k = 0; k < 3; ++k) e[k] = a[k] - b[k], h[k] = a[k] - c[k];
    if (!normal_z(e, h, &z)) return 0;
    minz = maxz = z;
  }
  if (minz > -0.001f && maxz < 0.001f) return 0;
  if (minz * maxz > 0) return minz > 0 ? 1 : -1;
  if (minz > -0.01f && maxz > 5 * (-minz)) return 1;
  if (maxz < 0.01f && -minz > 5 * maxz) return -1;
  std::fprintf(stderr, "problem defining up/downfacing side:\n");
  std::fprintf(stderr, "  normals minz = %.3f, maxz = %.3f\n", minz, maxz);
  return 999;
}
