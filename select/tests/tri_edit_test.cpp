// Triangle editing: corner picks, click and polygon selections with their
// undo, and the edits applied to POLYHD and triangle-model faces. Picks are
// injected through the editing's pick service; the panes map model x, y to
// window pixels one to one.
#include "select/tri_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/triangle_topology.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "select/tri_edit_apply.h"
#include "transform/view_link.h"

namespace select_tri_edit_test {

namespace {

// The next pick the service answers.
struct Injected {
  int kind = 0;
  int32_t* record = nullptr;
  TriRecord* tri = nullptr;
  double point[3] = {};
};
Injected g_pick;
std::vector<std::string> g_messages;
double g_free[3] = {};
float g_clip_x = 1e30f;  // FACEs with a corner beyond this x are clipped

class TriEditTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    tri_edit_reset();
    tri_edit_set_corner_threshold(3);
    tri_edit_services_reset();
    set_transform_panes(TransformPanes{});
    g_pick = {};
    g_messages.clear();
    g_clip_x = 1e30f;
    TriEditServices& s = tri_edit_services();
    s.pick_surface = [](int, int, int32_t** rec, TriRecord** tri, double p[3]) {
      *rec = g_pick.record;
      *tri = g_pick.tri;
      for (int k = 0; k < 3; ++k) p[k] = g_pick.point[k];
      return g_pick.kind;
    };
    s.pick_point_from_buffer = [](int, int, double p[3]) {
      for (int k = 0; k < 3; ++k) p[k] = g_free[k];
      return 1;
    };
    s.message_ok = [](const char* t) { g_messages.push_back(t); };
    s.message_warn = [](const char* t) { g_messages.push_back(t); };
    s.point_is_clipped = [](const float*, int, const int32_t* rec) {
      const float* p = reinterpret_cast<const float*>(rec + rec_headlen(rec));
      for (int i = 0; i < 3; ++i)
        if (p[3 * i] > g_clip_x) return 1;
      return 0;
    };
  }
  void TearDown() override {
    release_group_mesh_topology(model_buffer);
    tri_edit_reset();
    tri_edit_services_reset();
    ModelTreeTest::TearDown();
  }

  // A FACE of a POLYHD with the given corners.
  static Off add_face(Off poly, const std::vector<float>& c) {
    std::vector<int32_t> r = header(POLYG3, FACE);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : c) r.push_back(float_word(v));
    r[W_DATALEN] = 9;
    return off(lastinsert(at(poly), model_buffer, r.data()));
  }
  static const float* corners(Off face) {
    return reinterpret_cast<const float*>(at(face) + rec_headlen(at(face)));
  }
  static void aim_face(Off face, float x, float y, float z) {
    g_pick = {kTriPickFace, at(face), nullptr, {x, y, z}};
  }
  // Selection entries of FACEs.
  static std::vector<TriEditPick> face_entries(const std::vector<Off>& faces) {
    std::vector<TriEditPick> out;
    for (Off f : faces) {
      TriEditPick e;
      e.kind = kTriPickFace;
      e.record = f;
      out.push_back(e);
    }
    return out;
  }
  static std::vector<Off> faces_of(Off poly) {
    std::vector<Off> out;
    for (const int32_t* c : children(at(poly)))
      if (rec_subtype(c) == FACE) out.push_back(off(c));
    return out;
  }
};

TEST_F(TriEditTest, FourthClickCommitsAndTheFifthStartsTheNextTriangle) {
  const Off g = add_group("G");
  const Off p = add_child(g, NODE, POLYHD);
  const Off f = add_face(p, {0, 0, 0, 10, 0, 0, 0, 10, 0});
  const int expected[] = {1, 2, 3, 0, 1};
  const float near[5][3] = {{1, 1, 0}, {9, 1, 0}, {1, 9, 0}, {5, 5, 0}, {9, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    aim_face(f, near[i][0], near[i][1], near[i][2]);
    EXPECT_EQ(tri_edit_add_corner(0, 0), expected[i]) << "click " << i + 1;
  }
  EXPECT_EQ(tri_edit_added_count(), 1);
  // The committed corners, in pick order, are the nearest vertices.
  ASSERT_EQ(tri_edit_added().size(), 3u);
  EXPECT_EQ(tri_edit_added()[0].corner, 0);
  EXPECT_EQ(tri_edit_added()[1].corner, 1);
  EXPECT_EQ(tri_edit_added()[2].corner, 2);
  // Undo drops the pending corner, then the committed triangle.
  EXPECT_EQ(tri_edit_undo_corner(), 0);
  EXPECT_EQ(tri_edit_added_count(), 1);
  EXPECT_EQ(tri_edit_undo_corner(), 0);
  EXPECT_EQ(tri_edit_added_count(), 0);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(TriEditTest, TheSameVertexTwiceIsRefusedWithinOneTriangleOnly) {
  const Off g = add_group("G");
  const Off p = add_child(g, NODE, POLYHD);
  const Off f = add_face(p, {0, 0, 0, 10, 0, 0, 0, 10, 0});
  aim_face(f, 1, 1, 0);
  EXPECT_EQ(tri_edit_add_corner(0, 0), 1);
  aim_face(f, 2, 0.5f, 0);  // the same vertex again
  EXPECT_EQ(tri_edit_add_corner(0, 0), 1);
  EXPECT_EQ(g_messages, std::vector<std::string>{"This point is already selected!"});
  // Another triangle may use it.
  aim_face(f, 9, 1, 0);
  tri_edit_add_corner(0, 0);
  aim_face(f, 1, 9, 0);
  tri_edit_add_corner(0, 0);
  EXPECT_EQ(tri_edit_add_corner(0, 0), 0);
  aim_face(f, 1, 1, 0);
  EXPECT_EQ(tri_edit_add_corner(0, 0), 1);
  EXPECT_EQ(g_messages.size(), 1u);
}

TEST_F(TriEditTest, EmptySpaceGivesAFreePointDrawnInItsOwnColour) {
  g_free[0] = 3, g_free[1] = 4, g_free[2] = 5;
  g_pick = {};
  EXPECT_EQ(tri_edit_add_corner(0, 0), 1);
  int n = 0;
  const TriEditPick* p = tri_edit_pending(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(p[0].kind, kTriPickFree);
  const TriEditOverlay* o = tri_edit_overlay();
  ASSERT_NE(o, nullptr);
  const std::vector<float> expected{3, 4, 5, 1, 0.6f, 0.6f};
  EXPECT_EQ(o->pending, expected);
  // While an edit is applied nothing is drawn.
  tri_edit_set_applying(1);
  EXPECT_EQ(tri_edit_overlay(), nullptr);
  tri_edit_set_applying(0);
  tri_edit_reset();
  EXPECT_EQ(tri_edit_overlay(), nullptr);
}

TEST_F(TriEditTest, ClickingASelectedTriangleAgainAddsNoStep) {
  const Off g = add_group("G");
  const Off p = add_child(g, NODE, POLYHD);
  const Off f = add_face(p, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  aim_face(f, 0, 0, 0);
  EXPECT_EQ(tri_edit_pick_triangle(0, 0, nullptr, nullptr), at(f));
  EXPECT_EQ(tri_edit_pick_triangle(0, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(tri_edit_selection_steps(), 1);
  g_pick = {};
  EXPECT_EQ(tri_edit_pick_triangle(0, 0, nullptr, nullptr), nullptr);
  // The overlay holds the selected triangle in grey.
  const TriEditOverlay* o = tri_edit_overlay();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->triangles.size(), 18u);
  EXPECT_FLOAT_EQ(o->triangles[3], 0.6f);
  tri_edit_undo_selection();
  EXPECT_TRUE(tri_edit_click_selection().empty());
  EXPECT_EQ(tri_edit_selection_steps(), 0);
}

TEST_F(TriEditTest, PolygonSelectsByCornerThresholdWithTheEdgeInside) {
  const Off g = add_group("G");
  const Off p = add_child(g, NODE, POLYHD);
  at(p)[W_DISPLAY] |= 1;
  // One corner inside the square 0..10, the others outside; one triangle
  // with a corner exactly on the square's edge and the rest inside.
  const Off one = add_face(p, {5, 5, 0, 20, 5, 0, 5, 20, 0});
  const Off edge = add_face(p, {10, 5, 0, 2, 2, 0, 3, 8, 0});
  build_list();
  const float square[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  struct Case {
    int threshold;
    std::vector<Off> selected;
  } cases[] = {{3, {edge}}, {2, {edge}}, {1, {one, edge}}};
  for (const Case& c : cases) {
    tri_edit_reset();
    tri_edit_set_corner_threshold(c.threshold);
    const std::vector<TriEditPick>& sel = tri_edit_select_in_polygon(4, square);
    std::vector<Off> got;
    for (const TriEditPick& e : sel) got.push_back(e.record);
    EXPECT_EQ(got, c.selected) << "threshold " << c.threshold;
  }
  // A polygon enclosing nothing adds no step; undo restores the length.
  tri_edit_reset();
  tri_edit_set_corner_threshold(3);
  tri_edit_select_in_polygon(4, square);
  EXPECT_EQ(tri_edit_selection_steps(), 1);
  const float nothing[] = {50, 50, 0, 60, 50, 0, 60, 60, 0};
  tri_edit_select_in_polygon(3, nothing);
  EXPECT_EQ(tri_edit_selection_steps(), 1);
  tri_edit_set_corner_threshold(1);
  tri_edit_select_in_polygon(4, square);
  EXPECT_EQ(tri_edit_polygon_selection().size(), 3u);
  tri_edit_undo_selection();
  EXPECT_EQ(tri_edit_polygon_selection().size(), 1u);
}

TEST_F(TriEditTest, ClippedTrianglesAreNeverSelectedByPolygon) {
  const Off g = add_group("G");
  const Off p = add_child(g, NODE, POLYHD);
  at(p)[W_DISPLAY] |= 1;
  add_face(p, {1, 1, 0, 2, 1, 0, 1, 2, 0});
  const Off right = add_face(p, {7, 1, 0, 8, 1, 0, 7, 2, 0});
  build_list();
  g_clip_x = 5;
  const float square[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  const std::vector<TriEditPick>& sel = tri_edit_select_in_polygon(4, square);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_NE(sel[0].record, right);
  // A hidden object gives nothing.
  tri_edit_reset();
  g_clip_x = 1e30f;
  at(p)[W_DISPLAY] &= ~1;
  EXPECT_TRUE(tri_edit_select_in_polygon(4, square).empty());
}

TEST_F(TriEditTest, FlipSwapsPolyhdPointsOneAndThreeOnceForADoubleSelection) {
  const Off g = add_group("G");
  const Off p = add_child(g, NODE, POLYHD);
  at(p)[W_DISPLAY] |= 1;
  const Off f = add_face(p, {1, 1, 0, 2, 1, 0, 1, 2, 0});
  build_list();
  aim_face(f, 1, 1, 0);
  ASSERT_NE(tri_edit_pick_triangle(0, 0, nullptr, nullptr), nullptr);
  const float square[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  ASSERT_EQ(tri_edit_select_in_polygon(4, square).size(), 1u);
  current_node = model_node_find(at(p));
  EXPECT_EQ(tri_edit_apply_selection(kTriEditFlip), at(p));
  const std::vector<float> flipped{1, 2, 0, 2, 1, 0, 1, 1, 0};
  EXPECT_EQ(std::vector<float>(corners(f), corners(f) + 9), flipped);
  // Empty selections change nothing.
  tri_edit_reset();
  EXPECT_EQ(tri_edit_apply_selection(kTriEditFlip), nullptr);
  EXPECT_EQ(std::vector<float>(corners(f), corners(f) + 9), flipped);
}

TEST_F(TriEditTest, DeletingEveryFaceOfAPolyhdLeavesAnEmptyObject) {
  const Off g = add_group("G");
  const Off p = add_polyhd(g, 3);
  const Off q = add_polyhd(g, 2, 10);
  build_list();
  current_node = model_node_find(at(q));
  const std::vector<TriEditPick> entries = face_entries(faces_of(p));
  int32_t* current = tri_edit_apply(kTriEditDelete, entries.data(), static_cast<int>(entries.size()));
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(rec_subtype(current), POLYHD);
  EXPECT_EQ(faces_of(off(current)).size(), 2u);  // the current object moved down, whole
  const std::vector<const int32_t*> kids = children(at(g));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rec_subtype(kids[0]), POLYHD);
  EXPECT_EQ(rec_datalen(kids[0]), 0);
}

TEST_F(TriEditTest, UntexturedPolyhdTrianglesSeparateIntoOneObjectOfOneGroup) {
  const Off g = add_group("G");
  const Off p = add_polyhd(g, 3);
  const Off q = add_polyhd(g, 3, 10);
  build_list();
  current_node = model_node_find(at(p));
  const std::vector<TriEditPick> entries = face_entries({faces_of(p)[1], faces_of(q)[1]});
  ASSERT_NE(tri_edit_apply(kTriEditSeparate, entries.data(), 2), nullptr);
  const std::vector<const int32_t*> groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(faces_of(p).size(), 2u);
  EXPECT_EQ(faces_of(off(children(at(g))[1])).size(), 2u);
  const int32_t* made = groups[1];
  EXPECT_STREQ(get_record_name(made), "Separated triangles");
  EXPECT_EQ(rec_subtype(made), ICKTXT);
  int faces = 0, triangles = 0;
  for (const int32_t* c : children(made)) faces += rec_subtype(c) == ICSURF;
  MeshContext* ctx = icktxt_context(made);
  ASSERT_NE(ctx, nullptr);
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle*) { return ++triangles, true; });
  EXPECT_EQ(faces, 1);
  EXPECT_EQ(triangles, 2);
}

TEST_F(TriEditTest, FlippingAMeshTriangleSwapsVerticesOneAndTwoAndNegatesItsNormal) {
  const Off g = add_group("G");
  const Off p = add_polyhd(g, 2);
  set_record_word20(at(p), 2);  // a triangle object
  ASSERT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 1), 1);
  const int32_t* group = at(g);
  ASSERT_EQ(rec_subtype(group), ICKTXT);
  const int32_t* face = children(group)[0];
  ASSERT_EQ(rec_subtype(face), ICSURF);
  MeshContext* ctx = icktxt_context(group);
  ASSERT_NE(ctx, nullptr);
  TopoTriangle* t = nullptr;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* x) { return t = x, false; });
  ASSERT_NE(t, nullptr);
  const MeshVertex* v[3] = {t->v[0], t->v[1], t->v[2]};
  const float n[3] = {t->normal[0], t->normal[1], t->normal[2]};
  const TriEditPick e = tri_pick_of(kTriPickMesh, const_cast<int32_t*>(face), t->rec);
  ASSERT_EQ(e.kind, kTriPickMesh);
  tri_edit_apply(kTriEditFlip, &e, 1);
  EXPECT_EQ(t->v[0], v[0]);
  EXPECT_EQ(t->v[1], v[2]);
  EXPECT_EQ(t->v[2], v[1]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t->normal[k], -n[k]);
}

TEST_F(TriEditTest, ASelectedMeshTriangleRemovedLaterIsSkippedNotReached) {
  const Off g = add_group("G");
  const Off p = add_polyhd(g, 2);
  set_record_word20(at(p), 2);
  ASSERT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 1), 1);
  build_list();
  int32_t* face = const_cast<int32_t*>(children(at(g))[0]);
  MeshContext* ctx = icktxt_context(at(g));
  ASSERT_NE(ctx, nullptr);
  TopoTriangle* t = nullptr;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* x) { return t = x, false; });
  ASSERT_NE(t, nullptr);
  g_pick = {kTriPickMesh, face, t->rec, {0, 0, 0}};
  ASSERT_EQ(tri_edit_pick_triangle(0, 0, nullptr, nullptr), face);
  ASSERT_EQ(tri_edit_click_selection().size(), 1u);
  float c[3][3];
  EXPECT_EQ(tri_edit_entry_corners(tri_edit_click_selection()[0], c), 1);
  mesh_remove_triangle(t->rec, ctx);
  EXPECT_EQ(tri_edit_entry_corners(tri_edit_click_selection()[0], c), 0);
  const TriEditOverlay* o = tri_edit_overlay();
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->triangles.empty());
  EXPECT_EQ(tri_edit_apply(kTriEditFlip, tri_edit_click_selection().data(), 1), nullptr);
}

TEST_F(TriEditTest, InsertingAtRootLevelMakesAnAddedTrianglesGroupAtTheEnd) {
  const Off g = add_group("G");
  const Off p = add_child(g, NODE, POLYHD);
  const Off f = add_face(p, {0, 0, 0, 10, 0, 0, 0, 10, 0});
  build_list();
  current_node = model_node_find(model_buffer);
  aim_face(f, 0, 0, 0);
  tri_edit_add_corner(0, 0);
  aim_face(f, 10, 0, 0);
  tri_edit_add_corner(0, 0);
  g_pick = {};
  g_free[0] = 5, g_free[1] = 5, g_free[2] = 7;
  tri_edit_add_corner(0, 0);
  // Nothing committed yet: nothing happens.
  EXPECT_EQ(tri_edit_insert_triangles(), model_buffer);
  EXPECT_EQ(children(model_buffer).size(), 1u);
  EXPECT_EQ(tri_edit_add_corner(0, 0), 0);
  EXPECT_EQ(tri_edit_insert_triangles(), model_buffer);
  const std::vector<const int32_t*> groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_STREQ(get_record_name(groups[1]), "Added triangles");
  MeshContext* ctx = icktxt_context(groups[1]);
  ASSERT_NE(ctx, nullptr);
  std::vector<TopoTriangle*> tris;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) { return tris.push_back(t), true; });
  ASSERT_EQ(tris.size(), 1u);
  // The free corner is white.
  float rgb[3][3];
  toptri_get_corner_colors(tris[0], rgb);
  bool white_free = false;
  for (int i = 0; i < 3; ++i)
    if (tris[0]->v[i]->z == 7.0f) white_free = rgb[i][0] == 1.0f && rgb[i][1] == 1.0f && rgb[i][2] == 1.0f;
  EXPECT_TRUE(white_free);
}

TEST_F(TriEditTest, SeparatingFromATriangleModelAddsTheFaceToItsGroup) {
  const Off g = add_group("G");
  const Off p = add_polyhd(g, 3);
  set_record_word20(at(p), 2);
  ASSERT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 1), 1);
  build_list();
  const int32_t* face = children(at(g))[0];
  current_node = model_node_find(face);
  MeshContext* ctx = icktxt_context(at(g));
  ASSERT_NE(ctx, nullptr);
  TopoTriangle* t = nullptr;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* x) { return t = x, false; });
  ASSERT_NE(t, nullptr);
  const TriEditPick e = tri_pick_of(kTriPickMesh, const_cast<int32_t*>(face), t->rec);
  ASSERT_EQ(e.kind, kTriPickMesh);
  ASSERT_NE(tri_edit_apply(kTriEditSeparate, &e, 1), nullptr);
  EXPECT_EQ(children(model_buffer).size(), 1u);  // no new group
  int faces = 0, triangles = 0;
  for (const int32_t* c : children(at(g))) faces += rec_subtype(c) == ICSURF;
  ctx = icktxt_context(at(g));
  ASSERT_NE(ctx, nullptr);
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle*) { return ++triangles, true; });
  EXPECT_EQ(faces, 2);
  EXPECT_EQ(triangles, 3);
}

// The receiving group lies after the POLYHD that loses its FACEs: it moves
// down when that object is rebuilt, and the faces still land inside it.
TEST_F(TriEditTest, SeparatingIntoAGroupAfterARebuiltPolyhdFollowsTheGroup) {
  const Off a = add_group("A");
  const Off p = add_polyhd(a, 3);
  const Off g = add_group("G");
  const Off m = add_polyhd(g, 2, 10);
  set_record_word20(at(m), 2);
  ASSERT_EQ(ensure_icktxt(at(m), at(g), ICKTXT_OBJECT_COLOUR, 1), 1);
  build_list();
  current_node = model_node_find(children(at(g))[0]);
  const std::vector<TriEditPick> entries = face_entries({faces_of(p)[0], faces_of(p)[2]});
  ASSERT_NE(tri_edit_apply(kTriEditSeparate, entries.data(), 2), nullptr);
  const std::vector<const int32_t*> groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 2u) << "no new group";
  EXPECT_STREQ(get_record_name(groups[0]), "A");
  EXPECT_STREQ(get_record_name(groups[1]), "G");
  EXPECT_EQ(faces_of(p).size(), 1u);
  int faces = 0, triangles = 0;
  for (const int32_t* c : children(groups[1])) faces += rec_subtype(c) == ICSURF;
  MeshContext* ctx = icktxt_context(groups[1]);
  ASSERT_NE(ctx, nullptr);
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle*) { return ++triangles, true; });
  EXPECT_EQ(faces, 2);
  EXPECT_EQ(triangles, 4);
}

// Two objects with equal texture spaces whose texture is unnamed (it goes by
// its group's name): their separated triangles share one new object.
TEST_F(TriEditTest, TrianglesOfEqualTextureSpacesSeparateIntoOneObject) {
  const Off g = add_group("G");
  Off objects[2];
  for (int i = 0; i < 2; ++i) {
    objects[i] = add_polyhd(g, 2, 10.0f * static_cast<float>(i));
    const Off space = add_child(g, NODE, TEXTURE_SPACE);
    const Off texture = add_child(space, NODE, TEXTURE_BOX);
    set_record_word14(at(texture), -1);
  }
  build_list();
  current_node = model_node_find(at(objects[0]));
  const std::vector<TriEditPick> entries = face_entries({faces_of(objects[0])[0], faces_of(objects[1])[0]});
  ASSERT_NE(tri_edit_apply(kTriEditSeparate, entries.data(), 2), nullptr);
  const std::vector<const int32_t*> groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  int polyhds = 0, spaces = 0;
  for (const int32_t* c : children(groups[1])) {
    polyhds += rec_subtype(c) == POLYHD || rec_subtype(c) == ICSURF;
    spaces += rec_subtype(c) == TEXTURE_SPACE;
  }
  EXPECT_EQ(polyhds, 1);
  EXPECT_EQ(spaces, 1);
}

}  // namespace

}  // namespace select_tri_edit_test
