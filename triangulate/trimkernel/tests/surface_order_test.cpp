#include "triangulate/trimkernel/surface_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_match.h"
#include "util/surfdomain.h"

namespace triangulate_trimkernel_surface_order_test {

using namespace trimk;

namespace {

// Flat unit squares z = 0 at (x, y), one per surface id from 1.
struct Model {
  std::vector<TrimVec> corners;
  SurfaceDomain domain;
  Model() {
    domain.degree_u = domain.degree_v = 3;
    domain.spans_u = domain.spans_v = 1;
    domain.bounds[0][1] = domain.bounds[1][1] = 1;
  }
};

int model_eval(void* data, int32_t surface, int32_t, double u, double v, double out[3]) {
  const auto* m = static_cast<Model*>(data);
  if (surface < 1 || static_cast<std::size_t>(surface) > m->corners.size()) return 0;
  const TrimVec& c = m->corners[static_cast<std::size_t>(surface) - 1];
  out[0] = c.x + u;
  out[1] = c.y + v;
  out[2] = c.z;
  return 1;
}

int model_domain(void* data, int32_t, const SurfaceDomain** out) {
  *out = &static_cast<Model*>(data)->domain;
  return 1;
}

const std::vector<TrimUV> kRect = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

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
  Model model;
  TrimContext* ctx = nullptr;
  SurfaceOrder* order = nullptr;
  Visits visits;

  void SetUp() override {
    ctx = trim_context_new();
    ASSERT_NE(ctx, nullptr);
    trim_set_option(ctx, 1, TrimEvaluateFn(&model_eval));
    trim_set_option(ctx, 4, static_cast<void*>(&model));
    trim_set_option(ctx, 13, TrimDomainFn(&model_domain));
    trim_set_option(ctx, 14, static_cast<void*>(&model));
    trim_set_option(ctx, 7, 0.01);
  }
  void TearDown() override {
    surface_order_free(order);
    trim_context_free(ctx);
  }
  // Squares at the given corners, each with its rectangle, then matched and
  // ordered with visits recorded.
  void build(const std::vector<TrimVec>& corners) {
    for (const TrimVec& c : corners) {
      model.corners.push_back(c);
      const int32_t id = trim_new_surface_id(ctx);
      ASSERT_NE(trim_add_loop(ctx, nullptr, id, 5, kRect.data(), nullptr), 0);
    }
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
  build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(order->nodes[1].neighbour_count, 2);
  expect_walk({{1, 1, {}}, {2, 0, {}}, {3, 0, {1}}, {0, 0, {3, 2}}});
}

TEST_F(SurfaceOrderTest, SeparateSurfacesEachStartAGroupAndAreVisitedAtTheNextCall) {
  build({{0, 0, 0}, {5, 0, 0}});
  expect_walk({{1, 1, {}}, {2, 2, {1}}, {0, 0, {2}}});
}

TEST_F(SurfaceOrderTest, ASurfaceIdWithoutLoopsIsNeverHandedOut) {
  // Surface 2 takes an id but no loop; 1 and 3 do not touch.
  model.corners.push_back({0, 0, 0});
  ASSERT_EQ(trim_new_surface_id(ctx), 1);
  ASSERT_NE(trim_add_loop(ctx, nullptr, 1, 5, kRect.data(), nullptr), 0);
  model.corners.push_back({1, 0, 0});
  ASSERT_EQ(trim_new_surface_id(ctx), 2);
  build({{2, 0, 0}});
  expect_walk({{1, 1, {}}, {3, 2, {1}}, {0, 0, {3}}});
}

TEST_F(SurfaceOrderTest, AVisitAnsweringZeroIsAFailureNotTheEnd) {
  build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  visits.refuse = 1;
  expect_walk({{1, 1, {}}, {2, 0, {}}, {-1, 0, {1}}});
}

TEST_F(SurfaceOrderTest, AWalkUnderWayCannotBeRestartedAndAFinishedOneCan) {
  build({{0, 0, 0}, {1, 0, 0}});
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
