// Result curves into trim groups and 3D curve groups, and the frame and strip
// loops over a parameter domain.
#include "surfaces/result_curve_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <limits>
#include <vector>

#include "core/geometry.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/traced_curve_fit.h"
#include "surfaces/kernel_bridge.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/surface_services.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/trim_domain_clip.h"

namespace surfaces_result_curve_records_test {

namespace {

// A buffer holding a copy of the tree; freed with the fixture.
struct Buffer {
  explicit Buffer(const Words& tree = {}) {
    if (tree.empty()) return;
    EXPECT_NE(ensure_buffer_capacity(&b, tree.size()), 0);
    std::copy(tree.begin(), tree.end(), b.root);
  }
  ~Buffer() { free_record_buffer(&b); }
  RecordBuffer b;
};

struct Kid {
  int32_t listtype, subtype;
  std::vector<float> xs;
};

std::vector<Kid> kids(int32_t* group) {
  std::vector<Kid> out;
  for (int32_t* c : child_records(group)) {
    Kid k{rec_listtype(c), rec_subtype(c), {}};
    for (int i = 0; i < rec_datalen(c); ++i) k.xs.push_back(word_float(c[rec_headlen(c) + i]));
    out.push_back(k);
  }
  return out;
}

class ResultCurveRecords : public ::testing::Test {
 protected:
  void TearDown() override {
    trim_switches_reset();
    hit_collection_switch = 0;
    hit_collection_count = 0;
  }
};

TEST_F(ResultCurveRecords, TheFrameGoesFirstWithItsMargin) {
  Buffer buf;
  ASSERT_NE(buffer_append_new_record(&buf.b, NODE, INTERSET2, nullptr), nullptr);
  int32_t* g = buf.b.root;
  ASSERT_EQ(add_param_strip_trim(&g, 0, 0, 3, 1, &buf.b), 1);
  ASSERT_EQ(add_param_rect_trim(4, 2, &g, 1, &buf.b), 1);
  EXPECT_EQ(g, buf.b.root);
  const std::vector<Kid> k = kids(g);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].listtype, POLYG2);
  EXPECT_EQ(k[0].subtype, FRAME);
  EXPECT_EQ(k[0].xs, (std::vector<float>{-1, -1, 5, -1, 5, 3, -1, 3}));
  EXPECT_EQ(k[1].listtype, POLYG2);
  EXPECT_EQ(k[1].subtype, INTER);
  EXPECT_EQ(k[1].xs, (std::vector<float>{3, 0, 3, 1, 0, 1, 0, 0, 0.25f, 0, 1.25f, 0, 2.25f, 0, 2.75f, 0}));
}

TEST_F(ResultCurveRecords, AStripOfNoSensibleSizeIsRefused) {
  Buffer buf;
  ASSERT_NE(buffer_append_new_record(&buf.b, NODE, INTERSET2, nullptr), nullptr);
  int32_t* g = buf.b.root;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::array<float, 4>> cases = {
      {0, 0, nan, 1}, {0, 0, inf, 1}, {0, 0, 1e30f, 1}, {0, 0, 2 * kMaxStripPatches, 1},
      {0, 0, -1, 1}, {nan, 0, 3, 1}, {0, -inf, 3, 1}, {0, 0, 3, nan}};
  for (const auto& k : cases) EXPECT_EQ(add_param_strip_trim(&g, k[0], k[1], k[2], k[3], &buf.b), 0) << k[2];
  EXPECT_TRUE(kids(g).empty());
  ASSERT_EQ(add_param_strip_trim(&g, 0, 0, kMaxStripPatches, 1, &buf.b), 1);
  EXPECT_EQ(kids(g).front().xs.size(), 8 + 2 * (static_cast<std::size_t>(kMaxStripPatches) + 1));
}

// A result curve on one or two surfaces from (u, v) points of each.
KernelResultCurve* result_curve(const std::vector<std::array<double, 2>>& s1,
                                const std::vector<std::array<double, 2>>& s2, bool closed) {
  KernelResultCurve* c = new_result_curve();
  const int n = static_cast<int>(s1.size());
  EXPECT_EQ(size_result_curve(c, n, s2.empty() ? 1 : 2), 1);
  for (int i = 0; i < n; ++i) {
    c->param(0, i)[0] = s1[static_cast<std::size_t>(i)][0];
    c->param(0, i)[1] = s1[static_cast<std::size_t>(i)][1];
    if (!s2.empty()) {
      c->param(1, i)[0] = s2[static_cast<std::size_t>(i)][0];
      c->param(1, i)[1] = s2[static_cast<std::size_t>(i)][1];
    }
    c->point(i)[0] = s1[static_cast<std::size_t>(i)][0];
    c->point(i)[1] = s1[static_cast<std::size_t>(i)][1];
    c->point(i)[2] = 7;
  }
  c->closed = closed ? 1 : 0;
  return c;
}

std::vector<std::array<double, 2>> ring(double cu, double cv, double r, int k) {
  std::vector<std::array<double, 2>> pts;
  for (int i = 0; i < k; ++i)
    pts.push_back({cu + r * std::cos(2 * M_PI * i / k), cv + r * std::sin(2 * M_PI * i / k)});
  return pts;
}

struct Nets {
  PatchNet a, b;
  Nets() {
    a.n = 4, a.m = 2;
    b.n = 3, b.m = 3;
  }
};

TEST_F(ResultCurveRecords, AClosedCurveBecomesTheFrameAndOneLoop) {
  Nets nets;
  KernelResultList list;
  list.surface1 = &nets.a;
  list.surface2 = &nets.b;
  list.append(result_curve(ring(2, 1, 0.5, 24), ring(1.5, 1.5, 0.5, 24), true));
  for (int type : {1, 2}) {
    Buffer out;
    ASSERT_EQ(result_curves_to_model(&list, type, &out.b, 0), 1);
    EXPECT_EQ(rec_subtype(out.b.root), INTERSET2);
    const std::vector<Kid> k = kids(out.b.root);
    ASSERT_EQ(k.size(), 2u) << type;
    const float a = type == 1 ? 5 : 4, b = type == 1 ? 3 : 4;
    EXPECT_EQ(k[0].xs, (std::vector<float>{-1, -1, a, -1, a, b, -1, b}));
    EXPECT_EQ(k[1].listtype, POLYG2);
    EXPECT_EQ(k[1].subtype, INTER);
    // Thinned, but still around the circle of surface 1's points.
    EXPECT_GE(k[1].xs.size(), 8u);
    const float cu = type == 1 ? 2 : 1.5f, cv = type == 1 ? 1 : 1.5f;
    for (std::size_t i = 0; i + 1 < k[1].xs.size(); i += 2)
      EXPECT_NEAR(std::hypot(k[1].xs[i] - cu, k[1].xs[i + 1] - cv), 0.5, 1e-5);
  }
}

TEST_F(ResultCurveRecords, TwoHalvesOfALoopComeBackJoinedAndThinnedIntoOneLoop) {
  // 40 points around the square [1, 1.2] x [0.5, 0.7], 10 a side (sides
  // shorter than the thinning's longest segment), as two open curves of 21
  // points that meet at both ends.
  std::vector<std::array<double, 2>> loop;
  for (int i = 0; i < 10; ++i) loop.push_back({1 + 0.02 * i, 0.5});
  for (int i = 0; i < 10; ++i) loop.push_back({1.2, 0.5 + 0.02 * i});
  for (int i = 0; i < 10; ++i) loop.push_back({1.2 - 0.02 * i, 0.7});
  for (int i = 0; i < 10; ++i) loop.push_back({1, 0.7 - 0.02 * i});
  loop.push_back(loop.front());
  Nets nets;
  KernelResultList list;
  list.surface1 = &nets.a;
  list.append(result_curve({loop.begin(), loop.begin() + 21}, {}, false));
  list.append(result_curve({loop.begin() + 20, loop.end()}, {}, false));
  Buffer out;
  ASSERT_EQ(result_curves_to_model(&list, 1, &out.b, 0), 1);
  const std::vector<Kid> k = kids(out.b.root);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[1].listtype, POLYG2);
  // Thinned along the straight runs (from 40 points), every point still on
  // the square, its four corners kept.
  const std::vector<float>& xs = k[1].xs;
  EXPECT_LE(xs.size(), 24u) << testing::PrintToString(xs);
  for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
    const bool on_u = std::fabs(xs[i] - 1) < 1e-6f || std::fabs(xs[i] - 1.2f) < 1e-6f;
    const bool on_v = std::fabs(xs[i + 1] - 0.5f) < 1e-6f || std::fabs(xs[i + 1] - 0.7f) < 1e-6f;
    EXPECT_TRUE(on_u || on_v) << xs[i] << " " << xs[i + 1];
  }
  for (const std::array<float, 2> c : {std::array<float, 2>{1, 0.5f}, {1.2f, 0.5f}, {1.2f, 0.7f}, {1, 0.7f}}) {
    bool found = false;
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
      found = found || (std::fabs(xs[i] - c[0]) < 1e-6f && std::fabs(xs[i + 1] - c[1]) < 1e-6f);
    EXPECT_TRUE(found) << c[0] << " " << c[1];
  }
}

TEST_F(ResultCurveRecords, AnOpenCurveFromEdgeToEdgeIsClosedOutside) {
  Nets nets;
  KernelResultList list;
  list.surface1 = &nets.a;
  std::vector<std::array<double, 2>> pts;
  for (int i = 0; i <= 8; ++i) pts.push_back({0.5 * i, 0.5 + 0.1 * i});
  list.append(result_curve(pts, {}, false));
  Buffer out;
  ASSERT_EQ(result_curves_to_model(&list, 1, &out.b, 0), 1);
  const std::vector<Kid> k = kids(out.b.root);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[1].listtype, POLYG2);
  const std::vector<float>& xs = k[1].xs;
  EXPECT_EQ(xs[0], 4.5f);
  EXPECT_EQ(xs[xs.size() - 1], 2.5f);
}

TEST_F(ResultCurveRecords, FittedCurvesBecomeBezierRecordsJoinedAcrossTheirStart) {
  Nets nets;
  KernelResultList list;
  list.surface1 = &nets.a;
  KernelResultCurve* c = result_curve({{0, 0}, {1, 1}}, {}, false);
  // Segments: A (1,1)->(2,1), a jump, B (3,1)->(3,2), C (3,2)->(1,1).
  c->fit[0].points = {1, 1, 1.3, 1, 1.6, 1, 2, 1,  3, 1, 3, 1.3, 3, 1.6, 3, 2,  3, 2, 2, 1.6, 1.5, 1.3, 1, 1};
  list.append(c);
  Buffer out;
  ASSERT_EQ(result_curves_to_model(&list, 1, &out.b, 1), 1);
  const std::vector<Kid> k = kids(out.b.root);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[1].listtype, BEZ_CURV2);
  EXPECT_EQ(k[1].subtype, PDATA);
  // B and C, then A: the run that ends where the first begins goes first.
  ASSERT_EQ(k[1].xs.size(), 24u);
  EXPECT_EQ(k[1].xs[0], 3.0f);
  EXPECT_EQ(k[1].xs[16], 1.0f);
  EXPECT_EQ(k[1].xs[23], 1.0f);
  EXPECT_EQ(k[1].xs[22], 2.0f);
}

// A flat grid of one patch over [0, 4] x [0, 4] (x along a row) with a trim
// group of one loop, in a buffer: the surface at offset `surface`, the group
// after it.
struct ClipScene {
  ClipScene(const std::vector<float>& loop) {
    const Words s = grid_surface(BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
      p[0] = 4.0f * static_cast<float>(c - 1) / 3, p[1] = 4.0f * static_cast<float>(r - 1) / 3, p[2] = 0;
    });
    const Words g = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2),
                              {point_list(POLYG2, INTER, get_header_length_for_subtype(INTER), loop)});
    const Words tree = node_list(ROOT, 99, {s, g});
    buf = std::make_unique<Buffer>(tree);
    trim_switches().clip_buffer = &buf->b;
    trim_switches().trim_clip_surface = 99;
    trim_switches().trim_clip_group = 99 + static_cast<std::ptrdiff_t>(s.size());
  }
  std::unique_ptr<Buffer> buf;
};

TEST_F(ResultCurveRecords, SpacePiecesStayInsideTheTrimmedRegion) {
  // The region: u in [0.45, 0.75] of the one patch (parameters 0..1).
  ClipScene scene({0.45f, 0, 0.75f, 0, 0.75f, 1, 0.45f, 1});
  Nets nets;
  KernelResultList list;
  list.surface1 = &nets.a;
  std::vector<std::array<double, 2>> across, outside;
  for (int i = 0; i <= 10; ++i) {
    across.push_back({0.1 * i, 0.5});
    outside.push_back({0.1 * i, 0.5});
  }
  for (auto& p : outside) p[0] *= 0.4;
  list.append(result_curve(across, {}, false));
  list.append(result_curve(outside, {}, false));
  hit_collection_switch = 1;
  Buffer out;
  ASSERT_EQ(result_curves_to_model(&list, 3, &out.b, 0), 1);
  EXPECT_EQ(rec_subtype(out.b.root), INTERSET3);
  const std::vector<Kid> k = kids(out.b.root);
  // The curve that never enters gives nothing; the other one piece from the
  // entry crossing (x = 4 u = 1.8) to the exit (3), the surface's points at
  // z 0 and the curve's at 7.
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].listtype, POLYL3);
  const std::vector<float>& xs = k[0].xs;
  ASSERT_EQ(xs.size(), 3u * 5);
  EXPECT_NEAR(xs[0], 1.8, 1e-5);
  EXPECT_NEAR(xs[1], 2.0, 1e-5);
  EXPECT_NEAR(xs[2], 0.0, 1e-6);
  EXPECT_NEAR(xs[3], 0.5, 1e-6);  // the space point of u = 0.5
  EXPECT_EQ(xs[5], 7.0f);
  EXPECT_NEAR(xs[12], 3.0, 1e-5);
}

TEST_F(ResultCurveRecords, WithoutAClipGroupEverySpacePointIsOnePiece) {
  Nets nets;
  KernelResultList list;
  list.surface1 = &nets.a;
  list.append(result_curve({{0, 0}, {1, 0}, {2, 0}}, {}, false));
  // Two points at one place in x and y: dropped.
  KernelResultCurve* c = result_curve({{5, 5}, {5, 5}}, {}, false);
  c->point(1)[2] = 9;
  list.append(c);
  Buffer out;
  ASSERT_EQ(result_curves_to_model(&list, 3, &out.b, 0), 1);
  const std::vector<Kid> k = kids(out.b.root);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].xs, (std::vector<float>{0, 0, 7, 1, 0, 7, 2, 0, 7}));
}

TEST_F(ResultCurveRecords, ACurveInsideTheOtherSurfacesTrimsIsOnePiece) {
  // Surface 2's region: the whole of [0.1, 0.9]^2.
  ClipScene scene({0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f});
  trim_switches().trim_clip_enabled = 1;
  Nets nets;
  KernelResultList list;
  list.surface1 = &nets.a;
  list.append(result_curve(ring(2, 1, 0.5, 24), ring(0.5, 0.5, 0.2, 24), true));
  // Half outside: cut where surface 2's points leave the region.
  list.append(result_curve(ring(2, 1, 0.5, 24), ring(0.85, 0.5, 0.2, 24), true));
  Buffer out;
  ASSERT_EQ(result_curves_to_model(&list, 1, &out.b, 0), 1);
  const std::vector<Kid> k = kids(out.b.root);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[1].listtype, POLYG2);
  EXPECT_EQ(k[2].listtype, POLYL2);
  // The cut piece ends on the crossings with surface 2's u = 0.9, where the
  // angle's cosine is 0.25: surface 1's u = 2 + 0.5 / 4 on both ends, and the
  // piece runs round the left.
  const std::vector<float>& xs = k[2].xs;
  EXPECT_NEAR(xs[0], 2.125, 2e-3);
  EXPECT_NEAR(xs[xs.size() - 2], 2.125, 2e-3);
  for (std::size_t i = 0; i + 1 < xs.size(); i += 2) EXPECT_LE(xs[i], 2.127f);
  EXPECT_LT(*std::min_element(xs.begin(), xs.end()), 1.6f);
}

TEST_F(ResultCurveRecords, AGridSurfaceCurveFittedIntoOneBezierLoop) {
  // A flat grid of 2 x 2 patches (x = u, y = v) through the kernel: a circle
  // of radius 0.5 around the middle crosses all four patches.
  const Words grid = grid_surface(BEZ_CTRL3, 8, 8, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>((c - 1) / 4) + static_cast<float>((c - 1) % 4) / 3;
    p[1] = static_cast<float>((r - 1) / 4) + static_cast<float>((r - 1) % 4) / 3;
    p[2] = 0;
  });
  PatchNet net;
  ASSERT_EQ(model_surface_to_kernel(grid.data(), &net), 1);
  KernelResultList list;
  list.surface1 = &net;
  {
    KernelOperation op;
    KernelSurface* s = new_kernel_surface(&net, nullptr);
    std::vector<std::array<double, 2>> pts = ring(1, 1, 0.5, 24);
    pts.push_back(pts.front());
    // A trace has its border points exactly on the borders.
    for (auto& p : pts)
      for (double& x : p)
        if (std::fabs(x - std::round(x)) < 1e-12) x = std::round(x);
    KernelResultCurve* c = result_curve(pts, {}, true);
    for (int i = 0; i <= 24; ++i) {
      const double a = 2 * M_PI * i / 24;
      double* q = c->param(0, i);
      q[2] = q[4] = -std::sin(a);
      q[3] = q[5] = std::cos(a);
      c->point(i)[3] = q[2], c->point(i)[4] = q[3];
    }
    list.append(c);
    fit_traced_curve(1e-4, s, c, 0);
  }
  Buffer out;
  ASSERT_EQ(result_curves_to_model(&list, 1, &out.b, 1), 1);
  const std::vector<Kid> k = kids(out.b.root);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].xs, (std::vector<float>{-1, -1, 3, -1, 3, 3, -1, 3}));
  EXPECT_EQ(k[1].listtype, BEZ_CURV2);
  ASSERT_GE(k[1].xs.size(), 4u * 8);
  // Every segment's ends lie on the circle; the loop closes.
  const std::vector<float>& xs = k[1].xs;
  for (std::size_t i = 0; i + 7 < xs.size(); i += 8) {
    EXPECT_NEAR(std::hypot(xs[i] - 1, xs[i + 1] - 1), 0.5, 1e-5);
    EXPECT_NEAR(std::hypot(xs[i + 6] - 1, xs[i + 7] - 1), 0.5, 1e-5);
  }
  EXPECT_NEAR(xs[0], xs[xs.size() - 2], 1e-6);
  EXPECT_NEAR(xs[1], xs[xs.size() - 1], 1e-6);
  free_patch_net_points(&net);
}

}  // namespace

}  // namespace surfaces_result_curve_records_test
