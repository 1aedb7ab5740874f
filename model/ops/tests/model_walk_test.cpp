#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/io/model_walk.h"
#include "model/selection.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_model_walk_test {

namespace {

class ModelWalkTest : public ModelTreeTest {
 protected:
  struct Step {
    int level;
    std::string name;
    int kind;
  };
  static std::vector<Step> walk() {
    std::vector<Step> out;
    ModelWalkCache cache;
    int level = -1, kind = -1;
    std::string name;
    for (int32_t* r = ModelListGetNext(nullptr, &level, &name, &kind, &cache); r;
         r = ModelListGetNext(r, &level, &name, &kind, &cache))
      out.push_back({level, name, kind});
    return out;
  }
};

TEST_F(ModelWalkTest, EmptyRoot) {
  int level = -1, kind = -1;
  std::string name;
  int32_t* r = ModelListGetNext(nullptr, &level, &name, &kind);
  EXPECT_EQ(r, model_buffer);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(ModelListGetNext(r, &level, &name, &kind), nullptr);
}

TEST_F(ModelWalkTest, ListsGroupsObjectsAndCurveLines) {
  const Off g1 = add_group("part");
  add_polyhd(g1, 2, 0, "mesh");
  const Off c = add_curve_set(g1, 3);  // unnamed
  add_points(c, POLYL3, 2);
  add_group("second");
  const std::vector<Step> s = walk();
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[0].level, 0);
  EXPECT_EQ(s[1].name, "part");
  EXPECT_EQ(s[1].level, 1);
  EXPECT_EQ(s[2].name, "mesh");
  EXPECT_EQ(s[2].kind, kWalkSurface);
  EXPECT_EQ(s[3].name, "Polyline");
  EXPECT_EQ(s[3].kind, kWalkCurve);
  EXPECT_EQ(s[4].name, "subobject");
  EXPECT_EQ(s[4].level, 3);
  EXPECT_EQ(s[5].name, "subobject");
  EXPECT_EQ(s[6].name, "second");
  EXPECT_EQ(s[6].level, 1);
}

TEST_F(ModelWalkTest, DimensioningGroupFirst) {
  const Off d = add_group("dims", DIMENSIONING);
  add_child(d, NODE, DIMENSION);
  int level = -1, kind = -1;
  std::string name;
  int32_t* r = ModelListGetNext(nullptr, &level, &name, &kind);
  ASSERT_EQ(r, model_buffer);
  EXPECT_EQ(ModelListGetNext(r, &level, &name, &kind), nullptr);
  EXPECT_EQ(kind, kWalkDimensioning);
}

TEST_F(ModelWalkTest, CurvePointCounts) {
  const Off g = add_group("g");
  const Off c = add_child(g, NODE, CURVESET);
  std::vector<float> bez;
  for (int i = 0; i < 8; ++i) bez.insert(bez.end(), {float(i), float(i * i), 0});
  const Off open = add_list(c, BEZ_CURV3, bez);
  std::vector<float> closed = bez;
  closed[21] = closed[0], closed[22] = closed[1], closed[23] = closed[2];
  const Off shut = add_list(c, BEZ_CURV3, closed);
  std::vector<float> bsp;  // 7 points, both ends stored three times
  for (float x : {0.f, 0.f, 0.f, 1.f, 2.f, 2.f, 2.f}) bsp.insert(bsp.end(), {x, x, 0});
  const Off clamped = add_list(c, BSP_CURV3, bsp);
  bsp[0] = -1;
  const Off free_end = add_list(c, BSP_CURV3, bsp);
  const Off line = add_list(c, POLYL3, {0, 0, 0, 1, 1, 1});
  EXPECT_EQ(curve_point_count(at(open)), 3);
  EXPECT_EQ(curve_point_count(at(shut)), 2);
  EXPECT_EQ(curve_point_count(at(clamped)), 3);
  EXPECT_EQ(curve_point_count(at(free_end)), 4);
  EXPECT_EQ(curve_point_count(at(line)), 2);
  EXPECT_EQ(curve_point_count(nullptr), 0);
  int curves = 0, points = 0;
  entity_statistics(at(c), nullptr, &curves, nullptr, &points, nullptr, nullptr, -1);
  EXPECT_EQ(curves, 5);
  EXPECT_EQ(points, 3 + 2 + 3 + 4 + 2);
  std::string name = "keep";
  curve_type_name(at(c), &name);
  EXPECT_EQ(name, "B\xC3\xA9zier curve");
}

TEST_F(ModelWalkTest, InformationTextOfAPolyhedron) {
  const Off g = add_group("g");
  const Off p = add_polyhd(g, 12);
  ModelNode* node = model_node_for_entity(at(p));
  ASSERT_NE(node, nullptr);
  model_node_link(node, nullptr);
  current_node = node;
  std::string text;
  ASSERT_EQ(object_info_text(node, &text, 512), 1);
  EXPECT_EQ(text.rfind("Triangles: 12\nExtents:   X: 12.000 mm\n", 0), 0u) << text;
  EXPECT_EQ(text.find("Patches"), std::string::npos);
  EXPECT_NE(text.find("\n                Z: 1.000 mm"), std::string::npos) << text;
  // No room for the extents.
  ASSERT_EQ(object_info_text(node, &text, 30), 1);
  EXPECT_EQ(text, "Triangles: 12");
  int t = 0, c = 0;
  EXPECT_EQ(node_triangle_and_curve_count(node, &t, &c), 12);
  EXPECT_EQ(object_info_text(node, nullptr, 10), 0);
}

TEST_F(ModelWalkTest, InformationItemsAndSeparators) {
  const Off g = add_group("g");
  const Off c = add_curve_set(g, 4);
  add_points(c, POLYL3, 3);
  ModelNode* node = model_node_for_entity(at(c));
  model_node_link(node, nullptr);
  current_node = node;
  std::string text;
  ASSERT_EQ(object_info_text(node, &text, 512), 1);
  EXPECT_EQ(text.rfind("Curves: 2   Curve points: 7\nExtents:", 0), 0u) << text;
}

TEST_F(ModelWalkTest, GroupWithoutBoxHasCountsButNoExtents) {
  const Off g = add_group("g");
  const Off p = add_child(g, NODE, POLYHD);
  for (int i = 0; i < 3; ++i) add_child(p, POLYG3, FACE);  // faces without points
  ModelNode* node = model_node_for_entity(at(g));
  model_node_link(node, nullptr);
  current_node = node;
  std::string text;
  ASSERT_EQ(object_info_text(node, &text, 512), 1);
  EXPECT_EQ(text, "Triangles: 3");
}

TEST(UnitNames, ByCode) {
  const char* expect[] = {"mm", "micron", "mil", "mm", "cm", "inch", "m", "km", "mm"};
  for (int code = 0; code <= 8; ++code) EXPECT_STREQ(unit_name(code), expect[code]) << code;
}

}  // namespace

}  // namespace model_ops_model_walk_test
