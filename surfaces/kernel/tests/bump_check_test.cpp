// The bump check of rolling-ball traces on hand-made traces: no turn-back,
// turn-backs on both contact curves at once, border duplicates, the Z
// situation, a loop of the first contact curve bridged at its crossing, and
// the join rule of neighbouring bumps.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/bump_check.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_bump_check_test {

namespace {

using Params = std::array<double, 4>;  // uA, vA, uB, vB

class BumpCheck : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    a_net_ = make_net(1, 1, [](int r, int k, double* out) {
      out[0] = k / 3.0;
      out[1] = r / 3.0;
      out[2] = 0;
    });
    b_net_ = make_net(1, 1, [](int r, int k, double* out) {
      out[0] = k / 3.0;
      out[1] = 1.0;
      out[2] = r / 3.0;
    });
    pa_ = a_net_.patch_net();
    pb_ = b_net_.patch_net();
    new_kernel_surface(&pa_, &a_);
    new_kernel_surface(&pb_, &b_);
    MarchEngine& e = march_engine();
    e.sxs_surface_a = a_;
    e.sxs_surface_b = b_;
    e.m_peps = 1e-6;
    e.m_eps = 1e-4;
  }

  // A trace through the parameter quadruples; contacts and centres from
  // the parameters (contact A (uA, vA, 0), B (uB, vB, 0), centre the mean).
  MarchCurve* trace(const std::vector<Params>& ps, bool closed = false) {
    auto* c = static_cast<MarchCurve*>(kernel_calloc(1, sizeof(MarchCurve)));
    c->solver_pointer[0] = a_;
    c->solver_pointer[1] = b_;
    for (const Params& q : ps) {
      MarchPosition* p = march_new_position(4);
      for (int k = 0; k < 4; ++k) {
        p->x[k + 1] = q[k];
        p->tangent_out[k + 1] = p->tangent_in[k + 1] = k == 0 ? 1 : 0;
      }
      contacts(p, q);
      p->m_peps = 1e-6;
      (c->last ? c->last->next : c->first) = p;
      c->last = p;
      ++c->count;
    }
    c->closed = closed;
    return c;
  }
  static void contacts(MarchPosition* p, const Params& q) {
    const double a[3] = {q[0], q[1], 0}, b[3] = {q[2], q[3], 0};
    for (int k = 0; k < 3; ++k) {
      p->solver[k] = a[k];
      p->solver[3 + k] = b[k];
      p->solver[6 + k] = 0.5 * (a[k] + b[k]);
    }
  }
  static int positions(const MarchCurve* c) {
    int n = 0;
    for (const MarchPosition* p = c->first; p; p = p->next) ++n;
    return n;
  }
  static int count(const BUMP* b) {
    int n = 0;
    for (; b; b = b->next) ++n;
    return n;
  }

  TestNet a_net_, b_net_;
  PatchNet pa_, pb_;
  KernelSurface* a_ = nullptr;
  KernelSurface* b_ = nullptr;
};

TEST_F(BumpCheck, NoTurnBackGivesNothing) {
  std::vector<Params> ps;
  for (int i = 0; i < 10; ++i) ps.push_back({0.05 + 0.1 * i, 0.5, 0.05 + 0.08 * i, 0.3});
  MarchCurve* c = trace(ps);
  BUMP* out = reinterpret_cast<BUMP*>(1);
  bump_check(c, &out);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(positions(c), 10);
}

TEST_F(BumpCheck, BreakpointKinds) {
  MarchCurve* c = trace({{0.1, 0.5, 0.1, 0.5}, {0.2, 0.5, 0.2, 0.5}, {0.1, 0.5, 0.1, 0.5}, {0.2, 0.5, 0.3, 0.5}});
  bump_check_tables(c);
  const MarchPosition* p0 = c->first;
  const MarchPosition* p1 = p0->next;
  const MarchPosition* p2 = p1->next;
  // Both contact curves turn back at p1: no breakpoint.
  EXPECT_EQ(bump_breakpoint_kind(p0, p1, p2), 0);
  MarchCurve* d = trace({{0.1, 0.5, 0.1, 0.5}, {0.2, 0.5, 0.2, 0.5}, {0.1, 0.5, 0.3, 0.5}});
  EXPECT_EQ(bump_breakpoint_kind(d->first, d->first->next, d->last), 1);
  MarchCurve* e = trace({{0.1, 0.5, 0.1, 0.5}, {0.2, 0.5, 0.2, 0.5}, {0.3, 0.5, 0.1, 0.5}});
  EXPECT_EQ(bump_breakpoint_kind(e->first, e->first->next, e->last), 2);
}

TEST_F(BumpCheck, TwoPositionsOnOnePatchBorderAreOneNode) {
  struct Case {
    Params p, q;
    bool merged;
  };
  const Case cases[] = {
      {{1.0, 0.5, 0.2, 0.3}, {1.0, 0.5 + 4e-6, 0.21, 0.3}, true},   // u of A on the border, v equal
      {{0.4, 0.0, 0.2, 0.3}, {0.4 + 1e-6, 0.0, 0.25, 0.35}, true},  // v of A
      {{1.0, 0.5, 0.2, 0.3}, {1.0, 0.5 + 6e-6, 0.21, 0.3}, false},  // v too far apart
      {{1.0, 0.5, 0.0, 0.3}, {1.0, 0.5, 0.0, 0.3}, false},          // on borders of both surfaces
  };
  for (const Case& k : cases) {
    MarchCurve* c = trace({k.p, k.q});
    bump_check_tables(c);
    EXPECT_EQ(bump_merge_on_border(c->first, c->last), k.merged);
  }
}

TEST_F(BumpCheck, ZSituationPrintsItsMessageAndGivesNothing) {
  // The first contact curve zigzags at one node; the second surface's v is
  // on a patch border at every node.
  std::vector<Params> ps;
  const double ua[] = {0.0, 0.1, 0.2, 0.3, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75};
  for (int i = 0; i < 10; ++i) ps.push_back({ua[i], 0.5, 0.05 + 0.05 * i, 1.0});
  MarchCurve* c = trace(ps);
  BUMP* out = nullptr;
  testing::internal::CaptureStdout();
  bump_check(c, &out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Error in bump check : Z situation !!");
  EXPECT_EQ(out, nullptr);
}

TEST_F(BumpCheck, LoopOfTheFirstContactCurveIsBridgedAtItsCrossing) {
  const double a[][2] = {{0.00, 0.50}, {0.10, 0.50}, {0.20, 0.50}, {0.30, 0.50}, {0.40, 0.50},
                         {0.50, 0.50}, {0.60, 0.52}, {0.50, 0.54}, {0.40, 0.56}, {0.30, 0.58},
                         {0.40, 0.45}, {0.50, 0.40}, {0.60, 0.35}, {0.70, 0.30}};
  std::vector<Params> ps;
  for (int i = 0; i < 14; ++i) ps.push_back({a[i][0], a[i][1], 0.05 + 0.06 * i, 0.5});
  MarchCurve* c = trace(ps);
  BUMP* out = nullptr;
  std::string text = kernel_quiet_run([&] { bump_check(c, &out); });
  ASSERT_EQ(count(out), 1) << text;
  EXPECT_EQ(out->surface, 0);
  // Both roots share their contact on the first surface; they went into the
  // trace after positions 3 and 9.
  EXPECT_EQ(out->first_root->x[1], out->last_root->x[1]);
  EXPECT_EQ(out->first_root->x[2], out->last_root->x[2]);
  EXPECT_EQ(positions(c), 16);
  int k = 0;
  for (const MarchPosition* p = c->first; p; p = p->next, ++k) {
    if (p == out->first_root) {
      EXPECT_EQ(k, 4);
    }
    if (p == out->last_root) {
      EXPECT_EQ(k, 11);
    }
    EXPECT_EQ(p->flags & 0x7FFFFF, 0);
  }
}

TEST_F(BumpCheck, NeighbouringBumpsJoinBelowAFiveHundredthOfThePath) {
  struct Case {
    double gap;
    int bumps;
  };
  for (const Case& k : {Case{0.004, 1}, Case{0.006, 2}}) {
    SCOPED_TRACE(k.gap);
    MarchCurve* c = trace({{0, 0, 0, 0}, {0.001, 0, 0.3, 0}, {0.002, 0, 0.6, 0}, {k.gap, 0, 1.0, 0}});
    bump_check_tables(c);
    auto* w = static_cast<BUMP*>(kernel_calloc(1, sizeof(BUMP)));
    auto* x = static_cast<BUMP*>(kernel_calloc(1, sizeof(BUMP)));
    MarchPosition* p = c->first;
    w->first_root = p;
    w->last_root = p->next;
    x->first_root = p->next->next;
    x->last_root = c->last;
    w->next = x;
    bump_join(w);
    EXPECT_EQ(count(w), k.bumps);
    if (k.bumps == 1) {
      EXPECT_EQ(w->last_root, c->last);
    }
  }
}

TEST_F(BumpCheck, ClosedCurvesLastBumpNeverJoinsItsFirst) {
  // Around the ring from the second bump to the first the gap is tiny; along
  // the list from the first to the second it is large.
  MarchCurve* c = trace({{0, 0, 0, 0}, {0.001, 0, 0.3, 0}, {0.5, 0, 0.6, 0}, {0.5005, 0, 1.0, 0}}, true);
  bump_check_tables(c);
  auto* w = static_cast<BUMP*>(kernel_calloc(1, sizeof(BUMP)));
  auto* x = static_cast<BUMP*>(kernel_calloc(1, sizeof(BUMP)));
  MarchPosition* p = c->first;
  w->first_root = p;
  w->last_root = p->next;
  x->first_root = p->next->next;
  x->last_root = c->last;
  w->next = x;
  bump_join(w);
  EXPECT_EQ(count(w), 2);
}

}  // namespace

}  // namespace surfaces_kernel_bump_check_test
