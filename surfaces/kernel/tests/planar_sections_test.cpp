// Planar sections: contours of paraboloid nets as closed circles (also inside
// one patch), the seeding of start points on patch edges, flat surfaces and
// levels beside the surface, and the refusals of the driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/planar_sections.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_planar_sections_test {

namespace {

using PlanarSections = KernelTest;

constexpr double kMarchTol = 1e-4, kStartTol = 1e-4, kAccuracy = 1e-5;

int count_starts(const SectionLevel* l) {
  int n = 0;
  for (const TerminationPoint* p = l->starts; p; p = p->next) ++n;
  return n;
}

// Runs the driver on net; the standard output goes to out.
int sections(TestNet& t, const std::vector<double>& levels, SectionLevel** list, std::string* out = nullptr) {
  PatchNet net = t.patch_net();
  testing::internal::CaptureStdout();
  const int r = planar_intersection_driver(&net, kMarchTol, kStartTol, kAccuracy, levels.data(),
                                           static_cast<int>(levels.size()), nullptr, list);
  const std::string text = testing::internal::GetCapturedStdout();
  if (out) *out = text;
  return r;
}

TEST_F(PlanarSections, ParaboloidContoursAreClosedCircles) {
  struct Case {
    int patches;
    double level, radius;
  };
  // One patch: the circle never meets a patch edge.
  const Case cases[] = {{2, 0.25, 0.5}, {2, 0.5, std::sqrt(0.5)}, {1, 0.25, 0.5}, {3, 0.6, std::sqrt(0.6)}};
  for (const Case& c : cases) {
    TestNet t = paraboloid_net(c.patches);
    SectionLevel* list = nullptr;
    ASSERT_EQ(sections(t, {c.level}, &list), 0) << c.patches << " " << c.level;
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->curves, nullptr) << c.patches << " " << c.level;
    EXPECT_EQ(list->curves->count(), 1) << c.patches << " " << c.level;
    EXPECT_EQ(list->curves->tolerance, c.level);
    for (const KernelResultCurve* r = list->curves->first; r; r = r->next) {
      EXPECT_EQ(r->closed, 1);
      EXPECT_GT(r->count, 8);
      EXPECT_TRUE(r->uv[1].empty());
      for (int k = 0; k < r->count; ++k) {
        const double* p = r->point(k);
        EXPECT_NEAR(std::hypot(p[0], p[1]), c.radius, 1e-3) << c.patches << " " << c.level << " " << k;
        EXPECT_NEAR(p[2], c.level, 1e-4);
        // The space tangent lies in the plane.
        EXPECT_NEAR(p[5], 0.0, 1e-6 * std::hypot(p[3], p[4]) + 1e-9);
      }
      const double* first = r->point(0);
      const double* last = r->point(r->count - 1);
      EXPECT_NEAR(std::hypot(first[0] - last[0], first[1] - last[1]), 0.0, 1e-6);
    }
    free_section_levels(list);
  }
}

TEST_F(PlanarSections, LevelsGetTheirOwnCurvesInOrder) {
  TestNet t = paraboloid_net(2);
  SectionLevel* list = nullptr;
  ASSERT_EQ(sections(t, {-0.5, 0.25, 0.5, 1.5, 2.5}, &list), 0);
  const double radius[5] = {-1, 0.5, std::sqrt(0.5), -1, -1};
  int k = 0;
  for (const SectionLevel* l = list; l; l = l->next, ++k) {
    ASSERT_LT(k, 5);
    EXPECT_EQ(l->previous == nullptr, k == 0);
    EXPECT_EQ(l->starts, nullptr);
    if (radius[k] < 0) {
      // Beside the surface, or cutting only its corners at 1.5: open arcs.
      if (k == 3) {
        ASSERT_NE(l->curves, nullptr);
        EXPECT_EQ(l->curves->count(), 4);
        for (const KernelResultCurve* r = l->curves->first; r; r = r->next) EXPECT_EQ(r->closed, 0);
      } else {
        EXPECT_EQ(l->curves, nullptr) << k;
      }
      continue;
    }
    ASSERT_NE(l->curves, nullptr);
    ASSERT_EQ(l->curves->count(), 1);
    EXPECT_NEAR(std::hypot(l->curves->first->point(0)[0], l->curves->first->point(0)[1]), radius[k], 1e-3);
  }
  EXPECT_EQ(k, 5);
  free_section_levels(list);
}

TEST_F(PlanarSections, WaveContoursLieOnTheirLevelsAndEndOnTheBorder) {
  // 6 x 6 patches, net point (a, b) at (a / 3, b / 3, 0.5 sin(a / 3) cos(b / 4)).
  TestNet t = make_net(6, 6, [](int r, int k, double* p) {
    p[0] = k / 3.0, p[1] = r / 3.0, p[2] = 0.5 * std::sin(k / 3.0) * std::cos(r / 4.0);
  });
  PatchNet net = t.patch_net();
  SectionLevel* list = nullptr;
  const std::vector<double> levels{-0.3, -0.1, 0.0, 0.2, 0.35};
  ASSERT_EQ(sections(t, levels, &list), 0);
  KernelOperation op;
  KernelSurface* s = nullptr;
  new_kernel_surface(&net, &s);
  int curves = 0;
  for (const SectionLevel* l = list; l; l = l->next) {
    ASSERT_NE(l->curves, nullptr) << l->level;
    std::vector<const double*> middles;
    for (const KernelResultCurve* r = l->curves->first; r; r = r->next, ++curves) {
      ASSERT_GT(r->count, 1);
      for (int k = 0; k < r->count; k += 7) {
        EXPECT_NEAR(r->point(k)[2], l->level, 1e-5) << l->level;
        // The space point is the surface's at the curve's parameters.
        double p[3];
        INQ_SURF(s, r->param(0, k)[0], r->param(0, k)[1], 0, p);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], r->point(k)[c], 1e-9);
      }
      if (!r->closed)
        for (const int end : {0, r->count - 1}) {
          const double u = r->param(0, end)[0], v = r->param(0, end)[1];
          const double border = std::min({u, v, 6 - u, 6 - v});
          EXPECT_LT(border, 1e-6) << l->level << " " << u << " " << v;
        }
      // No branch is traced twice.
      const double* middle = r->point(r->count / 2);
      for (const double* other : middles)
        EXPECT_GT(std::hypot(other[0] - middle[0], other[1] - middle[1]), 1e-3) << l->level;
      middles.push_back(middle);
    }
  }
  EXPECT_GT(curves, 5);
  free_section_levels(list);
}

TEST_F(PlanarSections, TheDriverRefusesMissingEmptyAndUnsortedLevels) {
  TestNet t = paraboloid_net(2);
  PatchNet net = t.patch_net();
  const double levels[3] = {0.5, 0.25, 0.75};
  SectionLevel sentinel;
  MarchEngine& e = march_engine();
  e.march_max_step = 0.37;
  struct Case {
    const double* levels;
    int count;
  };
  KernelContext& k = kernel_context();
  KernelChain* chain = k.current_chain;
  const double nan_level[1] = {std::nan("")};
  const double inf_last[2] = {0.25, HUGE_VAL};
  const double nan_between[3] = {0.25, std::nan(""), 0.75};
  for (const Case& c : {Case{levels, 0}, Case{nullptr, 2}, Case{levels, -1}, Case{levels, 3}, Case{nan_level, 1},
                        Case{inf_last, 2}, Case{nan_between, 3}}) {
    SectionLevel* out = &sentinel;
    EXPECT_EQ(planar_intersection_driver(&net, kMarchTol, kStartTol, kAccuracy, c.levels, c.count, nullptr, &out),
              -1);
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(e.march_max_step, 0.37);
    EXPECT_FALSE(k.driver_running);
    EXPECT_EQ(k.kernel_fatal_handler, nullptr);
    EXPECT_EQ(k.current_chain, chain);
  }
  // A run puts march_max_step back.
  SectionLevel* list = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(planar_intersection_driver(&net, kMarchTol, kStartTol, kAccuracy, levels + 1, 1, nullptr, &list), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.march_max_step, 0.37);
  free_section_levels(list);
}

TEST_F(PlanarSections, AKernelErrorAfterALevelsCurveFreesTheWholeList) {
  // The debug drawing of the march raises as the second level (0.5) is
  // traced: the first level's curve is made by then.
  TestNet t = paraboloid_net(2);
  PatchNet net = t.patch_net();
  const double levels[2] = {0.25, 0.5};
  struct Seen {
    int second = 0;
  } seen;
  set_debug_draw_output(
      [](const DebugPolyline* r, void* user) {
        float z = 0;
        std::memcpy(&z, &r->data[2], sizeof z);
        if (std::fabs(z - 0.5f) < 1e-3f) {
          ++static_cast<Seen*>(user)->second;
          kernel_memory_error(7);
        }
      },
      &seen);
  SectionLevel* out = nullptr;
  testing::internal::CaptureStdout();
  const int r = planar_intersection_driver(&net, kMarchTol, kStartTol, kAccuracy, levels, 2, nullptr, &out);
  const std::string text = testing::internal::GetCapturedStdout();
  set_debug_draw_output(nullptr, nullptr);
  EXPECT_EQ(seen.second, 1);
  EXPECT_EQ(r, 7);
  EXPECT_NE(text.find("\n*** ERROR IN PLANAR INTERSECTION: 7\n"), std::string::npos);
  EXPECT_EQ(out, nullptr);
}

TEST_F(PlanarSections, AKernelErrorPrintsTheLineAndLeavesNoList) {
  TestNet t = paraboloid_net(1);
  PatchNet net = t.patch_net();
  net.m = 0;  // no patch across: the kernel surface is refused
  march_engine().march_max_step = 0.37;
  const double level = 0.25;
  SectionLevel* out = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(planar_intersection_driver(&net, kMarchTol, kStartTol, kAccuracy, &level, 1, nullptr, &out), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n*** ERROR IN PLANAR INTERSECTION: 1\n");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(march_engine().march_max_step, 0.37);
  // The next run is clean.
  SectionLevel* list = nullptr;
  TestNet bowl = paraboloid_net(2);
  EXPECT_EQ(sections(bowl, {0.25}, &list), 0);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->curves, nullptr);
  EXPECT_EQ(list->curves->count(), 1);
  free_section_levels(list);
}

// Seeding alone, inside an operation's frame.
class Seeding : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    op_.emplace();
  }
  void TearDown() override {
    op_.reset();
    KernelTest::TearDown();
  }
  int seed(TestNet& t, const std::vector<double>& levels, SectionLevel** list) {
    net_ = t.patch_net();
    new_kernel_surface(&net_, &s_);
    *list = new_section_levels(levels.data(), static_cast<int>(levels.size()));
    return seed_section_levels(s_, kStartTol, kAccuracy, *list);
  }
  std::optional<KernelOperation> op_;
  PatchNet net_;
  KernelSurface* s_ = nullptr;
};

TEST_F(Seeding, AFlatSurfaceAtItsLevelGetsStartPoints) {
  TestNet t = zplane_net(5);
  SectionLevel* list = nullptr;
  EXPECT_GT(seed(t, {4, 5, 6}, &list), 0);
  EXPECT_EQ(count_starts(list), 0);
  EXPECT_GE(count_starts(list->next), 4);  // the ends of the edges in the plane
  EXPECT_EQ(count_starts(list->next->next), 0);
  for (const TerminationPoint* p = list->next->starts; p; p = p->next) {
    EXPECT_TRUE(p->x[1] == 0 || p->x[1] == 1) << p->x[1];
    EXPECT_TRUE(p->x[2] == 0 || p->x[2] == 1) << p->x[2];
    EXPECT_EQ(p->go_on, 1);
    EXPECT_EQ(p->solver_data[2], p->x[1]);
    EXPECT_EQ(p->solver_data[3], p->x[2]);
  }
  free_section_levels(list);
  // The driver runs on it too: the points lie flat in the plane and are not marched.
  SectionLevel* out = nullptr;
  const std::vector<double> five{5};
  EXPECT_EQ(sections(t, five, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->curves, nullptr);
  free_section_levels(out);
}

TEST_F(Seeding, EdgeCrossingsAndHorizontalEdges) {
  // z = v over two patches in v: level 1 runs along the shared edge v = 1.
  TestNet t = make_net(1, 2, [](int r, int k, double* p) {
    p[0] = k / 3.0;
    p[1] = r / 3.0;
    p[2] = r / 3.0;
  });
  SectionLevel* list = nullptr;
  seed(t, {0.5, 1.0, 3.0}, &list);
  // 0.5 crosses the two u edges of the first patch at v = 0.5.
  ASSERT_EQ(count_starts(list), 2);
  for (const TerminationPoint* p = list->starts; p; p = p->next) EXPECT_NEAR(p->x[2], 0.5, 1e-9);
  // 1.0: the edge v = 1 lies in the plane (both its ends), and the u edges
  // of both patches end there.
  bool ends[2] = {false, false};
  for (const TerminationPoint* p = list->next->starts; p; p = p->next) {
    EXPECT_NEAR(p->x[2], 1.0, 1e-9);
    ends[p->x[1] > 0.5] = true;
  }
  EXPECT_TRUE(ends[0] && ends[1]);
  EXPECT_EQ(count_starts(list->next->next), 0);  // above the surface
  free_section_levels(list);
}

TEST_F(Seeding, AContourInsideOnePatchGetsStartsOnSubPatchLines) {
  TestNet t = paraboloid_net(1);
  SectionLevel* list = nullptr;
  EXPECT_GT(seed(t, {0.25}, &list), 0);
  for (const TerminationPoint* p = list->starts; p; p = p->next) {
    const double x = -1 + 2 * p->x[1], y = -1 + 2 * p->x[2];
    EXPECT_NEAR(std::hypot(x, y), 0.5, 1e-6);
  }
  free_section_levels(list);
  // Nothing at a level below the surface's minimum.
  SectionLevel* below = nullptr;
  EXPECT_EQ(seed(t, {-0.1}, &below), 0);
  free_section_levels(below);
}

TEST_F(Seeding, NoLevelsGiveNoList) {
  EXPECT_EQ(new_section_levels(nullptr, 3), nullptr);
  const double one = 1;
  EXPECT_EQ(new_section_levels(&one, 0), nullptr);
}

}  // namespace

}  // namespace surfaces_kernel_planar_sections_test
