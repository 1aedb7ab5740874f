#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_surface.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_blend_sections_test {

namespace {

// The ball of radius 1 rolling along y between the floor z = 0 (x in
// [-2, 4], y in [0, 4], normal +z) and the wall x = 0 (y in [0, 4], z in
// [-2, 3], normal +x): centre (1, y, 1), contacts (1, y, 0) and (0, y, 1).
struct BallInCorner : KernelTest {
  TestNet floor = make_net(1, 1, [](int r, int k, double* out) {
    out[0] = -2 + 2.0 * k;
    out[1] = 4 * r / 3.0;
    out[2] = 0;
  });
  TestNet wall = make_net(1, 1, [](int r, int k, double* out) {
    out[0] = 0;
    out[1] = 4 * k / 3.0;
    out[2] = -2 + 5 * r / 3.0;
  });
  PatchNet floor_desc{}, wall_desc{};
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;

  void SetUp() override {
    KernelTest::SetUp();
    floor_desc = floor.patch_net();
    wall_desc = wall.patch_net();
    a = new_kernel_surface(&floor_desc, nullptr);
    b = new_kernel_surface(&wall_desc, nullptr);
  }

  static MarchPosition* position(double y) {
    MarchPosition* p = march_new_position(4);
    const double x[4] = {0.5, y / 4, y / 4, 0.6};
    for (int i = 0; i < 4; ++i) p->x[i + 1] = x[i];
    p->tangent_out[2] = p->tangent_out[3] = p->tangent_in[2] = p->tangent_in[3] = std::sqrt(0.5);
    return p;
  }

  // The traced result of positions at y = 0, 4 / k, ..., 4.
  MarchCurve* result(int k) {
    auto* c = new (kernel_calloc(1, sizeof(MarchCurve))) MarchCurve{};
    for (int i = 0; i <= k; ++i) {
      MarchPosition* p = position(4.0 * i / k);
      if (c->last)
        c->last->next = p;
      else
        c->first = p;
      c->last = p;
      ++c->count;
    }
    c->solver_pointer[0] = a;
    c->solver_pointer[1] = b;
    c->solver_int[0] = c->solver_int[1] = 1;
    c->m_eps = 1e-5;
    return c;
  }
};

const double kHandle = 4.0 / 3.0 * std::tan(M_PI / 8);

void expect_point(const double* p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p[0], x, tol);
  EXPECT_NEAR(p[1], y, tol);
  EXPECT_NEAR(p[2], z, tol);
}


int section_error(MarchPosition* p) {
  BlendSection s{};
  try {
    section_at_position(p, &s);
  } catch (const KernelError& e) {
    return e.code;
  }
  return 0;
}

TEST_F(BallInCorner, OppositeNormalsAreKernelErrorSevenNotNaN) {
  // The floor against itself from the other side: nA = -nB.
  MarchPosition* p = position(1);
  p->x[3] = 0.5;
  p->x[4] = 0.25;
  blend_sections_init_surfaces(a, a, 1, -1, p);
  EXPECT_EQ(section_error(p), 7);
}

TEST_F(BallInCorner, OtherSectionKindsAreRefused) {
  blend_sections_init_surfaces(a, b, 1, 1, position(1));
  EXPECT_EQ(section_dimension(nullptr), 4);
  EXPECT_EQ(set_section_kind(1), 0);
  EXPECT_EQ(section_dimension(nullptr), 9);
  // The variable-radius sections have fillers of their own.
  EXPECT_EQ(set_section_kind(5), 1);
  EXPECT_EQ(section_dimension(nullptr), 8);
  EXPECT_EQ(section_error(position(1)), 1);
}

TEST_F(BallInCorner, SeamPositionIsEvaluatedInsideOnTheNeighboursSide) {
  // A floor of four patches along v taken as periodic in v: a border
  // crossing at v = 0 whose successor lies beyond the second knot is
  // evaluated just below the last knot, one before it just above 0.
  TestNet four = floor_net(4);
  PatchNet d = four.patch_net();
  KernelSurface* f = new_kernel_surface(&d, nullptr);
  f->closed = 2;
  struct Case {
    double successor, low, high;
  };
  for (const Case& c : {Case{3.9, 4 - 1e-12, 4}, Case{0.5, 0, 1e-12}}) {
    MarchPosition* p = position(1);
    MarchPosition* q = position(1.2);
    p->x[2] = 0;
    q->x[2] = c.successor;
    p->next = q;
    p->flags |= kPosBorderCrossed;
    blend_sections_init_surfaces(f, b, 1, 1, p);
    BlendSection s{};
    section_at_position(p, &s);
    EXPECT_GT(s.filler_data[1], c.low);
    EXPECT_LT(s.filler_data[1], c.high);
  }
}

TEST_F(BallInCorner, ContactFrameOfADegenerateFormIsKernelErrorEight) {
  // A patch whose v rows coincide: Sv = 0.
  TestNet flat = make_net(1, 1, [](int, int k, double* out) {
    out[0] = k / 3.0;
    out[1] = 0;
    out[2] = 0;
  });
  PatchNet d = flat.patch_net();
  KernelSurface* s = new_kernel_surface(&d, nullptr);
  double pt[3], su[3], sv[3], n[3], nu[3], nv[3];
  EXPECT_EQ(kernel_error_text([&] { contact_frame(s, 0.5, 0.5, 1, pt, su, sv, n, nu, nv); }, 8), "");
}

TEST_F(BallInCorner, SectionEpsilonIsTheLastHalvingThatVanishes) {
  const double e = section_epsilon();
  EXPECT_EQ(1 + e, 1.0);
  EXPECT_NE(1 + 2 * e, 1.0);
}

// The contacts of the corner ball at the trace's positions.
void set_contacts(MarchCurve* c) {
  for (MarchPosition* p = c->first; p; p = p->next) {
    const double y = 4 * p->x[2];
    const double a[3] = {1, y, 0}, b[3] = {0, y, 1};
    for (int k = 0; k < 3; ++k) p->solver[k] = a[k], p->solver[3 + k] = b[k], p->solver[6 + k] = 0;
    p->solver[6] = p->solver[8] = 1;
    p->solver[7] = y;
    p->offset = 1;
  }
}

TEST_F(BallInCorner, BlendSurfaceWithoutGapsCoversTheWholeTrace) {
  for (unsigned char closed : {0, 1}) {
    SCOPED_TRACE(int(closed));
    MarchCurve* c = result(8);
    set_contacts(c);
    c->closed = closed;
    KernelResultCurve rc;
    PatchNet net{};
    std::string text = kernel_quiet_run([&] { assemble_blend_surface(c, nullptr, &rc, &net); });
    ASSERT_GE(net.n, 1) << text;
    EXPECT_EQ(net.m, 1);
    EXPECT_EQ(net.closed, closed);
    const int columns = 3 * net.n + 1;
    expect_point(net.net, 1, 0, 0, 1e-9);
    expect_point(net.net + 3 * (3 * columns + columns - 1), 0, 4, 1, 1e-9);
    ASSERT_GE(rc.count, 2);
    EXPECT_EQ(rc.closed, closed);
    expect_point(rc.point(0), 1, 0, 0, 1e-9);
    expect_point(&rc.space_b[0], 0, 0, 1, 1e-9);
    expect_point(rc.point(0) + 3, 0, 1, 0, 1e-9);
    EXPECT_GT(rc.fit[0].segments(), 0);
    EXPECT_GT(rc.fit[1].segments(), 0);
  }
}

TEST_F(BallInCorner, GapTrimmingIsAThirdOfTheShortestFreeStretchAndAtMostRThird) {
  struct Case {
    double r0, first_free, e;
  };
  for (const Case& k : {Case{1.0, 0.5, 0.5 / 3}, Case{0.3, 0.5, 0.1}}) {
    SCOPED_TRACE(k.r0);
    MarchCurve* c = result(120);
    set_contacts(c);
    MarchPosition* p = c->first;
    BUMP gap{};
    gap.boundary_before = p;
    for (int i = 0; i < 120; ++i, p = p->next) {
      if (i == 15) gap.first_root = p;
      if (i == 90) gap.last_root = p;
    }
    gap.boundary_after = c->last;
    trim_gap(&gap, k.r0);
    // Free stretches 0.5 and 1.0 long.
    EXPECT_NEAR(arc_length(gap.trimmed_start, gap.first_root, 0), k.e, k.e / 10);
    EXPECT_NEAR(arc_length(gap.last_root, gap.trimmed_end, 0), k.e, k.e / 10);
  }
}

TEST_F(BallInCorner, EmptyFreeStretchOrAChordAtTheLastPositionIsKernelErrorTwentyOne) {
  MarchCurve* c = result(8);
  set_contacts(c);
  EXPECT_EQ(kernel_error_text([&] { chord_length(c->last, 0); }, 21), "");
  MarchCurve* d = result(8);
  set_contacts(d);
  BUMP gap{};
  gap.boundary_before = gap.first_root = d->first;
  gap.last_root = d->first->next->next;
  gap.boundary_after = d->last;
  EXPECT_EQ(kernel_error_text([&] { trim_gap(&gap, 1.0); }, 21), "");
}

}  // namespace

TEST_F(BallInCorner, SectionIsTheQuarterCircleAndItsDerivativeAlongTheMarch) {
  MarchPosition* p = position(1.5);
  blend_sections_init_surfaces(a, b, 1, 1, p);
  BlendSection s{};
  section_at_position(p, &s);
  EXPECT_EQ(s.position, p);
  expect_point(s.row[0], 1, 1.5, 0);
  expect_point(s.row[1], 1 - kHandle, 1.5, 0);
  expect_point(s.row[2], 0, 1.5, 1 - kHandle);
  expect_point(s.row[3], 0, 1.5, 1);
  expect_point(s.side_normal[0], 0, 0, 1);
  expect_point(s.side_normal[1], 1, 0, 0);
  for (auto& t : s.row_tangent) expect_point(t, 0, 0.5, 0);
  // A side sign flips that normal and leaves the section.
  blend_sections_init_surfaces(a, b, -1, -1, p);
  BlendSection f{};
  section_at_position(p, &f);
  expect_point(f.side_normal[0], 0, 0, -1);
  expect_point(f.row[1], 1 - kHandle, 1.5, 0);
}

TEST_F(BallInCorner, ZeroDirectionIsKernelErrorSix) {
  MarchPosition* p = position(1);
  blend_sections_init_surfaces(a, b, 1, 1, p);
  p->tangent_out[2] = p->tangent_out[3] = 0;
  BlendSection s{};
  EXPECT_THROW(
      {
        try {
          section_at_position(p, &s);
        } catch (const KernelError& e) {
          EXPECT_EQ(e.code, 6);
          throw;
        }
      },
      KernelError);
}

TEST_F(BallInCorner, SegmentMarchResultFitsTheStraightBlendWithOneCellOnTheBall) {
  MarchCurve* c = result(8);
  set_patch_window(1);
  set_patch_fit_tolerances(0.5, 0.25);
  int count = 0;
  BlendSection* sections = nullptr;
  BlendSection* last_section = nullptr;
  PatchCell* cells = nullptr;
  PatchCell* last_cell = nullptr;
  blend_sections_run(c, c->first, c->last, &count, &sections, &last_section, &cells, &last_cell);
  EXPECT_EQ(get_patch_window(), 1);
  EXPECT_EQ(patch_fit_tolerance2(), 0.25);
  EXPECT_EQ(kernel_context().section_fit.hooks.fill, nullptr);
  set_patch_window(0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(last_section->position, c->last);
  PatchNet net;
  patch_cells_to_net(count, cells, &net);
  KernelSurface* s = new_kernel_surface(&net, nullptr);
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 5; ++j) {
      double p[3];
      INQ_SURF(s, i / 5.0, j / 5.0, 0, p);
      EXPECT_NEAR(p[1], 4 * i / 5.0, 1e-9);
      EXPECT_NEAR(std::hypot(p[0] - 1, p[2] - 1), 1, 3e-4) << i << ", " << j;
    }
}

TEST_F(BallInCorner, FailedFitPutsTheSettingsBack) {
  MarchCurve* c = result(4);
  c->first->next->tangent_out[2] = c->first->next->tangent_out[3] = 0;
  set_patch_window(1);
  set_patch_fit_tolerances(0.5, 0.25);
  int count = 0;
  BlendSection* sections = nullptr;
  PatchCell* cells = nullptr;
  try {
    blend_sections_run(c, c->first, c->last, &count, &sections, nullptr, &cells, nullptr);
    ADD_FAILURE() << "no kernel error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 6);
  }
  EXPECT_EQ(get_patch_window(), 1);
  EXPECT_EQ(patch_fit_tolerance2(), 0.25);
  EXPECT_EQ(kernel_context().section_fit.hooks.fill, nullptr);
  set_patch_window(0);
}

TEST_F(BallInCorner, CornerRefillTakesTheIncomingDirection) {
  MarchPosition* prev = position(1);
  MarchPosition* p = position(2);
  blend_sections_init_surfaces(a, b, 1, 1, p);
  // Arriving along -y, leaving along +y: the refilled section's tangents
  // follow the arriving direction.
  p->tangent_in[2] = p->tangent_in[3] = -std::sqrt(0.5);
  BlendSection s0{}, s{};
  section_at_position(prev, &s0);
  section_at_position(p, &s);
  expect_point(s.row_tangent[0], 0, 0.5, 0);
  section_at_interval_end(&s0, &s);
  expect_point(s.row_tangent[0], 0, -0.5, 0);
  expect_point(s.row[0], 1, 2, 0, 1e-12);
}

}  // namespace surfaces_kernel_march_blend_sections_test
