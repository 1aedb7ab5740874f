// Repair status of triangle models: error totals, the model and selection
// queries, the result warning and the thin-wall check.
#include "model/ops/repair_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/shell.h"
#include "mesh/errors.h"
#include "mesh/tolerance.h"
#include "model/op_history.h"
#include "model/selection.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/triangle_topology.h"

namespace model_ops_repair_status_test {

namespace {

std::vector<std::string> boxes;
int record_box(const char* text) {
  boxes.emplace_back(text ? text : "");
  return 1;
}
std::string lang_text(int id) { return "text " + std::to_string(id); }

class RepairStatusTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = record_box;
    s.msg_box_yes_no = record_box;
    s.get_lang_text = lang_text;
    shell_services_install(s);
    op_history_reset();
    fill_no_surrounding_texture = 1;
  }
  void TearDown() override {
    free_contexts(model_buffer);
    shell_services_reset();
    ModelTreeTest::TearDown();
  }

  // A triangle model of one triangle object of n faces, x from dx to dx + n,
  // and scale in y.
  static Off add_model(int n, float dx = 0, float scale = 1) {
    const Off g = add_group("M");
    const Off p = add_polyhd(g, n, dx);
    set_record_word20(at(p), 1);
    if (scale != 1) {
      rec_for_each_child(at(p), [&](int32_t* f) {
        int32_t* d = f + rec_headlen(f);
        for (int k = 0; k < 3; ++k) d[3 * k + 1] = float_word(word_float(d[3 * k + 1]) * scale);
        return true;
      });
    }
    EXPECT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
    return g;
  }
};

TEST_F(RepairStatusTest, RepairTypeOneLeavesTheInShellCountersOut) {
  const Off g = add_group("G", ICKTXT);
  set_record_counter41(at(g), 0, 5);
  int32_t totals[kErrorCounters] = {};
  int32_t closed = -1;
  set_record_word79(at(g), 1);
  EXPECT_EQ(group_error_totals(at(g), totals, &closed), 0);
  EXPECT_EQ(totals[0], 0);
  EXPECT_EQ(closed, 0);
  set_record_word79(at(g), 2);
  EXPECT_EQ(group_error_totals(at(g), totals, &closed), 1);
  EXPECT_EQ(totals[0], 5);
}

TEST_F(RepairStatusTest, EachTotalLeavesItsOwnCountersOut) {
  struct Case {
    int counter;
    int32_t repair_type;
    int totals, totals_b, counts;
  };
  const Case cases[] = {
      {10, 2, 0, 1, 1}, {11, 2, 1, 0, 0}, {13, 2, 1, 0, 0},
      {8, 1, 1, 1, 0},  {8, 2, 1, 1, 1},  {3, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const Off g = add_group("G", ICKTXT);
    set_record_word79(at(g), c.repair_type);
    set_record_counter41(at(g), c.counter, 1);
    int32_t t[kErrorCounters] = {};
    int32_t closed = 0;
    SCOPED_TRACE(c.counter);
    EXPECT_EQ(group_error_totals(at(g), t, &closed), c.totals);
    EXPECT_EQ(group_error_totals_b(at(g), t, &closed), c.totals_b);
    EXPECT_EQ(group_has_error_counts(at(g), t), c.counts);
  }
  int32_t t[kErrorCounters] = {};
  EXPECT_EQ(group_error_totals(nullptr, t, nullptr), 0);
}

TEST_F(RepairStatusTest, ClosedPolygonsOfIntersetsCount) {
  const Off g = add_group("G", ICKTXT);
  const Off set = add_child(g, NODE, INTERSET3);
  add_points(set, POLYG3, 4);
  add_points(set, POLYG3, 5);
  add_points(set, POLYL3, 5);
  EXPECT_EQ(count_closed_polygons(at(set)), 2);
  EXPECT_EQ(count_closed_polygons(at(g)), 2);
  EXPECT_EQ(count_closed_polygons(model_buffer), 2);
  int32_t t[kErrorCounters] = {};
  int32_t closed = 0;
  EXPECT_EQ(group_error_totals(at(g), t, &closed), 1);
  EXPECT_EQ(closed, 2);
}

TEST_F(RepairStatusTest, ModelSummaryCountsVerifiedUnverifiedAndErrors) {
  const Off clean = add_group("clean", ICKTXT);
  set_op_status(at(clean), OPS_VERIFIED);
  add_group("new", ICKTXT);
  build_list();
  int u = -1, v = -1, e = -1;
  EXPECT_EQ(model_error_summary(&u, &v, &e), 0);
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(e, 0);
  set_record_counter41(at(clean), 5, 2);
  EXPECT_EQ(model_error_summary(&u, &v, &e), 1);
  EXPECT_EQ(e, 1);
}

TEST_F(RepairStatusTest, ModelQueriesOverTheStatusBytes) {
  EXPECT_EQ(all_icktxt_thin_checked(), 1);
  EXPECT_EQ(all_icktxt_draft_checked(), 1);
  const Off a = add_group("a", ICKTXT);
  const Off b = add_group("b", ICKTXT);
  add_group("plain");
  EXPECT_EQ(model_icktxt_count(), 2);
  EXPECT_EQ(model_has_unchecked_icktxt(), 1);
  EXPECT_EQ(model_has_unsplit_icktxt(), 1);
  set_op_status(at(a), OPS_REPAIRED | OPS_SPLIT | OPS_THIN_WALLS | OPS_DRAFT_ANGLE);
  set_op_status(at(b), OPS_VERIFIED | OPS_SPLIT | OPS_THIN_WALLS);
  EXPECT_EQ(model_has_unchecked_icktxt(), 0);
  EXPECT_EQ(model_has_unsplit_icktxt(), 0);
  EXPECT_EQ(all_icktxt_thin_checked(), 1);
  EXPECT_EQ(all_icktxt_draft_checked(), 0);
  EXPECT_EQ(entity_has_check_flags(at(a)), 1);
  EXPECT_EQ(entity_has_check_flags(nullptr), 1);
  EXPECT_EQ(group_has_added_geometry(at(a)), 1);
  EXPECT_EQ(group_is_offset_or_hollow(at(a)), 0);
  set_op_status(at(b), OPS_HOLLOWED);
  EXPECT_EQ(group_is_offset_or_hollow(at(b)), 1);
  EXPECT_EQ(entity_has_check_flags(at(b)), 0);
}

TEST_F(RepairStatusTest, SelectionMeshSizeTakesTheLargestSelectedModel) {
  const Off small = add_model(1, 0, 50);
  const Off large = add_model(1, 10, 200);
  build_list();
  selection_add(model_node_find(at(small)));
  selection_add(model_node_find(at(large)));
  double size = 0;
  EXPECT_EQ(selection_mesh_size(at(small), &size), 1);
  EXPECT_NEAR(size, 0.2, 1e-6);
  EXPECT_NEAR(model_size, 200.0f, 1e-3);
}

TEST_F(RepairStatusTest, FlatOpenMeshesOfTheSelection) {
  const Off a = add_model(1);
  const Off b = add_model(1, 10);
  set_record_word73(at(a), 1);
  set_record_word73(at(b), 2);
  set_record_thin_shell_count(at(b), 1);
  EXPECT_EQ(selected_flat_open_meshes(at(a)), 1);
  EXPECT_EQ(selected_flat_open_meshes(at(b)), 1);
  build_list();
  selection_add(model_node_find(at(a)));
  selection_add(model_node_find(at(b)));
  EXPECT_EQ(selected_flat_open_meshes(nullptr), 2);
  EXPECT_EQ(selected_flat_open_count(), 1);
}

TEST_F(RepairStatusTest, ResultWarningNeedsErrorsAndAStrictFilter) {
  struct Case {
    int32_t filter;
    std::size_t boxes;
  };
  for (const Case c : {Case{3, 1}, Case{2, 0}}) {
    boxes.clear();
    const Off g = add_group("cut", ICKTXT);
    set_record_counter41(at(g), 1, 4);  // duplicates left
    set_record_word76(at(g), c.filter);
    set_record_word77(at(g), 7);
    warn_result_errors(at(g), 0);
    EXPECT_EQ(boxes.size(), c.boxes);
    boxes.clear();
    warn_result_errors(nullptr, 7);
    EXPECT_EQ(boxes.size(), c.boxes);
    ASSERT_EQ(delete_record(at(g), model_buffer), 1);
  }
  const Off a = add_group("a", ICKTXT);
  const Off b = add_group("b", ICKTXT);
  for (Off g : {a, b}) {
    set_record_counter41(at(g), 1, 4);
    set_record_word76(at(g), 3);
    set_record_word77(at(g), 9);
  }
  boxes.clear();
  warn_result_errors(nullptr, 9);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "text 41598");
}

TEST_F(RepairStatusTest, ThinWallCheckOfASelectionWithoutTriangleModelsChecksNothing) {
  const Off a = add_group("a");
  const Off b = add_group("b");
  build_list();
  selection_add(model_node_find(at(a)));
  selection_add(model_node_find(at(b)));
  static int calls = 0;
  calls = 0;
  const ThinWallCheck kernel = thin_wall_check;
  thin_wall_check = [](MeshContext*, double, int* before, int* after) {
    ++calls;
    *before = 0;
    *after = 3;
    return 1;
  };
  int thin = -1;
  EXPECT_EQ(check_thin_walls(nullptr, 1.0, &thin), nullptr);
  EXPECT_EQ(thin, 0);
  EXPECT_EQ(calls, 0);

  selection_clear();
  const Off m = add_model(2, 20);
  EXPECT_EQ(check_thin_walls(at(m), 1.0, &thin), at(m));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(thin, 3);
  EXPECT_TRUE(get_op_status(at(m)) & OPS_THIN_WALLS);
  EXPECT_EQ(get_group_word20(at(m)), 1);
  thin_wall_check = [](MeshContext*, double, int*, int*) { return 0; };
  EXPECT_EQ(check_thin_walls(at(m), 1.0, &thin), nullptr);
  const Off plain = add_group("plain");
  EXPECT_EQ(check_thin_walls(at(plain), 1.0, &thin), at(plain));
  thin_wall_check = kernel;
}

// Two parallel squares 0.5 apart, the faces of a slab thinner than 1.
TEST_F(RepairStatusTest, ThinWallCheckMarksAThinWall) {
  const Off g = add_group("wall");
  for (float z : {0.0f, 0.5f}) {
    const Off p = add_child(g, NODE, POLYHD);
    set_record_word20(at(p), 1);
    const float tris[2][9] = {{0, 0, z, 1, 0, z, 1, 1, z}, {0, 0, z, 1, 1, z, 0, 1, z}};
    for (const auto& t : tris) {
      std::vector<int32_t> r = header(POLYG3, FACE);
      r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
      // The lower square faces down, the upper one up: a slab.
      const float* v = t;
      const float corners[9] = {v[0],
                                v[1],
                                v[2],
                                z == 0 ? v[6] : v[3],
                                z == 0 ? v[7] : v[4],
                                z == 0 ? v[8] : v[5],
                                z == 0 ? v[3] : v[6],
                                z == 0 ? v[4] : v[7],
                                z == 0 ? v[5] : v[8]};
      for (float c : corners) r.push_back(float_word(c));
      r[W_DATALEN] = 9;
      lastinsert(at(p), model_buffer, r.data());
    }
  }
  ASSERT_EQ(ensure_icktxt(at(g) + rec_headlen(at(g)), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
  int thin = 0;
  EXPECT_EQ(check_thin_walls(at(g), 1.0, &thin), at(g));
  EXPECT_GT(thin, 0);
  EXPECT_EQ(get_group_word20(at(g)), 2);
  EXPECT_EQ(check_thin_walls(at(g), 0.1, &thin), at(g));
  EXPECT_EQ(thin, 0);
  EXPECT_EQ(get_group_word20(at(g)), 1);
}

TEST_F(RepairStatusTest, TextureSpacesAndTheFillTextureQuestion) {
  const Off g = add_group("g", ICKTXT);
  add_child(g, NODE, TEXTURE_SPACE);
  add_child(g, NODE, TEXTURE_SPACE);
  EXPECT_EQ(texture_space_count(at(g)), 2);
  EXPECT_EQ(texture_space_count(model_buffer), 2);
  EXPECT_EQ(ask_fill_texture(), 1);  // the switch is set: nothing to ask
  EXPECT_TRUE(boxes.empty());
  fill_no_surrounding_texture = 0;
  EXPECT_EQ(ask_fill_texture(), 0);  // textures but no closed gaps
  const Off set = add_child(g, NODE, INTERSET3);
  add_points(set, POLYG3, 4);
  EXPECT_EQ(ask_fill_texture(), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "text 41720");
  EXPECT_EQ(fill_no_surrounding_texture, 1);
}

}  // namespace

}  // namespace model_ops_repair_status_test
