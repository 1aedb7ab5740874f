#include "model/ops/op_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "model/selection.h"
#include "model/ops/tests/model_store_fixture.h"
#include "model/ops/tests/tool_sandbox.h"

namespace model_ops_op_support_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& g_boxes = collected_boxes();

class OpSupportTest : public ModelStoreTest {
 protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    install_collecting_boxes(true);
    pick_hooks() = PickHooks{};
    set_pick_quiet(0);
  }
  void TearDown() override {
    if (work_buffer && rec_subtype(work_buffer) == ICKTXT) {
      mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(work_buffer)));
      set_record_word26_ptr(work_buffer, 0);
    }
    pick_hooks() = PickHooks{};
    set_pick_quiet(0);
    shell_services_reset();
    ModelStoreTest::TearDown();
  }
};

TEST_F(OpSupportTest, StlFileBecomesATriangleModelInTheWorkRecord) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_EQ(read_stl_as_model(fs::path(data) / "openscad" / "LetterBlock.stl"), 1);
  EXPECT_EQ(rec_subtype(work_buffer), ICKTXT);
  EXPECT_GT(icktxt_triangle_count(work_buffer), 0);
  const int32_t* face = work_buffer + rec_headlen(work_buffer);
  EXPECT_EQ(rec_subtype(face), ICSURF);
  EXPECT_EQ(get_record_word34(face), 0);
  EXPECT_EQ(rec_datalen(work_buffer), rec_totlen(face));
}

TEST_F(OpSupportTest, MissingStlFileIsReportedAndLeavesTheWorkRecord) {
  const int32_t before = work_buffer ? work_buffer[0] : 0;
  const fs::path missing = fs::temp_directory_path() / "rv-no-such-file.stl";
  EXPECT_EQ(read_stl_as_model(missing), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Unable to open the file '" + missing.string() + "'.");
  EXPECT_EQ(work_buffer ? work_buffer[0] : 0, before);
}

TEST_F(OpSupportTest, PickWithoutNormalReturnsZeroWhenNothingLiesUnderIt) {
  pick_hooks().run_locate_pick = [](int* x, int* y) {
    *x = 10;
    *y = 30;
    return 1;
  };
  pick_hooks().pick_nearest_surface_point = [](int, int, double*) { return 0; };
  pick_hooks().pick_point_from_buffer = [](int, int, double*) { return 0; };
  double x = 7, y = 7, z = 7;
  EXPECT_EQ(pick_model_point(&x, &y, &z, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(x, 7);
  EXPECT_TRUE(g_boxes.empty());

  // The pick buffers are asked with y counted from the bottom.
  static int asked_y = -1;
  pick_hooks().pane_height = [] { return 100; };
  pick_hooks().pick_point_from_buffer = [](int, int wy, double* p) {
    asked_y = wy;
    p[0] = 1;
    p[1] = 2;
    p[2] = 25;
    return 1;
  };
  ASSERT_EQ(pick_model_point(&x, &y, &z, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(asked_y, 70);
  EXPECT_EQ(z, 25);

  pick_hooks().run_locate_pick = [](int*, int*) { return 0; };  // cancelled
  EXPECT_EQ(pick_model_point(&x, &y, &z, 0, nullptr, nullptr, nullptr), 0);
}

TEST_F(OpSupportTest, FailedNormalPickIsQuietOnlyWithTheSwitch) {
  pick_hooks().pick_surface_point_normal = [](double*, double*) { return 0; };
  double p[3], n[3];
  EXPECT_EQ(pick_model_point(&p[0], &p[1], &p[2], 1, &n[0], &n[1], &n[2]), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
  const intptr_t saved = get_pick_quiet();
  set_pick_quiet(1);
  EXPECT_EQ(pick_model_point(&p[0], &p[1], &p[2], 1, &n[0], &n[1], &n[2]), 0);
  set_pick_quiet(saved);
  EXPECT_EQ(g_boxes.size(), 1u);

  pick_hooks().pick_surface_point_normal = [](double* pt, double* nm) {
    pt[2] = 25;
    nm[2] = -1;
    return 1;
  };
  ASSERT_EQ(pick_model_point(&p[0], &p[1], &p[2], 1, &n[0], &n[1], &n[2]), 1);
  EXPECT_EQ(p[2], 25);
  EXPECT_EQ(n[2], -1);
}

// d turned by az about Z, then ay about Y; s further by ax about X.
void apply(double v[3], double ax, double ay, double az, bool with_x) {
  auto turn = [](double* w, int i, int j, double a) {
    const double p = w[i], q = w[j];
    w[i] = p * std::cos(a) - q * std::sin(a);
    w[j] = p * std::sin(a) + q * std::cos(a);
  };
  turn(v, 0, 1, az);
  turn(v, 2, 0, ay);
  if (with_x) turn(v, 1, 2, ax);
}

TEST(TextOrientation, AnglesBringTheDirectionOntoXAndTheSideOntoY) {
  const double n[3] = {0, 0, 1};
  double ax, ay, az;
  for (double dz : {1.0, -1.0}) {
    const double d[3] = {0, 0, dz}, s[3] = {0, 1, 0};
    text_orientation_angles(d, s, n, &ax, &ay, &az);
    EXPECT_EQ(az, 0.0);
    EXPECT_DOUBLE_EQ(ay, 1.5707964);
  }
  const double k = 1.0 / std::sqrt(3.0);
  const double cases[][6] = {{1, 0, 0, 0, 1, 0},  {0, 1, 0, -1, 0, 0}, {-1, 0, 0, 0, 0, 1},
                             {k, k, k, 0, 0.7071067811865476, -0.7071067811865476}};
  for (const auto& c : cases) {
    const double d[3] = {c[0], c[1], c[2]}, s[3] = {c[3], c[4], c[5]};
    text_orientation_angles(d, s, n, &ax, &ay, &az);
    double dd[3] = {d[0], d[1], d[2]}, ss[3] = {s[0], s[1], s[2]};
    apply(dd, ax, ay, az, false);
    apply(ss, ax, ay, az, true);
    EXPECT_NEAR(dd[0], 1.0, 1e-9);
    EXPECT_NEAR(ss[1], 1.0, 1e-9);
  }
}

TEST(TextMarker, LinesThroughTheStartPointAndToTheDirection) {
  TextPlacement& t = text_placement();
  const TextPlacement saved = t;
  double lines[4][6];
  t = TextPlacement{};
  t.marker = 1;
  EXPECT_EQ(text_marker_lines(100, lines), 0);
  t.start_set = 1;
  t.start[0] = 5;
  EXPECT_EQ(text_marker_lines(100, lines), 3);
  EXPECT_EQ(lines[0][0], 3);
  EXPECT_EQ(lines[0][3], 7);
  t.direction_set = 1;
  t.direction[1] = 9;
  ASSERT_EQ(text_marker_lines(100, lines), 4);
  EXPECT_EQ(lines[3][4], 9);
  t = saved;
}

TEST(DisplayString, KeptForNDrawsThenGone) {
  DisplayStringState& d = display_string_state();
  static int shown = 0;
  d.free_string = [] {
    if (display_string_state().keep == 0) shown = 0;
  };
  const int n = 3;
  shown = 1;
  d.keep = n + 1;
  d.recording = 0;
  display_string_frame_release();  // the draw that released it
  std::vector<int> drawn;
  for (int draw = 0; draw < n + 1; ++draw) {
    drawn.push_back(shown);
    display_string_frame_release();
  }
  EXPECT_EQ(drawn, (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(display_string_frame_release(), 0);
  display_string_set_recording(1);
  d.keep = 2;
  EXPECT_EQ(display_string_frame_release(), 1);
  EXPECT_EQ(d.keep, 2);
  display_string_set_recording(0);
  d = DisplayStringState{};
}

}  // namespace

}  // namespace model_ops_op_support_test
