#include "surfaces/parameter_flips.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_parameter_flips_test {

class FlipTest : public SurfaceCommandFixture {
 protected:
  // A group holding a 2 x 3-patch Bezier surface (8 rows of 12 points) with
  // a trim set of one loop behind it, a facet set of two triangles and a
  // curve set; offsets in `o`.
  struct Model {
    std::ptrdiff_t group, surface, trims, facets, curves;
  };
  static Model build() {
    Model m{};
    m.group = add_group();
    Words s = grid_surface(BEZ_CTRL3, 8, 12, [](int r, int c, float p[3]) {
      p[0] = float(c), p[1] = float(r), p[2] = 0.1f * float(r * c);
    });
    set_surface_word22_flag(s.data(), 1);
    m.surface = add(m.group, s);
    m.trims = add(m.group, node_list(INTERSET2, 20, {point_list(POLYG2, INTER, 12,
                                                                 {0.5f, 0.25f, 2.5f, 0.25f, 1.5f, 1.75f})}));
    m.facets = add(m.group, node_list(POLYHD, 20, {point_list(POLYG3, FACE, 12, {0, 0, 0, 1, 0, 0, 0, 1, 0}),
                                                   point_list(POLYG3, FACE, 12, {1, 1, 1, 2, 1, 1, 1, 2, 1})}));
    m.curves = add(m.group, node_list(CURVESET, 20, {point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 2, 3})}));
    return m;
  }
  static Words words(std::ptrdiff_t o) { return Words(at(o), rec_end(at(o))); }
  // The points of every point list in the tree, in order (headers with
  // their stamps and cached boxes aside).
  static Words data(std::ptrdiff_t o) {
    Words out;
    collect(at(o), out);
    return out;
  }
  static void collect(int32_t* r, Words& out) {
    if (rec_listtype(r) != NODE) {
      out.insert(out.end(), rec_data(r), rec_end(r));
      return;
    }
    rec_for_each_child(r, [&](int32_t* c) {
      collect(c, out);
      return true;
    });
  }
};

TEST_F(FlipTest, EachFlipTwiceRestoresSurfaceTrimsAndFacets) {
  for (auto flip : {surface_top_to_bottom, surface_cross_to_length}) {
    core_memory_reset();
    model_block_init();
    const Model m = build();
    const Words before = data(m.group);
    ASSERT_NE(flip(at(m.group)), nullptr);
    EXPECT_NE(data(m.group), before);
    ASSERT_NE(flip(at(m.group)), nullptr);
    EXPECT_EQ(data(m.group), before);
    EXPECT_TRUE(surface_word22_flag_is_set(at(m.surface)));
  }
}

TEST_F(FlipTest, TopToBottomMirrorsTheTrimsInV) {
  const Model m = build();
  const Words curves = words(m.curves);
  ASSERT_EQ(surface_top_to_bottom(at(m.surface)), at(m.surface));
  // 3 patches along the rows, 2 across: v runs 2 - v.
  const float* t = reinterpret_cast<const float*>(rec_data(rec_children(at(m.trims))[0]));
  EXPECT_FLOAT_EQ(t[0], 0.5f);
  EXPECT_FLOAT_EQ(t[1], 1.75f);
  EXPECT_FLOAT_EQ(t[5], 0.25f);
  const float* first = reinterpret_cast<const float*>(grid_row(at(m.surface), 1) + 12);
  EXPECT_FLOAT_EQ(first[1], 8.0f);
  EXPECT_EQ(words(m.curves), curves);
}

TEST_F(FlipTest, CrossToLengthSwapsRowsColumnsAndTrimCoordinates) {
  const Model m = build();
  ASSERT_NE(surface_cross_to_length(at(m.group)), nullptr);
  EXPECT_EQ(grid_row_count(at(m.surface)), 12);
  EXPECT_EQ(grid_row_length(at(m.surface)), 8);
  // The surface grew: the records behind it moved.
  const std::vector<int32_t*> kids = rec_children(at(m.group));
  ASSERT_EQ(kids.size(), 4u);
  const float* t = reinterpret_cast<const float*>(rec_data(rec_children(kids[1])[0]));
  EXPECT_FLOAT_EQ(t[0], 0.25f);
  EXPECT_FLOAT_EQ(t[1], 0.5f);
  // Facets turned round: the first triangle now starts at (0, 1, 0).
  const float* f = reinterpret_cast<const float*>(rec_data(rec_children(kids[2])[0]));
  EXPECT_FLOAT_EQ(f[0], 0);
  EXPECT_FLOAT_EQ(f[1], 1);
  EXPECT_FLOAT_EQ(f[6], 0);
  EXPECT_FLOAT_EQ(f[7], 0);
}

TEST_F(FlipTest, OtherRecordsAreRefused) {
  const Model m = build();
  const Words before = words(m.curves);
  EXPECT_EQ(surface_top_to_bottom(at(m.curves)), nullptr);
  EXPECT_TRUE(shown(kMsgNothingToFlip));
  EXPECT_EQ(surface_cross_to_length(at(m.trims)), nullptr);
  EXPECT_EQ(words(m.curves), before);
}

TEST(DensifyPolylinePair, MidpointsOnTheFirstChainRepeatsOnTheSecond) {
  const Words a = point_list(POLYL3, PDATA, 12, {0, 0, 0, 2, 0, 0, 2, 4, 0});
  const Words b = point_list(POLYL3, PDATA, 12, {0, 0, 1, 1, 0, 1, 2, 0, 1});
  Words oa, ob;
  ASSERT_EQ(densify_polyline_pair(a.data(), b.data(), oa, ob, 3), 1);
  const std::vector<float> want_a = {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 2, 0, 2, 4, 0};
  const std::vector<float> want_b = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 2, 0, 1};
  ASSERT_EQ(rec_datalen(oa.data()), 15);
  ASSERT_EQ(rec_datalen(ob.data()), 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_FLOAT_EQ(word_float(rec_data(oa.data())[i]), want_a[i]) << i;
    EXPECT_FLOAT_EQ(word_float(rec_data(ob.data())[i]), want_b[i]) << i;
  }
  const Words shorter = point_list(POLYL3, PDATA, 12, {0, 0, 1, 1, 0, 1});
  EXPECT_EQ(densify_polyline_pair(a.data(), shorter.data(), oa, ob, 3), 0);
  ASSERT_EQ(densify_polyline_pair(a.data(), b.data(), oa, ob, 1), 1);
  EXPECT_EQ(rec_datalen(oa.data()), 9);
}

}  // namespace surfaces_parameter_flips_test
