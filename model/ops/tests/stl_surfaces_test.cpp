// Flat patches from triangles: the patch layout, groups of several meshes in
// child order, real models through their shells, and the model left alone
// when the patches go to a caller's buffer.
#include "model/stl_surfaces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_stl_surfaces_test {

namespace fs = std::filesystem;

namespace {

class StlSurfaces : public ModelTreeTest {
 protected:
  void TearDown() override {
    free_contexts(model_buffer);
    ModelTreeTest::TearDown();
  }
  // The control points of a patch, row by row.
  static std::vector<std::vector<std::vector<float>>> grid(int32_t* patch) {
    std::vector<std::vector<std::vector<float>>> out;
    for (int32_t* row : rec_children(patch)) {
      std::vector<std::vector<float>> pts;
      const int32_t* d = row + rec_headlen(row);
      for (int i = 0; i + 2 < rec_datalen(row); i += 3)
        pts.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
      out.push_back(pts);
    }
    return out;
  }
  // The model's records (the ROOT's stamp words change with every new record).
  static std::vector<int32_t> records() {
    return std::vector<int32_t>(model_buffer + rec_headlen(model_buffer), rec_end(model_buffer));
  }
  // Opens a shared data file into the model; its group, or null.
  static int32_t* open_shared(const char* file) {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) return nullptr;
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(fs::path(data) / file, &result, &short_name, &base_name, &records))
      return nullptr;
    return merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
  }
};

TEST_F(StlSurfaces, EachFacetBecomesOnePatchCollapsedIntoItsFirstCorner) {
  const Off g = add_group("part");
  const Off p = add_polyhd(g, 3, 5);
  const std::vector<const int32_t*> facets = children(at(p));
  ASSERT_EQ(facets.size(), 3u);
  std::vector<int32_t> out;
  int32_t* s = mesh_to_stl_surfaces(at(p), &out);
  ASSERT_EQ(s, out.data());
  EXPECT_EQ(rec_subtype(s), GROUP);
  EXPECT_STREQ(get_record_name(s), "STL Surfaces");
  const std::vector<int32_t*> patches = rec_children(s);
  ASSERT_EQ(patches.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(rec_subtype(patches[k]), SWEEP);
    const auto rows = grid(patches[k]);
    ASSERT_EQ(rows.size(), 4u);
    const int32_t* f = facets[k] + rec_headlen(facets[k]);
    auto corner = [&](int c) {
      return std::vector<float>{word_float(f[3 * c]), word_float(f[3 * c + 1]),
                                word_float(f[3 * c + 2])};
    };
    for (std::size_t r = 0; r < 4; ++r) {
      ASSERT_EQ(rows[r].size(), 4u);
      const std::vector<float> far = corner(r < 2 ? 1 : 2);
      EXPECT_EQ(rows[r][0], corner(0));
      EXPECT_EQ(rows[r][1], corner(0));
      EXPECT_EQ(rows[r][2], far);
      EXPECT_EQ(rows[r][3], far);
    }
    for (int32_t* row : rec_children(patches[k])) {
      EXPECT_EQ(rec_listtype(row), BEZ_CTRL3);
      EXPECT_EQ(rec_subtype(row), CONTROL);
    }
  }
}

TEST_F(StlSurfaces, BsplineFormRepeatsEachCornerThreeTimes) {
  const Off g = add_group("part");
  const Off p = add_polyhd(g, 1);
  std::vector<int32_t> patch;
  ASSERT_EQ(triangle_to_flat_patch(children(at(p))[0], &patch, kFlatPatchBspline), 1);
  const auto rows = grid(patch.data());
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t r = 0; r < 6; ++r) {
    ASSERT_EQ(rows[r].size(), 6u);
    EXPECT_EQ(rows[r][0], rows[0][0]);
    EXPECT_EQ(rows[r][2], rows[0][0]);
    EXPECT_EQ(rows[r][3], rows[r][5]);
    EXPECT_EQ(rows[r][3], rows[r < 3 ? 0 : 3][4]);
  }
  // Not a facet: nothing.
  EXPECT_EQ(triangle_to_flat_patch(at(p), &patch, kFlatPatchBezier), 0);
}

TEST_F(StlSurfaces, GroupGivesOneGroupInChildOrderAppendedToTheModel) {
  const Off g = add_group("part");
  add_polyhd(g, 2, 0);
  add_curve_set(g, 4);
  add_polyhd(g, 1, 50);
  const std::size_t before = rec_children(model_buffer).size();
  int32_t* s = mesh_to_stl_surfaces(at(g), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rec_children(model_buffer).size(), before + 1);
  EXPECT_EQ(get_last_child(model_buffer), s);
  const std::vector<int32_t*> patches = rec_children(s);
  ASSERT_EQ(patches.size(), 3u);
  EXPECT_LT(grid(patches[1])[0][0][0], 10.0f);
  EXPECT_GE(grid(patches[2])[0][0][0], 50.0f);
  // The ROOT and a facet are refused.
  EXPECT_EQ(mesh_to_stl_surfaces(model_buffer, nullptr), nullptr);
  EXPECT_EQ(mesh_to_stl_surfaces(rec_children(get_nth_child(at(g), 1))[0], nullptr), nullptr);
}

TEST_F(StlSurfaces, RealModelsGiveOnePatchPerTriangleAndLeaveTheModelAlone) {
  struct Row {
    const char* file;
    std::size_t triangles;
  };
  for (const Row& r : {Row{"openscad/LetterBlock.stl", 64}, Row{"openscad/example010.stl", 9542}}) {
    SCOPED_TRACE(r.file);
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data || !fs::exists(fs::path(data) / r.file))
      GTEST_SKIP() << "no " << r.file << " in RV_TEST_DATA";
    int32_t* g = open_shared(r.file);
    ASSERT_NE(g, nullptr);
    const std::vector<int32_t> model = records();
    std::vector<int32_t> out;
    ASSERT_NE(mesh_to_stl_surfaces(g, &out), nullptr);
    EXPECT_EQ(rec_children(out.data()).size(), r.triangles);
    EXPECT_EQ(records(), model);
    // An object of the group alone gives the patches of its shell.
    std::size_t sum = 0;
    for (int32_t* o : rec_children(g)) {
      if (rec_subtype(o) != ICSURF) continue;
      ASSERT_NE(mesh_to_stl_surfaces(o, &out), nullptr);
      sum += rec_children(out.data()).size();
    }
    EXPECT_EQ(sum, r.triangles);
    free_contexts(model_buffer);
    delete_record(g, model_buffer);
  }
}

}  // namespace

}  // namespace model_ops_stl_surfaces_test
