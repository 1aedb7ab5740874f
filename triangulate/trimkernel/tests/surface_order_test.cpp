#include "triangulate/trimkernel/surface_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_match.h"
#include "triangulate/trimkernel/tests/trim_test_surfaces.h"
#include "util/surfdomain.h"

namespace triangulate_trimkernel_surface_order_test {

using namespace trimk;

namespace {

// One domain for every surface: the plane's squares lie inside it.
int wide_domain(void*, int32_t, const SurfaceDomain** out) {
  static SurfaceDomain domain = [] {
    SurfaceDomain d;
    d.degree_u = d.degree_v = 3;
    d.spans_u = d.spans_v = 1;
    d.bounds[0][0] = d.bounds[1][0] = -100;
    d.bounds[0][1] = d.bounds[1][1] = 100;
    return d;
  }();
  *out = &domain;
  return 1;
}

struct Visits {
  std::vector<int32_t> ids;
  int32_t refuse = 0;  // answer 0 at this surface
};

int record_visit(void* data, int32_t surface) {
  auto* v = static_cast<Visits*>(data);
  v->ids.push_back(surface);
  return surface == v->refuse ? 0 : 1;
}

class SurfaceOrderTest : public ::testing::Test {
 protected:
  TrimContext* ctx = nullptr;
  SurfaceOrder* order = nullptr;
  Visits visits;

  void SetUp() override {
    ctx = trimk_test::context_with(&trimk_test::plane_eval);
    ASSERT_NE(ctx, nullptr);
    trim_set_option(ctx, 13, TrimDomainFn(&wide_domain));
    trim_set_option(ctx, 7, 0.01);
  }
  void TearDown() override {
    surface_order_free(order);
    trim_context_free(ctx);
  }
  // Unit squares of the plane at the given corners, one a surface, then
  // matched and ordered with visits recorded.
  void build(const std::vector<TrimUV>& corners) {
    for (const TrimUV& c : corners) ASSERT_NE(trimk_test::add_square(ctx, trim_new_surface_id(ctx), c.u, c.v), 0);
    ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
    order = surface_order_new(ctx);
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(surface_order_start(order, &record_visit, &visits), 1);
  }
  struct Step {
    int32_t id, group;
    std::vector<int32_t> visited;  // visits run by this call
  };
  void expect_walk(const std::vector<Step>& steps) {
    for (std::size_t k = 0; k < steps.size(); ++k) {
      visits.ids.clear();
      int32_t group = -5;
      EXPECT_EQ(surface_order_next(order, &group), steps[k].id) << k;
      if (steps[k].id > 0) {
        EXPECT_EQ(group, steps[k].group) << k;
      }
      EXPECT_EQ(visits.ids, steps[k].visited) << k;
    }
  }
};

TEST_F(SurfaceOrderTest, AChainIsHandedOutBreadthFirstWithVisitsDeferred) {
  build({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_EQ(order->nodes[1].neighbour_count, 2);
  expect_walk({{1, 1, {}}, {2, 0, {}}, {3, 0, {1}}, {0, 0, {3, 2}}});
}

TEST_F(SurfaceOrderTest, SeparateSurfacesEachStartAGroupAndAreVisitedAtTheNextCall) {
  build({{0, 0}, {5, 0}});
  expect_walk({{1, 1, {}}, {2, 2, {1}}, {0, 0, {2}}});
}

TEST_F(SurfaceOrderTest, ASurfaceIdWithoutLoopsIsNeverHandedOut) {
  // Surface 2 takes an id but no loop; 1 and 3 do not touch.
  ASSERT_EQ(trim_new_surface_id(ctx), 1);
  ASSERT_NE(trimk_test::add_square(ctx, 1), 0);
  ASSERT_EQ(trim_new_surface_id(ctx), 2);
  build({{2, 0}});
  expect_walk({{1, 1, {}}, {3, 2, {1}}, {0, 0, {3}}});
}

TEST_F(SurfaceOrderTest, AVisitAnsweringZeroIsAFailureNotTheEnd) {
  build({{0, 0}, {1, 0}, {2, 0}});
  visits.refuse = 1;
  expect_walk({{1, 1, {}}, {2, 0, {}}, {-1, 0, {1}}});
}

TEST_F(SurfaceOrderTest, AWalkUnderWayCannotBeRestartedAndAFinishedOneCan) {
  build({{0, 0}, {1, 0}});
  ASSERT_EQ(surface_order_next(order, nullptr), 1);
  EXPECT_EQ(surface_order_start(order, nullptr, nullptr), 0);
  ASSERT_EQ(surface_order_next(order, nullptr), 2);
  ASSERT_EQ(surface_order_next(order, nullptr), 0);
  ASSERT_EQ(surface_order_start(order, nullptr, nullptr), 1);
  int32_t group = 0;
  EXPECT_EQ(surface_order_next(order, &group), 1);
  EXPECT_EQ(group, 2);  // the group counter goes on
}

}  // namespace

}  // namespace triangulate_trimkernel_surface_order_test
