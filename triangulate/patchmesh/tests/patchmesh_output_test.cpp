#include "triangulate/patchmesh/patchmesh_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/patchmesh/tests/patch_grids.h"

namespace triangulate_patchmesh_patchmesh_output_test {

using namespace pmesh;
using patchmesh_test::flat_grid;
using patchmesh_test::grid_of;

void release(TriangleArrays2& a) {
  std::free(a.triangles);
  std::free(a.normals);
  a = TriangleArrays2{};
}

// A run over a grid with the given output, reference normal -z.
struct Output {
  explicit Output(std::vector<double> g, int32_t n = 1, int32_t m = 1) : grid(std::move(g)) {
    EXPECT_EQ(patch_run_setup2(run, grid.data(), n, m, 0.01, 1.0), 1);
    run.reference_normal[2] = -1;
  }
  ~Output() { release(arrays); }
  // The i-th triangle of a fresh fan over the flat patch, never degenerate.
  int emit(int i) {
    const double t = 0.5 + 0.001 * (i % 400);
    return emit_uv_triangle2(run, UV2{0, 0}, UV2{0, t}, UV2{t, 0.1});
  }
  std::vector<double> grid;
  PatchRun2 run;
  TriangleArrays2 arrays;
};

TEST(PatchOutput, FreshArraysHold250) {
  Output o(flat_grid());
  ASSERT_EQ(begin_output2(o.run, &o.arrays, true), 1);
  EXPECT_EQ(o.arrays.capacity, 250);
  EXPECT_NE(o.arrays.triangles, nullptr);
  EXPECT_NE(o.arrays.normals, nullptr);
  EXPECT_EQ(o.arrays.count, 0);
  Output p(flat_grid());
  ASSERT_EQ(begin_output2(p.run, &p.arrays, false), 1);
  EXPECT_EQ(p.arrays.normals, nullptr);
}

TEST(PatchOutput, The251stTriangleDoublesBothArrays) {
  Output o(flat_grid());
  ASSERT_EQ(begin_output2(o.run, &o.arrays, true), 1);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(o.emit(i), 1);
  EXPECT_EQ(o.arrays.count, 250);
  EXPECT_EQ(o.arrays.capacity, 250);
  ASSERT_EQ(o.emit(250), 1);
  EXPECT_EQ(o.arrays.count, 251);
  EXPECT_EQ(o.arrays.capacity, 500);
  // Both arrays hold 500 triangles: the last slot of each can be written
  // (ASan checks it).
  o.arrays.triangles[500 * 9 - 1] = 1;
  o.arrays.normals[500 * 9 - 1] = 1;
  for (int i = 251; i < 501; ++i) ASSERT_EQ(o.emit(i), 1);
  EXPECT_EQ(o.arrays.capacity, 1000);
}

TEST(PatchOutput, AppendingWithTheLastCountAfterAnotherFreshStart) {
  Output first(flat_grid());
  ASSERT_EQ(begin_output2(first.run, &first.arrays, true), 1);
  for (int i = 0; i < 240; ++i) ASSERT_EQ(first.emit(i), 1);
  const double kept = first.arrays.triangles[239 * 9 + 4];
  // Another run starts fresh arrays in between.
  Output other(flat_grid());
  ASSERT_EQ(begin_output2(other.run, &other.arrays, true), 1);
  ASSERT_EQ(other.emit(0), 1);
  // The first run's arrays go on with their own capacity.
  Output again(flat_grid());
  again.arrays = first.arrays;
  first.arrays = TriangleArrays2{};
  ASSERT_EQ(begin_output2(again.run, &again.arrays, true), 1);
  EXPECT_EQ(again.arrays.count, 240);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(again.emit(i), 1);
  EXPECT_EQ(again.arrays.count, 270);
  EXPECT_EQ(again.arrays.capacity, 500);
  EXPECT_EQ(again.arrays.triangles[239 * 9 + 4], kept);
}

TEST(PatchOutput, AppendingRefusesArraysThatCannotBeRight) {
  Output o(flat_grid());
  o.arrays.count = 3;  // no arrays
  EXPECT_EQ(begin_output2(o.run, &o.arrays, false), 0);
  o.arrays.count = -1;
  EXPECT_EQ(begin_output2(o.run, &o.arrays, false), 0);
  o.arrays = TriangleArrays2{};
  ASSERT_EQ(begin_output2(o.run, &o.arrays, false), 1);
  ASSERT_EQ(o.emit(0), 1);
  // Normals asked for, but the arrays have none.
  Output p(flat_grid());
  p.arrays = o.arrays;
  o.arrays = TriangleArrays2{};
  EXPECT_EQ(begin_output2(p.run, &p.arrays, true), 0);
}

int failures = 0;
void* failing_realloc(void*, size_t, size_t) {
  ++failures;
  return nullptr;
}

TEST(PatchOutput, FailedGrowthKeepsTheTrianglesAndFails) {
  Output o(flat_grid());
  ASSERT_EQ(begin_output2(o.run, &o.arrays, true), 1);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(o.emit(i), 1);
  double* before = o.arrays.triangles;
  const double last = o.arrays.triangles[249 * 9];
  o.run.grow = failing_realloc;
  EXPECT_EQ(o.emit(250), 0);
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(o.run.memory_exhausted);
  EXPECT_EQ(o.arrays.count, 250);
  EXPECT_EQ(o.arrays.capacity, 250);
  EXPECT_EQ(o.arrays.triangles, before);
  EXPECT_EQ(o.arrays.triangles[249 * 9], last);
  std::string log;
  patch_set_log2(o.run, [](void* d, const char* t) { static_cast<std::string*>(d)->append(t); }, &log);
  report_triangulation_error2(o.run);
  EXPECT_EQ(log, "Tarvolund: triangulation error #1, memory end.\n");
}

TEST(PatchOutput, FlatCellNormalsAndWinding) {
  Output o(flat_grid());
  ASSERT_EQ(begin_output2(o.run, &o.arrays, true), 1);
  // Wound against the reference normal -z: turned.
  ASSERT_EQ(emit_uv_triangle2(o.run, UV2{0, 0}, UV2{1, 0}, UV2{0, 1}), 1);
  ASSERT_EQ(o.arrays.count, 1);
  const double* t = o.arrays.triangles;
  const double a[3] = {t[3] - t[0], t[4] - t[1], 0}, b[3] = {t[6] - t[0], t[7] - t[1], 0};
  // (p2 - p0) x (p1 - p0) along the reference normal -z.
  EXPECT_GT(a[0] * b[1] - a[1] * b[0], 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(o.arrays.normals[3 * k + 2], -1, 1e-12);
    EXPECT_NEAR(o.arrays.normals[3 * k], 0, 1e-12);
  }
}

// Degenerate triangles: dropped, result 1, count unchanged.
TEST(PatchOutput, DegenerateTrianglesAreDropped) {
  // A pole at u = 0: every point of the first net row is the same.
  auto pole = grid_of(1, 1, [](double u, double v, double* p) {
    p[0] = u * v;
    p[1] = u;
    p[2] = 0;
  });
  Output o(pole);
  ASSERT_EQ(begin_output2(o.run, &o.arrays, true), 1);
  struct Case {
    UV2 a, b, c;
  };
  const Case cases[] = {
      {{0.2, 0.2}, {0.2 + 5e-6, 0.2 - 5e-6}, {0.5, 0.9}},  // two corners share (u, v)
      {{0, 0.1}, {0, 0.9}, {0.5, 0.5}},                    // two corners on the pole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(emit_uv_triangle2(o.run, c.a, c.b, c.c), 1);
    EXPECT_EQ(o.arrays.count, 0);
  }
  GridNode2 n[3];
  n[0].u = n[1].u = 0.3;
  n[0].v = n[1].v = 0.3;
  n[2].u = 0.7;
  n[1].x = 1;
  EXPECT_EQ(emit_node_triangle2(o.run, &n[0], &n[1], &n[2]), 1);
  EXPECT_EQ(o.arrays.count, 0);
}

TEST(PatchOutput, NodeTriangleTakesTheNodesPoints) {
  Output o(flat_grid());
  ASSERT_EQ(begin_output2(o.run, &o.arrays, false), 1);
  GridNode2 n[3];
  const double uv[3][2] = {{0, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 3; ++k) {
    n[k].u = uv[k][0];
    n[k].v = uv[k][1];
    n[k].x = 10 + k;  // not the surface's: the node's point is used
    n[k].y = k * k;
    n[k].z = 1;
  }
  ASSERT_EQ(emit_node_triangle2(o.run, &n[0], &n[1], &n[2]), 1);
  ASSERT_EQ(o.arrays.count, 1);
  EXPECT_EQ(o.arrays.triangles[0], 10);
  EXPECT_EQ(o.arrays.triangles[2], 1);
}

struct Seen {
  std::vector<std::vector<double>> triangles, normals, params;
  int nested = -1;
};

void collect(const double t[9], const double nrm[9], const double p[6], void* data) {
  auto* s = static_cast<Seen*>(data);
  s->triangles.emplace_back(t, t + 9);
  s->normals.emplace_back(nrm, nrm + 9);
  s->params.emplace_back(p, p + 6);
}

TEST(PatchOutput, CallbackGetsAFlippedTriangleInOneOrder) {
  // A curved patch, so that the corner normals differ.
  auto g = grid_of(1, 1, [](double u, double v, double* p) {
    p[0] = v;
    p[1] = u;
    p[2] = 0.3 * u * u + 0.1 * v;
  });
  Seen seen;
  ScopedTriangleCallback2 guard(collect, &seen);
  Output o(g);
  ASSERT_EQ(begin_output2(o.run, &o.arrays, false), 1);  // normals anyway
  EXPECT_TRUE(o.run.want_normals);
  const UV2 a{0.1, 0.1}, b{0.9, 0.2}, c{0.2, 0.8};  // turns against -z: flipped
  ASSERT_EQ(emit_uv_triangle2(o.run, a, b, c), 1);
  EXPECT_EQ(o.arrays.count, 1);
  EXPECT_EQ(o.arrays.triangles, nullptr);
  ASSERT_EQ(seen.triangles.size(), 1u);
  const UV2 order[3] = {a, c, b};
  for (int k = 0; k < 3; ++k) {
    double p[3], nrm[3];
    eval_grid_point_normal2(g.data(), 1, 1, order[k].u, order[k].v, p, nrm);
    EXPECT_EQ(seen.params[0][2 * k], order[k].u);
    EXPECT_EQ(seen.params[0][2 * k + 1], order[k].v);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(seen.triangles[0][3 * k + i], p[i], 1e-12);
      EXPECT_NEAR(seen.normals[0][3 * k + i], nrm[i], 1e-12);
    }
  }
}

void start_inside(const double*, const double*, const double*, void* data) {
  auto* s = static_cast<Seen*>(data);
  PatchRun2 run;
  TriangleArrays2 arrays;
  s->nested = begin_output2(run, &arrays, false);
}

TEST(PatchOutput, CallbackGuardIsScopedPerThreadAndRefusesNestedRuns) {
  void* data = nullptr;
  EXPECT_EQ(current_triangle_callback2(&data), nullptr);
  Seen seen;
  {
    ScopedTriangleCallback2 guard(start_inside, &seen);
    EXPECT_EQ(current_triangle_callback2(&data), &start_inside);
    EXPECT_EQ(data, &seen);
    TriangleCallback2 elsewhere = collect;
    std::thread([&elsewhere] { elsewhere = current_triangle_callback2(nullptr); }).join();
    EXPECT_EQ(elsewhere, nullptr);
    {
      ScopedTriangleCallback2 inner(collect, nullptr);
      EXPECT_EQ(current_triangle_callback2(nullptr), &collect);
    }
    EXPECT_EQ(current_triangle_callback2(nullptr), &start_inside);
    Output o(flat_grid());
    ASSERT_EQ(begin_output2(o.run, &o.arrays, false), 1);
    ASSERT_EQ(o.emit(0), 1);
    EXPECT_EQ(seen.nested, 0);
    EXPECT_FALSE(inside_triangle_callback2());
  }
  EXPECT_EQ(current_triangle_callback2(nullptr), nullptr);
}

TEST(PatchOutput, OrientKeepsASliversDirection) {
  // A sliver whose cross product is far below 1e-5: still wound by it.
  double t[9] = {0, 0, 0, 1e-4, 1e-9, 0, 2e-4, 0, 0};
  double nrm[9] = {0, 0, 1, 0, 0, 2, 0, 0, 3};
  double p[6] = {0, 0, 1, 1, 2, 2};
  const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
  orient_triangle2(up, t, nrm, p);  // (p2 - p0) x (p1 - p0) is +z: kept
  EXPECT_EQ(t[3], 1e-4);
  orient_triangle2(down, t, nrm, p);
  EXPECT_EQ(t[3], 2e-4);
  EXPECT_EQ(t[6], 1e-4);
  EXPECT_EQ(nrm[5], 3);
  EXPECT_EQ(nrm[8], 2);
  EXPECT_EQ(p[2], 2);
  EXPECT_EQ(p[4], 1);
}

TEST(PatchOutput, PatchFlagAt) {
  // 2 x 3 patches; flags numbered by patch.
  const int32_t flags[6] = {10, 11, 12, 13, 14, 15};
  struct Case {
    double u, v;
    int expect;
  };
  const Case cases[] = {
      {0.5, 0.5, 1},        // inside a patch
      {1.5, 2.5, 1},        //
      {0.0, 0.5, 10},       // on u = 0: patch (0, 0)
      {1.0, 0.5, 13},       // on u = 1: the patch starting there
      {0.999999, 1.2, 1},   // just below u = 1 counts as inside
      {1.000001, 1.2, 14},  // just above it is on the border
      {1.4, 1.000001, 14},  //
      {2.0, 1.0, 11},       // u = n wraps to 0, v = 1: patch (0, 1)
      {1.0, 3.0, 13},       // v = m wraps to 0
      {0.5, 2.0, 12},
  };
  for (const Case& c : cases) EXPECT_EQ(patch_flag_at2(flags, 2, 3, c.u, c.v), c.expect) << c.u << ", " << c.v;
  EXPECT_EQ(patch_flag_at2(nullptr, 2, 3, 1.0, 1.0), 1);
}

TEST(PatchOutput, BorderCornerWithFlagZeroTakesItsOwnPatchsNormal) {
  // Two patches in v folded along v = 1: z = 0 on the first, rising on the second.
  auto g = grid_of(1, 2, [](double u, double v, double* p) {
    p[0] = v;
    p[1] = u;
    p[2] = v > 1 ? v - 1 : 0;
  });
  Output o(g, 1, 2);
  o.run.patch_smooth_flags.assign(2, 0);
  ASSERT_EQ(begin_output2(o.run, &o.arrays, true), 1);
  // A triangle in the first patch with a corner on v = 1.
  ASSERT_EQ(emit_uv_triangle2(o.run, UV2{0.2, 0.5}, UV2{0.5, 1.0}, UV2{0.8, 0.5}), 1);
  ASSERT_EQ(o.arrays.count, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(o.arrays.normals[3 * k], 0, 1e-9);
    EXPECT_NEAR(o.arrays.normals[3 * k + 2], -1, 1e-9);
  }
  // The same in the second patch: its own tilted normal.
  ASSERT_EQ(emit_uv_triangle2(o.run, UV2{0.2, 1.5}, UV2{0.5, 1.0}, UV2{0.8, 1.5}), 1);
  const double* nrm = o.arrays.normals + 9;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(nrm[3 * k], 1 / std::sqrt(2.0), 1e-9);
}

}  // namespace triangulate_patchmesh_patchmesh_output_test
