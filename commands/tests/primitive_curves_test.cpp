#include "commands/primitive_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/curve_dialog_hooks.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "commands/command_handlers.h"
#include "commands/curve_creation.h"
#include "app/command_ids.h"
#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/ops/tests/model_store_fixture.h"
#include "view/view_camera.h"

namespace commands_primitive_curves_test {

namespace {

struct P3 {
  float x, y, z;
};

std::vector<P3> points_of(const int32_t* rec) {
  std::vector<P3> out;
  const int32_t* d = rec + rec_headlen(rec);
  for (int i = 0; i + 2 < rec_datalen(rec); i += 3)
    out.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
  return out;
}

class PrimitiveCurves : public ModelStoreTest {
 protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    curve_shape_params_reset();
    current_view_kind = 5;
  }
  void TearDown() override {
    curve_dialog_hooks() = CurveDialogHooks{};
    ModelStoreTest::TearDown();
  }
};

}  // namespace

TEST_F(PrimitiveCurves, CircleIsAClosedSplineFrom45Degrees) {
  ASSERT_EQ(build_circle_or_polygon(false, kCurveBspline, 50, 16, 0, 0, 5), 1);
  const int32_t* c = work_buffer;
  EXPECT_EQ(rec_listtype(c), BSP_CURV3);
  const auto p = points_of(c);
  ASSERT_EQ(p.size(), 19u) << "16 points and the three closing repeats";
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(p[16 + k].x, p[k].x);
    EXPECT_FLOAT_EQ(p[16 + k].y, p[k].y);
  }
  for (const P3& q : p) EXPECT_EQ(q.z, 0.0f);
  // The curve passes through 50 (cos 45, sin 45): the control points about
  // the first data point average to it.
  const float x = (p[15].x + 4 * p[0].x + p[1].x) / 6, y = (p[15].y + 4 * p[0].y + p[1].y) / 6;
  EXPECT_NEAR(x, 50 * std::cos(M_PI / 4), 0.05);
  EXPECT_NEAR(y, 50 * std::sin(M_PI / 4), 0.05);
}

TEST_F(PrimitiveCurves, SquareHasAxisParallelSides) {
  ASSERT_EQ(build_circle_or_polygon(true, kCurvePlain, 10, 4, 3, 4, 5), 1);
  const auto p = points_of(work_buffer);
  EXPECT_EQ(rec_listtype(work_buffer), POLYG3);
  ASSERT_EQ(p.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const P3& a = p[i];
    const P3& b = p[(i + 1) % 4];
    EXPECT_TRUE(std::fabs(a.x - b.x) < 1e-4 || std::fabs(a.y - b.y) < 1e-4) << i;
  }
  float centre[3];
  get_record_vector23(work_buffer, centre, 3);
  EXPECT_EQ(centre[0], 3.0f);
  EXPECT_EQ(centre[1], 4.0f);
}

TEST_F(PrimitiveCurves, PolygonSplineTriplesItsCorners) {
  ASSERT_EQ(build_circle_or_polygon(true, kCurveBspline, 10, 6, 0, 0, 3), 1);
  const auto p = points_of(work_buffer);
  EXPECT_EQ(rec_listtype(work_buffer), BSP_CURV3);
  ASSERT_EQ(p.size(), 21u);
  // In the YZ plane: x is 0.
  for (const P3& q : p) EXPECT_EQ(q.x, 0.0f);
  EXPECT_FLOAT_EQ(p[0].y, p[2].y);
  EXPECT_FLOAT_EQ(p[18].z, p[0].z);
}

TEST_F(PrimitiveCurves, BadRadiusOrCountIsRefused) {
  EXPECT_EQ(build_circle_or_polygon(false, kCurveBspline, 0, 16, 0, 0, 5), 0);
  EXPECT_EQ(build_circle_or_polygon(false, kCurveBspline, 5, 2, 0, 0, 5), 0);
}

TEST_F(PrimitiveCurves, SpiralRisesOneHeightATurn) {
  struct Case {
    int turns;
    int points;
  };
  for (const Case& c : {Case{4, 41}, Case{0, 11}, Case{1, 11}, Case{200, 2001}}) {
    ASSERT_EQ(build_spiral(c.turns, 5, 20), 1);
    const auto p = points_of(work_buffer);
    ASSERT_EQ(static_cast<int>(p.size()), c.points + 4) << c.turns;
    EXPECT_EQ(rec_listtype(work_buffer), BSP_CURV3);
    EXPECT_EQ(rec_subtype(work_buffer), PDATA);
    const int t = std::max(c.turns, 1);
    EXPECT_NEAR(p.back().z, 5.0f * t, 1e-3) << c.turns;
    EXPECT_EQ(p.front().z, 0.0f);
    // The curve's points (the control points' averages) lie on the circle
    // of diameter 20.
    for (std::size_t k = 3; k + 3 < p.size(); ++k) {
      const float x = (p[k - 1].x + 4 * p[k].x + p[k + 1].x) / 6;
      const float y = (p[k - 1].y + 4 * p[k].y + p[k + 1].y) / 6;
      ASSERT_NEAR(std::hypot(x, y), 10.0f, 0.05f) << c.turns << " point " << k;
    }
  }
}

TEST_F(PrimitiveCurves, BsplineArcNeedsEnoughPoints) {
  EXPECT_EQ(arc_min_bspline_points(200), 8);
  EXPECT_EQ(build_arc(kCurveBspline, 7, 0, 0, 10, 0, 200, 5), 0);
  ASSERT_EQ(build_arc(kCurveBspline, 8, 0, 0, 10, 0, 200, 5), 1);
  EXPECT_EQ(rec_listtype(work_buffer), BSP_CURV3);
  EXPECT_EQ(points_of(work_buffer).size(), 12u);
  ASSERT_EQ(build_arc(kCurvePlain, 3, 1, 1, 2, 0, 90, 4), 1);
  const auto p = points_of(work_buffer);
  EXPECT_EQ(rec_listtype(work_buffer), POLYL3);
  ASSERT_EQ(p.size(), 3u);
  // XZ plane: y is 0, the plane's second coordinate is z.
  EXPECT_NEAR(p[0].x, 3, 1e-5);
  EXPECT_NEAR(p[0].y, 0, 1e-5);
  EXPECT_NEAR(p[2].z, 3, 1e-5);
}

TEST_F(PrimitiveCurves, CircleInEmptyModelMakesPartAndGeneralSet) {
  curve_dialog_hooks().circle = [] { return 1; };
  int32_t* curve = create_prim(kPrimCircle, TMPSET, nullptr, 3, 0, 0, 0);
  ASSERT_NE(curve, nullptr);
  int32_t* root = model_buffer;
  ASSERT_EQ(count_child_records(root), 1);
  int32_t* group = get_nth_child(root, 1);
  EXPECT_EQ(rec_subtype(group), GROUP);
  EXPECT_STREQ(get_record_name(group), "Part");
  ASSERT_EQ(count_child_records(group), 1);
  int32_t* set = get_nth_child(group, 1);
  EXPECT_EQ(rec_subtype(set), TMPSET);
  ASSERT_EQ(count_child_records(set), 1);
  EXPECT_EQ(get_nth_child(set, 1), curve);
  EXPECT_EQ(rec_listtype(curve), BSP_CURV3);
  EXPECT_EQ(rec_datalen(curve), 3 * 19);
}

TEST_F(PrimitiveCurves, CancelledDialogMakesNoCurve) {
  curve_dialog_hooks().spiral = [](int*, float*, float*) { return 0; };
  EXPECT_EQ(create_prim(kPrimSpiral, DPROJSET, nullptr, 0, 0, 0, 0), nullptr);
  // The part and set made for the curve go again.
  EXPECT_EQ(count_child_records(model_buffer), 0);
}

TEST_F(PrimitiveCurves, SpiralOfTheDialogGoesIntoAProfileSet) {
  curve_dialog_hooks().spiral = [](int* loops, float* h, float* w) {
    *loops = 200;
    *h = 1;
    *w = 4;
    return 1;
  };
  int32_t* curve = create_prim(kPrimSpiral, DPROJSET, nullptr, 0, 0, 0, 0);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(rec_datalen(curve), 3 * 2005);
  EXPECT_EQ(rec_subtype(curve), DPROJ);
}

TEST_F(PrimitiveCurves, CommandsNeedTheirDialogs) {
  for (int id : {ID_CURVE_CIRCLE, ID_NSIDED_POLYGON, ID_CURVE_SPIRAL, ID_CURVE_ARC})
    EXPECT_FALSE(command_core_present(id)) << id;
  CurveDialogHooks& h = curve_dialog_hooks();
  h.circle = h.polygon = [] { return 1; };
  h.arc = [](int*, float*, float*, float*, float*, float*) { return 1; };
  h.spiral = [](int*, float*, float*) { return 1; };
  for (int id : {ID_CURVE_CIRCLE, ID_NSIDED_POLYGON, ID_CURVE_SPIRAL, ID_CURVE_ARC})
    EXPECT_TRUE(command_core_present(id)) << id;
}

TEST_F(PrimitiveCurves, CircleGoesRightAfterTheCurrentCurveOfItsSet) {
  std::vector<int32_t> rec(200, 0);
  init_record(rec.data(), NODE, GROUP);
  int32_t* group = lastinsert(model_buffer, model_buffer, rec.data());
  init_record(rec.data(), NODE, DPROJSET);
  int32_t* set = lastinsert(group, model_buffer, rec.data());
  for (int k = 0; k < 2; ++k) {
    init_record(rec.data(), POLYL3, DPROJ);
    rec[W_DATALEN] = 6;
    for (int w = 0; w < 6; ++w) rec[static_cast<std::size_t>(rec[W_HEADLEN] + w)] = float_word(float(w + k));
    set = get_nth_child(get_nth_child(model_buffer, 1), 1);
    lastinsert(set, model_buffer, rec.data());
  }
  set = get_nth_child(get_nth_child(model_buffer, 1), 1);
  ModelNode* node = model_node_create(get_nth_child(set, 1), "curve");
  model_node_link(node, nullptr);
  current_node = node;
  curve_dialog_hooks().circle = [] { return 1; };
  int32_t* curve = create_prim(kPrimCircle, DPROJSET, nullptr, 3, 0, 0, 0);
  ASSERT_NE(curve, nullptr);
  set = get_nth_child(get_nth_child(model_buffer, 1), 1);
  ASSERT_EQ(count_child_records(set), 3);
  EXPECT_EQ(get_nth_child(set, 2), curve);
  EXPECT_EQ(rec_subtype(curve), DPROJ);
  EXPECT_EQ(rec_listtype(curve), BSP_CURV3);
  EXPECT_EQ(rec_listtype(get_nth_child(set, 3)), POLYL3);
  EXPECT_EQ(model_node_entity(node), get_nth_child(set, 1)) << "the node before stays";
}

TEST_F(PrimitiveCurves, ArcAndPolygonOfTheirDialogs) {
  static int arc_points = 0;
  curve_dialog_hooks().arc = [](int* count, float* cx, float* cy, float* r, float* a0, float* a1) {
    EXPECT_EQ(*count, 6) << "a cancelled drag gives the defaults";
    EXPECT_EQ(*r, 50.0f);
    EXPECT_EQ(*a1, 90.0f);
    *count = arc_points;
    *cx = *cy = 0;
    *r = 10;
    *a0 = 0;
    *a1 = 200;
    return 1;
  };
  arc_points = 7;
  EXPECT_EQ(create_prim(kPrimArc, DPROJSET, nullptr, 0, 0, 0, 0), nullptr) << "too few points";
  arc_points = 8;
  int32_t* arc = create_prim(kPrimArc, DPROJSET, nullptr, 0, 0, 0, 0);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(rec_listtype(arc), BSP_CURV3);
  EXPECT_EQ(rec_datalen(arc), 3 * 12);
  curve_dialog_hooks().polygon = [] {
    curve_shape_params().count = 5;
    curve_shape_params().radius = 3;
    return 1;
  };
  int32_t* polygon = create_prim(kPrimPolygonPlain, TMPSET, nullptr, 3, 0, 0, 0);
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(rec_listtype(polygon), POLYG3);
  EXPECT_EQ(rec_datalen(polygon), 3 * 5);
  EXPECT_EQ(curve_shape_params().curve_form, kCurvePlain);
}

TEST_F(PrimitiveCurves, ReplayedSpiralIsSizedFromItsTurns) {
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / "replayed_spiral.mcr";
  {
    std::ofstream out(file, std::ios::binary);
    out << kMacroHeaderLine1 << "\n" << kMacroHeaderLine2 << "\n"
        << "MACRO_DLG_NUM_SPIRAL,Spiral:CreateSpiralNbr=200,CreateSpiralHeigth=2,"
           "CreateSpiralWidth=4,;\n";
  }
  ASSERT_EQ(macro_file_open(file, MacroFileMode::kRead), 1);
  macro_playing = 1;
  macro_ask_params = 0;
  int32_t* curve = create_prim(kPrimSpiral, DPROJSET, nullptr, 0, 0, 0, 0);
  macro_playing = 0;
  macro_files_reset();
  macro_state_reset();
  std::filesystem::remove(file);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(rec_datalen(curve), 3 * 2005) << "2001 points interpolated";
  EXPECT_NEAR(word_float(rec_end(curve)[-1]), 400.0f, 1e-2) << "rise 2 a turn";
}

}  // namespace commands_primitive_curves_test
