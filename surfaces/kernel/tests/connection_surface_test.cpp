#include "surfaces/kernel/connection_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_connection_surface_test {

namespace {

constexpr double kTol = 1e-3;

// The points of the result net's row r (4 rows of 3n + 1).
std::vector<const double*> net_row(const PatchNet& net, int r) {
  std::vector<const double*> out;
  const int columns = 3 * net.n + 1;
  for (int k = 0; k < columns; ++k) out.push_back(net.net + 3 * (static_cast<std::size_t>(r) * columns + k));
  return out;
}

// Rows 1 and 2 of a strip between the floor and the wall in the floor's and
// the wall's planes, pulled towards the corner.
void expect_inner_rows_in_the_planes(const PatchNet& out) {
  for (const double* p : net_row(out, 1)) {
    EXPECT_NEAR(p[2], 0, 25 * kTol);
    EXPECT_LT(p[0], 0.9);
  }
  for (const double* p : net_row(out, 2)) {
    EXPECT_NEAR(p[0], 0, 25 * kTol);
    EXPECT_LT(p[2], 0.9);
  }
}

class ConnectionSurface : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;
  // x = 1 on the floor and z = 1 on the wall, along y from 0 to 4; the strip
  // leaves the floor towards the wall (side -1) and the wall downwards.
  UvLine c1{0.5, 0, 0.5, 4, 4}, c2{0, 0.6, 4, 0.6, 4};

  RailInput floor_rail(double t0, double t1, double tension = 1) {
    RailInput r;
    r.net = &floor_net_;
    r.curve = &c1.desc;
    r.start = t0;
    r.end = t1;
    r.tension_start = r.tension_end = tension;
    r.side = -1;
    return r;
  }
  RailInput wall_rail(double t0, double t1, double tension = 1) {
    RailInput r = floor_rail(t0, t1, tension);
    r.net = &wall_net_;
    r.curve = &c2.desc;
    r.side = 1;
    return r;
  }
  // count pieces of equal length from y = 0 to 4, linked.
  std::vector<ConnectionPieceInput> chain(int count, double tension = 1) {
    std::vector<ConnectionPieceInput> pieces(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const double t0 = 4.0 * i / count, t1 = 4.0 * (i + 1) / count;
      pieces[static_cast<std::size_t>(i)].a = floor_rail(t0, t1, tension);
      pieces[static_cast<std::size_t>(i)].b = wall_rail(t0, t1, tension);
    }
    for (int i = 0; i + 1 < count; ++i)
      pieces[static_cast<std::size_t>(i)].next = &pieces[static_cast<std::size_t>(i) + 1];
    return pieces;
  }
  int run(const ConnectionPieceInput* pieces, PatchNet* out, std::string* text = nullptr) {
    int code = -1;
    testing::internal::CaptureStdout();
    code = connection_surface(pieces, kTol, out);
    const std::string t = testing::internal::GetCapturedStdout();
    if (text) *text = t;
    return code;
  }
};

TEST_F(ConnectionSurface, TwentyPiecesPassAndTwentyOneAreRefused) {
  struct Case {
    int pieces, result;
  } cases[] = {{1, 0}, {20, 0}, {21, 1}};
  for (const Case& c : cases) {
    std::vector<ConnectionPieceInput> pieces = chain(c.pieces);
    PatchNet out{};
    std::string text;
    EXPECT_EQ(run(pieces.data(), &out, &text), c.result) << c.pieces << "\n" << text;
    if (c.result != 0) {
      EXPECT_EQ(out.net, nullptr);
      continue;
    }
    ASSERT_GE(out.n, 1);
    EXPECT_EQ(out.m, 1);
    EXPECT_EQ(out.closed, 0);
    // Row 0 on the floor's line, row 3 on the wall's.
    for (const double* p : net_row(out, 0)) {
      EXPECT_NEAR(p[0], 1, 25 * kTol);
      EXPECT_NEAR(p[2], 0, 25 * kTol);
    }
    for (const double* p : net_row(out, 3)) {
      EXPECT_NEAR(p[0], 0, 25 * kTol);
      EXPECT_NEAR(p[2], 1, 25 * kTol);
    }
    expect_inner_rows_in_the_planes(out);
    EXPECT_NEAR(net_row(out, 0).front()[1], 0, 1e-9);
    EXPECT_NEAR(net_row(out, 0).back()[1], 4, 1e-9);
    free_patch_net_points(&out);
  }
}

TEST_F(ConnectionSurface, ReversedRunsGiveTheStripBackwards) {
  // Both rails from y = 4 down to 0: the cross directions turn with them.
  std::vector<ConnectionPieceInput> pieces = chain(1);
  for (RailInput* r : {&pieces[0].a, &pieces[0].b}) {
    r->start = 4;
    r->end = 0;
    r->direction = -1;
    r->side = -r->side;
  }
  PatchNet out{};
  std::string text;
  ASSERT_EQ(run(pieces.data(), &out, &text), 0) << text;
  EXPECT_NEAR(net_row(out, 0).front()[1], 4, 1e-9);
  EXPECT_NEAR(net_row(out, 0).back()[1], 0, 1e-9);
  expect_inner_rows_in_the_planes(out);
  free_patch_net_points(&out);
}

TEST_F(ConnectionSurface, ZeroTensionLeavesTheInnerRowsOnTheRails) {
  std::vector<ConnectionPieceInput> pieces = chain(2, 0.0);
  PatchNet out{};
  std::string text;
  ASSERT_EQ(run(pieces.data(), &out, &text), 0) << text;
  const std::vector<const double*> rows[4] = {net_row(out, 0), net_row(out, 1), net_row(out, 2), net_row(out, 3)};
  for (std::size_t k = 0; k < rows[0].size(); ++k)
    for (int m = 0; m < 3; ++m) {
      EXPECT_NEAR(rows[1][k][m], rows[0][k][m], 1e-9) << k;
      EXPECT_NEAR(rows[2][k][m], rows[3][k][m], 1e-9) << k;
    }
  free_patch_net_points(&out);
}

TEST_F(ConnectionSurface, RefusedInputsBuildNothing) {
  // A bent joint (1.85 degrees: the dot product below 0.9995; 1.75 passes),
  // pieces that do not meet, a rail that is one point, no piece, a first
  // check word that is not 0.
  auto bent = [&](double degrees, std::vector<ConnectionPieceInput>* pieces, UvLine** kink) {
    const double a = degrees * M_PI / 180;
    *kink = new UvLine(0.5, 2, 0.5 + 2 * std::sin(a) / 6, 2 + 2 * std::cos(a), 2);
    *pieces = chain(2);
    (*pieces)[1].a.curve = &(*kink)->desc;
    (*pieces)[1].a.start = 0;
    (*pieces)[1].a.end = 2;
  };
  struct Case {
    const char* what;
    double degrees;
    int result;
  } cases[] = {{"0 degrees", 0, 0}, {"1.75 degrees", 1.75, 0}, {"1.85 degrees", 1.85, 1}};
  for (const Case& c : cases) {
    std::vector<ConnectionPieceInput> pieces;
    UvLine* kink = nullptr;
    bent(c.degrees, &pieces, &kink);
    PatchNet out{};
    EXPECT_EQ(run(pieces.data(), &out), c.result) << c.what;
    if (out.net) free_patch_net_points(&out);
    delete kink;
  }
  {
    std::vector<ConnectionPieceInput> pieces = chain(2);
    pieces[1].a.start = 2.01;  // 0.01 past the first piece's end
    PatchNet out{};
    EXPECT_EQ(run(pieces.data(), &out), 1);
    EXPECT_EQ(out.net, nullptr);
  }
  {
    UvLine point(2, 0.6, 2, 0.6, 1);
    std::vector<ConnectionPieceInput> pieces = chain(1);
    pieces[0].b.curve = &point.desc;
    pieces[0].b.start = 0;
    pieces[0].b.end = 1;
    PatchNet out{};
    EXPECT_EQ(run(pieces.data(), &out), 1);
    EXPECT_EQ(out.net, nullptr);
  }
  {
    PatchNet out{};
    EXPECT_EQ(connection_surface(nullptr, kTol, &out), 1);
    std::vector<ConnectionPieceInput> pieces = chain(1);
    pieces[0].check = 1;
    EXPECT_EQ(connection_surface(pieces.data(), kTol, &out), 1);
    EXPECT_EQ(out.net, nullptr);
  }
}

TEST(ConnectionRails, PeriodicParametersComeIntoRange) {
  KernelUVCurve c;
  c.n = 4;
  const double cases[][2] = {{-0.5, 3.5}, {9.25, 1.25}, {4, 4}, {0, 0}, {-8, 0}, {1e9 + 0.5, 0.5}};
  for (const auto& t : cases) EXPECT_DOUBLE_EQ(periodic_param(&c, t[0]), t[1]) << t[0];
}

class ConnectionRing : public ::testing::TestWithParam<double> {};

TEST_P(ConnectionRing, OneClosedPieceGivesAClosedStrip) {
  // From the tube's circle at z = 1 (radius 5, normal inwards) down to the
  // plate's circle of radius 4.
  FreshKernelContext fresh;
  TestNet tube = tube_net(), plate = plate_net();
  PatchNet tube_net_ = tube.patch_net(), plate_net_ = plate.patch_net();
  UvLine ring(0, 0.4, 4, 0.4, 4);
  PlateCircle circle;
  ConnectionPieceInput piece;
  piece.a.net = &tube_net_;
  piece.a.curve = &ring.desc;
  // A run whose start is its end walks the whole closed curve.
  piece.a.start = 0;
  piece.a.end = GetParam();
  piece.a.side = -1;
  piece.a.orientation = -1;
  piece.b.net = &plate_net_;
  piece.b.curve = &circle.desc;
  piece.b.start = 0;
  piece.b.end = 4;
  PatchNet out{};
  testing::internal::CaptureStdout();
  const int code = connection_surface(&piece, kTol, &out);
  const std::string text = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(out.closed, 1);
  ASSERT_GE(out.n, 4);
  const std::vector<const double*> rows[4] = {net_row(out, 0), net_row(out, 1), net_row(out, 2), net_row(out, 3)};
  for (int m = 0; m < 3; ++m)
    for (int row = 0; row < 4; ++row) EXPECT_NEAR(rows[row].front()[m], rows[row].back()[m], 1e-6);
  {
    KernelOperation op;
    KernelSurface* s = nullptr;
    new_kernel_surface(&out, &s);
    // The edge v = 0 on the tube's circle, its cross tangent in the tube's
    // tangent plane (no radial part) and pointing down; the edge v = 1 on
    // the plate's circle, its cross tangent in the plate's plane, outwards.
    for (int i = 0; i <= 10 * out.n; ++i) {
      double a[12], b[12];
      INQ_SURF(s, i / 10.0, 0, 1, a);
      INQ_SURF(s, i / 10.0, 1, 1, b);
      const double* sv_a = a + 3;
      const double* sv_b = b + 3;
      const double ra = std::hypot(a[0], a[1]), rb = std::hypot(b[0], b[1]);
      EXPECT_NEAR(ra, 5, 25 * kTol) << i;
      EXPECT_NEAR(a[2], 1, 25 * kTol) << i;
      EXPECT_NEAR(rb, 4, 25 * kTol) << i;
      EXPECT_NEAR(b[2], 0, 25 * kTol) << i;
      const double la = std::sqrt(sv_a[0] * sv_a[0] + sv_a[1] * sv_a[1] + sv_a[2] * sv_a[2]);
      const double lb = std::sqrt(sv_b[0] * sv_b[0] + sv_b[1] * sv_b[1] + sv_b[2] * sv_b[2]);
      EXPECT_NEAR((sv_a[0] * a[0] + sv_a[1] * a[1]) / (ra * la), 0, 80 * kTol) << i;
      EXPECT_LT(sv_a[2], 0) << i;
      EXPECT_NEAR(sv_b[2] / lb, 0, 80 * kTol) << i;
      EXPECT_LT(sv_b[0] * b[0] + sv_b[1] * b[1], 0) << i;
    }
  }
  free_patch_net_points(&out);
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, ConnectionRing, ::testing::Values(4.0, 0.0));

}  // namespace

}  // namespace surfaces_kernel_connection_surface_test
