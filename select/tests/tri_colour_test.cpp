// Copying corner colours and texture coordinates from picked source corners
// onto destination corners, and the colour undo stack.
#include "select/tri_colour.h"

#include <gtest/gtest.h>

#include "core/tests/file_test_util.h"
#include "mesh/pool.h"
#include "select/tests/tri_pick_fixture.h"

namespace select_tri_colour_test {

namespace {

// A strip of four triangles over x 0-20, y 0-10, centroids along y.
const std::vector<std::array<float, 9>> kStrip = {
    {0, 0, 0, 10, 0, 0, 0, 10, 0},
    {10, 0, 0, 10, 10, 0, 0, 10, 0},
    {10, 0, 0, 20, 0, 0, 10, 10, 0},
    {20, 0, 0, 20, 10, 0, 10, 10, 0},
};

constexpr float kRed[3] = {0.2f, 0.4f, 0.8f};
constexpr float kBlue[3] = {1.0f, 0.0f, 0.6f};

class ColourCopy : public TriPickTest {
 protected:
  void SetUp() override {
    TriPickTest::SetUp();
    group_ = open_facets(kStrip);
    ASSERT_NE(group_, nullptr);
    t0_ = triangle_near(10 / 3.0, 10 / 3.0);
    t2_ = triangle_near(40 / 3.0, 10 / 3.0);
    t3_ = triangle_near(50 / 3.0, 20 / 3.0);
    ASSERT_TRUE(t0_ && t2_ && t3_);
    set_colour(t0_->topo, kRed);
    set_colour(t3_->topo, kBlue);
  }
  // Clicks aimed at a triangle, at the window point of one of its corners.
  static int source(TriRecord* t, int x, int y) {
    aimed() = t;
    const int r = tri_edit_pick_colour_source(x, y);
    aimed() = nullptr;
    return r;
  }
  static int paint(TriRecord* t, int x, int y) {
    aimed() = t;
    const int r = tri_edit_paint_corner(x, y);
    aimed() = nullptr;
    return r;
  }
  int32_t* group_ = nullptr;
  TriRecord *t0_ = nullptr, *t2_ = nullptr, *t3_ = nullptr;
};

TEST_F(ColourCopy, OneSourceGivesItsColourExactly) {
  ASSERT_EQ(source(t0_, 0, 0), 1);
  EXPECT_EQ(colour_source_count(), 1);
  const std::array<float, 9> before = colours(t2_->topo);
  ASSERT_EQ(paint(t2_, 20, 0), 1);
  const std::array<float, 9> after = colours(t2_->topo);
  const int b = corner_at(t2_->topo, 20, 0);
  ASSERT_GE(b, 0);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(after[3 * k + i], k == b ? colours(t0_->topo)[i] : before[3 * k + i]);
  EXPECT_EQ(colours(t0_->topo)[0], 51 / 255.0f);  // 0.2 as stored
}

TEST_F(ColourCopy, TwoSourcesWeighByDistance) {
  ASSERT_EQ(source(t0_, 0, 0), 1);
  ASSERT_EQ(source(t3_, 20, 0), 1);
  EXPECT_EQ(source(t3_, 20, 10), 0) << "a third source is not taken";
  const std::array<float, 9> red = colours(t0_->topo), blue = colours(t3_->topo);
  struct Case {
    const char* what;
    int x, y;            // destination corner
    double w;            // weight of source 0
  };
  const Case cases[] = {
      {"midway: the mean", 10, 0, 0.5},
      {"at source 1: its colour", 20, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(paint(t2_, c.x, c.y), 1);
    const int b = corner_at(t2_->topo, static_cast<float>(c.x), static_cast<float>(c.y));
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(colours(t2_->topo)[3 * b + i], c.w * red[i] + (1 - c.w) * blue[i], 1.0 / 255);
  }
}

TEST_F(ColourCopy, SameCornerTwiceIsRefused) {
  ASSERT_EQ(source(t0_, 0, 0), 1);
  g_boxes.clear();
  EXPECT_EQ(source(t0_, 1, 1), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"This point is already selected!"});
  EXPECT_EQ(colour_source_count(), 1);
  EXPECT_EQ(colour_undo_depth(), 1);
}

TEST_F(ColourCopy, UndoRestoresThreeCornersAndPairs) {
  TopoTriangle* src = t0_->topo;
  TopoTriangle* dst = t2_->topo;
  for (TopoTriangle* t : {src, dst}) toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
  const float src_uv[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  const float dst_uv[6] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
  for (int i = 0; i < 6; ++i) toptri_tex(src)->uv[i] = src_uv[i], toptri_tex(dst)->uv[i] = dst_uv[i];
  const std::array<float, 9> before = colours(dst);
  ASSERT_EQ(source(t0_, 0, 0), 1);
  ASSERT_EQ(paint(t2_, 10, 10), 1);
  const int b = corner_at(dst, 10, 10);
  const int s = corner_at(src, 0, 0);
  EXPECT_EQ(toptri_tex(dst)->uv[2 * b], src_uv[2 * s]);
  EXPECT_EQ(toptri_tex(dst)->uv[2 * b + 1], src_uv[2 * s + 1]);
  ASSERT_EQ(colour_undo_depth(), 2);
  EXPECT_EQ(colour_undo_entries().back().flags, kColourSavedCorners | kColourSavedUvs);
  ASSERT_EQ(colour_undo_pop(), 1);
  EXPECT_EQ(colours(dst), before);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(toptri_tex(dst)->uv[i], dst_uv[i]);
  // Then the source pick: one source fewer.
  ASSERT_EQ(colour_undo_pop(), 1);
  EXPECT_EQ(colour_source_count(), 0);
  EXPECT_EQ(colour_undo_pop(), 0);
}

// The bar's modes as the undo sees them.
int g_mode = 0;
int bar_mode() { return g_mode; }
void bar_set_mode(int m) {
  g_mode = m;
  colour_bar_mode_entered(m);
}

TEST_F(ColourCopy, UndoSwitchesTheBarBetweenSourceAndDestination) {
  colour_bar_hooks() = {bar_mode, bar_set_mode};
  bar_set_mode(4);
  ASSERT_EQ(source(t0_, 0, 0), 1);
  ASSERT_EQ(source(t3_, 20, 10), 1);
  bar_set_mode(5);
  ASSERT_EQ(paint(t2_, 10, 0), 1);
  bar_set_mode(4);  // sources dropped, the stack kept
  EXPECT_EQ(colour_source_count(), 0);
  ASSERT_EQ(colour_undo_pop(), 1);
  EXPECT_EQ(g_mode, 5) << "undo of a painting returns to destination mode";
  ASSERT_EQ(colour_source_count(), 2);
  double p0[3], p1[3];
  ASSERT_NE(colour_source_pick(0, p0), nullptr);
  ASSERT_NE(colour_source_pick(1, p1), nullptr);
  EXPECT_EQ(p0[0], 0);
  EXPECT_EQ(p1[0], 20);
  EXPECT_EQ(p1[1], 10);
  ASSERT_EQ(colour_undo_pop(), 1);
  EXPECT_EQ(g_mode, 4) << "undo of a source pick returns to source mode";
  EXPECT_EQ(colour_source_count(), 1);
  bar_set_mode(2);
  EXPECT_EQ(colour_undo_depth(), 0);
  colour_bar_hooks() = {};
  g_mode = 0;
}

TEST_F(ColourCopy, PicksOutliveABufferMoveAndDieWithTheModel) {
  ASSERT_EQ(source(t0_, 0, 0), 1);
  const ColourPick& p = colour_undo_entries().back().pick;
  EXPECT_EQ(p.kind, kPickIcsurfTriangle);
  EXPECT_EQ(colour_pick_triangle(p), t0_->topo);
  // A new model in place of the old: the pick finds nothing.
  free_loaded_models();
  model_state_reset();
  ASSERT_NE(open_facets({{0, 0, 0, 10, 0, 0, 0, 10, 0}}), nullptr);
  EXPECT_EQ(colour_pick_triangle(p), nullptr);
  tri_colour_reset();
  EXPECT_EQ(colour_undo_depth(), 0);
  EXPECT_EQ(colour_source_count(), 0);
}

}  // namespace

}  // namespace select_tri_colour_test
