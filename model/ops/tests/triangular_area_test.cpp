// The area of a triangular surface through the program's own triangulation
// engine, as Separate Triangular Surfaces sorts by it.
#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "model/ops/model_init.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "surfaces/triangular_surfaces.h"

namespace model_ops_triangular_area_test {

namespace {

class TriangularArea : public ModelTreeTest {
 protected:
  // The flat triangle (0, 0), (0, 2), (w, 2) as a Bezier grid whose first row
  // has collapsed into the apex, with a trim set over its whole domain when
  // trimmed.
  static Off add_triangle(Off group, float w, bool trimmed) {
    const Off s = add_child(group, NODE, SURFACE, "tri");
    for (int r = 0; r < 4; ++r) {
      std::vector<float> xyz;
      for (int c = 0; c < 4; ++c) {
        const float a = static_cast<float>(r) / 3, b = static_cast<float>(c) / 3;
        for (float v : {a * b * w, a * 2, 0.f}) xyz.push_back(v);
      }
      at(add_list(s, BEZ_CTRL3, xyz))[W_SUBTYPE] = CONTROL;
    }
    if (trimmed) add_list(add_child(group, NODE, INTERSET2), POLYG2, {0, 0, 1, 0, 1, 1, 0, 1});
    return s;
  }
};

TEST_F(TriangularArea, AreaComesFromTheTriangulation) {
  model_init();
  const Off g = add_group("part");
  for (bool trimmed : {false, true}) {
    SCOPED_TRACE(trimmed);
    const Off s = add_triangle(g, 9, trimmed);
    float total = 1;
    EXPECT_EQ(surface_area_by_triangulation(at(s), &total), 1);
    EXPECT_NEAR(total, 10, 0.05);
  }
  // The larger of two trimmed triangles comes first.
  const Off h = add_group("pair");
  add_triangle(h, 5, true);
  add_triangle(h, 9, true);
  int32_t* out = separate_triangular_surfaces(at(h), 1, 0);
  ASSERT_NE(out, nullptr);
  const std::vector<int32_t*> kids = rec_children(out);
  ASSERT_EQ(kids.size(), 4u);
  float first = 0, second = 0;
  surface_area_by_triangulation(kids[0], &first);
  surface_area_by_triangulation(kids[2], &second);
  EXPECT_NEAR(first, 9, 0.05);
  EXPECT_NEAR(second, 5, 0.05);
}

}  // namespace

}  // namespace model_ops_triangular_area_test
