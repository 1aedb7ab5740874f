// Painting triangles at a level or by colour and flipping single triangles'
// normals in picking runs, with the run's undo and redo.
#include "select/tri_paint.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/tests/file_test_util.h"
#include "mesh/triquery.h"
#include "select/tests/tri_pick_fixture.h"

namespace select_tri_paint_test {

namespace {

const std::vector<std::array<float, 9>> kSquare = {
    {0, 0, 0, 10, 0, 0, 0, 10, 0},
    {10, 0, 0, 10, 10, 0, 0, 10, 0},
};

constexpr float kGreen[3] = {0.0f, 0.6f, 0.2f};
constexpr float kGrey[3] = {102 / 255.0f, 102 / 255.0f, 102 / 255.0f};

class Painting : public TriPickTest {
 protected:
  void SetUp() override {
    TriPickTest::SetUp();
    group_ = open_facets(kSquare);
    ASSERT_NE(group_, nullptr);
    a_ = triangle_near(10 / 3.0, 10 / 3.0);
    b_ = triangle_near(20 / 3.0, 20 / 3.0);
    ASSERT_TRUE(a_ && b_ && a_ != b_);
    set_colour(a_->topo, kGrey);
    set_colour(b_->topo, kGrey);
  }
  static std::array<float, 3> corner(const TopoTriangle* t, int k) {
    const std::array<float, 9> c = colours(t);
    return {c[3 * k], c[3 * k + 1], c[3 * k + 2]};
  }
  // A colour as the corner bytes hold it.
  static std::array<float, 3> stored(const float c[3]) {
    uint32_t w = 0;
    rgb_from_float(&w, c);
    float out[3];
    rgb_to_float(&w, out);
    return {out[0], out[1], out[2]};
  }
  int32_t* group_ = nullptr;
  TriRecord *a_ = nullptr, *b_ = nullptr;
};

TEST_F(Painting, SpaceAtTriangleLevelPaintsTheNearestCorner) {
  const int k = corner_at(a_->topo, 10, 0);
  key(' ', 9, 1);  // nearest to corner (10, 0)
  EXPECT_EQ(paint_triangles(group_, kPaintTriangle, kGreen), 1);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(corner(a_->topo, c), stored(c == k ? kGreen : kGrey)) << "corner " << c;
  // Within a run, undo restores all three corners.
  set_colour(a_->topo, kGrey);
  const std::array<float, 9> before = colours(a_->topo);
  key(' ', 1, 9);
  key('z');
  paint_triangles(group_, kPaintTriangle, kGreen);
  EXPECT_EQ(colours(a_->topo), before);
}

TEST_F(Painting, UndoUndoRedoLeavesTheFirstStep) {
  constexpr float kRed[3] = {1, 0, 0};
  click(3, 3);                 // step 1: a painted
  click(7, 7);                 // step 2: b painted
  key('z');
  key('Z');
  key('y');                    // step 1 again
  key('Y');                    // step 2 again
  key('z');                    // back to step 1
  key('y');
  key('z');
  key('y');
  key('y');                    // nothing more to redo
  key('z');
  key('z');
  key('y');
  paint_triangles(group_, kPaintTriangle, kRed);
  EXPECT_EQ(colours(a_->topo), (std::array<float, 9>{1, 0, 0, 1, 0, 0, 1, 0, 0}));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(corner(b_->topo, c), stored(kGrey));
}

// Redo steps saved the colours of an older state; redone after a new step
// they would put back colours the new step replaced, so a new step drops them.
TEST_F(Painting, NewStepDropsRedoStepsThatWouldBringBackStaleColours) {
  PaintHistory h;
  paint_history_push(h, 1);
  paint_history_push(h, 1);
  h.index = 0;  // one step undone
  paint_history_push(h, 2);
  EXPECT_EQ(h.index, 1);
  EXPECT_EQ(h.size, 2);
  EXPECT_EQ(h.steps[1].slots.size(), 2u);
  EXPECT_EQ(paint_undo_redo(1, h), 0);
}

TEST_F(Painting, ShellSurfaceAndPartLevels) {
  constexpr float kRed[3] = {1, 0, 0};
  click(3, 3);
  EXPECT_EQ(paint_triangles(group_, kPaintSurface, kRed), 2);
  for (TriRecord* r : {a_, b_}) EXPECT_EQ(corner(r->topo, 2), stored(kRed));
  click(3, 3);
  key('z');  // the whole surface back in one step
  EXPECT_EQ(paint_triangles(group_, kPaintSurface, kGreen), 2);
  for (TriRecord* r : {a_, b_}) EXPECT_EQ(corner(r->topo, 1), stored(kRed));
  click(3, 3);
  EXPECT_EQ(paint_triangles(group_, kPaintShell, kGreen), 2);
  for (TriRecord* r : {a_, b_})
    for (int c = 0; c < 3; ++c) EXPECT_EQ(corner(r->topo, c), stored(kGreen));
  EXPECT_EQ(paint_triangles(model_buffer, kPaintPart, kGrey), 2);
  for (TriRecord* r : {a_, b_})
    for (int c = 0; c < 3; ++c) EXPECT_EQ(corner(r->topo, c), stored(kGrey));
}

TEST(PaintColours, MatchBelowThreeThousandths) {
  // Channel values apart by the float nearest to delta, either way round.
  struct Case {
    float delta;
    bool match;
  };
  const Case cases[] = {{0.0f, true}, {0.002f, true}, {0.0029f, true}, {0.003f, false},
                        {0.004f, false}};
  for (const Case& c : cases)
    for (int ch = 0; ch < 3; ++ch) {
      float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
      b[ch] = c.delta;
      EXPECT_EQ(paint_colours_match(a, b), c.match) << c.delta << " in channel " << ch;
      EXPECT_EQ(paint_colours_match(b, a), c.match) << c.delta << " in channel " << ch;
    }
}

TEST_F(Painting, PaintByColourRepaintsTheMatchingTriangles) {
  // Corner bytes one step apart (1/255 > 0.003) count as different.
  constexpr float kNear[3] = {103 / 255.0f, 102 / 255.0f, 102 / 255.0f};
  set_colour(b_->topo, kNear);
  g_boxes.clear();
  click(3, 3);
  EXPECT_GT(paint_by_colour(kGreen), 0);
  EXPECT_EQ(corner(a_->topo, 0), stored(kGreen));
  EXPECT_EQ(corner(b_->topo, 0), stored(kNear));
  EXPECT_TRUE(g_boxes.empty());
  // A triangle whose corners differ: refused; a miss: "No triangle found".
  toptri_set_corner_vectors(b_->topo, kGrey, kNear, kGrey);
  click(7, 7);
  click(50, 50);
  key(27);  // Escape while nothing was examined ends the run
  EXPECT_EQ(paint_by_colour(kGreen), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Corner colors of the selected triangle are not equal",
                                               "No triangle found"}));
}

TEST_F(Painting, FlipTwiceRestores) {
  TopoTriangle* t = a_->topo;
  const std::array<float, 9> before_corners = oriented_triangle(t);
  const float n[3] = {t->normal[0], t->normal[1], t->normal[2]};
  click(3, 3);
  EXPECT_EQ(flip_normals_by_triangle(group_), 1);
  EXPECT_NE(oriented_triangle(t), before_corners);
  EXPECT_EQ(t->normal[2], -n[2]);
  click(3, 3);
  EXPECT_EQ(flip_normals_by_triangle(group_), 1);
  EXPECT_EQ(oriented_triangle(t), before_corners);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->normal[i], n[i]);
  // Flip, then undo with "z", redo with "y" and undo again.
  click(3, 3);
  key('z');
  key('y');
  key('z');
  EXPECT_EQ(flip_normals_by_triangle(group_), 1);
  EXPECT_EQ(oriented_triangle(t), before_corners);
  // Escape ends flipping and keeps the flips made: every click flips once.
  click(3, 3);
  key(27);
  click(3, 3);
  EXPECT_EQ(flip_normals_by_triangle(group_), 1);
  EXPECT_NE(oriented_triangle(t), before_corners);
  EXPECT_EQ(flip_normals_by_triangle(group_), 1);
  EXPECT_EQ(oriented_triangle(t), before_corners);
}

// A model made by another program, opened as the program opens it: a
// triangle painted, then flipped twice, which gives its corners back.
TEST_F(TriPickTest, RealModelPaintAndFlip) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  int32_t* group = open_file(std::filesystem::path(data) / "admesh/block.stl");
  ASSERT_NE(group, nullptr);
  MeshContext* ctx = context_of(group);
  ASSERT_NE(ctx, nullptr);
  TriRecord* target = nullptr;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    target = r;
    return false;
  });
  ASSERT_NE(target, nullptr);
  aimed() = target;
  const float red[3] = {1, 0, 0};
  click(0, 0);
  EXPECT_EQ(paint_triangles(group, kPaintTriangle, red), 1);
  EXPECT_EQ(colours(target->topo), (std::array<float, 9>{1, 0, 0, 1, 0, 0, 1, 0, 0}));
  const std::array<float, 9> before = oriented_triangle(target->topo);
  click(0, 0);
  click(0, 0);
  EXPECT_EQ(flip_normals_by_triangle(group), 1);
  EXPECT_EQ(oriented_triangle(target->topo), before);
  aimed() = nullptr;
}

}  // namespace

}  // namespace select_tri_paint_test
