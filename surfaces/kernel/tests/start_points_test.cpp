#include "surfaces/kernel/start_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/sxs.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_start_points_test {

namespace {

using StartPoints = KernelTest;

// The start points found, freed with the list.
struct Starts {
  std::vector<TerminationPoint*> v;
  Starts() = default;
  Starts(Starts&& o) noexcept : v(std::move(o.v)) { o.v.clear(); }
  Starts& operator=(Starts&&) = delete;
  ~Starts() {
    for (TerminationPoint* p : v) free_start_point(p);
  }
  std::size_t size() const { return v.size(); }
  bool empty() const { return v.empty(); }
  TerminationPoint* operator[](std::size_t i) const { return v[i]; }
  auto begin() const { return v.begin(); }
  auto end() const { return v.end(); }
};

Starts starts_of(TestNet& na, TestNet& nb, int mode) {
  PatchNet pa = na.patch_net(), pb = nb.patch_net();
  KernelSurface* a = new_kernel_surface(&pa, nullptr);
  KernelSurface* b = new_kernel_surface(&pb, nullptr);
  TerminationPoint head;
  find_start_points(a, b, 0.001, 0.08, 1e-5, 1e-5, mode, &head);
  Starts out;
  for (TerminationPoint* p = head.next; p; p = p->next) out.v.push_back(p);
  return out;
}

TEST_F(StartPoints, AnAbandonedClassificationReleasesTheRefinementJacobian) {
  // A kernel error between sxs_setup_refinement and free_start_refinement
  // ends in march_abandon: the numeric chain is as before.
  KernelOperation op;
  TestNet na = paraboloid_net(1), nb = zplane_net(0.25);
  PatchNet pa = na.patch_net(), pb = nb.patch_net();
  KernelSurface* a = new_kernel_surface(&pa, nullptr);
  KernelSurface* b = new_kernel_surface(&pb, nullptr);
  const std::size_t before = kernel_chain_length(&kernel_context().numeric_chain);
  sxs_setup_refinement(a, b);
  EXPECT_GT(kernel_chain_length(&kernel_context().numeric_chain), before);
  march_abandon();
  EXPECT_EQ(kernel_chain_length(&kernel_context().numeric_chain), before);
  EXPECT_EQ(march_engine().sxs_refine_jacobian, nullptr);
}

TEST_F(StartPoints, ACurveThroughPatchCornersGivesOneExactPointAtEach) {
  KernelOperation op;
  // z = 0 over [0, 2]^2 in 2 x 2 patches, and the upright plane x = y.
  TestNet a = make_net(2, 2, [](int r, int k, double* p) {
    p[0] = k / 3.0;
    p[1] = r / 3.0;
    p[2] = 0;
  });
  TestNet b = make_net(1, 1, [](int r, int k, double* p) {
    p[0] = p[1] = -0.5 + k;
    p[2] = -1 + 2 * r / 3.0;
  });
  const Starts s = starts_of(a, b, 0);
  ASSERT_EQ(s.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s[i]->x[1], i);
    EXPECT_EQ(s[i]->x[2], i);
    EXPECT_NEAR(start_point_xyz(s[i])[0], i, 1e-9);
    EXPECT_EQ(s[i]->go_on, 1);
  }
}

TEST_F(StartPoints, APlaneThroughAParaboloidGivesPointsOnTheCircleAndModeOneGivesOne) {
  KernelOperation op;
  for (int n : {2, 1}) {
    SCOPED_TRACE(n);
    TestNet p = paraboloid_net(n), z = zplane_net(0.25);
    const Starts all = starts_of(p, z, 0);
    ASSERT_GE(all.size(), 2u);
    for (const TerminationPoint* s : all) {
      const double* q = start_point_xyz(s);
      EXPECT_NEAR(std::hypot(q[0], q[1]), 0.5, 1e-3);
      EXPECT_NEAR(q[2], 0.25, 1e-3);
    }
    EXPECT_EQ(starts_of(p, z, 1).size(), 1u);
    TestNet far = zplane_net(5.0);
    EXPECT_TRUE(starts_of(p, far, 0).empty());
  }
}

TEST_F(StartPoints, RepeatedFindsOfCrossingWavesLeaveStartsAMarginApart) {
  // Two waves crossing along many curves: the border and inner seeds find
  // most points many times over; one start stays of each, and none lies
  // within the margin (a quarter of the point tolerance) of another.
  KernelOperation op;
  TestNet a = wave_net(8, 0), b = wave_net(8, 1);
  const Starts s = starts_of(a, b, 0);
  ASSERT_GT(s.size(), 100u);
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t k = i + 1; k < s.size(); ++k) {
      const double* p = start_point_xyz(s[i]);
      const double* q = start_point_xyz(s[k]);
      EXPECT_GE(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), 0.001 / 4) << i << " " << k;
    }
}

TEST_F(StartPoints, APointToleranceBelowTheMachineEpsilonIsKernelErrorTwenty) {
  KernelOperation op;
  TestNet p = paraboloid_net(1), z = zplane_net(0.25);
  PatchNet pa = p.patch_net(), pb = z.patch_net();
  KernelSurface* a = new_kernel_surface(&pa, nullptr);
  KernelSurface* b = new_kernel_surface(&pb, nullptr);
  TerminationPoint head;
  try {
    find_start_points(a, b, 1e-17, 0, 0, 0, 0, &head);
    ADD_FAILURE() << "no kernel error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 20);
  }
}

TEST_F(StartPoints, SeamsAreClosedWhenEveryRowOrColumnMeetsItself) {
  struct Case {
    const char* name;
    double gap_u;  // last column's distance from the first, every row
    double gap_v;  // last row's distance from the first, every column
    double one_column_gap;  // the last row off the first in column 0 only
    int closed;
  };
  const Case cases[] = {
      {"open", 1.0, 1.0, 0, 0},
      {"tube along u", 0.0, 1.0, 0, 1},
      {"tube along v", 1.0, 0.0, 0, 2},
      {"both", 0.005, 0.0, 0, 3},
      {"v closed but one column", 1.0, 0.0, 0.02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestNet t = make_net(2, 1, [&](int r, int k, double* p) {
      p[0] = k == 6 ? c.gap_u : k * 0.1 + 0.05;
      p[1] = r == 3 ? c.gap_v + (k == 0 ? c.one_column_gap : 0) : r * 0.1 + 0.05;
      p[2] = 0;
      if (k == 0) p[0] = 0;
      if (r == 0) p[1] = 0;
    });
    PatchNet net = t.patch_net(7);
    close_surface_seams(&net, 0.01);
    EXPECT_EQ(net.closed, c.closed);
  }
}

}  // namespace

}  // namespace surfaces_kernel_start_points_test
