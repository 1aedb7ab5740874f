// Copying corner colours and texture coordinates from picked source corners
// onto destination corners, and the colour undo stack.
#include "select/tri_colour.h"

#include <gtest/gtest.h>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/tests/file_test_util.h"
#include "mesh/pool.h"
#include "model/ops/tests/model_tree_fixture.h"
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
  const TriEditPick& p = colour_undo_entries().back().pick;
  EXPECT_EQ(p.kind, kTriPickMesh);
  EXPECT_EQ(tri_pick_triangle(p), t0_->topo);
  // A new model in place of the old: the pick finds nothing.
  free_loaded_models();
  model_state_reset();
  ASSERT_NE(open_facets({{0, 0, 0, 10, 0, 0, 0, 10, 0}}), nullptr);
  EXPECT_EQ(tri_pick_triangle(p), nullptr);
  tri_colour_reset();
  EXPECT_EQ(colour_undo_depth(), 0);
  EXPECT_EQ(colour_source_count(), 0);
}

// Ids repeat in a context over merged groups: the many-handle path still
// finds each triangle under its own centroid.
TEST_F(ColourCopy, HandlesWithRepeatedIdsFindTheirOwnTriangles) {
  std::vector<std::array<float, 9>> strip;
  for (int i = 0; i < 20; ++i) {
    const float x = 10.0f * static_cast<float>(i);
    strip.push_back({x, 0, 0, x + 10, 0, 0, x, 10, 0});
    strip.push_back({x + 10, 0, 0, x + 10, 10, 0, x, 10, 0});
  }
  free_loaded_models();
  model_state_reset();
  int32_t* group = open_facets(strip);
  ASSERT_NE(group, nullptr);
  std::vector<TriRecord*> recs;
  for (int i = 0; i < 40; ++i)
    recs.push_back(triangle_near(10.0 * (i / 2) + (i % 2 ? 20 : 10) / 3.0, (i % 2 ? 20 : 10) / 3.0));
  std::vector<TriHandle> handles;
  for (TriRecord* r : recs) handles.push_back(tri_handle_of(r, group));
  for (std::size_t i = 20; i < 40; ++i) handles[i].id = handles[i - 20].id;  // as after a merge
  for (std::size_t i = 20; i < 40; ++i) recs[i]->topo->id = recs[i - 20]->topo->id;
  std::vector<TriRecord*> found(handles.size());
  tri_handles_resolve(handles.data(), handles.size(), found.data());
  EXPECT_EQ(found, recs);
}

// POLYHD FACEs as sources and destinations: what the header length holds
// (12 words: nothing; 13: (u, v) pairs; 16 and more: corner colours too)
// decides what is copied; undo gives back its colours, pairs and colour
// words (none of its own stays none).
class FaceColourCopy : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    tri_colour_reset();
    TransformPanes panes;
    panes.pane[0].world_to_pixel = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    set_transform_panes(panes);
    tri_edit_services().pick_surface = [](int x, int y, int32_t** record, TriRecord** tri,
                                          double point[3]) {
      *record = at(aimed_);
      *tri = nullptr;
      point[0] = x, point[1] = y, point[2] = 0;
      return kTriPickFace;
    };
  }
  void TearDown() override {
    tri_colour_reset();
    tri_edit_services_reset();
    set_transform_panes(TransformPanes{});
    ModelTreeTest::TearDown();
  }
  // A FACE of the header length with its corner 0 at (x, 0, 0).
  static Off add_face(Off poly, int32_t headlen, float x) {
    std::vector<int32_t> r = header(POLYG3, FACE);
    r.resize(static_cast<std::size_t>(headlen));
    r[W_HEADLEN] = headlen;
    for (float v : {x, 0.0f, 0.0f, x + 10, 0.0f, 0.0f, x, 10.0f, 0.0f}) r.push_back(float_word(v));
    r[W_DATALEN] = 9;
    return off(lastinsert(at(poly), model_buffer, r.data()));
  }
  static inline Off aimed_ = 0;
};

TEST_F(FaceColourCopy, HeaderLengthDecidesWhatIsCopiedAndUndoRestoresTheRecord) {
  constexpr float kRecord[3] = {0.2f, 0.4f, 0.8f};   // the source's FACE colour
  constexpr float kCorner[3] = {1.0f, 0.0f, 0.6f};   // the source's corner 0
  constexpr float kGrey[3] = {0.5f, 0.5f, 0.5f};     // the destination's corners
  const float src_uv[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  const float dst_uv[6] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
  struct Case {
    const char* what;
    int32_t src_head, dst_head;
    const float* corner0;  // destination corner 0 after
    bool all_corners;      // the other corners take it too
    bool uv_copied;
  };
  const Case cases[] = {
      {"source without corner colours: its record colour", 12, 17, kRecord, false, false},
      {"destination without corner colours: all three corners", 12, 13, kRecord, true, false},
      {"corner colour and pair from a full header", 17, 17, kCorner, false, true},
      {"a 13-word source sets the texture flag", 13, 16, kRecord, false, true},
  };
  const auto near = [](const float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i)
      if (std::fabs(a[i] - b[i]) > 1.0f / 255) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tri_colour_reset();
    const Off g = add_group("G");
    const Off p = add_child(g, NODE, POLYHD);
    const Off src = add_face(p, c.src_head, 0);
    const Off dst = add_face(p, c.dst_head, 20);
    entity_set_color(at(src), kRecord);
    const float src_corners[3][3] = {{kCorner[0], kCorner[1], kCorner[2]}, {0, 0, 0}, {0, 0, 0}};
    trirec_set_vertex_colors(at(src), src_corners);
    trirec_set_uvs(at(src), src_uv);
    const float grey[3][3] = {{kGrey[0], kGrey[1], kGrey[2]}, {kGrey[0], kGrey[1], kGrey[2]},
                              {kGrey[0], kGrey[1], kGrey[2]}};
    trirec_set_vertex_colors(at(dst), grey);
    trirec_set_uvs(at(dst), dst_uv);
    uint8_t bytes[3] = {0, 0, 0};
    set_record_rgb_bytes(at(dst), bytes);  // no colour of its own
    float before_rgb[3][3], before_uv[6];
    trirec_get_vertex_colors(at(dst), before_rgb);
    const int has_uv = trirec_get_uvs(at(dst), before_uv);

    aimed_ = src;
    ASSERT_EQ(tri_edit_pick_colour_source(0, 0), 1);
    aimed_ = dst;
    ASSERT_EQ(tri_edit_paint_corner(20, 0), 1);
    float rgb[3][3], record[3], uv[6];
    trirec_get_vertex_colors(at(dst), rgb);
    entity_get_color(at(dst), record);
    EXPECT_TRUE(near(record, kRecord)) << "the FACE colour is the sources' record colour";
    EXPECT_TRUE(near(rgb[0], c.corner0));
    for (int k = 1; k < 3; ++k) EXPECT_TRUE(near(rgb[k], c.all_corners ? c.corner0 : kGrey)) << k;
    if (trirec_get_uvs(at(dst), uv)) {
      EXPECT_EQ(uv[0], c.uv_copied ? src_uv[0] : dst_uv[0]);
      EXPECT_EQ(uv[1], c.uv_copied ? src_uv[1] : dst_uv[1]);
      for (int i = 2; i < 6; ++i) EXPECT_EQ(uv[i], dst_uv[i]);
    }
    ASSERT_EQ(colour_undo_pop(), 1);
    get_record_rgb_bytes(at(dst), bytes);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0) << "undo leaves no colour of its own";
    trirec_get_vertex_colors(at(dst), rgb);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(near(rgb[k], before_rgb[k])) << k;
    if (has_uv) {
      trirec_get_uvs(at(dst), uv);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(uv[i], before_uv[i]);
    }
  }
}

}  // namespace

}  // namespace select_tri_colour_test
