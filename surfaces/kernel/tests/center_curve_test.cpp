#include "surfaces/kernel/center_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/start_points.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_center_curve_test {

namespace {

// The curve blend's kernel objects made by hand, for the centre curve alone.
struct CurvePair {
  KernelSurface* s[2] = {nullptr, nullptr};
  KernelUVCurve* c[2] = {nullptr, nullptr};
  CurvePair(PatchNet* a, int side_a, const UVCurveDesc* ca, PatchNet* b, int side_b, const UVCurveDesc* cb) {
    PatchNet* nets[2] = {a, b};
    const UVCurveDesc* curves[2] = {ca, cb};
    const int sides[2] = {side_a, side_b};
    for (int k = 0; k < 2; ++k) {
      close_surface_seams(nets[k], 1e-4);
      new_kernel_surface(nets[k], &s[k]);
      s[k]->side = sides[k];
      new_kernel_uvcurve(curves[k], &c[k]);
      c[k]->surface = s[k];
    }
    march_engine().march_max_step = 0.1;
  }
  // The engine's workspace lives on the operation's chain.
  ~CurvePair() { march_free_workspace(); }
  CurvePair(const CurvePair&) = delete;
  CurvePair& operator=(const CurvePair&) = delete;
};

class CenterCurve : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;
  // x = 1 on the floor and z = 1 on the wall, along y from 0 to 4.
  UvLine c1{0.5, 0, 0.5, 4, 4}, c2{0, 0.6, 4, 0.6, 4};
  // The ring at z = 1 inside the tube of radius 5.
  TestNet plate = plate_net(), tube = tube_net();
  PatchNet plate_net_ = plate.patch_net(), tube_net_ = tube.patch_net();
  PlateCircle circle;
  UvLine ring{0, 0.4, 4, 0.4, 4};
};

TEST_F(CenterCurve, TracesTheAxisOfTheCornerBetweenTheLines) {
  KernelOperation op;
  CurvePair k(&floor_net_, 1, &c1.desc, &wall_net_, 1, &c2.desc);
  MarchCurve* traced = nullptr;
  int code = -1;
  const std::string text =
      kernel_quiet_run([&] { code = trace_center_curve(k.s[0], k.s[1], k.c[0], k.c[1], 0, 4, 0.01, &traced); });
  ASSERT_EQ(code, 0) << text;
  ASSERT_GE(traced->count, 2);
  EXPECT_EQ(traced->solver_pointer[0], k.s[0]);
  EXPECT_EQ(traced->solver_int[0], 1);
  EXPECT_EQ(traced->m_eps, 0.01);
  EXPECT_EQ(traced->closed, 0);
  for (const MarchPosition* p = traced->first; p; p = p->next) {
    EXPECT_NEAR(p->x[5], 1.0, 1e-9);
    EXPECT_NEAR(p->x[7], 1.0, 1e-9);
    EXPECT_NEAR(p->x[8], p->x[6], 1e-9);  // s1 = y
    EXPECT_NEAR(p->x[9], p->x[6], 1e-9);  // s2 = y
    double f[9];
    center_eval_values(p->x, f, nullptr);
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(f[i], 0.0, 1e-9) << i;
  }
  EXPECT_NEAR(traced->first->x[6], 0.0, 1e-9);
  EXPECT_NEAR(traced->last->x[6], 4.0, 1e-9);
}

TEST_F(CenterCurve, PointTolerancesFollowTheTolerance) {
  // m_peps = c / 50, raised to 1e-4.
  struct Case {
    double c, m_peps;
  } cases[] = {{0.05, 1e-3}, {0.01, 2e-4}, {0.001, 1e-4}};
  for (const Case& t : cases) {
    KernelOperation op;
    CurvePair k(&floor_net_, 1, &c1.desc, &wall_net_, 1, &c2.desc);
    MarchCurve* traced = nullptr;
    int code = -1;
    kernel_quiet_run([&] { code = trace_center_curve(k.s[0], k.s[1], k.c[0], k.c[1], 0, 4, t.c, &traced); });
    ASSERT_EQ(code, 0) << t.c;
    EXPECT_DOUBLE_EQ(traced->first->m_peps, t.m_peps) << t.c;
  }
}

TEST_F(CenterCurve, ClosedFirstCurveReusesItsFirstInitialPoint) {
  KernelOperation op;
  CurvePair k(&plate_net_, 1, &circle.desc, &tube_net_, -1, &ring.desc);
  CenterCurveState& st = kernel_context().center_curve;
  st = CenterCurveState{};
  st.s1 = k.s[0];
  st.s2 = k.s[1];
  st.curve1 = k.c[0];
  st.curve2 = k.c[1];
  ASSERT_EQ(k.c[0]->closed, 1);
  double x[2][10] = {}, t[2][10] = {};
  TerminationPoint p[2];
  int codes[2] = {-1, -1};
  const std::string text = kernel_quiet_run([&] {
    codes[0] = center_initial_point(0.0, &p[0], x[0], t[0]);
    // The curve's end is its start: the same (u, v).
    codes[1] = center_initial_point(4.0, &p[1], x[1], t[1]);
  });
  ASSERT_EQ(codes[0], 0) << text;
  ASSERT_EQ(codes[1], 0) << text;
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(x[1][i], x[0][i]) << i;
    EXPECT_EQ(t[1][i], t[0][i]) << i;
    EXPECT_EQ(t[0][i], i == 8 ? 1.0 : 0.0) << i;
  }
  // The centre lies 1 above the plate and 1 inside the tube.
  EXPECT_NEAR(std::hypot(x[0][5], x[0][6]), 4.0, 2e-3);
  EXPECT_NEAR(x[0][7], 1.0, 2e-3);
  EXPECT_EQ(center_curve2_closed(), 1);
  // The tube is periodic in u: a u2 one period off leaves F7 as it was.
  double f[9], g[9], y[10];
  std::copy(x[0], x[0] + 10, y);
  y[3] += 4;
  center_eval_values(x[0], f, nullptr);
  center_eval_values(y, g, nullptr);
  EXPECT_NEAR(g[7], f[7], 1e-12);
  EXPECT_NEAR(f[7], 0.0, 1e-9);
}

TEST_F(CenterCurve, ClosedSecondCurveGivesAClosedRing) {
  PatchNet out{};
  int code = -1;
  const std::string text = kernel_quiet_run([&] {
    // The centre curve and the fit to 1e-3.
    code = curve_blend_driver(&plate_net_, 1, &circle.desc, &tube_net_, -1, &ring.desc, 0, 1, 1e-6, &out);
  });
  ASSERT_EQ(code, 0) << text;
  ASSERT_GE(out.n, 4);
  EXPECT_EQ(out.closed, 1);
  // A quarter torus about the circle of radius 4 at z = 1, tube radius 1,
  // its ends one.
  std::vector<std::vector<double>> ends;
  for_each_net_point(out, 8, [&](int i, int j, const double* p) {
    EXPECT_NEAR(std::hypot(std::hypot(p[0], p[1]) - 4, p[2] - 1), 1.0, 2e-3) << i << " " << j;
    EXPECT_LT(std::hypot(p[0], p[1]), 5.002);
    EXPECT_GT(p[2], -0.002);
    if (j == 4 && (i == 0 || i == 8 * out.n)) ends.emplace_back(p, p + 3);
  });
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NEAR(dvec3_dist(ends[0].data(), ends[1].data()), 0.0, 1e-6);
  free_patch_net_points(&out);
}

TEST_F(CenterCurve, StripFollowsBothBoundaryCurves) {
  PatchNet out{};
  int code = -1;
  const std::string text = kernel_quiet_run([&] {
    code = curve_blend_driver(&floor_net_, 1, &c1.desc, &wall_net_, 1, &c2.desc, 0, 1, 1e-4, &out);
  });
  ASSERT_EQ(code, 0) << text;
  ASSERT_GE(out.n, 1);
  EXPECT_EQ(out.closed, 0);
  for_each_net_point(out, 10, [&](int i, int j, const double* p) {
    EXPECT_NEAR(std::hypot(p[0] - 1, p[2] - 1), 1.0, 3e-4) << i << " " << j;
    // Row 0 on the floor's line, the last row on the wall's.
    if (j == 0) {
      EXPECT_NEAR(std::hypot(p[0] - 1, p[2]), 0.0, 1e-9) << i;
    }
    if (j == 10) {
      EXPECT_NEAR(std::hypot(p[0], p[2] - 1), 0.0, 1e-9) << i;
    }
  });
  free_patch_net_points(&out);
}

TEST_F(CenterCurve, MissingOrDegenerateStartsBuildNothing) {
  // The floor's side reversed: its normal line points away from the wall's
  // and no initial point exists; a floor whose first row is one point has
  // no normal at the line's start (kernel error 1).
  TestNet pinched = make_net(1, 4, [](int r, int k, double* out) {
    out[0] = r == 0 ? 1.0 : -2 + 2 * k;
    out[1] = r / 3.0;
    out[2] = 0;
  });
  PatchNet pinched_net = pinched.patch_net();
  struct Case {
    PatchNet* floor;
    int side;
    const char* text;
  } cases[] = {{&floor_net_, -1, "Initial point not found!\n"}, {&pinched_net, 1, "*** ERROR IN BLENDING: 1\n"}};
  for (const Case& t : cases) {
    PatchNet out{};
    int code = -1;
    testing::internal::CaptureStdout();
    code = curve_blend_driver(t.floor, t.side, &c1.desc, &wall_net_, 1, &c2.desc, 0, 1, 1e-4, &out);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1) << t.text;
    EXPECT_EQ(out.net, nullptr) << t.text;
    EXPECT_EQ(out.n, 0) << t.text;
    EXPECT_NE(text.find(t.text), std::string::npos) << text;
  }
}

// The centre-driven section between the floor's line x = 1 and the wall's
// line z = 1 + y / 4: the centre (1, y, 1 + y / 4) is 1 + y / 4 above the
// floor and 1 from the wall.
struct SlopedSections : FloorAndWall {
  FreshKernelContext fresh_;
  KernelOperation op;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  SlopedSections() {
    new_kernel_surface(&floor_net_, &a);
    new_kernel_surface(&wall_net_, &b);
  }
  // The position at y and its unit tangent along y.
  struct Position {
    double x[10], t[10];
    MarchPosition p;
    explicit Position(double y) {
      const double z = 1 + y / 4;
      const double xs[10] = {0, 0.5, y, y, (z + 2) / 5, 1, y, z, y, y};
      const double ts[10] = {0, 0, 1, 1, 0.05, 0, 1, 0.25, 1, 1};
      double len = 0;
      for (int i = 1; i <= 9; ++i) len += ts[i] * ts[i];
      len = std::sqrt(len);
      for (int i = 0; i < 10; ++i) {
        x[i] = xs[i];
        t[i] = ts[i] / len;
      }
      p.x = x;
      p.tangent_out = p.tangent_in = t;
      p.n = 9;
    }
  };
  void section(double y, BlendSection* s) {
    Position p(y);
    *s = BlendSection{};
    s->position = &p.p;
    blend_sections_init_surfaces(a, b, 1, 1, &p.p);
    section_at_position(&p.p, s);
    s->position = nullptr;
  }
};

TEST(CenterSections, HandlesAndTheirRatesFollowTheCentre) {
  SlopedSections f;
  set_section_kind(1);
  BlendSection s{}, lo{}, hi{};
  const double y = 1.2, h = 1e-5;
  f.section(y, &s);
  f.section(y - h, &lo);
  f.section(y + h, &hi);
  set_section_kind(0);
  // Perpendicular normals: the handle at the floor is (4/3) tan(22.5 deg)
  // times the distance to the wall's contact, along -x; the one at the wall
  // that times the floor's distance, along -z.
  const double k = 4.0 / 3.0 * std::tan(M_PI / 8), z = 1 + y / 4;
  EXPECT_NEAR(s.row[1][0], 1 - k * 1.0, 1e-12);
  EXPECT_NEAR(s.row[1][2], 0.0, 1e-12);
  EXPECT_NEAR(s.row[2][0], 0.0, 1e-12);
  EXPECT_NEAR(s.row[2][2], z - k * z, 1e-12);
  // The four row derivatives, scaled together, against central differences.
  double d[12], len = 0;
  for (int r = 0; r < 4; ++r)
    for (int m = 0; m < 3; ++m) {
      d[3 * r + m] = (hi.row[r][m] - lo.row[r][m]) / (2 * h);
      len += d[3 * r + m] * d[3 * r + m];
    }
  len = std::sqrt(len);
  for (int r = 0; r < 4; ++r)
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(s.row_tangent[r][m], d[3 * r + m] / len, 1e-8) << r << " " << m;
}

TEST(CenterSections, NearlyOppositeNormalsAreRefused) {
  // The floor and a ceiling facing it: |nA + nB|^2 = 0.
  FreshKernelContext fresh;
  KernelOperation op;
  TestNet floor = floor_net(4), ceiling = floor_net(4);
  for (std::size_t i = 2; i < ceiling.p.size(); i += 3) ceiling.p[i] = 2;
  PatchNet fa = floor.patch_net(), fb = ceiling.patch_net();
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(&fa, &a);
  new_kernel_surface(&fb, &b);
  double x[10] = {0, 0.5, 1, 0.5, 1, 1, 1, 1, 1, 1}, t[10] = {0, 0, 1, 0, 1, 0, 1, 0, 1, 1};
  MarchPosition p;
  p.x = x;
  p.tangent_out = p.tangent_in = t;
  p.n = 9;
  BlendSection s{};
  s.position = &p;
  set_section_kind(1);
  blend_sections_init_surfaces(a, b, 1, -1, &p);
  kernel_error_text([&] { section_at_position(&p, &s); }, 7);
  set_section_kind(0);
}

}  // namespace

}  // namespace surfaces_kernel_center_curve_test
