// Surfaces made in code for the grid tests: a run over an n x m point grid
// from a function of the global parameters, and walks of the finished grid.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/patchmesh/patchmesh_subdivide.h"

namespace patch_grid_test {

using namespace pmesh;

// f(i, j, r, c): control point r (along u), c (along v) of patch (i, j).
using NetFn = std::function<std::array<double, 3>(int, int, int, int)>;

struct Surface {
  int32_t n = 1, m = 1;
  std::vector<double> points;
  Surface(int32_t rows, int32_t columns, const NetFn& f) : n(rows), m(columns), points(48 * rows * columns) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j)
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            const auto p = f(i, j, r, c);
            const size_t at = ((static_cast<size_t>(4 * i + r) * (4 * m)) + 4 * j + c) * 3;
            for (int k = 0; k < 3; ++k) points[at + k] = p[k];
          }
  }
};

inline std::array<double, 3> plane(int i, int j, int r, int c) { return {i + r / 3.0, j + c / 3.0, 0}; }

// A run over the surface with the tolerances; loops given as (u, v) points.
inline void start_run(PatchRun2& run, const Surface& s, double chord, double edge,
                      const std::vector<Loop2>& loops = {}) {
  ASSERT_EQ(patch_run_setup2(run, s.points.data(), s.n, s.m, chord, edge), 1);
  if (loops.empty()) return;
  run.loops = loops;
  ASSERT_EQ(build_loop_boxes2(run, run.loops, run.boxes), 1);
}

// Coordinates of the lines of a ring, in ring order.
inline std::vector<double> coordinates(VertexList2* ring) {
  std::vector<double> out;
  VertexList2* l = ring;
  do {
    out.push_back(l->coordinate);
    l = l->next;
  } while (l != ring && out.size() < 100000);
  return out;
}

// The values (at) of a line's nodes following next from its first node.
inline std::vector<double> line_values(const VertexList2* line, double GridNode2::*at, GridNode2* GridNode2::*next) {
  std::vector<double> out;
  for (GridNode2* n = line->first;; n = n->*next) {
    out.push_back(n->*at);
    if (n == line->last || out.size() > 100000) break;
  }
  return out;
}

// The u values along a v-line, the v values along a u-line.
inline std::vector<double> u_values(const VertexList2* line) {
  return line_values(line, &GridNode2::u, &GridNode2::u_next);
}
inline std::vector<double> v_values(const VertexList2* line) {
  return line_values(line, &GridNode2::v, &GridNode2::v_next);
}

// Every node of every u-line and v-line, in walk order: (u, v, type).
inline std::vector<std::array<double, 3>> walk(const SubGrid2& g) {
  std::vector<std::array<double, 3>> out;
  for (VertexList2* ring : {g.u_lines, g.v_lines}) {
    VertexList2* l = ring;
    do {
      const bool u_line = ring == g.u_lines;
      for (GridNode2* n = l->first;; n = u_line ? n->v_next : n->u_next) {
        out.push_back({n->u, n->v, static_cast<double>(n->type)});
        if (n == l->last || out.size() > 1000000) break;
      }
      l = l->next;
    } while (l != ring);
  }
  return out;
}

}  // namespace patch_grid_test
