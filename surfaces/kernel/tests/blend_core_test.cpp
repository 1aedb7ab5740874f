// Blow-up start points and the constant-radius blend: the blow-up's refusals
// and radius borders, a blow-up in the corner of a floor and a wall, the
// blend's start candidates, its driver's scaling and errors, and a whole
// blend between the floor and the wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/blow_up.h"
#include "surfaces/kernel/intersection.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_blend_core_test {

namespace {

class BlowUp : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    a_ = new_kernel_surface(&corner_.floor_net_, nullptr);
    b_ = new_kernel_surface(&corner_.wall_net_, nullptr);
    MarchEngine& e = march_engine();
    e.sxs_surface_a = a_;
    e.sxs_surface_b = b_;
    e.march_trace_file = stdout;
  }
  // A start at the corner line x = 0, z = 0 at y, along +y.
  TerminationPoint* start(double y) {
    auto* p = static_cast<TerminationPoint*>(kernel_calloc(1, sizeof(TerminationPoint)));
    p->x = static_cast<double*>(kernel_calloc(11, sizeof(double)));
    p->tangent = p->x + 5;
    const double x[4] = {1.0 / 3, y, y, 0.4};
    const double t[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) p->x[i + 1] = x[i], p->tangent[i + 1] = t[i];
    return p;
  }
  void install() {
    march_engine().march_max_step = 0.1;
    march_tol_standard(0.001, 1e-5);
    march_engine().march_tolerance_set = march_tol_standard;
    march_set_auto_peps(1);
    install_bup_problem();
  }
  FloorAndWall corner_;
  KernelSurface* a_ = nullptr;
  KernelSurface* b_ = nullptr;
};

TEST_F(BlowUp, RefusalsTraceNothing) {
  kernel_context().blend.blow_up_trace = 1;
  TerminationPoint* p = start(2);
  testing::internal::CaptureStdout();
  // Mode 1 without an edge curve: nothing at all, before any trace line.
  EXPECT_EQ(blow_up_start(a_, b_, p, 1.0, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(blow_up_start(a_, b_, p, 0.0, 3), 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("Radius too small (0.000000e+00)\n"), std::string::npos) << text;
  EXPECT_EQ(march_engine().initialised, 0);
}

TEST_F(BlowUp, ParallelNormalsAndOtherClassesAreSingular) {
  TestNet up = zplane_net(1);
  PatchNet up_net = up.patch_net();
  KernelSurface* lid = new_kernel_surface(&up_net, nullptr);
  kernel_context().blend.blow_up_trace = 1;
  TerminationPoint* p = start(2);
  p->x[3] = p->x[4] = 0.5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(blow_up_start(a_, lid, p, 1.0, 3), 0);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("        startpoint is singular ? (0)\n        aborted\n"), std::string::npos) << text;
  TerminationPoint* q = start(2);
  q->sing_class = 3;
  testing::internal::CaptureStdout();
  EXPECT_EQ(blow_up_start(a_, b_, q, 1.0, 3), 0);
  text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("        startpoint is singular ? (3)\n"), std::string::npos) << text;
}

TEST_F(BlowUp, ClassTwoTakesItsPlaneFromTheMappedTangent) {
  install();
  TerminationPoint* p = start(2);
  p->sing_class = 2;
  kernel_quiet_run([&] { blow_up_start(a_, b_, p, 1.0, 2); });
  const BlendState& st = kernel_context().blend;
  // The floor's v runs along y: the plane normal is +y through the start.
  EXPECT_NEAR(st.blow_up_plane_normal[0], 0, 1e-12);
  EXPECT_NEAR(st.blow_up_plane_normal[1], 1, 1e-12);
  EXPECT_NEAR(st.blow_up_plane_normal[2], 0, 1e-12);
  EXPECT_NEAR(st.blow_up_plane_point[0], 0, 1e-12);
  EXPECT_NEAR(st.blow_up_plane_point[1], 2, 1e-12);
  end_blow_up();
}

TEST_F(BlowUp, BallGrowsFromTheCornerToItsRadius) {
  install();
  TerminationPoint* p = start(2);
  int ok = 0;
  const std::string text = kernel_quiet_run([&] { ok = blow_up_start(a_, b_, p, 1.0, 3); });
  ASSERT_EQ(ok, 1) << text;
  // Contacts (1, 2, 0) on the floor and (0, 2, 1) on the wall.
  EXPECT_NEAR(p->x[1], 0.5, 1e-6);
  EXPECT_NEAR(p->x[2], 2, 1e-6);
  EXPECT_NEAR(p->x[3], 2, 1e-6);
  EXPECT_NEAR(p->x[4], 0.6, 1e-6);
  end_blow_up();
}

TEST_F(BlowUp, RadiusBorders) {
  MarchEngine& e = march_engine();
  BlendState& st = kernel_context().blend;
  e.sxs_blend_radius = 2.0;
  st.blow_up_radius_steps = 0;
  bup_switch_border(4, 0.7, 0, nullptr);
  EXPECT_EQ(e.march_border_low, 0);
  EXPECT_EQ(e.march_border_high, 2.0);
  st.blow_up_radius_steps = 4;
  for (int k = 0; k < 4; ++k) {
    bup_switch_border(4, k * 0.5, 0, nullptr);
    EXPECT_EQ(e.march_border_low, k * 0.5);
    EXPECT_EQ(e.march_border_high, k == 3 ? 2.0 : k * 0.5 + 0.5);
  }
  testing::internal::CaptureStdout();
  bup_switch_border(4, 1.0, -1, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Offset decremented meanwhile blow-up!!!\n");
  EXPECT_EQ(e.march_border_low, 0.5);
}

TEST_F(BlowUp, SnapToThePatchBoxes) {
  march_engine().m_peps = 1e-6;
  double x[5] = {0, 5e-7, 4 - 5e-7, 2, 0.5};
  EXPECT_EQ(snap_blow_up_point(x, 1, 4, 4, 1), 1);
  EXPECT_EQ(x[1], 0);
  EXPECT_EQ(x[2], 4);
  double y[5] = {0, -0.1, 1, 1, 1};
  EXPECT_EQ(snap_blow_up_point(y, 1, 4, 4, 1), 0);
}

TEST(BlendCandidates, OrderOfTheStartSearch) {
  struct Case {
    int count;
    bool closed;
    std::vector<int> indices;
    std::vector<int> modes;
  };
  const Case cases[] = {
      // Open: the last point (end mode of the end), the first, then count / j.
      {5, false, {4, 0, 2, 1, 1, 1}, {1, 2, 3, 3, 3, 3}},
      // Closed: its last point repeats the first and is skipped.
      {10, true, {0, 5, 3, 2, 2, 1, 1}, {2, 3, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    BlendCandidate out[8];
    const int n = blend_candidates(c.count, c.closed, 2, 1, out);
    std::vector<int> indices, modes;
    for (int k = 0; k < n; ++k) indices.push_back(out[k].index), modes.push_back(out[k].mode);
    EXPECT_EQ(indices, c.indices);
    EXPECT_EQ(modes, c.modes);
  }
  // End modes other than 1 and 2 are inner starts.
  BlendCandidate out[8];
  EXPECT_EQ(blend_candidates(5, false, 7, 0, out), 6);
  EXPECT_EQ(out[0].mode, 3);
  EXPECT_EQ(out[1].mode, 3);
}

class Blend : public KernelTest {
 protected:
  int run(double radius, KernelResultCurve* contact, PatchNet* net, std::string* text) {
    int result = -1;
    *text = kernel_quiet_run([&] {
      KernelResultList list;
      if (intersection_driver(&corner_.floor_net_, &corner_.wall_net_, 0.01, 0.01, 1e-5, 1e-5, 0, &list) != 0 ||
          !list.first)
        return;
      const double step = std::min(radius / 1000, 0.001);
      result = blend_driver(&corner_.floor_net_, 1, &corner_.wall_net_, 1, list.first, contact, radius, 1, 0, 1, 0,
                            step, 1e-5, 1e-5, 1, 1, net);
    });
    return result;
  }
  FloorAndWall corner_;
};

TEST_F(Blend, BallBetweenFloorAndWall) {
  KernelResultCurve contact;
  PatchNet net{};
  std::string text;
  march_engine().march_max_step = 0.25;
  ASSERT_EQ(run(1.0, &contact, &net, &text), 0) << text;
  EXPECT_EQ(march_engine().march_max_step, 0.25);
  ASSERT_GT(contact.count, 2);
  double low = 10, high = -10;
  for (int k = 0; k < contact.count; ++k) {
    const double* a = contact.point(k);
    const double* b = &contact.space_b[6 * static_cast<std::size_t>(k)];
    EXPECT_NEAR(a[0], 1, 1e-4);
    EXPECT_NEAR(a[2], 0, 1e-4);
    EXPECT_NEAR(b[0], 0, 1e-4);
    EXPECT_NEAR(b[2], 1, 1e-4);
    low = std::min(low, a[1]);
    high = std::max(high, a[1]);
  }
  EXPECT_NEAR(low, 0, 1e-4);
  EXPECT_NEAR(high, 4, 1e-4);
  EXPECT_GE(net.n, 1);
  EXPECT_EQ(net.m, 1);
  free_blend_result(&contact, &net);
  EXPECT_EQ(net.net, nullptr);
}

TEST_F(Blend, TwoSuccessfulBlowUpsEndTheSearch) {
  // The open curve's ends are edge starts, refused without an edge curve
  // before any trace line; the points at count / 2 and count / 3 succeed.
  kernel_context().blend.blow_up_trace = 1;
  KernelResultCurve contact;
  PatchNet net{};
  std::string text;
  ASSERT_EQ(run(1.0, &contact, &net, &text), 0) << text;
  int tries = 0, successes = 0;
  for (std::size_t at = 0; (at = text.find("Blow-up from", at)) != std::string::npos; ++at) ++tries;
  for (std::size_t at = 0; (at = text.find("        successful", at)) != std::string::npos; ++at) ++successes;
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(successes, 2);
  free_blend_result(&contact, &net);
}

TEST_F(Blend, SmallRadiusRunsWithAFifthOfTheStepAndTolerances) {
  for (double r : {0.4, 0.5}) {
    KernelResultCurve contact;
    PatchNet net{};
    std::string text;
    run(r, &contact, &net, &text);
    const BlendState& st = kernel_context().blend;
    const double scale = r < 0.5 ? 0.2 : 1.0;
    EXPECT_DOUBLE_EQ(st.run_step, std::min(r / 1000, 0.001) * scale);
    EXPECT_DOUBLE_EQ(st.run_tol1, 1e-5 * scale);
    EXPECT_DOUBLE_EQ(st.run_tol2, 1e-5 * scale);
    free_blend_result(&contact, &net);
  }
}

TEST_F(Blend, NoStartPointAfterBlowUpIsKernelErrorEleven) {
  // Two parallel planes and a made-up curve between them: every blow-up
  // start is singular.
  TestNet lid = zplane_net(1);
  TestNet floor = zplane_net(0);
  PatchNet a = floor.patch_net(), b = lid.patch_net();
  KernelResultCurve curve;
  ASSERT_TRUE(size_result_curve(&curve, 5, 2));
  for (int k = 0; k < 5; ++k)
    for (int s = 0; s < 2; ++s) {
      double* q = curve.param(s, k);
      q[0] = 0.5;
      q[1] = 0.1 + 0.2 * k;
      q[3] = q[5] = 1;
    }
  KernelResultCurve contact;
  PatchNet net{};
  testing::internal::CaptureStdout();
  const int result = blend_driver(&a, 1, &b, -1, &curve, &contact, 0.5, 1, 0, 1, 0, 0.001, 1e-5, 1e-5, 1, 1, &net);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 11);
  EXPECT_NE(text.find("No starting point after blow-up\n\n*** ERROR IN BLENDING: 11\n"), std::string::npos) << text;
  EXPECT_EQ(contact.count, 0);
  EXPECT_EQ(net.net, nullptr);
}

}  // namespace

}  // namespace surfaces_kernel_blend_core_test
