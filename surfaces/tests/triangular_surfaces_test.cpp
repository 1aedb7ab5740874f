// Triangular surfaces moved out of their group: which surfaces count, the
// options, the order by area and what the source group keeps.
#include "surfaces/triangular_surfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/tests/grid_fixture.h"

namespace surfaces_triangular_surfaces_test {

namespace {

std::vector<std::string> g_questions;

// Two triangles over the corner control points of each patch: exact for the
// flat bilinear patches of these tests.
int corner_engine(const std::vector<double>& pts, int patch_rows, int patch_cols, const PatchLoops*,
                  double, double, bool, PatchTriangles* out) {
  const int cols = 4 * patch_cols;
  auto p = [&](int r, int c) { return &pts[3 * static_cast<std::size_t>(r * cols + c)]; };
  for (int i = 0; i < patch_rows; ++i)
    for (int j = 0; j < patch_cols; ++j) {
      const double* a = p(4 * i, 4 * j);
      const double* b = p(4 * i, 4 * j + 3);
      const double* c = p(4 * i + 3, 4 * j + 3);
      const double* d = p(4 * i + 3, 4 * j);
      for (const double* t : {a, b, c, a, c, d}) out->corners.insert(out->corners.end(), t, t + 3);
    }
  return 1;
}

class TriangularSurfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
    set_patch_triangulation_engine(corner_engine);
    g_questions.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_yes_no = [](const char* text) {
      g_questions.emplace_back(text);
      return 1;
    };
    shell_services_install(s);
  }
  void TearDown() override {
    shell_services_reset();
    set_patch_triangulation_engine(nullptr);
    core_memory_reset();
  }

  // A flat triangle (0, 0, z), (0, 2, z), (w, 2, z) of area w as a Bezier
  // grid whose first row has collapsed into the apex.
  static Words triangle(float w, float z = 0) {
    return grid_surface(BEZ_CTRL3, 4, 4, [=](int r, int c, float p[3]) {
      const float s = static_cast<float>(r - 1) / 3, t = static_cast<float>(c - 1) / 3;
      p[0] = s * t * w;
      p[1] = s * 2;
      p[2] = z;
    });
  }
  static Words square() {
    return grid_surface(BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
      p[0] = static_cast<float>(c);
      p[1] = static_cast<float>(r);
      p[2] = 0;
    });
  }
  static Words trims() {
    return node_list(INTERSET2, get_header_length_for_subtype(INTERSET2),
                     {point_list(POLYG2, INTER, 12, {0, 0, 1, 0, 1, 1, 0, 1})});
  }
  static Words curves() {
    return node_list(CURVESET, get_header_length_for_subtype(CURVESET),
                     {point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 1, 1})});
  }
  // A GROUP of the records appended to the model; its offset.
  static std::ptrdiff_t add_group(const std::vector<Words>& kids) {
    Words g = node_list(GROUP, get_header_length_for_subtype(GROUP), kids);
    set_record_name(g.data(), "part");
    return lastinsert(nullptr, model_buffer, g.data()) - model_buffer;
  }
  // x of the third corner of each surface child (its area in these tests),
  // 0 for other children, -1 for trim sets.
  static std::vector<float> widths(int32_t* list) {
    std::vector<float> out;
    for (int32_t* c : rec_children(list)) {
      if (rec_subtype(c) == INTERSET2) {
        out.push_back(-1);
        continue;
      }
      const int32_t* p =
          get_record_maintype(c) == SURFACE ? get_surface_control_point(c, 4, 4) : nullptr;
      out.push_back(p ? word_float(p[0]) : 0);
    }
    return out;
  }
};

TEST_F(TriangularSurfaces, LargerAreaFirstWithTheirTrimsAndTheRestStays) {
  const std::ptrdiff_t g =
      add_group({triangle(5), trims(), curves(), square(), trims(), triangle(9), trims(),
                 triangle(7), triangle(7, 1), trims(), trims()});
  int32_t* out = separate_triangular_surfaces(model_buffer + g, 1, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(get_record_name(out), "Triagular surfaces");
  EXPECT_EQ(out, rec_end(model_buffer + g));
  // The untrimmed area-7 triangle stays; the trimmed one follows with both
  // its trim sets.
  EXPECT_EQ(widths(out), (std::vector<float>{9, -1, 7, -1, -1, 5, -1}));
  EXPECT_EQ(widths(model_buffer + g), (std::vector<float>{0, 4, -1, 7}));
  EXPECT_STREQ(get_record_name(model_buffer + g), "part");
  float area = 0;
  surface_area_by_triangulation(get_nth_child(out, 1), &area);
  EXPECT_NEAR(area, 9, 1e-4);
}

TEST_F(TriangularSurfaces, OptionsChooseTrimmedOrUntrimmedAndEqualAreasKeepModelOrder) {
  const std::ptrdiff_t g = add_group({triangle(3, 1), triangle(3, 2), square()});
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  EXPECT_EQ(separate_triangular_surfaces(model_buffer + g, 1, 0), nullptr);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
  int32_t* out = separate_triangular_surfaces(model_buffer + g, 0, 1);
  ASSERT_NE(out, nullptr);
  const std::vector<int32_t*> kids = rec_children(out);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_FLOAT_EQ(word_float(get_surface_control_point(kids[0], 1, 1)[2]), 1);
  EXPECT_FLOAT_EQ(word_float(get_surface_control_point(kids[1], 1, 1)[2]), 2);
  EXPECT_TRUE(g_questions.empty());
}

TEST_F(TriangularSurfaces, CollapsedRowsAndColumns) {
  const Words t = triangle(5);
  EXPECT_EQ(row_collapsed(t.data(), 4, 1), 1);
  EXPECT_EQ(row_collapsed(t.data(), 4, 4), 0);
  EXPECT_EQ(column_collapsed(t.data(), 4, 1), 0);
  const Words s = square();
  for (int k : {1, 4}) {
    EXPECT_EQ(row_collapsed(s.data(), 4, k), 0);
    EXPECT_EQ(column_collapsed(s.data(), 4, k), 0);
  }
  // Rows of one point: every row has collapsed.
  const Words dots = grid_surface(BEZ_CTRL3, 4, 1, [](int r, int, float p[3]) {
    p[0] = static_cast<float>(r), p[1] = 0, p[2] = 0;
  });
  EXPECT_EQ(row_collapsed(dots.data(), 1, 1), 1);
  EXPECT_EQ(row_collapsed(nullptr, 4, 1), 1);
}

TEST_F(TriangularSurfaces, NotAGroupAsksForAShellAndDoesNothing) {
  const std::ptrdiff_t g = add_group({triangle(5), trims()});
  EXPECT_EQ(separate_triangular_surfaces(get_nth_child(model_buffer + g, 1), 1, 1), nullptr);
  EXPECT_EQ(g_questions, std::vector<std::string>{"Please select shell!"});
  EXPECT_EQ(count_child_records(model_buffer), 1);
}

}  // namespace

}  // namespace surfaces_triangular_surfaces_test
