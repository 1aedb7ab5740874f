// Models chosen by a window polygon: their boxes taken through the pane's
// transform and compared with the polygon by the flags' rule.
#include "select/window_polygon_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"

#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"

namespace select_window_polygon_selection_test {

namespace {

// World x, y straight to window pixels; y counted from the bottom of a
// window 1000 high.
constexpr double kPlan[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr int kHeight = 1000;

// A square polygon in window pixels (y from the top) over world x0..x1,
// y0..y1.
std::vector<int> square(int x0, int y0, int x1, int y1) {
  return {x0, kHeight - y0, x1, kHeight - y0, x1, kHeight - y1, x0, kHeight - y1};
}

class WindowPolygonSelection : public ModelTreeTest {
 protected:
  void TearDown() override {
    selection_clear();
    ModelTreeTest::TearDown();
  }
  // A model whose triangles fill the world box from (x, y) by size.
  Off model(const char* name, float x, float y, float size) {
    const Off g = add_group(name);
    const Off p = add_child(g, NODE, POLYHD);
    std::vector<int32_t> r = header(POLYG3, FACE);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    const float pts[9] = {x, y, 0, x + size, y, 0, x + size, y + size, 1};
    for (float v : pts) r.push_back(float_word(v));
    r[W_DATALEN] = 9;
    lastinsert(at(p), model_buffer, r.data());
    return g;
  }
  std::vector<std::string> selected() {
    std::vector<std::string> out;
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) out.push_back(get_record_name(model_node_entity(n)));
    return out;
  }
};

}  // namespace

TEST_F(WindowPolygonSelection, BoxRelationsToAPolygon) {
  const std::vector<int> p = {0, 0, 100, 0, 100, 100, 0, 100};
  struct Case {
    double x0, y0, x1, y1;
    int relation;
  } cases[] = {
      {10, 10, 20, 20, 0x03},    // inside
      {0, 0, 100, 100, 0x03},    // on the edges: inside
      {90, 90, 120, 120, 0x01},  // across a corner
      {-10, 40, 110, 60, 0x01},  // a band through it, no corner inside
      {200, 200, 300, 300, 0x04},
      {-50, -50, 150, 150, 0x01},  // around it
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_box_relation(p.data(), 4, c.x0, c.y0, c.x1, c.y1), c.relation) << c.x0 << "," << c.y0;
  // A concave polygon (a U): a box in its notch is outside, one across the
  // notch's mouth only touches.
  const std::vector<int> u = {0, 0, 30, 0, 30, 70, 70, 70, 70, 0, 100, 0, 100, 100, 0, 100};
  EXPECT_EQ(window_box_relation(u.data(), 8, 40, 10, 60, 50), 0x04);
  EXPECT_EQ(window_box_relation(u.data(), 8, 20, 10, 80, 50), 0x01);
  EXPECT_EQ(window_box_relation(u.data(), 2, 20, 10, 80, 50), 0x04) << "no polygon";
}

TEST_F(WindowPolygonSelection, FlagsChooseAndChangeTheSelection) {
  model("a", 10, 10, 10);
  model("b", 50, 50, 10);
  model("c", 95, 10, 10);  // across the polygon's right edge
  build_list();
  const std::vector<int> p = square(0, 0, 100, 100);
  auto run = [&](int flags) { return select_in_window_polygon(p.data(), 4, flags, kPlan, kHeight); };
  EXPECT_EQ(run(0x02), 2);
  EXPECT_EQ(selected(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(run(0x01), 3);
  EXPECT_EQ(selected().size(), 3u);
  // Outside of all: nothing found, the selection stays.
  EXPECT_EQ(run(0x04), 0);
  EXPECT_EQ(selected().size(), 3u);
  // Inverted inside: c alone, the old selection replaced.
  EXPECT_EQ(run(0x22), 1);
  EXPECT_EQ(selected(), (std::vector<std::string>{"c"}));
  // Kept: a and b added to c.
  EXPECT_EQ(run(0x42), 2);
  EXPECT_EQ(selected().size(), 3u);
  // Removed: a and b leave.
  EXPECT_EQ(run(0x82), 2);
  EXPECT_EQ(selected(), (std::vector<std::string>{"c"}));
  // The rubber band's flags count as inside.
  EXPECT_EQ(run(0x302), 2);
  EXPECT_EQ(selected(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(WindowPolygonSelection, HiddenModelsOnlyWithAllActive) {
  model("shown", 10, 10, 10);
  model("hidden", 30, 30, 10);
  build_list();
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (model_node_entity(n) && std::string(get_record_name(model_node_entity(n))) == "hidden") node_set_visible(n, false);
  const std::vector<int> p = square(0, 0, 100, 100);
  EXPECT_EQ(select_in_window_polygon(p.data(), 4, 0x02, kPlan, kHeight), 1);
  EXPECT_EQ(selected(), (std::vector<std::string>{"shown"}));
  EXPECT_EQ(select_in_window_polygon(p.data(), 4, 0x0a, kPlan, kHeight), 2);
}

}  // namespace select_window_polygon_selection_test
