// Draft-angle check of triangle models: the flags, the counts, the status and
// the selection it walks.
#include "model/ops/draft_angle.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/ops/mesh_modify_cores.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"
#include "model/triangle_topology.h"

namespace model_ops_draft_angle_test {

namespace fs = std::filesystem;

namespace {

class DraftAngleTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    op_history_reset();
    std::string tmpl = (fs::temp_directory_path() / "draft_angle_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    free_loaded_models();
    fs::remove_all(dir_);
    ModelTreeTest::TearDown();
  }

  // The file read into the model as File > Open (replace) or Insert does; its group.
  static int32_t* open(const fs::path& p, int replace = 1) {
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(p, &result, &short_name, &base_name, &records)) return nullptr;
    return merge_input_into_model(replace, result, nullptr, short_name, base_name, "", "",
                                  records);
  }

  // A closed cube of 12 facets, edge 10, tilted by `tilt` (x shift of the top
  // face per unit of height) so that its sides lean.
  fs::path write_cube(const char* name, float tilt = 0) const {
    const float c[8][3] = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                           {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    const fs::path p = dir_ / name;
    std::ofstream out(p);
    out << "solid cube\n";
    for (const auto& t : f) {
      out << "facet normal 0 0 0\nouter loop\n";
      for (int k : t) out << "vertex " << c[k][0] + tilt * c[k][2] << ' ' << c[k][1] << ' ' << c[k][2] << '\n';
      out << "endloop\nendfacet\n";
    }
    out << "endsolid cube\n";
    return p;
  }

  // The triangles with the no-draft flag, by id.
  static std::vector<int32_t> flagged(const int32_t* g) {
    std::vector<int32_t> out;
    MeshContext* ctx = context_of(g);
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      if (t && toptri_bit(t, TRI_BIT_NO_DRAFT)) out.push_back(t->id);
      return true;
    });
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

// 1 degree on a cube: its eight side facets, the same on a second run since
// the flags are cleared first; a group of no triangle model is handed back.
TEST_F(DraftAngleTest, CubeSidesHaveNoDraft) {
  int32_t* g = open(write_cube("cube.stl"));
  ASSERT_TRUE(g && is_mesh_object(g));
  ASSERT_EQ(context_of(g)->tri_count, 12u);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    int bad = -1;
    EXPECT_EQ(check_draft_angles(g, 1.0f, &bad, "Parting"), g);
    EXPECT_EQ(bad, 8);
    EXPECT_EQ(flagged(g).size(), 8u);
    EXPECT_EQ(get_group_word20(g), 2);
    EXPECT_NE(get_op_status(g) & OPS_DRAFT_ANGLE, 0u);
  }
  int before = -1, after = -1;
  ASSERT_EQ(draft_angle_mark_mesh(context_of(g), 1.0, &before, &after), 1);
  EXPECT_EQ(before, 8);
  EXPECT_EQ(after, 8);

  const int32_t* other = model_buffer;
  int bad = -1;
  EXPECT_EQ(draft_angle_check(model_buffer, 1.0f, &bad, "Parting"), other);
  EXPECT_EQ(bad, 0);
}

// Sides leaning by about 5.7 degrees: flagged below that angle, not above.
TEST_F(DraftAngleTest, LeaningSidesPassAtASmallerAngle) {
  int32_t* g = open(write_cube("lean.stl", 0.1f));
  ASSERT_TRUE(g && is_mesh_object(g));
  const struct {
    float angle;
    int bad;
    int32_t status;
  } rows[] = {{1.0f, 4, 2}, {5.0f, 4, 2}, {6.0f, 8, 2}, {0.0f, 0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.angle);
    int bad = -1;
    EXPECT_EQ(draft_angle_check(g, r.angle, &bad, "Parting"), g);
    EXPECT_EQ(bad, r.bad);
    EXPECT_EQ(get_group_word20(g), r.status);
  }
}

// Several models selected: each one checked, the counts summed, the last
// one answered.
TEST_F(DraftAngleTest, SelectionChecksEachModel) {
  ASSERT_NE(open(write_cube("a.stl")), nullptr);
  ASSERT_NE(open(write_cube("b.stl", 0.1f), 0), nullptr);
  const std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 2u);
  build_list();
  selection_clear();
  for (int32_t* g : groups) selection_add(model_node_find(g));
  ASSERT_TRUE(selection_is_multiple());
  int bad = -1;
  EXPECT_EQ(draft_angle_check(model_buffer, 1.0f, &bad, "Parting"), groups[1]);
  EXPECT_EQ(bad, 12);
  EXPECT_EQ(flagged(groups[0]).size(), 8u);
  EXPECT_EQ(flagged(groups[1]).size(), 4u);
}

// A real model: the same flags with one thread as with every core.
TEST_F(DraftAngleTest, SameFlagsForAnyThreadCount) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"openscad/LetterBlock.stl", "openscad/example010.stl"}) {
    SCOPED_TRACE(file);
    int32_t* g = open(fs::path(data) / file);
    ASSERT_TRUE(g && is_mesh_object(g));
    std::vector<std::vector<int32_t>> runs;
    std::vector<int> counts;
    for (std::size_t threads : {std::size_t{1}, std::size_t{0}}) {
      int bad = -1;
      if (threads) {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, threads);
        ASSERT_EQ(draft_angle_check(g, 3.0f, &bad, "Parting"), g);
      } else {
        ASSERT_EQ(draft_angle_check(g, 3.0f, &bad, "Parting"), g);
      }
      runs.push_back(flagged(g));
      counts.push_back(bad);
    }
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(static_cast<int>(runs[0].size()), counts[0]);
  }
}

}  // namespace

}  // namespace model_ops_draft_angle_test
