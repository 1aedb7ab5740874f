#include "model/ops/text_shells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/folder_registry.h"
#include "core/shell.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/triquery.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/triangle_topology.h"
#include "model/ops/op_support.h"
#include "model/ops/repair_status.h"
#include "model/ops/transform_hooks.h"
#include "model/ops/tests/model_store_fixture.h"
#include "model/ops/tests/text_shell_fixture.h"
#include "surfaces/font_outlines.h"
#include "surfaces/text_outlines.h"

namespace model_ops_text_shells_test {

using Words = std::vector<int32_t>;
using namespace text_shell_fixture;

int32_t* failing_fit(int32_t*) { return nullptr; }

std::vector<std::string> g_boxes;
int record_box(const char* text) {
  g_boxes.emplace_back(text);
  return 1;
}

// The model's records below its root.
Words model_records() { return Words(rec_data(model_buffer), rec_end(model_buffer)); }

std::vector<int32_t*> last_children(int n) {
  std::vector<int32_t*> all = rec_children(model_buffer);
  return std::vector<int32_t*>(all.end() - std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(all.size())),
                               all.end());
}

int count_subtype(int32_t* g, int32_t subtype) {
  int n = 0;
  for (const int32_t* c : rec_children(g)) n += rec_subtype(c) == subtype;
  return n;
}

class TextShells : public ModelStoreTest {
 protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    text_outlines_reset();
    text_shell_hooks_reset();
    text_shell_hooks().fit_surface = flat_fit;
    text_placement() = TextPlacement{};
    g_fits = 0;
    g_boxes.clear();
    ShellServices shell = shell_services_headless();
    shell.msg_box_ok = record_box;
    shell.msg_box_yes_no = record_box;
    shell.msg_box_ok_cancel = record_box;
    shell_services_install(shell);
  }
  void TearDown() override {
    text_outlines_reset();
    text_shell_hooks_reset();
    text_placement() = TextPlacement{};
    shell_services_reset();
    ModelStoreTest::TearDown();
  }
  TextShellSettings settings(int joined, int surfaces, int curves, float height) const {
    TextShellSettings s;
    s.joined = joined;
    s.surfaces = surfaces;
    s.curves = curves;
    s.scale_from = 100;
    s.size = 10.0f;
    s.height = height;
    return s;
  }
};

TEST_F(TextShells, SeparateAandBWithSurfacesFromDejaVuSans) {
  const FontFile font = find_font_file("DejaVu Sans");
  if (font.path.find("DejaVuSans.ttf") == std::string::npos) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_EQ(collect_text_outlines(font, U"AB", 100), 2);
  int32_t* last = text_shell_create(settings(0, 1, 0, 2.0f));
  ASSERT_NE(last, nullptr);
  const std::vector<int32_t*> groups = last_children(2);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1], last);
  const char* names[2] = {"A", "B"};
  const int outlines[2] = {2, 3};  // A: outline and hole; B: outline and two holes
  for (int i = 0; i < 2; ++i) {
    int32_t* g = groups[static_cast<std::size_t>(i)];
    EXPECT_STREQ(get_record_name(g), names[i]);
    EXPECT_EQ(count_subtype(g, TMPSET), 0) << "no curves asked for";
    EXPECT_EQ(count_subtype(g, SWEEP), outlines[i]) << names[i];
    EXPECT_EQ(count_subtype(g, SURFACE), 2) << names[i];
    EXPECT_EQ(count_subtype(g, INTERSET2), 2) << names[i];
    // The faces: the top one at the height, the bottom one at 0, each with
    // its trim set behind it; the walls span both.
    std::vector<float> face_z;
    const std::vector<int32_t*> kids = rec_children(g);
    for (std::size_t k = 0; k < kids.size(); ++k) {
      const Box b = box_of(kids[k]);
      if (rec_subtype(kids[k]) == SURFACE) {
        face_z.push_back(b.lo[2]);
        EXPECT_FLOAT_EQ(b.lo[2], b.hi[2]);
        ASSERT_LT(k + 1, kids.size());
        EXPECT_EQ(rec_subtype(kids[k + 1]), INTERSET2);
      } else if (rec_subtype(kids[k]) == SWEEP) {
        EXPECT_FLOAT_EQ(b.lo[2], 0.0f);
        EXPECT_FLOAT_EQ(b.hi[2], 2.0f);
      }
    }
    EXPECT_EQ(face_z, (std::vector<float>{2.0f, 0.0f}));
    // Scaled from 100 to 10: a capital of DejaVu Sans is about 7.3 high.
    const Box b = box_of(g);
    EXPECT_NEAR(b.hi[1], 7.29f, 0.05f);
  }
  EXPECT_LT(box_of(groups[0]).hi[0], box_of(groups[1]).lo[0] + 1.0f);
}

TEST_F(TextShells, JoinedCurvesOnlyHoldsThePreparedContourLists) {
  collect_two_glyphs();
  int32_t* shell = text_shell_create(settings(1, 0, 1, 2.0f));
  ASSERT_NE(shell, nullptr);
  EXPECT_STREQ(get_record_name(shell), "Text Shell");
  const std::vector<int32_t*> kids = rec_children(shell);
  ASSERT_EQ(kids.size(), 2u);
  for (int32_t* k : kids) EXPECT_EQ(rec_subtype(k), TMPSET);
  // The four segments of each square joined into one closed curve.
  EXPECT_EQ(count_child_records(kids[0]), 2);
  EXPECT_EQ(count_child_records(kids[1]), 1);
  EXPECT_EQ(g_fits, 0);
  const Box b = box_of(shell);
  EXPECT_FLOAT_EQ(b.lo[0], 0.0f);
  EXPECT_FLOAT_EQ(b.hi[0], 25.0f);
  EXPECT_FLOAT_EQ(b.hi[1], 10.0f);
}

TEST_F(TextShells, HeightZeroMakesNoWallsNorBottomFaces) {
  collect_two_glyphs();
  int32_t* shell = text_shell_create(settings(1, 1, 1, 0.0f));
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(count_subtype(shell, TMPSET), 2);
  EXPECT_EQ(count_subtype(shell, SWEEP), 0);
  EXPECT_EQ(count_subtype(shell, SURFACE), 2);
  EXPECT_EQ(count_subtype(shell, INTERSET2), 2);
  const Box b = box_of(shell);
  EXPECT_FLOAT_EQ(b.lo[2], 0.0f);
  EXPECT_FLOAT_EQ(b.hi[2], 0.0f);
}

TEST_F(TextShells, SizeEqualToScaleFromKeepsTheContours) {
  collect_two_glyphs();
  TextShellSettings s = settings(1, 0, 1, 1.0f);
  s.size = 100.00005f;
  int32_t* shell = text_shell_create(s);
  ASSERT_NE(shell, nullptr);
  EXPECT_FLOAT_EQ(box_of(shell).hi[0], 250.0f);
}

TEST_F(TextShells, FailedFaceFitLeavesTheModelAsItWasAndAnswersNull) {
  collect_two_glyphs();
  ASSERT_NE(text_shell_create(settings(1, 0, 1, 2.0f)), nullptr);  // something in the model
  for (int joined : {1, 0}) {
    collect_two_glyphs();
    text_shell_hooks().fit_surface = failing_fit;
    const Words before = model_records();
    g_boxes.clear();
    EXPECT_EQ(text_shell_create(settings(joined, 1, 1, 2.0f)), nullptr) << joined;
    EXPECT_EQ(model_records(), before) << joined;
    EXPECT_EQ(g_boxes, std::vector<std::string>{
                           "Surface generation failed, please try to\ngenerate the surfaces using the curves"});
  }
  // A fit that fails on the second character takes the first one's group out too.
  collect_two_glyphs();
  static int calls = 0;
  calls = 0;
  text_shell_hooks().fit_surface = [](int32_t* l) { return ++calls == 1 ? flat_fit(l) : nullptr; };
  const Words before = model_records();
  EXPECT_EQ(text_shell_create(settings(0, 1, 0, 2.0f)), nullptr);
  EXPECT_EQ(model_records(), before);
}

TEST_F(TextShells, NothingToGenerateOrNoTextGivesNull) {
  EXPECT_EQ(text_shell_create(settings(1, 1, 1, 2.0f)), nullptr);  // no text group yet
  ASSERT_EQ(text_shell_begin(2), 1);  // a text of spaces: no outlines
  const int before = count_child_records(model_buffer);
  EXPECT_EQ(text_shell_create(settings(1, 1, 1, 2.0f)), nullptr);
  EXPECT_EQ(text_shell_create(settings(0, 1, 1, 2.0f)), nullptr);
  EXPECT_EQ(count_child_records(model_buffer), before);
  collect_two_glyphs();
  EXPECT_EQ(text_shell_create(settings(1, 0, 0, 2.0f)), nullptr);
  EXPECT_EQ(text_shell_create(settings(0, 0, 0, 2.0f)), nullptr);
}

TEST_F(TextShells, PlacementByTheTwoPickedPoints) {
  // Picked on a top face (normal +Z) from (10, 0, 5) towards (20, 0, 5): the
  // base line runs along +X, the extrusion into the surface (-Z), the shell
  // stands a tenth of its height out of it.
  text_set_start_point(10, 0, 5, 0, 0, 1);
  text_set_direction_point(20, 0, 5, 0, 0, 1);
  EXPECT_EQ(text_placement().start_normal[2], -1.0);
  EXPECT_EQ(text_placement().start_set, 1);
  EXPECT_EQ(text_placement().direction_set, 1);
  Words r(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(r.data(), POLYL3, PDATA);
  for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f}) r.push_back(float_word(v));
  r[W_DATALEN] = 9;
  text_place_shell(r.data(), 2.0f);
  const int32_t* d = r.data() + rec_headlen(r.data());
  const float want[9] = {10, 0, 5.2f, 11, 0, 5.2f, 10, 0, 3.2f};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(word_float(d[i]), want[i], 1e-5f) << i;
  text_pick_mode(1);
  EXPECT_EQ(text_placement().marker, 1);
  EXPECT_EQ(text_placement().start_set, 0);
  EXPECT_EQ(text_placement().direction_set, 0);
}

TEST_F(TextShells, PlacedShellsMoveOntoTheSurface) {
  collect_two_glyphs();
  text_set_start_point(0, 0, 5, 0, 0, 1);
  text_set_direction_point(0, 10, 5, 0, 0, 1);
  text_place_on_surface(1);
  int32_t* shell = text_shell_create(settings(1, 0, 1, 2.0f));
  ASSERT_NE(shell, nullptr);
  const Box b = box_of(shell);
  // The base line along +Y: the text's x extent (25) lies along y.
  EXPECT_NEAR(b.lo[1], 0.0f, 1e-4f);
  EXPECT_NEAR(b.hi[1], 25.0f, 1e-4f);
  EXPECT_NEAR(b.lo[2], 5.2f, 1e-4f);
  EXPECT_NEAR(b.hi[2], 5.2f, 1e-4f);
}

TEST_F(TextShells, JoinedTrianglesPutATriangleModelInTheShellsPlace) {
  collect_two_glyphs();
  TextShellSettings s = settings(1, 1, 0, 2.0f);
  s.triangles = 1;
  const int before = count_child_records(model_buffer);
  int32_t* shell = text_shell_build_joined(s);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(count_child_records(model_buffer), before + 1);
  EXPECT_EQ(rec_subtype(shell), ICKTXT);
  EXPECT_STREQ(get_record_name(shell), "Text Shell");
  EXPECT_EQ(get_group_word20(shell), 0);
  ASSERT_GT(count_child_records(shell), 0);
  rec_for_each_child(shell, [](int32_t* c) {
    EXPECT_EQ(get_record_word20(c), 2);
    return true;
  });
  model_release_meshes();
}

#ifdef RV_TOOLS_DIR
// "AB" set apart with Surfaces, the faces made by the real fitter: each
// group has a wall per outline and a top and a bottom face, each trimmed.
TEST_F(TextShells, SeparateAandBWithTheRealFitter) {
  const FontFile font = find_font_file("DejaVu Sans");
  if (font.path.find("DejaVuSans.ttf") == std::string::npos) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_EQ(collect_text_outlines(font, U"AB", 100), 2);
  text_shell_hooks_reset();
  ASSERT_EQ(set_system_dir(RV_TOOLS_DIR), 1);
  int32_t* last = text_shell_create(settings(0, 1, 0, 2.0f));
  set_system_dir(nullptr);
  ASSERT_NE(last, nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
  const std::vector<int32_t*> groups = last_children(2);
  const char* names[2] = {"A", "B"};
  const int outlines[2] = {2, 3};
  for (int i = 0; i < 2; ++i) {
    int32_t* g = groups[static_cast<std::size_t>(i)];
    EXPECT_STREQ(get_record_name(g), names[i]);
    EXPECT_EQ(count_subtype(g, SWEEP), outlines[i]) << names[i];
    int faces = 0;
    const std::vector<int32_t*> kids = rec_children(g);
    for (std::size_t k = 0; k < kids.size(); ++k) {
      if (rec_subtype(kids[k]) == SWEEP || !is_surface_like_record(kids[k])) continue;
      ++faces;
      const Box b = box_of(kids[k]);
      EXPECT_NEAR(b.lo[2], faces == 1 ? 2.0f : 0.0f, 0.01f) << names[i];
      EXPECT_NEAR(b.hi[2], faces == 1 ? 2.0f : 0.0f, 0.01f) << names[i];
      ASSERT_LT(k + 1, kids.size());
      EXPECT_EQ(rec_subtype(kids[k + 1]), INTERSET2) << names[i];
    }
    EXPECT_EQ(faces, 2) << names[i];
  }
}

// Each triangle of a group's mesh, its corners as three float triples.
template <class Fn>
void for_each_triangle(int32_t* group, Fn&& fn) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    fn(&t->v[0]->x, &t->v[1]->x, &t->v[2]->x);
  }
  trilist_free(&list, ctx);
}

// The area of the triangles of a group.
double triangle_area(int32_t* group, double* facing = nullptr) {
  double a = 0;
  for_each_triangle(group, [&](const float* p0, const float* p1, const float* p2) {
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = p1[k] - p0[k];
      v[k] = p2[k] - p0[k];
    }
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    a += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (facing) *facing += 0.5 * n[2];
  });
  return a;
}

// The area inside the glyph contours: Green's theorem over their cubic
// segments (four control points each), exact for the curves, outer and inner
// winding apart.
double glyph_area() {
  double a = 0;
  for (int32_t* list : rec_children(text_group()))
    for (const int32_t* seg : rec_children(list)) {
      const int32_t* d = seg + rec_headlen(seg);
      if (rec_datalen(seg) != 12) continue;
      // Power-basis coefficients of x(t) and y(t).
      double c[2][4];
      for (int k = 0; k < 2; ++k) {
        const double p0 = word_float(d[k]), p1 = word_float(d[3 + k]), p2 = word_float(d[6 + k]),
                     p3 = word_float(d[9 + k]);
        c[k][0] = p0;
        c[k][1] = 3 * (p1 - p0);
        c[k][2] = 3 * (p0 - 2 * p1 + p2);
        c[k][3] = p3 - p0 + 3 * (p1 - p2);
      }
      // Half the integral of x y' - y x' over [0, 1].
      for (int i = 0; i < 4; ++i)
        for (int j = 1; j < 4; ++j) a += 0.5 * j * (c[0][i] * c[1][j] - c[1][i] * c[0][j]) / (i + j);
    }
  return std::fabs(a);
}

// A flat "O" through the real fitter and the triangulation covers the
// letter, not its counter and the rest of the face, whichever way the
// font winds its contours (TrueType or CFF), with all its triangles facing
// one way.
TEST_F(TextShells, FlatLetterTrianglesCoverTheLetterInEveryFontFormat) {
  for (const char* family : {"DejaVu Sans", "Nimbus Sans"}) {
    text_outlines_reset();
    text_shell_hooks_reset();
    const FontFile font = find_font_file(family);
    if (font.path.empty()) continue;
    ASSERT_EQ(collect_text_outlines(font, U"O", 100), 1) << family;
    const double want = glyph_area();
    ASSERT_EQ(set_system_dir(RV_TOOLS_DIR), 1);
    TextShellSettings s = settings(1, 1, 0, 0.0f);
    s.size = 100.0f;
    s.triangles = 1;
    int32_t* flat = text_shell_build_flat(s);
    set_system_dir(nullptr);
    ASSERT_NE(flat, nullptr) << family << (g_boxes.empty() ? "" : g_boxes.back());
    double facing = 0;
    const double area = triangle_area(flat, &facing);
    EXPECT_NEAR(area, want, 0.01 * want) << family << " " << font.path;
    // Flat in z: every triangle faces the same way.
    EXPECT_NEAR(std::fabs(facing), area, 1e-6 * area) << family;
    model_release_meshes();
  }
}
// The triangle text of "AB" with the real fitter: a closed shell from 0 to
// the height, whatever the font's winding and the triangles without area
// the faces' triangulation leaves, and no question before the extrusion.
TEST_F(TextShells, TriangleTextStandsAtItsHeightInEveryFontFormat) {
  // The extrusion's move of the current model, as the transform library
  // makes it.
  transform_hooks().move_selection_by = [](const float v[3]) {
    return translate_mesh_group(model_node_entity(current_node), v[0], v[1], v[2]);
  };
  for (const char* family : {"DejaVu Sans", "Nimbus Sans"}) {
    text_outlines_reset();
    text_shell_hooks_reset();
    g_boxes.clear();
    const FontFile font = find_font_file(family);
    if (font.path.empty()) continue;
    ASSERT_EQ(collect_text_outlines(font, U"AB", 100), 2) << family;
    TextShellSettings s = settings(1, 0, 0, 2.0f);
    s.size = 10.0f;
    s.triangles = 1;
    ASSERT_EQ(set_system_dir(RV_TOOLS_DIR), 1);
    int32_t* shell = text_shell_create(s);
    set_system_dir(nullptr);
    ASSERT_NE(shell, nullptr) << family << (g_boxes.empty() ? "" : g_boxes.back());
    EXPECT_TRUE(g_boxes.empty()) << family << " " << g_boxes.front();
    float lo = 1e30f, hi = -1e30f;
    int open = 0;
    for_each_triangle(shell, [&](const float* p0, const float* p1, const float* p2) {
      for (const float* p : {p0, p1, p2}) {
        lo = std::min(lo, p[2]);
        hi = std::max(hi, p[2]);
      }
    });
    MeshContext* ctx = icktxt_context(shell);
    ASSERT_NE(ctx, nullptr);
    TriCell* list = nullptr;
    ++ctx->visit_stamp;
    tree_collect_all(ctx->tree, &list, nullptr, ctx);
    for (TriCell* c = list; c; c = c->next) open += 3 - toptri_neighbour_count(c->tri->topo);
    trilist_free(&list, ctx);
    EXPECT_EQ(open, 0) << family;
    EXPECT_EQ(group_shallow_crossings(shell), 0) << family;
    EXPECT_NEAR(lo, 0.0f, 1e-4f) << family;
    EXPECT_NEAR(hi, 2.0f, 1e-4f) << family;
    model_release_meshes();
  }
  transform_hooks_reset();
}
#endif

}  // namespace model_ops_text_shells_test
