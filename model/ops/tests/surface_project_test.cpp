// Project to Surface: control points moved onto a picked or named target,
// the target refusals and the fix point's extent question.
#include "model/ops/surface_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/drawing_services.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "model/ops/tests/paste_fixture.h"

namespace model_ops_surface_project_test {

namespace {

int32_t* g_picked = nullptr;   // the surface under the cursor, or null
int g_pick_code = 0;           // what the pick loop answers
std::string g_part;            // the naming dialog's answer
int g_number = 1;
int g_name_asked = 0;
int g_questions = 0;
int g_yes = 1;
int g_curve_direction = 3;      // the curve direction dialog's answer
int g_curve_asked = 0;

int fake_pick(int* x, int* y, int) {
  *x = *y = 5;
  return g_pick_code;
}
int32_t* fake_surface(int, int, int, int*, const int32_t*) { return g_picked; }
int fake_name(std::string* part, int* number) {
  ++g_name_asked;
  *part = g_part;
  *number = g_number;
  return 1;
}
int fake_curve_direction(int* d) {
  ++g_curve_asked;
  EXPECT_EQ(*d, 5);  // from the fix point, preset
  *d = g_curve_direction;
  return 1;
}
int fake_yes_no(const char*) {
  ++g_questions;
  return g_yes;
}

class SurfaceProject : public PasteTest {
 protected:
  void SetUp() override {
    PasteTest::SetUp();
    g_picked = nullptr;
    g_pick_code = 0;
    g_part = "wave";
    g_number = 1;
    g_name_asked = g_questions = 0;
    g_yes = 1;
    g_curve_direction = 3;
    g_curve_asked = 0;
    ShellServices s = collecting_services();
    s.surface_dialogs.ask_intersection_direction = fake_curve_direction;
    s.drawing.pick_point = fake_pick;
    s.drawing.pick_surface_at = fake_surface;
    s.surface_dialogs.project_surface_name_dialog = fake_name;
    s.msg_box_yes_no = fake_yes_no;
    shell_services_install(s);
    src_ = add_flat(add_group("src"), 10, 10, 4, 4);
    flatten_source();
    set_record_vector23(at(src_), 5, 5, 5);
    wave_group_ = add_group("wave");
    // A saddle z = x y / 100 - 2 over [-2, 12]^2: bilinear, so its net is exact.
    wave_ = add_grid(wave_group_, 14, 14, 4, 4, [](float x, float y) {
      return (x - 2) * (y - 2) / 100 - 2;
    });
    for (int32_t* row : rec_children(at(wave_)))
      for (int32_t i = 0; i + 2 < rec_datalen(row); i += 3)
        for (int k = 0; k < 2; ++k)
          rec_data(row)[i + k] = float_word(word_float(rec_data(row)[i + k]) - 2);
    set_record_vector23(at(wave_), 5, 5, 5);
  }
  // The source back at z 5.
  void flatten_source() {
    for (int32_t* row : rec_children(at(src_)))
      for (int32_t i = 2; i < rec_datalen(row); i += 3) rec_data(row)[i] = float_word(5);
  }
  Off src_ = -1, wave_group_ = -1, wave_ = -1;
};

TEST_F(SurfaceProject, EmptySpaceAsksForTheNameAndEveryPointLandsOnTheTarget) {
  g_pick_code = 1;  // a click on nothing
  ASSERT_EQ(project_to_surface(at(src_)), at(src_));
  EXPECT_EQ(g_name_asked, 1);
  EXPECT_EQ(g_questions, 0);
  int points = 0;
  for (int32_t* row : rec_children(at(src_)))
    for (int32_t i = 0; i + 2 < rec_datalen(row); i += 3) {
      const float x = word_float(rec_data(row)[i]), y = word_float(rec_data(row)[i + 1]);
      EXPECT_NEAR(word_float(rec_data(row)[i + 2]), x * y / 100 - 2, 0.005) << x << " " << y;
      ++points;
    }
  EXPECT_EQ(points, 256);
}

TEST_F(SurfaceProject, A4x4PatchPlateLandsOnA16x16PatchEggCrate) {
  // The crate over [-8, 168]^2 at 11 a patch: z = +-48 s(1 - s) t(1 - t) in
  // each patch, the sign alternating; its Bezier net is exact.
  const Off crate_group = add_group("crate");
  const Off crate = add_flat(crate_group, 176, 176, 16, 16);
  const double beta[4] = {0, 1.0 / 3, 1.0 / 3, 0};
  int r = 0;
  for (int32_t* row : rec_children(at(crate))) {
    for (int32_t c = 0; 3 * c + 2 < rec_datalen(row); ++c) {
      int32_t* p = rec_data(row) + 3 * c;
      const double sign = ((c / 4 + r / 4) % 2) ? -48 : 48;
      p[0] = float_word(word_float(p[0]) - 8);
      p[1] = float_word(word_float(p[1]) - 8);
      p[2] = float_word(static_cast<float>(sign * beta[c % 4] * beta[r % 4]));
    }
    ++r;
  }
  const Off plate = add_flat(add_group("plate"), 160, 160, 4, 4);
  for (int32_t* row : rec_children(at(plate)))
    for (int32_t i = 2; i < rec_datalen(row); i += 3) rec_data(row)[i] = float_word(10);
  set_record_vector23(at(plate), 80, 80, 10);
  set_record_vector23(at(crate), 80, 80, 10);
  g_pick_code = 1;
  g_picked = at(crate);
  ASSERT_EQ(project_to_surface(at(plate)), at(plate));
  int points = 0;
  for (int32_t* row : rec_children(at(plate)))
    for (int32_t i = 0; i + 2 < rec_datalen(row); i += 3) {
      const double x = word_float(rec_data(row)[i]) + 8, y = word_float(rec_data(row)[i + 1]) + 8;
      const int pi = std::min(15, static_cast<int>(x / 11)), pj = std::min(15, static_cast<int>(y / 11));
      const double s = x / 11 - pi, t = y / 11 - pj;
      const double want = ((pi + pj) % 2 ? -48 : 48) * s * (1 - s) * t * (1 - t);
      EXPECT_NEAR(word_float(rec_data(row)[i + 2]), want, 0.005) << x - 8 << " " << y - 8;
      ++points;
    }
  EXPECT_EQ(points, 256);
}

TEST_F(SurfaceProject, TargetRefusals) {
  // Onto itself.
  g_pick_code = 1;
  g_picked = at(src_);
  EXPECT_EQ(project_to_surface(at(src_)), nullptr);
  EXPECT_EQ(warnings().size(), 1u);
  // Into the selected group.
  g_picked = at(wave_);
  EXPECT_EQ(project_to_surface(at(wave_group_)), nullptr);
  EXPECT_EQ(warnings().size(), 2u);
  // No such part, and something that is no surface.
  g_picked = nullptr;
  g_part = "none";
  EXPECT_EQ(project_to_surface(at(src_)), nullptr);
  EXPECT_EQ(warnings().size(), 3u);
  const Off curve = add_points(add_child(add_group("c"), NODE, CURVESET3D), POLYL3, 4);
  EXPECT_EQ(project_to_surface(at(curve)), nullptr);
  EXPECT_EQ(warnings().size(), 4u);
  // Nothing moved.
  EXPECT_EQ(word_float(rec_data(rec_children(at(src_))[0])[2]), 5);
}

// A B-spline curve (cast at its knot points and interpolated again, so its
// length changes), a straight Bezier segment at z 5 from (1, 1) to (9, 7),
// its handles at the thirds, and a polyline, in a 3D curve object.
TEST_F(SurfaceProject, ACurveObjectsCurvesLandOnTheTargetKeepingTheirLook) {
  const Off object = add_child(add_group("curves"), NODE, CURVESET3D, "path");
  set_record_vector23(at(object), 5, 5, 5);
  const Off spline = add_list(object, BSP_CURV3, {1, 2, 5, 2, 3, 5, 3, 4, 5, 4, 5, 5, 5, 6, 5, 6, 7, 5, 7, 8, 5});
  const int32_t spline_words = rec_totlen(at(spline));
  Off curve = add_list(object, BEZ_CURV3, {1, 1, 5, 11.f / 3, 3, 5, 19.f / 3, 5, 5, 9, 7, 5});
  set_record_vector23(at(curve), 1, 2, 3);
  at(curve)[W_COLOUR] = 245;
  Off line = add_list(object, POLYL3, {2, 2, 5, 8, 3, 5});
  g_pick_code = 1;
  g_picked = at(wave_);
  ASSERT_EQ(project_to_surface(at(object)), at(object));
  EXPECT_EQ(g_curve_asked, 1);
  EXPECT_EQ(g_questions, 0);
  const Off moved = rec_totlen(at(spline)) - spline_words;
  curve += moved;
  line += moved;
  for (Off c : {curve, line}) {
    const int32_t* p = rec_data(at(c));
    for (int32_t i = 0; i + 2 < rec_datalen(at(c)); i += 3) {
      const float x = word_float(p[i]), y = word_float(p[i + 1]);
      EXPECT_NEAR(word_float(p[i + 2]), x * y / 100 - 2, 0.005) << x << " " << y;
    }
  }
  EXPECT_EQ(rec_listtype(at(spline)), BSP_CURV3);
  EXPECT_NE(rec_totlen(at(spline)), spline_words);
  EXPECT_EQ(rec_datalen(at(curve)), 12);
  EXPECT_EQ(rec_listtype(at(curve)), BEZ_CURV3);
  EXPECT_EQ(at(curve)[W_COLOUR], 245);
  float f[3];
  get_record_vector23(at(curve), f, 3);
  EXPECT_EQ(f[1], 2);
  // The target and the surface beside it stay.
  EXPECT_EQ(word_float(rec_data(rec_children(at(src_))[0])[2]), 5);
}

TEST_F(SurfaceProject, ACurveAloneAlongTheViewAndFromItsFixPoint) {
  const Off object = add_child(add_group("curves"), NODE, CURVESET3D, "path");
  const Off curve = add_list(object, BEZ_CURV3, {1, 1, 5, 11.f / 3, 3, 5, 19.f / 3, 5, 5, 9, 7, 5});
  g_pick_code = 0;  // no pick: the naming dialog names the wave
  // Along the view: the headless pane looks down z.
  g_curve_direction = 4;
  ASSERT_EQ(project_to_surface(at(curve)), at(curve));
  EXPECT_EQ(g_name_asked, 1);
  EXPECT_NEAR(word_float(rec_data(at(curve))[11]), 9 * 7 / 100.f - 2, 0.005);

  // From the fix point, horizontally: onto a wall at y 10 over x 0 .. 14,
  // z -7 .. 7. A fix point off the wall's box asks, and No leaves the curve.
  const Off wall = add_flat(add_group("wall"), 14, 14, 4, 4);
  for (int32_t* row : rec_children(at(wall)))
    for (int32_t i = 0; i + 2 < rec_datalen(row); i += 3) {
      int32_t* q = rec_data(row) + i;
      q[2] = float_word(word_float(q[1]) - 7);
      q[1] = float_word(10);
    }
  g_part = "wall";
  const Off side = add_list(object, BEZ_CURV3, {5, 2, 1, 5, 3, 1.5f, 5, 4, 2, 5, 5, 2.5f});
  g_curve_direction = 5;
  g_yes = 0;
  set_record_vector23(at(side), 5, 0, 0);
  EXPECT_EQ(project_to_surface(at(side)), nullptr);
  EXPECT_EQ(g_questions, 1);
  EXPECT_EQ(word_float(rec_data(at(side))[1]), 2);
  set_record_vector23(at(side), 5, 10, 0);
  ASSERT_EQ(project_to_surface(at(side)), at(side));
  EXPECT_EQ(g_questions, 1);
  const int32_t* p = rec_data(at(side));
  for (int32_t i = 0; i + 2 < rec_datalen(at(side)); i += 3) {
    EXPECT_FLOAT_EQ(word_float(p[i]), 5);
    EXPECT_NEAR(word_float(p[i + 1]), 10, 0.005);
    EXPECT_NEAR(word_float(p[i + 2]), 1 + i / 6.f, 0.005);
  }
}

TEST_F(SurfaceProject, OnlyA3dCurveOfACurveFormIsProjected) {
  const Off group = add_group("curves");
  const Off flat = add_child(group, NODE, CURVESET, "flat");
  const Off flat_curve = add_list(flat, BEZ_CURV2, {0, 0, 1, 1, 2, 1, 3, 0});
  EXPECT_EQ(project_to_surface(at(flat_curve)), nullptr);
  EXPECT_EQ(project_curves_onto_surface(at(src_)), nullptr);
  EXPECT_EQ(project_curves_onto_surface(at(flat_curve)), nullptr);
  EXPECT_EQ(g_curve_asked, 0);
  EXPECT_EQ(g_name_asked, 0);
  EXPECT_EQ(warnings().size(), 3u);
}

TEST_F(SurfaceProject, SurfaceNumbersCountOnFromTheFirst) {
  const Off second = add_flat(wave_group_, 1, 1, 1, 1);
  EXPECT_EQ(find_named_target_surface("wave", 1), at(wave_));
  EXPECT_EQ(find_named_target_surface("wave", 2), at(second));
  EXPECT_EQ(find_named_target_surface("wave", 3), at(wave_));
  EXPECT_EQ(find_named_target_surface("nothing", 1), nullptr);
}

TEST_F(SurfaceProject, AFixPointOutsideTheExtentsAsks) {
  struct Case {
    float x;
    int questions;
  };
  // The source spans x 0 .. 10: 10 % margin.
  for (const Case& c : {Case{10.5f, 0}, Case{11.5f, 1}, Case{-0.5f, 0}, Case{-1.5f, 1}}) {
    g_questions = 0;
    g_yes = 0;
    flatten_source();
    set_record_vector23(at(wave_), c.x, 5, 5);
    set_record_vector23(at(src_), c.x, 5, 5);  // keeps the default direction z
    const int32_t* r = project_to_surface(at(src_));
    EXPECT_EQ(g_questions, c.questions) << c.x;
    EXPECT_EQ(r != nullptr, c.questions == 0) << c.x;
  }
}

}  // namespace

}  // namespace model_ops_surface_project_test
