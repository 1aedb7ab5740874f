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
    ShellServices s = collecting_services();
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
