#include "model/ops/text_shells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/shell.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/op_support.h"
#include "model/ops/tests/model_store_fixture.h"
#include "surfaces/font_outlines.h"
#include "surfaces/text_outlines.h"

namespace model_ops_text_shells_test {

using Words = std::vector<int32_t>;

// Box of every 3D point list in the tree: x0, y0, z0, x1, y1, z1.
struct Box {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
};
void grow_box(const int32_t* r, Box& b) {
  if (rec_listtype(r) == NODE) {
    rec_for_each_child(r, [&](const int32_t* c) {
      grow_box(c, b);
      return true;
    });
    return;
  }
  if (rec_listtype(r) < POLYL3 || rec_listtype(r) > BEZ_CTRL3) return;
  const int32_t* d = r + rec_headlen(r);
  for (int i = 0; i + 2 < rec_datalen(r); i += 3)
    for (int k = 0; k < 3; ++k) {
      b.lo[k] = std::min(b.lo[k], word_float(d[i + k]));
      b.hi[k] = std::max(b.hi[k], word_float(d[i + k]));
    }
}
Box box_of(const int32_t* r) {
  Box b;
  grow_box(r, b);
  return b;
}

Words row(const float (&pts)[4][3]) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)), 0);
  init_record(w.data(), BEZ_CTRL3, CONTROL);
  for (const auto& p : pts)
    for (float v : p) w.push_back(float_word(v));
  w[W_DATALEN] = 12;
  return w;
}

// Stand-in for the surface fitter: a flat patch over the contour list's box
// at z = 0 and a trim set of one loop, appended to the list's group.
int g_fits = 0;
int32_t* flat_fit(int32_t* list) {
  ++g_fits;
  const Box b = box_of(list);
  Words s(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(s.data(), NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    const float y = b.lo[1] + (b.hi[1] - b.lo[1]) * static_cast<float>(i) / 3.0f;
    float pts[4][3];
    for (int j = 0; j < 4; ++j) {
      pts[j][0] = b.lo[0] + (b.hi[0] - b.lo[0]) * static_cast<float>(j) / 3.0f;
      pts[j][1] = y;
      pts[j][2] = 0.0f;
    }
    const Words r = row(pts);
    s.insert(s.end(), r.begin(), r.end());
    s[W_DATALEN] += static_cast<int32_t>(r.size());
  }
  Words t(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET2)), 0);
  init_record(t.data(), NODE, INTERSET2);
  Words loop(static_cast<std::size_t>(get_header_length_for_subtype(INTER)), 0);
  init_record(loop.data(), POLYG2, INTER);
  for (float v : {0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f}) loop.push_back(float_word(v));
  loop[W_DATALEN] = 8;
  t.insert(t.end(), loop.begin(), loop.end());
  t[W_DATALEN] += static_cast<int32_t>(loop.size());

  const std::ptrdiff_t g = find_parent_record(list, model_buffer) - model_buffer;
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + s.size() + t.size()))
    return nullptr;
  int32_t* face = lastinsert(model_buffer + g, model_buffer, s.data());
  const std::ptrdiff_t f = face - model_buffer;
  if (!lastinsert(model_buffer + g, model_buffer, t.data())) return nullptr;
  return model_buffer + f;
}

int32_t* failing_fit(int32_t*) { return nullptr; }

std::vector<std::string> g_boxes;
int record_box(const char* text) {
  g_boxes.emplace_back(text);
  return 1;
}

// A square glyph outline of side a at x, as line segments.
void square(float x, float a) {
  const float p[4][3] = {{x, 0, 0}, {x + a, 0, 0}, {x + a, a, 0}, {x, a, 0}};
  for (int i = 0; i < 4; ++i) contour_add_line(p[i], p[(i + 1) % 4]);
}

// Two glyphs: "O" as two squares (outline and hole), "I" as one.
void collect_two_glyphs() {
  ASSERT_EQ(text_shell_begin(2), 1);
  glyph_begin();
  contour_begin();
  square(0, 100);
  square(25, 50);
  glyph_commit(0, U'O');
  glyph_begin();
  contour_begin();
  square(150, 100);
  glyph_commit(1, U'I');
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

}  // namespace model_ops_text_shells_test
