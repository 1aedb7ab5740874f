#include "surfaces/kernel/blend_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_bridge_test {

namespace {

class Bridge : public KernelTest {
 protected:

  MarchPosition* position(int n, const double* x, const double* tangent, const double* incoming) {
    MarchPosition* p = march_new_position(n);
    for (int i = 1; i <= n; ++i) {
      p->x[i] = x[i - 1];
      p->tangent_out[i] = tangent[i - 1];
      p->tangent_in[i] = incoming[i - 1];
    }
    return p;
  }
};

BridgeSide frames(const double* x0, const double* t0, const double* n0, const double* x1, const double* t1,
                  const double* n1) {
  BridgeSide s;
  for (int c = 0; c < 3; ++c) {
    s.start.X[c] = x0[c];
    s.start.V1[c] = t0[c];
    s.start.N1[c] = n0[c];
    s.end.X[c] = x1[c];
    s.end.V1[c] = t1[c];
    s.end.N1[c] = n1[c];
  }
  return s;
}

void expect_point(const double* got, const double* want, double tol, const std::string& what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << what << " [" << c << "]";
}

TEST_F(Bridge, ClosingAddsTheTargetOnlyWhenTheTraceEndsElsewhere) {
  const double target_x[4] = {1, 2, 3, 4}, target_t[4] = {0.1, 0.2, 0.3, 0.4}, target_in[4] = {1, 0, 0, 0};
  struct Case {
    bool swapped;
    bool ends_on_target;
    bool curve;  // through the bump record
  };
  for (const Case& c : {Case{false, true, false}, Case{false, false, false}, Case{true, true, false},
                        Case{true, false, false}, Case{false, false, true}, Case{true, true, true}}) {
    const std::string what = std::string(c.swapped ? "swapped" : "plain") + (c.ends_on_target ? ", on target" : "") +
                             (c.curve ? ", bump" : ", piece");
    MarchPosition* target = position(4, target_x, target_t, target_in);
    target->flags = 0x1000000;
    target->offset = 0.5;
    // The trace's last position, in bridge order (pairs exchanged when swapped).
    const double on[6] = {3, 4, 1, 2, 0.9, 1};
    const double off[6] = {3, 4, 1, 2.5, 0.9, 1};
    const double plain_on[6] = {1, 2, 3, 4, 0.9, 1};
    const double* last_x = c.ends_on_target ? (c.swapped ? on : plain_on) : off;
    const double t6[6] = {0, 0, 0, 0, 1, 0};
    MarchCurve bridge;
    bridge.first = position(6, t6, t6, t6);
    bridge.last = bridge.first->next = position(6, last_x, t6, t6);
    bridge.count = 2;
    if (c.curve) {
      BUMP bump{};
      bump.last_root = target;
      bump.surface = c.swapped ? 1 : 0;
      bridge_close_curve(&bump, &bridge);
    } else {
      BlendSpecialPoint piece{};
      piece.side = c.swapped ? 1 : 0;
      bridge_close_section(target, &piece, &bridge);
    }
    EXPECT_EQ(bridge.count, 2) << what;
    if (c.ends_on_target) {
      EXPECT_EQ(bridge.last, bridge.first->next) << what;
      continue;
    }
    ASSERT_NE(bridge.last, bridge.first->next) << what;
    const MarchPosition* copy = bridge.last;
    EXPECT_EQ(bridge.first->next->next, copy) << what;
    EXPECT_EQ(copy->next, nullptr) << what;
    EXPECT_NE(copy, target) << what;
    EXPECT_EQ(copy->flags, target->flags) << what;
    EXPECT_EQ(copy->offset, 0.5) << what;
    for (int i = 1; i <= 4; ++i) {
      const int from = c.swapped ? (i + 1) % 4 + 1 : i;
      EXPECT_EQ(copy->x[i], target->x[from]) << what << " x" << i;
      EXPECT_EQ(copy->tangent_out[i], target->tangent_out[from]) << what << " t" << i;
      EXPECT_EQ(copy->tangent_in[i], target->tangent_in[from]) << what << " in" << i;
    }
    // The bump variables of the copy are the trace's end values.
    EXPECT_EQ(copy->x[5], 0.9) << what;
    EXPECT_EQ(copy->x[6], 1.0) << what;
  }
}

TEST_F(Bridge, CentreIsOnBothNormalLinesOrFarAlongTheStartNormal) {
  const double x0[3] = {0, 0, 0}, x1[3] = {2, 0, 0}, t[3] = {1, 0, 0};
  // Normal lines meeting at (1, 1, 0).
  const double n0[3] = {M_SQRT1_2, M_SQRT1_2, 0}, n1[3] = {-M_SQRT1_2, M_SQRT1_2, 0};
  double centre[3];
  BridgeSide s = frames(x0, t, n0, x1, t, n1);
  bridge_centre(&s, centre);
  const double meet[3] = {1, 1, 0};
  expect_point(centre, meet, 1e-12, "meeting normals");
  // 1 - (N0 . N1)^2 = 0.0096 and 0: the chord midpoint moved 1000 along N0.
  const double up[3] = {0, 0, 1};
  for (double tilt : {0.098, 0.0}) {
    const double n[3] = {std::sin(tilt), 0, std::cos(tilt)};
    s = frames(x0, t, up, x1, t, n);
    bridge_centre(&s, centre);
    const double far[3] = {1, 0, 1000};
    expect_point(centre, far, 1e-9, "tilt " + std::to_string(tilt));
  }
}

TEST_F(Bridge, CubicLegsReachHalfwayToTheFeetOrAThirdOfTheChordForParallelTangents) {
  const double n[3] = {0, 0, 1};
  const double x0[3] = {0, 0, 0}, x1[3] = {2, 2, 0};
  const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
  BumpHalf half;
  double r[16];
  BridgeSide s = frames(x0, ex, n, x1, ey, n);
  s.start.uv[0] = 0.25;
  s.end.uv[1] = 0.75;
  bridge_cubic(&s, &half, r);
  const double r1[3] = {1, 0, 0}, r2[3] = {2, 1, 0};
  expect_point(r + 4, r1, 1e-12, "R1");
  expect_point(r + 8, r2, 1e-12, "R2");
  EXPECT_EQ(half.start[0], 0.25);
  EXPECT_EQ(half.end[1], 0.75);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[4 * i + 3], 1.0);
  // Both tangents along x, on one line and on offset lines.
  for (double offset : {0.0, 1.0}) {
    const double y1[3] = {3, offset, 0};
    s = frames(x0, ex, n, y1, ex, n);
    bridge_cubic(&s, &half, r);
    const double third = std::sqrt(9 + offset * offset) / 3;
    const double w1[3] = {third, 0, 0}, w2[3] = {3 - third, offset, 0};
    expect_point(r + 4, w1, 1e-12, "R1 offset " + std::to_string(offset));
    expect_point(r + 8, w2, 1e-12, "R2 offset " + std::to_string(offset));
  }
}

TEST_F(Bridge, SwappedPositionsGiveTheSectionsTheFirstSurfaceFirst) {
  const double x[6] = {1, 2, 3, 4, 0.5, 1}, t[6] = {5, 6, 7, 8, 1, 0}, in[6] = {9, 10, 11, 12, 1, 0};
  MarchPosition* p = position(6, x, t, in);
  BlendSection section{};
  section.position = p;
  for (int swapped : {0, 1}) {
    kernel_context().bridge.not_swapped = swapped ? 0 : 1;
    bridge_copy_params(&section, nullptr);
    const int order[4] = {0, 1, 2, 3}, crossed[4] = {2, 3, 0, 1};
    const int* o = swapped ? crossed : order;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(section.filler_data[i], x[o[i]]) << swapped;
      EXPECT_EQ(section.filler_data[4 + i], t[o[i]]) << swapped;
      EXPECT_EQ(section.filler_data[8 + i], t[o[i]]) << swapped;
      EXPECT_EQ(section.filler_data[12 + i], in[o[i]]) << swapped;
    }
  }
  set_patch_fit_tolerances(0.01, 0.1);
  EXPECT_EQ(bridge_gap_threshold(nullptr), 25 * 0.01 * 0.01);
  EXPECT_EQ(bridge_component_count(nullptr), 6);
}

TEST_F(Bridge, ThePieceThatEndsASegmentGetsNoBridge) {
  BlendSpecialPoint piece{};
  piece.kind = kSpecialSegmentEnd;
  piece.count = 3;
  bridge_section_gap(&piece, 1, 1);
  EXPECT_EQ(piece.count, 3);
  EXPECT_EQ(piece.sections, nullptr);
  EXPECT_EQ(piece.first_patch, nullptr);
}

// A ball of radius 1 in the corner of the floor z = 0 (u, v) -> (u, v, 0) and
// the wall x = 0 (u, v) -> (0, u, v): centre (1, y, 1), contacts (1, y, 0) and
// (0, y, 1). The previous piece ends at y = 1, the next starts at y = 2.
class CornerBridge : public Bridge {
 protected:
  TestNet floor_net = make_net(3, 4, [](int r, int k, double* out) {
    out[0] = k / 3.0;
    out[1] = r / 3.0;
    out[2] = 0;
  });
  TestNet wall_net = make_net(4, 3, [](int r, int k, double* out) {
    out[0] = 0;
    out[1] = k / 3.0;
    out[2] = r / 3.0;
  });
  PatchNet pf = floor_net.patch_net(), pw = wall_net.patch_net();
  KernelSurface* floor = nullptr;
  KernelSurface* wall = nullptr;
  MarchCurve before_trace, piece_trace;
  BlendSpecialPoint before{}, piece{};
  BlendSection* old_section = nullptr;
  PatchCell* old_cell = nullptr;

  // A ball position at y in the order of the trace (side 1: wall first).
  MarchPosition* ball(double y, int side) {
    const double plain[4] = {1, y, y, 1}, swapped[4] = {y, 1, 1, y};
    const double tp[4] = {0, M_SQRT1_2, M_SQRT1_2, 0}, ts[4] = {M_SQRT1_2, 0, 0, M_SQRT1_2};
    return side ? position(4, swapped, ts, ts) : position(4, plain, tp, tp);
  }

  void SetUp() override {
    KernelTest::SetUp();
    build();
  }

  void build() {
    new_kernel_surface(&pf, &floor);
    new_kernel_surface(&pw, &wall);
    for (MarchCurve* t : {&before_trace, &piece_trace}) {
      t->solver_pointer[0] = floor;
      t->solver_pointer[1] = wall;
      t->m_eps = 1e-4;
    }
    before_trace.first = ball(0.5, 0);
    before_trace.last = before_trace.first->next = ball(1, 0);
    piece_trace.first = ball(2, 0);
    piece_trace.last = piece_trace.first->next = ball(2.5, 0);
    before.piece_trace = &before_trace;
    piece.piece_trace = &piece_trace;
    piece.previous = &before;
    before.next = &piece;
    old_section = static_cast<BlendSection*>(kernel_calloc(1, sizeof(BlendSection)));
    old_cell = static_cast<PatchCell*>(kernel_calloc(1, sizeof(PatchCell)));
    piece.sections = piece.last_section = old_section;
    piece.first_patch = piece.last_patch = old_cell;
    piece.count = 1;
    march_engine().march_max_step = 0.05;
  }
};

TEST_F(CornerBridge, BridgesTheGapOnTheBallAndSplicesInFrontOfThePiece) {
  for (int side : {0, 1}) {
    KernelOperation inner;
    build();
    piece.side = side;
    const SectionHooks hooks_before = kernel_context().section_fit.hooks;
    testing::internal::CaptureStdout();
    bridge_section_gap(&piece, 1, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string what = "side " + std::to_string(side) + "\n" + out;
    // The bridge trace: floor (1, y, 0) and wall (0, y, 1) from y = 1 to 2.
    const MarchCurve* bridge = kernel_context().bridge.result;
    ASSERT_NE(bridge, nullptr) << what;
    const int floor_u = side ? 3 : 1, wall_u = side ? 1 : 3;
    double y = 1;
    for (const MarchPosition* p = bridge->first; p; p = p->next) {
      EXPECT_NEAR(p->x[floor_u], 1, 1e-6) << what;
      EXPECT_NEAR(p->x[wall_u + 1], 1, 1e-6) << what;
      EXPECT_NEAR(p->x[floor_u + 1], p->x[wall_u], 1e-6) << what;
      EXPECT_GE(p->x[wall_u], y - 1e-9) << what;
      y = p->x[wall_u];
    }
    EXPECT_EQ(bridge->last->x[wall_u], 2) << what;
    // The trace ends on the piece's first position: no copy of it follows.
    int traced = 0;
    for (const MarchPosition* p = bridge->first; p; p = p->next) ++traced;
    EXPECT_EQ(traced, bridge->count) << what;
    // New sections and cells in front of the piece's own.
    ASSERT_GE(piece.count, 2) << what;
    ASSERT_NE(piece.sections, old_section) << what;
    EXPECT_EQ(piece.last_section, old_section) << what;
    EXPECT_EQ(piece.last_patch, old_cell) << what;
    int cells = 0;
    const PatchCell* c = piece.first_patch;
    for (; c != old_cell; c = c->next) {
      ASSERT_NE(c, nullptr) << what;
      ++cells;
      // Rows 0 and 3 on the floor and the wall contact lines.
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(c->point[0][k][0], 1, 1e-5) << what;
        EXPECT_NEAR(c->point[0][k][2], 0, 1e-5) << what;
        EXPECT_NEAR(c->point[3][k][0], 0, 1e-5) << what;
        EXPECT_NEAR(c->point[3][k][2], 1, 1e-5) << what;
      }
    }
    EXPECT_EQ(cells + 1, piece.count) << what;
    EXPECT_EQ(out.find("WRN"), std::string::npos) << what;
    for (const BlendSection* s = piece.sections; s != old_section; s = s->next) {
      ASSERT_NE(s, nullptr) << what;
      EXPECT_GT(s->row[0][1], 1) << what;
      EXPECT_LT(s->row[0][1], 2) << what;
    }
    // Engine, curves, window and hooks put back.
    EXPECT_EQ(march_engine().initialised, 0) << what;
    EXPECT_EQ(kernel_context().bridge.context.first.curve, nullptr) << what;
    EXPECT_EQ(get_patch_window(), 0) << what;
    EXPECT_EQ(kernel_context().section_fit.hooks.insert, hooks_before.insert) << what;
    EXPECT_EQ(kernel_context().blend_sections.position_data, nullptr) << what;
  }
}

TEST_F(CornerBridge, ABumpIsReplacedAfterTheCallersLastSection) {
  BUMP bump{};
  bump.first_root = before_trace.last;
  bump.last_root = piece_trace.first;
  int count = 0;
  BlendSection* sections = old_section;
  BlendSection* last = nullptr;
  PatchCell* cells = nullptr;
  PatchCell* last_cell = nullptr;
  testing::internal::CaptureStdout();
  bridge_curve_gap(&piece_trace, &bump, &count, &sections, &last, &cells, &last_cell);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("WRN"), std::string::npos) << out;
  ASSERT_GE(count, 1);
  ASSERT_NE(cells, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(sections, old_section);
  ASSERT_NE(old_section->next, nullptr);
  const BlendSection* s = old_section->next;
  while (s->next) s = s->next;
  EXPECT_EQ(s, last);
  int n = 0;
  for (const PatchCell* c = cells; c; c = c->next) ++n;
  EXPECT_EQ(n, count);
}

TEST_F(CornerBridge, AFailedTraceIsKernelErrorNineteenWithTheFitSettingsBack) {
  KernelOperation inner;
  build();
  march_engine().march_max_step = 0;  // no step is long enough
  set_patch_fit_tolerances(0.5, 0.25);
  const SectionHooks hooks_before = kernel_context().section_fit.hooks;
  int code = 0;
  testing::internal::CaptureStdout();
  try {
    bridge_section_gap(&piece, 1, 1);
  } catch (const KernelError& e) {
    code = e.code;
  }
  testing::internal::GetCapturedStdout();
  march_abandon();
  EXPECT_EQ(code, 19);
  EXPECT_EQ(kernel_context().section_fit.tol, 0.5);
  EXPECT_EQ(kernel_context().section_fit.angtol, 0.25);
  EXPECT_EQ(kernel_context().section_fit.hooks.fill, hooks_before.fill);
  EXPECT_EQ(kernel_context().blend_sections.position_data, nullptr);
  EXPECT_EQ(get_patch_window(), 0);
}

}  // namespace

}  // namespace surfaces_kernel_march_bridge_test
