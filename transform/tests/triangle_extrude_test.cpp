// Extrusion of triangle models and faces opened from STL files, with the
// transform library's moves installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/triquery.h"
#include "model/model_list.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/ops/transform_hooks.h"
#include "model/ops/triangle_extrude.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "transform/fixpoint.h"
#include "transform/mesh_op_hooks.h"
#include "transform/undo_repeat.h"
#include "transform/tests/transform_fixture.h"

namespace transform_triangle_extrude_test {

namespace fs = std::filesystem;

namespace {

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? fs::path(d) : fs::path("../shared/data");
}

int g_questions = 0;
int g_answer = 0;
int answer(const char*) {
  ++g_questions;
  return g_answer;
}

struct Summary {
  uint32_t triangles = 0;
  int open_edges = 0;
  double volume = 0;
  float zmin = 0, zmax = 0;
};

Summary summary(int32_t* group) {
  Summary s;
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return s;
  s.triangles = ctx->tri_count;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  s.zmin = 1e30f, s.zmax = -1e30f;
  for (TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    s.open_edges += 3 - toptri_neighbour_count(t);
    const MeshVertex* a = t->v[0];
    const MeshVertex* b = t->v[1];
    const MeshVertex* d = t->v[2];
    s.volume += (double{a->x} * (double{b->y} * d->z - double{b->z} * d->y) -
                 double{a->y} * (double{b->x} * d->z - double{b->z} * d->x) +
                 double{a->z} * (double{b->x} * d->y - double{b->y} * d->x)) / 6.0;
    for (const MeshVertex* v : t->v) {
      s.zmin = std::min(s.zmin, v->z);
      s.zmax = std::max(s.zmax, v->z);
    }
  }
  trilist_free(&list, ctx);
  return s;
}

class TriangleExtrudeTest : public ModelFileTest {
 protected:
  TriangleExtrudeTest() : ModelFileTest("triangle_extrude_test", {}) {}
  void services(ShellServices& s) override { s.msg_box_yes_no = answer; }
  void SetUp() override {
    ModelFileTest::SetUp();
    fixpoint_state_reset();
    transform_undo_reset();
    transform_hooks_reset();
    install_mesh_op_transform_hooks();
    g_questions = 0;
    g_answer = 0;
  }
  void TearDown() override {
    model_list_reset();
    model_release_meshes();
    transform_hooks_reset();
    ModelFileTest::TearDown();
  }
  // Opens the file and makes its triangle model current and selected.
  void open(const fs::path& p) {
    ASSERT_TRUE(read_into_model(p, 1));
    group_ = select_first_mesh_group();
    ASSERT_GE(group_, 0);
  }
  fs::path write_stl(const std::string& name, const std::string& facets) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << "solid t\n" << facets << "endsolid t\n";
    return p;
  }
  static std::string facet(const char* a, const char* b, const char* c) {
    return std::string("facet normal 0 0 0\nouter loop\nvertex ") + a + "\nvertex " + b +
           "\nvertex " + c + "\nendloop\nendfacet\n";
  }
  int32_t* group() const { return model_buffer + group_; }
  int32_t* first_face() const {
    int32_t* f = nullptr;
    rec_for_each_child(group(), [&](int32_t* c) {
      if (is_mesh_subobject(c) && !f) f = c;
      return !f;
    });
    return f;
  }
  int kind_count(int32_t kind) const {
    int n = 0;
    rec_for_each_child(group(), [&](int32_t* c) {
      n += is_mesh_subobject(c) && get_record_word20(c) == kind;
      return true;
    });
    return n;
  }
  std::ptrdiff_t group_ = -1;
};

TEST(ExtrudeDirection, CodesGiveAxesOrTheMeanNormal) {
  const float mean[3] = {0.25f, -0.5f, 0.5f};
  struct Case {
    int code;
    float want[3];
  };
  for (const Case& c : {Case{0, {-1, 0, 0}}, Case{1, {1, 0, 0}}, Case{2, {0, -1, 0}},
                        Case{3, {0, 1, 0}}, Case{4, {0, 0, -1}}, Case{5, {0, 0, 1}},
                        Case{6, {0.25f, -0.5f, 0.5f}}, Case{7, {-0.25f, 0.5f, -0.5f}},
                        Case{-1, {0.25f, -0.5f, 0.5f}}}) {
    float out[3];
    extrude_direction(c.code, mean, out);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.want[k]) << c.code;
  }
}

TEST_F(TriangleExtrudeTest, ClosedModelMovesWithoutWalls) {
  open(data_dir() / "openscad" / "LetterBlock.stl");
  const Summary before = summary(group());
  const int32_t old_handle = get_record_word26_ptr(group());
  // A closed solid's normals point every way: the question comes, Yes goes on.
  g_answer = 1;
  int32_t* r = extrude_triangles(group(), 5, 5.0f, 1);
  EXPECT_EQ(g_questions, 1);
  ASSERT_EQ(r, group());
  const Summary after = summary(group());
  EXPECT_EQ(after.triangles, before.triangles);
  EXPECT_EQ(after.open_edges, 0);
  EXPECT_NEAR(after.zmin, before.zmin + 5, 1e-4);
  EXPECT_NEAR(after.zmax, before.zmax + 5, 1e-4);
  EXPECT_NEAR(after.volume, before.volume, 1e-6 * std::fabs(before.volume));
  EXPECT_EQ(kind_count(kKindExtruded), 0);
  EXPECT_NE(get_record_word26_ptr(group()), old_handle);  // a rebuilt context
}

TEST_F(TriangleExtrudeTest, OpenFaceClosedByWallsAndUnmovedCopy) {
  const std::string square = facet("0 0 0", "2 0 0", "2 2 0") + facet("0 0 0", "2 2 0", "0 2 0");
  open(write_stl("square.stl", square));
  int32_t* face = first_face();
  ASSERT_NE(face, nullptr);
  const int32_t number = get_record_word34(face);
  // Along the mean normal (+Z), closing the open surface.
  int32_t* r = extrude_triangles(face, 6, 3.0f, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(is_mesh_subobject(r));
  EXPECT_EQ(get_record_word34(r), number);
  EXPECT_EQ(kind_count(kKindExtruded), 1);
  const Summary s = summary(group());
  EXPECT_EQ(s.triangles, 2u + 8u + 2u);  // moved, four walls of two, the copy
  EXPECT_EQ(s.open_edges, 0);
  EXPECT_NEAR(s.volume, 12.0, 1e-4);  // 2 x 2 x 3, outward
  EXPECT_NEAR(s.zmin, 0.0, 1e-5);
  EXPECT_NEAR(s.zmax, 3.0, 1e-5);
  int32_t* g = group();
  EXPECT_EQ(group_recount_status(g, nullptr), 1);
}

TEST_F(TriangleExtrudeTest, OpenFaceWithoutCloseFlagGetsWallsOnly) {
  const std::string square = facet("0 0 0", "2 0 0", "2 2 0") + facet("0 0 0", "2 2 0", "0 2 0");
  open(write_stl("square.stl", square));
  // Against the mean normal: down by 1.
  ASSERT_NE(extrude_triangles(first_face(), 7, 1.0f, 0), nullptr);
  const Summary s = summary(group());
  EXPECT_EQ(s.triangles, 2u + 8u);
  EXPECT_EQ(s.open_edges, 4);  // the walls' far edges
  EXPECT_NEAR(s.zmin, -1.0, 1e-5);
  EXPECT_NEAR(s.zmax, 0.0, 1e-5);
}

TEST_F(TriangleExtrudeTest, FoldedFaceAsksAndNoLeavesItUnchanged) {
  // Two triangles folded back onto each other along their common edge.
  const std::string folded = facet("0 0 0", "2 0 0", "0 2 0") + facet("0 0 0", "0 2 0", "2 0 0.5");
  open(write_stl("folded.stl", folded));
  const Summary before = summary(group());
  EXPECT_EQ(extrude_triangles(group(), 5, 2.0f, 1), nullptr);
  EXPECT_EQ(g_questions, 1);
  const Summary after = summary(group());
  EXPECT_EQ(after.triangles, before.triangles);
  EXPECT_EQ(after.zmax, before.zmax);
  EXPECT_EQ(kind_count(kKindExtruded), 0);
}

TEST_F(TriangleExtrudeTest, RefusedMoveChangesNothing) {
  open(data_dir() / "openscad" / "LetterBlock.stl");
  const Summary before = summary(group());
  EXPECT_EQ(extrude_triangles(group(), 5, 0.0f, 1), nullptr);  // a zero vector
  transform_hooks().move_selection_by = nullptr;
  EXPECT_EQ(extrude_triangles(group(), 5, 1.0f, 1), nullptr);
  EXPECT_EQ(summary(group()).zmax, before.zmax);
  EXPECT_EQ(extrude_triangles(model_buffer, 5, 1.0f, 1), nullptr);  // the ROOT
}

}  // namespace

}  // namespace transform_triangle_extrude_test
