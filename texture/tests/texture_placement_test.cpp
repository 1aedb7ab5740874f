// Texture area placement: corner order by facing, wrapping, mirroring,
// rotating, the several-surface placements and the pick of parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_placement.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"

namespace texture_texture_placement_test {

using namespace texture_fixtures;

float g_eye_z = 10;  // the camera looks along -z from here (or +z when negative)

void pane_view(ActivePaneView& v) {
  v.direction[0] = 0, v.direction[1] = 0, v.direction[2] = g_eye_z;
}

// Window point (x, y) is the model point (x / 10, y / 10) on the front plane.
int window_ray(int x, int y, float world[3], float eye[3], float target[3]) {
  const float px = x / 10.0f, py = y / 10.0f;
  world[0] = px, world[1] = py, world[2] = g_eye_z / 2;
  eye[0] = px, eye[1] = py, eye[2] = g_eye_z;
  target[0] = px, target[1] = py, target[2] = 0;
  return 1;
}

class Placement : public TextureModelTest {
 protected:
  void SetUp() override {
    TextureModelTest::SetUp();
    g_eye_z = 10;
    ShellServices& s = shell_services();
    s.surface_dialogs.active_pane_view = pane_view;
    s.drawing.view_ray = window_ray;
  }

  // One B-spline surface of U by V spans (in the plane z = 0, u along x)
  // with a list holding the areas; the records after model_with.
  static std::vector<int32_t*> model_of(std::vector<std::pair<int, std::vector<Words>>> surfaces,
                                        int v_spans = 2) {
    std::vector<Words> records;
    int k = 0;
    for (auto& [spans, areas] : surfaces) {
      Words s = surface(v_spans + 3, spans + 3);
      set_record_name(s.data(), ("S" + std::to_string(++k)).c_str());
      records.push_back(s);
      if (!areas.empty()) {
        Words list = texture_space(areas);
        // The FRAME of a list made for this domain.
        int32_t* f = list.data() + rec_headlen(list.data());
        float* p = reinterpret_cast<float*>(rec_data(f));
        p[2] = p[4] = spans + 0.1f;
        p[5] = p[7] = v_spans + 0.1f;
        records.push_back(list);
      }
    }
    return model_with(records);
  }
};

std::vector<float> points_of(const int32_t* area) {
  const float* p = reinterpret_cast<const float*>(area + rec_headlen(area));
  return std::vector<float>(p, p + 18);
}

TEST_F(Placement, WrapMovesTheFarSideBackOnePeriodAndForwardAgain) {
  std::vector<int32_t*> r = model_of({{4, {area(0.2f, 0.1f, 0.8f, 0.9f)}}});
  int32_t* a = get_texture_record(0, r[0]);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(texture_area_surface(a), r[0]);
  ASSERT_EQ(wrap_texture_area(a, 0), 1);
  std::vector<float> p = points_of(a);
  EXPECT_FLOAT_EQ(p[0], 0.2f);
  EXPECT_FLOAT_EQ(p[2], -3.2f);
  EXPECT_FLOAT_EQ(p[4], -3.2f);
  EXPECT_FLOAT_EQ(p[6], 0.2f);
  ASSERT_EQ(wrap_texture_area(a, 0), 1);
  p = points_of(a);
  EXPECT_FLOAT_EQ(p[2], 0.8f);
  EXPECT_FLOAT_EQ(p[4], 0.8f);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(Placement, AnAreaRoundTheWholePeriodRefusesToWrap) {
  std::vector<int32_t*> r = model_of({{4, {area(0, 0.3f, 4, 0.6f)}}});
  int32_t* a = get_texture_record(0, r[0]);
  const std::vector<float> before = points_of(a);
  EXPECT_EQ(wrap_texture_area(a, 0), 0);
  EXPECT_EQ(points_of(a), before);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "The command would produce a zero width texture.");
  EXPECT_EQ(page_wrap_texture_area(nullptr, 0), 0);
}

TEST_F(Placement, RotationsComeBackToTheFirstOrder) {
  std::vector<int32_t*> r = model_of({{4, {area(0.5f, 0.25f, 2, 1.5f)}}});
  int32_t* a = get_texture_record(0, r[0]);
  const std::vector<float> before = points_of(a);
  struct Case {
    int rotation, times;
  } cases[] = {{0, 4}, {1, 2}, {2, 4}, {7, 4}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.times; ++i) ASSERT_EQ(rotate_texture_area(a, c.rotation), 1);
    EXPECT_EQ(points_of(a), before) << "rotation " << c.rotation;
  }
  rotate_texture_area(a, 0);  // 90 degrees: P2 becomes the first corner
  EXPECT_FLOAT_EQ(points_of(a)[0], before[2]);
  EXPECT_FLOAT_EQ(points_of(a)[1], before[3]);
}

TEST_F(Placement, MirroringTwiceRestoresAllNinePoints) {
  std::vector<int32_t*> r = model_of({{4, {area(0.3f, 0.7f, 3.9f, 1.9f)}}});
  int32_t* a = get_texture_record(0, r[0]);
  const std::vector<float> before = points_of(a);
  for (int direction : {0, 1}) {
    ASSERT_EQ(mirror_texture_area(a, direction), 1);
    EXPECT_NE(points_of(a), before);
    ASSERT_EQ(mirror_texture_area(a, direction), 1);
    const std::vector<float> after = points_of(a);
    for (std::size_t k = 0; k < 18; ++k) EXPECT_NEAR(after[k], before[k], 1e-6) << direction << " " << k;
  }
  // Direction 1 exchanges left and right: P1 and P2 swap their u.
  mirror_texture_area(a, 1);
  EXPECT_FLOAT_EQ(points_of(a)[0], before[2]);
  EXPECT_FLOAT_EQ(points_of(a)[1], before[1]);
}

TEST_F(Placement, CornerOrderFollowsTheFacing) {
  std::vector<int32_t*> r = model_of({{4, {area(0, 0, 1, 1)}}});
  int32_t* a = get_texture_record(0, r[0]);
  struct Case {
    float eye_z;
    double ua, ub;
    int facing;
    bool order_b;  // P2 shares P1's u
  } cases[] = {
      {10, 0.5, 2, 1, false}, {10, 2, 0.5, 1, true}, {-10, 0.5, 2, 2, true}, {-10, 2, 0.5, 2, false}};
  for (const Case& c : cases) {
    g_eye_z = c.eye_z;
    EXPECT_EQ(texture_area_facing_view(a, c.ua, c.ub, 0.25, 1.5), c.facing);
    ASSERT_EQ(write_texture_area_box(a, c.ua, c.ub, 0.25, 1.5), 1);
    const std::vector<float> p = points_of(a);
    EXPECT_FLOAT_EQ(p[0], static_cast<float>(c.ua));
    EXPECT_FLOAT_EQ(p[4], static_cast<float>(c.ub));
    EXPECT_EQ(p[2] == p[0], c.order_b) << c.eye_z << " " << c.ua;
  }
  EXPECT_EQ(write_texture_area_box(nullptr, 0, 1, 0, 1), 0);
  EXPECT_EQ(texture_area_facing_view(nullptr, 0, 1, 0, 1), 0);
}

TEST_F(Placement, AroundAndCentreOnSeveralSurfaces) {
  std::vector<int32_t*> r = model_of({{3, {area(0, 0, 1, 1)}}, {4, {area(0, 0, 1, 1)}}});
  std::vector<ModelNode*> nodes = link_model_nodes();
  select_nodes({nodes[0], nodes[1]});
  ASSERT_EQ(selection_place_texture_around(0, 1, 1.5, 0.25, 1.75, 0), 1);
  double ua, ub, va, vb;
  get_texture_area_box(get_texture_record(0, r[0]), &ua, &ub, &va, &vb);
  EXPECT_DOUBLE_EQ(ua, -1.5);
  EXPECT_DOUBLE_EQ(ub, 1.5);
  EXPECT_DOUBLE_EQ(va, 0.25);
  EXPECT_DOUBLE_EQ(vb, 1.75);
  r = child_records(child_records(model_buffer)[0]);
  get_texture_area_box(get_texture_record(0, r[2]), &ua, &ub, &va, &vb);
  EXPECT_DOUBLE_EQ(ua, -2.5);  // U = 4

  ASSERT_EQ(selection_place_texture_centre(0, 1, 0.5, 2, 1, 1.5, 0), 1);
  get_texture_area_box(get_texture_record(0, r[2]), &ua, &ub, &va, &vb);
  EXPECT_DOUBLE_EQ(ua, 3);  // 2 * 0.5 - 2 + 4
  EXPECT_DOUBLE_EQ(ub, 2);
  EXPECT_DOUBLE_EQ(va, 0.5);
  double domain[4] = {-1, -1, -1, -1};
  ASSERT_EQ(selection_texture_domain(&domain[0], &domain[1], &domain[2], &domain[3]), 1);
  EXPECT_EQ(domain[1], 4);
  EXPECT_EQ(domain[3], 2);

  // One surface is not enough.
  select_nodes({nodes[0]});
  EXPECT_EQ(selection_place_texture_around(0, 1, 1, 0, 1, 0), 0);
  EXPECT_EQ(selection_texture_domain(&domain[0], &domain[1], &domain[2], &domain[3]), 0);
}

TEST_F(Placement, BoxesClampIntoPlusMinusTheDomain) {
  std::vector<int32_t*> r = model_of({{4, {}}});
  double box[4] = {-7, 9, 0.5, 3};
  ASSERT_EQ(clamp_box_to_domain(r[0], box), 1);
  EXPECT_EQ(box[0], -4);
  EXPECT_EQ(box[1], 4);
  EXPECT_EQ(box[2], 0.5);
  EXPECT_EQ(box[3], 2);
  ASSERT_EQ(whole_domain_box(r[0], box), 1);
  EXPECT_EQ(box[1], 4);
  EXPECT_EQ(clamp_box_to_domain(nullptr, box), 0);
}

TEST_F(Placement, ThePickGivesTheParametersUnderTheWindowPoint) {
  std::vector<int32_t*> r = model_of({{4, {}}});
  std::vector<ModelNode*> nodes = link_model_nodes();
  select_nodes({nodes[0]});
  double u = -1, v = -1;
  // The grid's control points lie at x = column, y = row: x 1.5 is u 0.5.
  ASSERT_EQ(pick_current_surface_uv(15, 15, &u, &v), 1);
  EXPECT_NEAR(u, 0.5, 1e-3);
  EXPECT_NEAR(v, 0.5, 1e-3);
  EXPECT_EQ(pick_current_surface_uv(900, 15, &u, &v), 0);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  (void)r;
}

TEST_F(Placement, TheSelectionPickTriesTheSurfacesInOrder) {
  // The second surface is narrower (1 span): a point past it hits only the first.
  std::vector<int32_t*> r = model_of({{1, {}}, {4, {}}});
  std::vector<ModelNode*> nodes = link_model_nodes();
  double u = -1, v = -1;
  int32_t* hit = nullptr;
  select_nodes({nodes[0]});
  EXPECT_EQ(pick_selection_surface_uv(15, 15, &u, &v, &hit), 0);  // one surface is not enough
  select_nodes({nodes[0], nodes[1]});
  ASSERT_EQ(pick_selection_surface_uv(15, 15, &u, &v, &hit), 1);
  EXPECT_EQ(hit, model_node_entity(nodes[0]));
  EXPECT_NEAR(u, 0.5, 1e-3);
  ASSERT_EQ(pick_selection_surface_uv(35, 15, &u, &v, &hit), 1);
  EXPECT_EQ(hit, model_node_entity(nodes[1]));
  EXPECT_NEAR(u, 2.5, 1e-3);
  EXPECT_EQ(pick_selection_surface_uv(900, 15, &u, &v, &hit), 0);
  EXPECT_EQ(hit, nullptr);
  (void)r;
}

}  // namespace texture_texture_placement_test
