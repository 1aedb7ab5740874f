// An engine with Bezier surfaces made in code, for the engine's interface,
// loop preparation and run tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/vdamesh/vdamesh_engine.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_seam.h"
#include "util/bezier.h"
#include "util/flatten.h"
#include "util/tests/surface_shapes.h"
#include "util/utilmem.h"

namespace vdm_engine_test {

using namespace vdm;
using surface_shapes::PatchPoint;
using surface_shapes::Point;
using trimk::TrimUV;

inline void collect_text(void* data, const char* text) { *static_cast<std::string*>(data) += text; }

// The plane x = sx·u, y = sy·v, z = 0.
inline PatchPoint plane_points(double sx = 1, double sy = 1) {
  return [=](int pu, int pv, int i, int j) { return Point{sx * (pu + i / 3.0), sy * (pv + j / 3.0), 0}; };
}

// The plane with every patch's inner control points raised to h.
inline PatchPoint bump_points(double h) {
  return [=](int pu, int pv, int i, int j) {
    const bool inner = (i == 1 || i == 2) && (j == 1 || j == 2);
    return Point{pu + i / 3.0, pv + j / 3.0, inner ? h : 0};
  };
}

// Twice the area of a triangle of three corners.
inline double twice_area(const double* a, const double* b, const double* c) {
  const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = vdamesh_new();
    ASSERT_NE(engine, nullptr);
    vdamesh_set_log(engine->run, collect_text, &log);
  }
  void TearDown() override {
    vdamesh_free(engine);
    // The library's program-wide matrices and flattening state.
    free_bernstein_caches();
    reset_flatten_state();
  }
  // A surface of nu x nv Bezier patches; its id (the engine owns it).
  int32_t add_surface(int nu, int nv, const PatchPoint& at) {
    UtilHandle* def = surface_shapes::bezier_surface(nu, nv, at);
    const int32_t id = vdamesh_add_surface(engine, kAddSpline, 3, 3, nu, nv, def, nullptr);
    if (!id) free_util_handle(def);
    return id;
  }
  int32_t add_plane(int nu, int nv) { return add_surface(nu, nv, plane_points()); }
  // A loop through the points, closed by the first; its id.
  int32_t add_loop(int32_t surface, std::vector<TrimUV> points) {
    points.push_back(points.front());
    return trimk::trim_add_loop(engine->kernel, nullptr, surface, static_cast<int32_t>(points.size()),
                                points.data(), nullptr);
  }
  int32_t add_rect(int32_t surface, double u0, double v0, double u1, double v1, bool hole = false) {
    if (hole) return add_loop(surface, {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
    return add_loop(surface, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
  }
  void set_tolerances(double chord, double edge) {
    vdamesh_set_option(engine, kOptChordTol, &chord);
    vdamesh_set_option(engine, kOptEdgeLengthTol, &edge);
  }
  trimk::TrimLoop* loop(int32_t id) { return trimk::trim_loop(engine->kernel, id); }
  // The loop's (u, v) points, the closing repeat left out.
  std::vector<TrimUV> points_of(int32_t id) {
    std::vector<TrimUV> out;
    const trimk::TrimLoop* l = loop(id);
    for (int32_t k = 0; k + 1 < l->list.count; ++k) out.push_back(l->list.entries[k].point->uv);
    return out;
  }
  // The area of the surface's triangles.
  double triangle_area(int32_t surface) {
    const VdameshSurface& s = engine->surfaces[surface - 1];
    double a = 0;
    for (size_t i = 0; i < s.triangles.count; ++i) {
      const double* p = s.triangles.items[i].p;
      a += twice_area(p, p + 3, p + 6) / 2;
    }
    return a;
  }
  // The area of the boundary triangles of every live loop of the surface.
  double seam_area(int32_t surface) {
    double a = 0;
    trimk::TrimContext* k = engine->kernel;
    for (int32_t id = trimk::trim_first_loop_id(k); id != 0; id = trimk::trim_next_loop_id(k, id)) {
      if (trimk::trim_loop_surface_id(k, id) != surface) continue;
      const trimk::TrimVec** corners = nullptr;
      const size_t n = vdamesh_region_triangles(engine, id, &corners);
      for (size_t i = 0; i < n; ++i)
        a += twice_area(&corners[3 * i]->x, &corners[3 * i + 1]->x, &corners[3 * i + 2]->x) / 2;
      vdamesh_free_block(corners);
    }
    return a;
  }
  VdameshEngine* engine = nullptr;
  std::string log;
};

}  // namespace vdm_engine_test
