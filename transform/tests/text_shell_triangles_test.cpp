// Text shells as closed triangle shells, with the transform library's moves
// installed for the extrusion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/triquery.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/op_history.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/ops/tests/text_shell_fixture.h"
#include "model/ops/text_shells.h"
#include "model/ops/transform_hooks.h"
#include "model/triangle_topology.h"
#include "surfaces/text_outlines.h"
#include "transform/fixpoint.h"
#include "transform/mesh_op_hooks.h"
#include "transform/undo_repeat.h"

namespace transform_text_shell_triangles_test {

using namespace text_shell_fixture;

int g_questions = 0;
int yes(const char*) {
  ++g_questions;
  return 1;
}

struct Summary {
  int triangles = 0;
  int open_edges = 0;
  float zmin = 1e30f, zmax = -1e30f;
};

Summary summary(int32_t* group) {
  Summary s;
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return s;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    ++s.triangles;
    s.open_edges += 3 - toptri_neighbour_count(t);
    for (const MeshVertex* v : t->v) {
      s.zmin = std::min(s.zmin, v->z);
      s.zmax = std::max(s.zmax, v->z);
    }
  }
  trilist_free(&list, ctx);
  return s;
}

// Triangles of the outlines read at 100, at size 10 and height 2.
TextShellSettings size_10_height_2() {
  TextShellSettings s;
  s.triangles = 1;
  s.scale_from = 100;
  s.size = 10.0f;
  s.height = 2.0f;
  return s;
}

void expect_closed_shell_of_height_2(int32_t* shell) {
  const Summary sum = summary(shell);
  EXPECT_GT(sum.triangles, 0);
  EXPECT_EQ(sum.open_edges, 0);
  EXPECT_NEAR(sum.zmin, 0.0f, 1e-4f);
  EXPECT_NEAR(sum.zmax, 2.0f, 1e-4f);
}

class TextShellTriangles : public ModelFileTest {
 protected:
  TextShellTriangles() : ModelFileTest("text_shell_triangles_test", {}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no = yes;
    s.msg_box_ok_cancel = yes;
  }
  void SetUp() override {
    ModelFileTest::SetUp();
    fixpoint_state_reset();
    transform_undo_reset();
    transform_hooks_reset();
    install_mesh_op_transform_hooks();
    text_outlines_reset();
    text_shell_hooks_reset();
    text_shell_hooks().fit_surface = flat_fit;
    g_questions = 0;
    // The model list: the root and a current node for the shell.
    model_list_reset();
    ModelNode* root = model_node_for_entity(model_buffer);
    model_node_link(root, nullptr);
    ModelNode* node = model_node_new();
    model_node_link(node, root);
    current_node = node;
  }
  void TearDown() override {
    model_list_reset();
    model_release_meshes();
    transform_hooks_reset();
    text_shell_hooks_reset();
    text_outlines_reset();
    ModelFileTest::TearDown();
  }
};

TEST_F(TextShellTriangles, TriangleOutputIsAClosedShellOfTheHeight) {
  collect_two_glyphs();
  const TextShellSettings s = size_10_height_2();
  int32_t* shell = text_shell_create(s);
  ASSERT_NE(shell, nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
  EXPECT_EQ(rec_subtype(shell), ICKTXT);
  EXPECT_EQ(get_op_status(shell) & OPS_TEXT_3D, OPS_TEXT_3D);
  expect_closed_shell_of_height_2(shell);
}

// The text as the model's first part: no current node, nothing selected.
// The closed shell is the model's only part, and the flat text's triangles
// all face one way, so the extrusion asks nothing.
TEST_F(TextShellTriangles, FirstPartOfAnEmptyModelWithoutACurrentNode) {
  model_list_reset();
  ASSERT_EQ(current_node, nullptr);
  collect_two_glyphs();
  const TextShellSettings s = size_10_height_2();
  int32_t* shell = text_shell_create(s);
  ASSERT_NE(shell, nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
  EXPECT_EQ(g_questions, 0);
  EXPECT_EQ(current_node, nullptr);
  EXPECT_EQ(count_child_records(model_buffer), 1);
  EXPECT_EQ(rec_child_at(model_buffer, 0), shell);
  expect_closed_shell_of_height_2(shell);
}

// A run that fails at the extrusion leaves the model's words as they were,
// with or without a current node, and the current node and selection too.
TEST_F(TextShellTriangles, FailedExtrusionLeavesTheModelAsItWas) {
  collect_two_glyphs();
  const TextShellSettings s = size_10_height_2();
  // A part already in the model.
  ASSERT_NE(text_shell_create(s), nullptr);
  transform_hooks().move_selection_by = [](const float*) { return 0; };
  for (const bool with_node : {true, false}) {
    model_list_reset();
    ModelNode* node = nullptr;
    if (with_node) {
      ModelNode* root = model_node_for_entity(model_buffer);
      model_node_link(root, nullptr);
      node = model_node_for_entity(rec_child_at(model_buffer, 0));
      model_node_link(node, root);
      selection_set(node);
    }
    current_node = node;
    const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
    EXPECT_EQ(text_shell_create(s), nullptr) << with_node;
    const std::vector<int32_t> after(model_buffer, model_buffer + rec_totlen(model_buffer));
    EXPECT_EQ(after, before) << with_node;
    EXPECT_EQ(current_node, node);
    EXPECT_EQ(selection_first_node(), node);
  }
}

}  // namespace transform_text_shell_triangles_test
