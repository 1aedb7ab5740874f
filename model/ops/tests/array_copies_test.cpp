// Arrays of copies: the clipboard pasted at every step of the counts, the
// surfaces of a group arrayed axis by axis, and the refusals.
#include "model/ops/array_copies.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "model/io/clipboard.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"
#include "model/ops/tests/paste_fixture.h"
#include "model/selection.h"
#include "model/temp_files.h"

namespace model_ops_array_copies_test {

namespace fs = std::filesystem;

namespace {

class ArrayCopies : public PasteTest {
 protected:
  // A flat 4 x 4 Bezier surface over [x, x + 10] x [0, 10] and a trim set.
  static void add_surface(Off group, float x) {
    const Off s = add_child(group, NODE, SURFACE, "surf");
    for (int r = 0; r < 4; ++r) {
      std::vector<float> xyz;
      for (int c = 0; c < 4; ++c)
        for (float v :
             {x + 10.f * static_cast<float>(c) / 3, 10.f * static_cast<float>(r) / 3, 0.f})
          xyz.push_back(v);
      const Off row = add_list(s, BEZ_CTRL3, xyz);
      at(row)[W_SUBTYPE] = CONTROL;
    }
    const Off t = add_child(group, NODE, INTERSET2);
    add_list(t, POLYG2, {0, 0, 1, 0, 1, 1, 0, 1});
  }
  // Minimum corners of the children's boxes (each child's own record).
  static std::set<std::array<float, 3>> lows(int32_t* list, int32_t subtype) {
    std::set<std::array<float, 3>> out;
    for (int32_t* c : rec_children(list)) {
      if (rec_subtype(c) != subtype) continue;
      std::vector<int32_t> copy(c, rec_end(c));
      float b[6];
      EXPECT_TRUE(get_record_bbox3d(copy.data(), b, 0));
      out.insert({b[0], b[1], b[2]});
    }
    return out;
  }
};

TEST_F(ArrayCopies, PastedCopiesStepByTheExtentAndTheGap) {
  ClipboardRecord clip;
  ASSERT_NO_FATAL_FAILURE(copy_triangle(&clip, 10));
  int32_t* g = paste_array(&clip, 3, 2, 1, 0, 1, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rec_subtype(g), ICKTXT);
  EXPECT_STREQ(get_record_name(g), "Paste Array");
  EXPECT_EQ(g, get_last_child(model_buffer));
  EXPECT_EQ(lows(g, POLYHD), (std::set<std::array<float, 3>>{{0, 0, 0}, {12, 0, 0}, {24, 0, 0}}));

  // Every combination of one step per axis: the box is 10 x 5 x 0.
  g = paste_array(&clip, 2, 1, 2, 1, 2, 3);
  ASSERT_NE(g, nullptr);
  std::set<std::array<float, 3>> want;
  for (float x : {0.f, 11.f})
    for (float y : {0.f, 6.f})
      for (float z : {0.f, 3.f}) want.insert({x, y, z});
  EXPECT_EQ(lows(g, POLYHD), want);
  EXPECT_EQ(count_child_records(g), 8);
  EXPECT_TRUE(warnings().empty());
}

// A shell of a real STL model: three shells in the new group, each with its
// own triangles, each box one extent plus the gap along x from the last.
// A shell copied alone or with its model: three shells in the new group,
// nothing pasted beside it.
class ArrayCopiesOfACopy : public ArrayCopies, public testing::WithParamInterface<bool> {};

TEST_P(ArrayCopiesOfACopy, ShellsOfARealModelStepAlongX) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const bool whole_model = GetParam();
  int32_t* model = read_data_file("openscad/LetterBlock.stl", true);
  ASSERT_NE(model, nullptr);
  const Off model_at = off(model);
  int32_t* shell = nullptr;
  rec_for_each_child(model, [&](int32_t* c) {
    if (rec_subtype(c) == ICSURF) shell = c;
    return !shell;
  });
  ASSERT_NE(shell, nullptr);
  float lo[3], hi[3];
  ASSERT_EQ(mesh_object_vertex_bounds(shell, lo, hi), 1);
  const uint32_t triangles = mesh_context_from_handle(get_record_word26_ptr(model))->tri_count;
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(whole_model ? model : shell, &clip), 1);
  const int32_t level = clip.level;
  const int top = count_child_records(model_buffer);

  int32_t* g = paste_array(&clip, 3, 2, 1, 0, 1, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(clip.level, level);
  EXPECT_EQ(count_child_records(model_buffer), top + 1);
  EXPECT_EQ(rec_subtype(g), ICKTXT);
  EXPECT_STREQ(get_record_name(g), "Paste Array");
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(g));
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->tri_count, 3 * triangles);
  std::vector<std::array<float, 6>> boxes;
  for (int32_t* c : rec_children(g)) {
    if (rec_subtype(c) == FILE_NAME) continue;
    ASSERT_EQ(rec_subtype(c), ICSURF);
    std::array<float, 6> b;
    ASSERT_EQ(mesh_object_vertex_bounds(c, b.data(), b.data() + 3), 1);
    boxes.push_back(b);
  }
  ASSERT_EQ(boxes.size(), 3u);
  // The clipboard's box is the copied record boxes' (widened by the point
  // tolerance).
  const float step = hi[0] - lo[0] + 2;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 3; ++k) {
      const float shift = k == 0 ? static_cast<float>(i) * step : 0;
      EXPECT_NEAR(boxes[i][k], lo[k] + shift, 1e-3);
      EXPECT_NEAR(boxes[i][3 + k], hi[k] + shift, 1e-3);
    }
  }
  // The model copied from keeps its mesh.
  EXPECT_EQ(mesh_context_from_handle(get_record_word26_ptr(at(model_at)))->tri_count, triangles);
  release_group_mesh_topology(model_buffer);
}

INSTANTIATE_TEST_SUITE_P(Levels, ArrayCopiesOfACopy, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Model" : "Shell"; });

TEST_F(ArrayCopies, FailedPasteWarnsAndAnswersNull) {
  ClipboardRecord clip;
  ASSERT_NO_FATAL_FAILURE(copy_triangle(&clip, 10));
  fs::remove(clip.file);
  const int groups = count_child_records(model_buffer);
  EXPECT_EQ(paste_array(&clip, 2, 0, 1, 0, 1, 0), nullptr);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Can not paste."});
  // The group stays with what was pasted (nothing here).
  EXPECT_EQ(count_child_records(model_buffer), groups + 1);
  EXPECT_EQ(paste_array(&clip, 0, 0, 0, 0, -1, 0), nullptr);
  ClipboardRecord empty;
  EXPECT_EQ(paste_array(&empty, 2, 0, 1, 0, 1, 0), nullptr);
}

TEST_F(ArrayCopies, SurfacesArrayAxisByAxisWithTheirTrimsUnmoved) {
  const Off g = add_group("panels (old)");
  add_surface(g, 0);
  add_curve_set(g, 3);
  int32_t* out = array_surfaces(at(g), 3, 2, 1, 0, 1, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out, get_last_child(model_buffer));
  EXPECT_EQ(std::string(get_record_name(out)).find("panels (Array)") != std::string::npos, true)
      << get_record_name(out);
  EXPECT_EQ(lows(out, SURFACE),
            (std::set<std::array<float, 3>>{{0, 0, 0}, {12, 0, 0}, {24, 0, 0}}));
  std::vector<int32_t> kinds;
  for (int32_t* c : rec_children(out)) kinds.push_back(rec_subtype(c));
  EXPECT_EQ(kinds,
            (std::vector<int32_t>{SURFACE, INTERSET2, SURFACE, INTERSET2, SURFACE, INTERSET2}));
  // The trims keep their parameter loops.
  const int32_t* trims = get_nth_child(at(g), 2);
  for (int32_t* c : rec_children(out)) {
    if (rec_subtype(c) == INTERSET2) {
      EXPECT_EQ(std::vector<int32_t>(c, rec_end(c)), std::vector<int32_t>(trims, rec_end(trims)));
    }
  }

  // One surface object, eight copies.
  int32_t* surf = get_nth_child(at(g), 1);
  out = array_surfaces(surf, 2, 0, 2, 0, 2, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(lows(out, SURFACE).size(), 4u);  // the flat copies pair up in z
  EXPECT_EQ(count_children_of_subtype(out, SURFACE), 8);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(ArrayCopies, ArrayLargerThanARecordFailsWithAMessage) {
  const Off g = add_group("panels");
  add_surface(g, 0);
  warnings().clear();
  const std::vector<int32_t> before(model_buffer + rec_headlen(model_buffer),
                                    rec_end(model_buffer));
  EXPECT_EQ(array_surfaces(at(g), 2000, 0, 2000, 0, 2000, 0), nullptr);
  EXPECT_EQ(warnings().size(), 1u);  // message kArrayTooLarge
  EXPECT_EQ(std::vector<int32_t>(model_buffer + rec_headlen(model_buffer), rec_end(model_buffer)),
            before);
}

TEST_F(ArrayCopies, NoSurfacesWarnsAndMakesNothing) {
  const Off g = add_group("curves");
  add_curve_set(g, 3);
  const int groups = count_child_records(model_buffer);
  EXPECT_EQ(array_surfaces(at(g), 2, 0, 1, 0, 1, 0), nullptr);
  EXPECT_EQ(warnings(),
            std::vector<std::string>{"Please select surfaces or objects containing surfaces."});
  EXPECT_EQ(array_surfaces(at(g), 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(count_child_records(model_buffer), groups);
}

}  // namespace

}  // namespace model_ops_array_copies_test
