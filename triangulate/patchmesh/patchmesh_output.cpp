#include "triangulate/patchmesh/patchmesh_output.h"

#include <cmath>
#include <cstring>

#include "triangulate/patchmesh/patchmesh_bezier.h"
#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/patchmesh/patchmesh_run.h"
#include "util/utilmem.h"

namespace pmesh {

namespace {

constexpr double kSameUV = 1e-5;
constexpr double kNormalShift = 0.01;
// Doubling stops here (a billion triangles).
constexpr int32_t kMaxCapacity = 1 << 30;

constexpr size_t kTriangleBytes = 9 * sizeof(double);

void* grow_block(const PatchRun2& run, void* block, size_t old_size, size_t new_size) {
  return run.grow ? run.grow(block, old_size, new_size) : mm_realloc(block, old_size, new_size);
}

// Grows an array of `from` triangles to `to`; false (array unchanged) on failure.
bool grow_array(const PatchRun2& run, double*& array, int32_t from, int32_t to) {
  void* block = grow_block(run, array, array ? static_cast<size_t>(from) * kTriangleBytes : 0,
                           static_cast<size_t>(to) * kTriangleBytes);
  if (!block) return false;
  array = static_cast<double*>(block);
  return true;
}

bool same_uv(const UV2& a, const UV2& b) {
  return std::fabs(a.u - b.u) <= kSameUV && std::fabs(a.v - b.v) <= kSameUV;
}

bool uv_degenerate(const UV2 c[3]) { return same_uv(c[0], c[1]) || same_uv(c[0], c[2]) || same_uv(c[1], c[2]); }

bool xyz_degenerate(const double t[9]) {
  return same_xyz2(t, t + 3) || same_xyz2(t, t + 6) || same_xyz2(t + 3, t + 6);
}

// The place corner k's normal is taken at when its patch flag is 0: 0.01
// towards the triangle's centroid in u and in v.
UV2 shifted_corner(const UV2 c[3], int k) {
  const UV2& a = c[k];
  const UV2& b = c[(k + 1) % 3];
  const UV2& d = c[(k + 2) % 3];
  UV2 s;
  s.u = b.u + d.u - a.u > a.u ? a.u + kNormalShift : a.u - kNormalShift;
  s.v = b.v + d.v - a.v > a.v ? a.v + kNormalShift : a.v - kNormalShift;
  return s;
}

const int32_t* smooth_flags(const PatchRun2& run) {
  return run.patch_smooth_flags.empty() ? nullptr : run.patch_smooth_flags.data();
}

void swap3(double* a, double* b) {
  for (int i = 0; i < 3; ++i) std::swap(a[i], b[i]);
}

}  // namespace

int begin_output2(PatchRun2& run, TriangleArrays2* out, bool want_normals) {
  run.out = out;
  void* data = nullptr;
  run.callback = current_triangle_callback2(&data);
  run.callback_data = data;
  // A run started from inside a triangle callback is refused.
  if (!out || inside_triangle_callback2()) return 0;
  if (run.callback) {
    // The callback always gets normals; nothing is stored.
    run.want_normals = true;
    return out->count >= 0 ? 1 : 0;
  }
  run.want_normals = want_normals;
  if (out->count < 0 || out->count > out->capacity) return 0;
  if (out->count > 0) {
    // Appending to an earlier run's arrays.
    if (!out->triangles || (want_normals && !out->normals)) return 0;
    return 1;
  }
  // A fresh start: arrays of room 250, or the arrays at hand (their capacity
  // travels with them).
  if (!out->triangles) out->capacity = 0;
  int32_t capacity = out->capacity >= kFirstCapacity2 ? out->capacity : kFirstCapacity2;
  if (out->capacity < capacity || !out->triangles) {
    if (!grow_array(run, out->triangles, out->capacity, capacity)) {
      run.memory_exhausted = true;
      return 0;
    }
    if (out->normals && !grow_array(run, out->normals, out->capacity, capacity)) {
      run.memory_exhausted = true;
      return 0;
    }
    out->capacity = capacity;
  }
  if (want_normals && !out->normals) {
    if (!grow_array(run, out->normals, 0, out->capacity)) {
      run.memory_exhausted = true;
      return 0;
    }
  } else if (!want_normals && out->normals) {
    mm_free(out->normals);
    out->normals = nullptr;
  }
  return 1;
}

int patch_flag_at2(const int32_t* flags, int32_t n, int32_t m, double u, double v) {
  if (!flags) return 1;
  const double fu = std::floor(u), fv = std::floor(v);
  if (u - fu > kSameUV && v - fv > kSameUV) return 1;
  double i = fu < 0 ? 0 : (fu > n - 1 ? n - 1 : fu);
  double j = fv < 0 ? 0 : (fv > m - 1 ? m - 1 : fv);
  if (std::fabs(u - (i + 1)) < std::fabs(u - i)) i += 1;
  if (std::fabs(v - (j + 1)) < std::fabs(v - j)) j += 1;
  if (i >= n) i = 0;
  if (j >= m) j = 0;
  return flags[static_cast<size_t>(i) * static_cast<size_t>(m) + static_cast<size_t>(j)];
}

void orient_triangle2(const double reference[3], double triangle[9], double normals[9], double params[6]) {
  // Unnormalised: a sliver's tiny cross product still has its direction.
  const double a[3] = {triangle[6] - triangle[0], triangle[7] - triangle[1], triangle[8] - triangle[2]};
  const double b[3] = {triangle[3] - triangle[0], triangle[4] - triangle[1], triangle[5] - triangle[2]};
  double c[3];
  cross3_2(a, b, c);
  if (dot3_2(c, reference) >= 0) return;
  swap3(triangle + 3, triangle + 6);
  if (normals) swap3(normals + 3, normals + 6);
  if (params) {
    std::swap(params[2], params[4]);
    std::swap(params[3], params[5]);
  }
}

int append_output_triangle2(PatchRun2& run, double triangle[9], double normals[9], double params[6]) {
  TriangleArrays2& out = *run.out;
  if (run.callback) {
    orient_triangle2(run.reference_normal, triangle, normals, params);
    call_triangle_callback2(run, triangle, normals, params);
    ++out.count;
    return 1;
  }
  if (out.count >= out.capacity) {
    // Doubling (250 at the start); a failed growth keeps what is stored.
    if (out.capacity >= kMaxCapacity) {
      run.memory_exhausted = true;
      return 0;
    }
    const int32_t capacity = out.capacity > 0 ? out.capacity * 2 : kFirstCapacity2;
    if (!grow_array(run, out.triangles, out.capacity, capacity) ||
        (out.normals && !grow_array(run, out.normals, out.capacity, capacity))) {
      run.memory_exhausted = true;
      return 0;
    }
    out.capacity = capacity;
  }
  double* stored_normals = run.want_normals && out.normals ? normals : nullptr;
  orient_triangle2(run.reference_normal, triangle, stored_normals, params);
  const size_t slot = static_cast<size_t>(out.count) * 9;
  std::memcpy(out.triangles + slot, triangle, kTriangleBytes);
  if (stored_normals) std::memcpy(out.normals + slot, stored_normals, kTriangleBytes);
  ++out.count;
  return 1;
}

int emit_node_triangle2(PatchRun2& run, const GridNode2* a, const GridNode2* b, const GridNode2* c) {
  const GridNode2* nodes[3] = {a, b, c};
  UV2 uv[3];
  double triangle[9];
  for (int k = 0; k < 3; ++k) {
    uv[k] = UV2{nodes[k]->u, nodes[k]->v};
    triangle[3 * k] = nodes[k]->x;
    triangle[3 * k + 1] = nodes[k]->y;
    triangle[3 * k + 2] = nodes[k]->z;
  }
  if (uv_degenerate(uv) || xyz_degenerate(triangle)) return 1;
  double normals[9];
  if (run.want_normals) {
    for (int k = 0; k < 3; ++k) {
      UV2 at = uv[k];
      if (patch_flag_at2(smooth_flags(run), run.n, run.m, at.u, at.v) != 1) at = shifted_corner(uv, k);
      eval_grid_normal2(run.grid, run.n, run.m, at.u, at.v, normals + 3 * k);
    }
  }
  double params[6] = {uv[0].u, uv[0].v, uv[1].u, uv[1].v, uv[2].u, uv[2].v};
  return append_output_triangle2(run, triangle, run.want_normals ? normals : nullptr, params);
}

int emit_uv_triangle2(PatchRun2& run, const UV2& a, const UV2& b, const UV2& c) {
  const UV2 uv[3] = {a, b, c};
  if (uv_degenerate(uv)) return 1;
  double triangle[9];
  double normals[9];
  for (int k = 0; k < 3; ++k) {
    double* point = triangle + 3 * k;
    if (!run.want_normals) {
      eval_grid_point2(run.grid, run.n, run.m, uv[k].u, uv[k].v, point);
    } else if (patch_flag_at2(smooth_flags(run), run.n, run.m, uv[k].u, uv[k].v) == 1) {
      eval_grid_point_normal2(run.grid, run.n, run.m, uv[k].u, uv[k].v, point, normals + 3 * k);
    } else {
      eval_grid_point2(run.grid, run.n, run.m, uv[k].u, uv[k].v, point);
      const UV2 at = shifted_corner(uv, k);
      eval_grid_normal2(run.grid, run.n, run.m, at.u, at.v, normals + 3 * k);
    }
  }
  if (xyz_degenerate(triangle)) return 1;
  double params[6] = {a.u, a.v, b.u, b.v, c.u, c.v};
  return append_output_triangle2(run, triangle, run.want_normals ? normals : nullptr, params);
}

}  // namespace pmesh
