#include "triangulate/patchmesh/patchmesh_entry.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/patchmesh/tests/surface_nets.h"
#include "util/utilmem.h"

namespace triangulate_patchmesh_patchmesh_entry_test {
// Allocations on this thread until operator new throws once (negative: never).
thread_local long g_new_countdown = -1;
}  // namespace triangulate_patchmesh_patchmesh_entry_test

void* operator new(std::size_t size) {
  long& left = triangulate_patchmesh_patchmesh_entry_test::g_new_countdown;
  if (left == 0) {
    left = -1;
    throw std::bad_alloc();
  }
  if (left > 0) --left;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace triangulate_patchmesh_patchmesh_entry_test {

using namespace pmesh;
using patchmesh_test::flat_grid;
using patchmesh_test::sphere_grid;
using patchmesh_test::torus_grid;

// Output arrays freed at the end of a test.
struct Arrays : TriangleArrays2 {
  ~Arrays() {
    free_triangles(triangles);
    free_triangles(normals);
  }
  std::vector<double> corners() const { return {triangles, triangles + 9 * count}; }
};

using Key = std::array<long long, 3>;
Key key_of(const double* p) {
  return {std::llround(p[0] * 1e7), std::llround(p[1] * 1e7), std::llround(p[2] * 1e7)};
}

// How often each undirected edge is used.
std::map<std::pair<Key, Key>, int> edge_uses(const Arrays& a) {
  std::map<std::pair<Key, Key>, int> uses;
  for (int t = 0; t < a.count; ++t)
    for (int k = 0; k < 3; ++k) {
      Key p = key_of(a.triangles + 9 * t + 3 * k), q = key_of(a.triangles + 9 * t + 3 * ((k + 1) % 3));
      if (q < p) std::swap(p, q);
      ++uses[{p, q}];
    }
  return uses;
}

double signed_volume(const Arrays& a) {
  double v = 0;
  for (int t = 0; t < a.count; ++t) {
    const double* p = a.triangles + 9 * t;
    v += p[0] * (p[4] * p[8] - p[5] * p[7]) - p[1] * (p[3] * p[8] - p[5] * p[6]) + p[2] * (p[3] * p[7] - p[4] * p[6]);
  }
  return v / 6;
}

double area(const Arrays& a) {
  double s = 0;
  for (int t = 0; t < a.count; ++t) {
    const double* p = a.triangles + 9 * t;
    const double e[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, f[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    s += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
  }
  return s;
}

void quiet(void*, const char*) {}

TEST(TrimmedPatches, FlatPatchGivesTwoTrianglesAlongLrUl) {
  const std::vector<double> grid = flat_grid(1, 1);
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0.01, 0, &out, 1), 1);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.capacity, 250);
  ASSERT_NE(out.normals, nullptr);
  // Both triangles hold LR (u 0, v 1) = (0, 1, 0) and UL (u 1, v 0) = (1, 0, 0).
  for (int t = 0; t < 2; ++t) {
    int shared = 0;
    for (int k = 0; k < 3; ++k) {
      const double* p = out.triangles + 9 * t + 3 * k;
      if ((p[0] == 0 && p[1] == 1) || (p[0] == 1 && p[1] == 0)) ++shared;
      EXPECT_EQ(std::fabs(out.normals[9 * t + 3 * k + 2]), 1.0);
    }
    EXPECT_EQ(shared, 2);
  }
  EXPECT_NEAR(area(out), 1.0, 1e-12);
}

TEST(TrimmedPatches, ToleranceAndInputRefusals) {
  const std::vector<double> grid = flat_grid(1, 1);
  Arrays out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 1e-5, 1e-5, &out, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR :erraneous tolerances, give again");
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.triangles, nullptr);
  EXPECT_EQ(triangulate_trimmed_patches(grid.data(), 0, 1, nullptr, 0.01, 0, &out, 0), 0);
  std::vector<double> bad = grid;
  bad[7] = NAN;
  EXPECT_EQ(triangulate_trimmed_patches(bad.data(), 1, 1, nullptr, 0.01, 0, &out, 0), 0);
  // Only the edge test on.
  EXPECT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0, 0.5, &out, 0), 1);
  EXPECT_GT(out.count, 2);
}

TEST(TrimmedPatches, LoopBelowTheDomainFailsWithTwelveAndKeepsEarlierTriangles) {
  const std::vector<double> grid = flat_grid(2, 2);
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 2, 2, nullptr, 0.01, 0, &out, 0), 1);
  const std::vector<double> before = out.corners();
  // (v, u) pairs: min u -0.5.
  PatchLoops loops;
  loops.loops.push_back({{0.5, -0.5}, {1.5, -0.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, -0.5}});
  const PatchLoops copy = loops;
  testing::internal::CaptureStderr();
  EXPECT_EQ(triangulate_trimmed_patches(grid.data(), 2, 2, &loops, 0.01, 0, &out, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tarvolund: triangulation error #12, non standard trimm curves.\n");
  EXPECT_EQ(out.corners(), before);
  EXPECT_EQ(loops.loops, copy.loops);
}

TEST(TrimmedPatches, ASecondCallAppendsAndGrowsPastTwoHundredFifty) {
  const std::vector<double> grid = flat_grid(1, 1);
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0.01, 0, &out, 1), 1);
  const std::vector<double> first = out.corners();
  // Another run's fresh arrays in between leave these alone.
  Arrays other;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0, 0.3, &other, 1), 1);
  // Edge limit 0.1 gives well over 250 triangles.
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0, 0.1, &out, 1), 1);
  EXPECT_GT(out.count, 250);
  EXPECT_GE(out.capacity, 500);
  EXPECT_EQ(std::vector<double>(out.triangles, out.triangles + 18), first);
  EXPECT_NEAR(area(out), 2.0, 1e-9);
}

// Output growth past the first 250 triangles fails.
void* no_growth(void* block, size_t old_size, size_t new_size) {
  if (new_size > static_cast<size_t>(kFirstCapacity2) * 9 * sizeof(double)) return nullptr;
  return mm_realloc(block, old_size, new_size);
}

TEST(TrimmedPatches, FailedGrowthKeepsTheTrianglesMade) {
  const std::vector<double> grid = flat_grid(1, 1);
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0.01, 0, &out, 1), 1);
  const int32_t entry_count = out.count;
  ScopedOutputGrow2 failing(no_growth);
  testing::internal::CaptureStderr();
  // Edge limit 0.1 wants well over 250 triangles.
  EXPECT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0, 0.1, &out, 1), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Tarvolund: triangulation error #1,"), std::string::npos) << err;
  EXPECT_GT(out.count, entry_count);
  EXPECT_EQ(out.count, kFirstCapacity2);
}

// operator new throwing at any point of a run: 0 with the memory line, or
// (when the throw came after the run) 1; nothing leaks, and a run after it
// is whole.
TEST(TrimmedPatches, ThrowingAllocationFailsTheRunAndLeaksNothing) {
  const std::vector<double> grid = flat_grid(2, 2);
  PatchLoops loops;
  loops.loops.push_back({{0.2, 0.2}, {1.8, 0.2}, {1.8, 1.8}, {0.2, 1.8}, {0.2, 0.2}});
  loops.loops.push_back({{0.7, 0.7}, {0.7, 1.3}, {1.3, 1.3}, {1.3, 0.7}, {0.7, 0.7}});
  // oneTBB sets up its arena with operator new on first use, and does not
  // survive a throw there: that is the library's, not the run's.
  tbb::parallel_for(0, 64, [](int) {});
  int failures = 0;
  for (long k : {0L, 1L, 2L, 3L, 5L, 8L, 13L, 21L, 34L, 55L, 89L}) {
    Arrays out;
    testing::internal::CaptureStderr();
    g_new_countdown = k;
    const int ok = triangulate_trimmed_patches(grid.data(), 2, 2, &loops, 0.01, 0.3, &out, 1);
    g_new_countdown = -1;
    const std::string err = testing::internal::GetCapturedStderr();
    if (!ok) {
      ++failures;
      EXPECT_NE(err.find("Tarvolund: triangulation error #1,"), std::string::npos) << k << err;
    }
    PatchTriangles region;
    std::vector<double> points = grid;
    testing::internal::CaptureStderr();
    g_new_countdown = k;
    const int region_ok = triangulate_patch_region(points, 2, 2, &loops, 0.01, 0.3, true, &region);
    g_new_countdown = -1;
    testing::internal::GetCapturedStderr();
    if (!region_ok) {
      EXPECT_EQ(region.cells_cut_short, 0);
    }
  }
  EXPECT_GT(failures, 0);
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 2, 2, &loops, 0.01, 0.3, &out, 1), 1);
  EXPECT_NEAR(area(out), 1.6 * 1.6 - 0.6 * 0.6, 1e-9);
}

struct Seen {
  int calls = 0;
};

void count_triangle(const double*, const double*, const double*, void* data) { ++static_cast<Seen*>(data)->calls; }

// The tolerances are absolute: in metres a chord of 1e-5 (10 micrometres)
// or less is no chord test, and corners within 5e-6 (5 micrometres) are
// one point, so a patch smaller than that gives no triangle; in inches the
// same numbers are 0.25 and 0.13 micrometres.
TEST(TrimmedPatches, AbsoluteTolerancesInMetresAndInches) {
  struct Case {
    double scale, chord;
    int result;
    bool triangles;
  };
  const Case cases[] = {
      {0.01, 1e-5, 0, false},   // a 10 mm torus in metres, chord 10 um: refused
      {0.01, 2e-5, 1, true},    // chord 20 um
      {0.4, 1e-5, 0, false},    // 0.4 in, chord 1e-5 in: refused as well
      {4e-6, 0, 1, false},      // a 4 um patch, edge test on: its corners coincide
  };
  for (const Case& c : cases) {
    std::vector<double> grid = c.scale < 1e-3 ? patchmesh_test::flat_grid() : torus_grid(8, 8, 1, 0.3);
    for (double& x : grid) x *= c.scale;
    Arrays out;
    EXPECT_EQ(triangulate_trimmed_patches(grid.data(), c.scale < 1e-3 ? 1 : 8, c.scale < 1e-3 ? 1 : 8, nullptr,
                                          c.chord, c.chord > 0 ? 0 : 1e-4, &out, 0),
              c.result)
        << c.scale;
    EXPECT_EQ(out.count > 0, c.triangles) << c.scale;
  }
}

TEST(TrimmedPatches, CallbackCountsOnAndStoresNothing) {
  const std::vector<double> grid = flat_grid(1, 1);
  Seen seen;
  Arrays out;
  out.count = 5;
  {
    ScopedTriangleCallback2 guard(count_triangle, &seen);
    ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 1, 1, nullptr, 0, 0.25, &out, 0), 1);
  }
  EXPECT_GT(seen.calls, 2);
  EXPECT_EQ(out.count, 5 + seen.calls);
  EXPECT_EQ(out.triangles, nullptr);
}

TEST(TrimmedPatches, TorusIsClosedAndHoldsItsVolume) {
  const double big = 10, small = 3;
  const std::vector<double> grid = torus_grid(8, 8, big, small);
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 8, 8, nullptr, 0.001, 0, &out, 1), 1);
  for (const auto& [edge, uses] : edge_uses(out)) ASSERT_EQ(uses, 2);
  const double exact = 2 * M_PI * M_PI * big * small * small;
  EXPECT_NEAR(std::fabs(signed_volume(out)), exact, 1e-3 * exact);
}

TEST(TrimmedPatches, SphereIsClosedWithUnitNormalsAtThePoles) {
  const double r = 10;
  const std::vector<double> grid = sphere_grid(4, 8, r);
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 4, 8, nullptr, 0.001, 0, &out, 1), 1);
  for (const auto& [edge, uses] : edge_uses(out)) ASSERT_EQ(uses, 2);
  const double exact = 4.0 / 3.0 * M_PI * r * r * r;
  EXPECT_NEAR(std::fabs(signed_volume(out)), exact, 1e-3 * exact);
  int poles = 0;
  for (int t = 0; t < out.count; ++t)
    for (int k = 0; k < 3; ++k) {
      const double* p = out.triangles + 9 * t + 3 * k;
      const double* q = out.normals + 9 * t + 3 * k;
      EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2], 1.0, 1e-9);
      if (std::fabs(std::fabs(p[2]) - r) < 1e-9) {
        ++poles;
        // Taken 0.01 towards the triangle: nearly along the axis.
        EXPECT_GT(std::fabs(q[2]), 0.999);
      }
    }
  EXPECT_GT(poles, 0);
}

// A flat unit square beside a flat trapezoid that widens to 4: the edge
// limit splits only the trapezoid, whose new lines end on the shared border
// as extra nodes of the square's cell. The square's cell takes them as
// corners: no crack, the outline the only open edges.
TEST(TrimmedPatches, ExtraNodesOnACellSideLeaveNoCrack) {
  std::vector<double> grid(2 * 48);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) {
      const double u = r / 3.0, v = c / 4 + (c % 4) / 3.0;
      const double w = v <= 1 ? 1 : 1 + 3 * (v - 1);  // width at v
      const double x0 = v <= 1 ? 0 : -1.5 * (v - 1);
      patchmesh_test::put(grid, 8, r, c, x0 + u * w, v, 0);
    }
  Arrays out;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 1, 2, nullptr, 0, 1.5, &out, 0), 1);
  // The open edges: every end met by two of them, one ring.
  std::map<Key, std::vector<Key>> ends;
  for (const auto& [edge, uses] : edge_uses(out)) {
    ASSERT_LE(uses, 2);
    if (uses != 1) continue;
    ends[edge.first].push_back(edge.second);
    ends[edge.second].push_back(edge.first);
  }
  ASSERT_FALSE(ends.empty());
  size_t ring = 0;
  Key at = ends.begin()->first, from = at;
  do {
    ASSERT_EQ(ends[at].size(), 2u);
    const Key next = ends[at][0] == from ? ends[at][1] : ends[at][0];
    from = at;
    at = next;
    ++ring;
  } while (at != ends.begin()->first && ring <= ends.size());
  EXPECT_EQ(ring, ends.size());
  // The square's cell meets the trapezoid's lines: more than its two triangles.
  int in_square = 0;
  for (int t = 0; t < out.count; ++t) {
    const double* p = out.triangles + 9 * t;
    if (p[1] <= 1 && p[4] <= 1 && p[7] <= 1) ++in_square;
  }
  EXPECT_GT(in_square, 2);
  EXPECT_NEAR(area(out), 1 + 2.5, 1e-12);
}

TEST(TrimmedPatches, OneThreadAndAllGiveTheSameArrays) {
  const std::vector<double> grid = torus_grid(8, 8, 10, 3);
  Arrays all;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 8, 8, nullptr, 0.01, 0, &all, 1), 1);
  Arrays one;
  {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 8, 8, nullptr, 0.01, 0, &one, 1), 1);
  }
  ASSERT_EQ(one.count, all.count);
  EXPECT_EQ(one.corners(), all.corners());
  EXPECT_EQ(std::vector<double>(one.normals, one.normals + 9 * one.count),
            std::vector<double>(all.normals, all.normals + 9 * all.count));
}

// A unit square region with a square hole of side 0.5 in a 2 x 2 flat
// surface: (v, u) pairs, outer counter-clockwise in (u, v), hole clockwise.
TEST(TrimmedPatches, SquareWithAHoleKeepsItsArea) {
  const std::vector<double> grid = flat_grid(2, 2);
  PatchLoops loops;
  loops.loops.push_back({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, 0.5}});
  loops.loops.push_back({{0.75, 0.75}, {0.75, 1.25}, {1.25, 1.25}, {1.25, 0.75}, {0.75, 0.75}});
  Arrays out;
  int32_t cut = -1;
  ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 2, 2, &loops, 0.01, 0, &out, 0, &cut), 1);
  EXPECT_EQ(cut, 0);
  EXPECT_NEAR(area(out), 1.0 - 0.25, 1e-9);
  for (const auto& [edge, uses] : edge_uses(out)) EXPECT_LE(uses, 2);
}

// Loops that only touch a patch line at a corner (from either side, in u
// and in v) keep their shoelace area: the corner moved off the line for the
// cells' sake is put back when its triangles are made.
TEST(TrimmedPatches, LoopsTouchingALineKeepTheirArea) {
  const std::vector<double> grid = flat_grid(2, 2);
  using Loop = std::vector<std::array<double, 2>>;
  const Loop cases[] = {
      {{0.25, 0.25}, {1.0, 0.75}, {0.25, 1.25}},                  // from below u = 1
      {{1.75, 0.25}, {1.75, 1.25}, {1.0, 0.75}},                  // from above u = 1
      {{0.25, 0.3}, {1.25, 0.4}, {0.75, 1.0}},                    // from below v = 1
      {{1.0, 0.5}, {1.5, 1.0}, {1.0, 1.5}, {0.5, 1.0}},           // a diamond on both lines
      {{0.2, 0.2}, {0.8, 0.3}, {1.0, 0.6}, {0.7, 0.9}, {0.3, 0.8}}};  // a pentagon at u = 1
  for (const Loop& c : cases) {
    PatchLoops loops;
    Loop closed = c;
    closed.push_back(c.front());
    double want = 0;
    for (std::size_t k = 0; k + 1 < closed.size(); ++k)
      want += closed[k][0] * closed[k + 1][1] - closed[k + 1][0] * closed[k][1];
    want = std::fabs(want) / 2;
    loops.loops.push_back(closed);
    Arrays out;
    int32_t cut = -1;
    ASSERT_EQ(triangulate_trimmed_patches(grid.data(), 2, 2, &loops, 0.01, 0, &out, 0, &cut), 1);
    EXPECT_EQ(cut, 0);
    EXPECT_NEAR(area(out), want, 1e-12) << c.size() << " corners from (" << c[0][0] << ", " << c[0][1] << ")";
  }
}

}  // namespace triangulate_patchmesh_patchmesh_entry_test
