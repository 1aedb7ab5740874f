#include "curveedit/editor_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/editor_view.h"
#include "curveedit/tests/ce_fixture.h"
#include "view/redraw.h"

namespace curveedit_editor_state_test {

namespace {

// The host's keyed settings behind the four callbacks.
struct HostSettings {
  std::map<std::string, int> ints;
  std::map<std::string, float> floats;
  std::vector<std::string> written;
};
HostSettings* g_host = nullptr;

void write_int(const char* key, int v) {
  g_host->ints[key] = v;
  g_host->written.push_back(key);
}
int read_int(const char* key) { return g_host->ints.count(key) ? g_host->ints[key] : 0; }
int write_float(const char* key, float v) {
  g_host->floats[key] = v;
  g_host->written.push_back(key);
  return 1;
}
float read_float(const char* key) { return g_host->floats.count(key) ? g_host->floats[key] : 0.0f; }

class EditorState_ : public CurveEditorTest {
 protected:
  HostSettings host_;
  void SetUp() override {
    CurveEditorTest::SetUp();
    g_host = &host_;
  }
  void register_host() {
    curveedit_set_int_writer(write_int);
    curveedit_set_int_reader(read_int);
    curveedit_set_float_writer(write_float);
    curveedit_set_float_reader(read_float);
  }
};

constexpr int32_t EditorBlock::*kFlags[] = {
    &EditorBlock::KnotVis,        &EditorBlock::SnapOn,       &EditorBlock::GridOn,
    &EditorBlock::GridOblique,    &EditorBlock::LockOn,       &EditorBlock::PointVis,
    &EditorBlock::PolyVis,        &EditorBlock::OrigVis,      &EditorBlock::RadVis,
    &EditorBlock::LockZero,       &EditorBlock::LockFixed,    &EditorBlock::LockPoints,
    &EditorBlock::LockEnds,       &EditorBlock::LockNeighbours, &EditorBlock::LockTangency,
    &EditorBlock::LockAngular,    &EditorBlock::LockCurve,    &EditorBlock::advanced_tools,
    &EditorBlock::EscUndoes,      &EditorBlock::HideTools,    &EditorBlock::SpareParam,
    &EditorBlock::CloseOnSave};

// Everything undo restores, as text (floats exactly).
std::string describe_state() {
  const EditorState& s = ce_state();
  const EditorBlock& b = s.block;
  std::string t;
  char buf[160];
  auto add = [&](const char* f, auto... v) {
    std::snprintf(buf, sizeof buf, f, v...);
    t += buf;
  };
  add("views %d active %d state %d fixed %a %a %a grid %a colour %u\n", view_count(), b.active_view,
      b.edit_state, b.fixed_point[0], b.fixed_point[1], b.fixed_point[2], b.grid_step, b.editor_colour);
  for (int32_t EditorBlock::*f : kFlags) add("%d ", b.*f);
  t += "\n";
  for (const EditorView& v : b.views) {
    for (float m : v.model_to_screen) add("%a ", m);
    add("| %d %d %d %d %d\n", v.axis_view, v.left, v.top, v.right, v.bottom);
  }
  for (const CurveRef& c : b.curves) {
    add("curve %d type %d closed %d flags %u repeat %d %d %d lock %d colour %a %a %a:", c->key, c->type,
        c->closed, c->flags, c->repeat, c->repeat_length, c->mirror_repeats, c->lock_mode, c->red, c->green,
        c->blue);
    for (const EditorPoint& p : c->points) add(" (%a %a %a %d)", p.x, p.y, p.z, p.weight);
    t += "\n";
  }
  add("current %d band %d\n", s.current_curve, s.band_state);
  for (const SelectedPoint& p : s.point_selection) add("sel %d %d\n", p.curve, p.entry);
  return t;
}

TEST_F(EditorState_, OpenKeepsGridStepsButZeroAndPacksColours) {
  struct Case {
    float grid, expected_grid;
    float red, green, blue;
    uint32_t colour;
  };
  const Case cases[] = {
      {0.0f, 10.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFF},
      {1e-9f, 1e-9f, 0.999f, 0.999f, 0.999f, 0xFEFEFE},
      {-0.0f, 10.0f, 1.0f, 0.0f, 0.5f, 0x7F00FF},
      {2.5f, 2.5f, 0.0f, 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    const EditorWindow w = this;
    curveedit_open(1, &w, c.red, c.green, c.blue, c.grid, 1, 1);
    EXPECT_EQ(ce_block().grid_step, c.expected_grid) << c.grid;
    EXPECT_EQ(ce_block().editor_colour, c.colour) << c.red;
    EXPECT_EQ(view_count(), 1);
    EXPECT_EQ(ce_state().editor_initialised, 1);
    curveedit_close();
    EXPECT_EQ(view_count(), 0);
  }
}

TEST_F(EditorState_, SplineRunsMergeUpToThreeAndPolygonsNever) {
  open_top_view();
  // Three points within 0.001, a fourth there too, then a distinct one.
  const std::vector<float> pts = {0, 0, 0, 0.0005f, 0, 0, 0, 0.0009f, 0, 0, 0, 0.0002f, 5, 0, 0};
  ASSERT_EQ(add(1, 1, 0, pts), 1);
  ASSERT_EQ(add(2, 0, 0, pts), 1);
  EXPECT_EQ(weights(0), (std::vector<int>{3, 0, 0, 1, 1}));
  EXPECT_EQ(weights(1), (std::vector<int>{1, 1, 1, 1, 1}));
  // The copies take their run's first coordinates.
  int count = 0;
  ASSERT_EQ(curveedit_get_curve(1, &count, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(count, 5);
  std::vector<float> back(3 * static_cast<std::size_t>(count), -1.0f);
  ASSERT_EQ(curveedit_get_curve(1, &count, nullptr, nullptr, nullptr, nullptr, back.data()), 1);
  EXPECT_EQ(back[3], 0.0f);
  EXPECT_EQ(back[7], 0.0f);
  EXPECT_EQ(back[9], 0.0f);  // the fourth point stands as it was given
  EXPECT_EQ(back[12], 5.0f);
  EXPECT_EQ(curveedit_get_curve(99, &count, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(EditorState_, ClosedCurveOfTwoDistinctPointsArrivesOpen) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 1, {0, 0, 0, 0, 0, 0, 4, 0, 0}), 1);
  ASSERT_EQ(add(2, 0, 1, {0, 0, 0, 4, 0, 0}), 1);
  ASSERT_EQ(add(3, 0, 1, {0, 0, 0, 4, 0, 0, 4, 4, 0}), 1);
  EXPECT_EQ(curve_at(0).closed, 0);
  EXPECT_EQ(curve_at(1).closed, 0);
  EXPECT_EQ(curve_at(2).closed, 1);
  EXPECT_EQ(add(4, 3, 0, {0, 0, 0}), 0);
  EXPECT_EQ(curve_count(), 3);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(EditorState_, AnEmptyCurveIsTheDrawingTarget) {
  open_top_view();
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 1, 0}), 1);
  EXPECT_EQ(ce_block().edit_state, 0);
  EXPECT_EQ(ce_state().current_curve, -1);
  ASSERT_EQ(add(2, 1, 0, {}), 1);
  ASSERT_EQ(add(3, 1, 0, {}), 1);
  EXPECT_EQ(ce_block().edit_state, 6);
  EXPECT_EQ(ce_state().current_curve, 1);
  int count = -1;
  float buffer[3] = {7, 7, 7};
  EXPECT_EQ(curveedit_get_curve(2, &count, nullptr, nullptr, nullptr, nullptr, buffer), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffer[0], 7.0f);
}

TEST_F(EditorState_, BadParametersAndKeysAreRefusedWithTheirMessages) {
  open_top_view();
  int32_t word = 5;
  EXPECT_EQ(curveedit_get_curve_info(1, 1, &word), 0);
  EXPECT_EQ(curveedit_set_edit_param(23, &word), 0);
  EXPECT_EQ(curveedit_get_edit_param(0, &word), 0);
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 0, 0}), 1);
  EXPECT_EQ(curveedit_get_curve_info(2, 1, &word), 0);
  EXPECT_EQ(curveedit_get_curve_info(1, 12, &word), 0);
  EXPECT_EQ(curveedit_change_curve(2, 1, &word), 0);
  EXPECT_EQ(curveedit_change_curve(1, 8, &word), 0);
  EXPECT_EQ(word, 5);
  const std::vector<std::string> expected = {
      "Attempt to get info when no curves present", "Unhandled edit param passed to TavelVELTRA",
      "Unhandled edit param passed to TavelVELTRA", "Attempt to get info from unknown curve",
      "Unhandled curve param passed to TavelVELTRA", "Attempt to change unknown curve",
      "Unhandled curve param passed to TavelVELTRA"};
  ASSERT_EQ(boxes_.boxes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(boxes_.boxes[i].text, expected[i]);
    EXPECT_EQ(boxes_.boxes[i].title, "Tavel Veltra");
  }
}

TEST_F(EditorState_, CurveParametersAreRawWords) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, {0, 0, 0, 0, 0, 0, 2, 0, 0, 4, 0, 0}), 1);
  int32_t w = 0;
  const int32_t blue = std::bit_cast<int32_t>(0.25f);
  ASSERT_EQ(curveedit_change_curve(1, 4, &blue), 1);
  ASSERT_EQ(curveedit_get_curve_info(1, 4, &w), 1);
  EXPECT_EQ(std::bit_cast<float>(w), 0.25f);
  const int32_t lock = 3;
  ASSERT_EQ(curveedit_change_curve(1, 11, &lock), 1);
  ASSERT_EQ(curveedit_get_curve_info(1, 11, &w), 1);
  EXPECT_EQ(w, 3);
  ASSERT_EQ(curveedit_get_curve_info(1, 9, &w), 1);
  EXPECT_EQ(w, 4);
  ASSERT_EQ(curveedit_get_curve_info(1, 8, &w), 1);
  EXPECT_EQ(w, point_ordinal(0, 4));
  ASSERT_EQ(curveedit_get_curve_info(1, 1, &w), 1);
  EXPECT_EQ(w, 6);
  const int32_t grid[1] = {std::bit_cast<int32_t>(2.5f)};
  ASSERT_EQ(curveedit_set_edit_param(1, grid), 1);
  const int32_t fixed[3] = {std::bit_cast<int32_t>(1.0f), std::bit_cast<int32_t>(-2.0f),
                            std::bit_cast<int32_t>(3.5f)};
  ASSERT_EQ(curveedit_set_edit_param(9, fixed), 1);
  int32_t out[3] = {};
  ASSERT_EQ(curveedit_get_edit_param(9, out), 1);
  EXPECT_EQ(std::bit_cast<float>(out[1]), -2.0f);
  ASSERT_EQ(curveedit_get_edit_param(1, out), 1);
  EXPECT_EQ(std::bit_cast<float>(out[0]), 2.5f);
}

TEST_F(EditorState_, HiddenToolsBeforeOpenClearLocksAndWriteNothingAtClose) {
  register_host();
  for (const char* k : {"KnotVis", "OrigVis", "PointVis", "PolyVis", "LockOn", "LockZero", "LockFixed",
                        "LockPoints", "LockNeighbours", "LockTangency", "LockAngular", "LockCurve"})
    host_.ints[k] = 1;
  const int32_t one = 1;
  ASSERT_EQ(curveedit_set_edit_param(12, &one), 1);
  EXPECT_EQ(ce_state().editor_initialised, 1);
  EXPECT_EQ(ce_block().LockOn, 1);  // read back at the reset
  open_top_view();
  const EditorBlock& b = ce_block();
  EXPECT_EQ(b.HideTools, 1);
  for (int32_t v : {b.LockTangency, b.LockPoints, b.LockNeighbours, b.LockFixed, b.LockEnds, b.LockCurve,
                    b.LockAngular, b.LockZero, b.LockOn, b.OrigVis, b.GridOblique})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(b.PointVis, 1);
  curveedit_close();
  EXPECT_TRUE(host_.written.empty());
}

TEST_F(EditorState_, ImportAfterExportRestoresAllButLockEnds) {
  register_host();
  open_top_view();
  EditorBlock& b = ce_block();
  int32_t v = 0;
  for (int32_t* f : {&b.KnotVis, &b.LockOn, &b.OrigVis, &b.PointVis, &b.PolyVis, &b.GridOn, &b.SnapOn,
                     &b.RadVis, &b.LockZero, &b.LockFixed, &b.LockPoints, &b.LockEnds, &b.LockNeighbours,
                     &b.LockTangency, &b.LockAngular, &b.LockCurve})
    *f = (v++ % 3) + 1;
  b.grid_step = 0.75f;
  const EditorBlock before = b;
  curveedit_export_settings();
  EXPECT_EQ(host_.written.size(), 17u);
  EXPECT_EQ(host_.written.front(), "KnotVis");
  EXPECT_EQ(host_.written.back(), "GridStep");
  for (int32_t* f : {&b.KnotVis, &b.LockOn, &b.OrigVis, &b.PointVis, &b.PolyVis, &b.GridOn, &b.SnapOn,
                     &b.RadVis, &b.LockZero, &b.LockFixed, &b.LockPoints, &b.LockEnds, &b.LockNeighbours,
                     &b.LockTangency, &b.LockAngular, &b.LockCurve})
    *f = 0;
  b.grid_step = 3.0f;
  curveedit_import_settings();
  EXPECT_EQ(b.LockEnds, 0);
  b.LockEnds = before.LockEnds;
  for (int32_t EditorBlock::*f : kFlags) EXPECT_EQ(b.*f, before.*f);
  EXPECT_EQ(b.grid_step, 0.75f);
}

TEST_F(EditorState_, SetViewDerivesAxesAndRefusesOtherViews) {
  open_top_view();
  const EditorView& v = ce_block().views[0];
  EXPECT_EQ(v.pixel_size, 1.0f);
  EXPECT_EQ(v.axes[0], (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(v.axes[1], (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(v.axes[2], (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(v.axis_view, 3);
  EXPECT_EQ(v.model_to_screen[15], 1.0f);
  const float m[12] = {};
  EXPECT_EQ(curveedit_set_view(1, m, m, 0, 0, 1, 1), 0);
  EXPECT_EQ(curveedit_set_view(-1, m, m, 0, 0, 1, 1), 0);
  // The rubber band's anchor follows the view.
  ce_state().band_state = 1;
  ce_state().band_anchor = {5, 20, 0};
  set_top_view(0);
  EXPECT_EQ(ce_state().band_points[0], (BandPixel{5, 80}));
  curveedit_close();
  EXPECT_EQ(curveedit_set_view(0, m, m, 0, 0, 1, 1), 0);
}

TEST_F(EditorState_, TheViewHookFeedsTheEditor) {
  open_top_view();
  PaneTransform to_world{2, 0, 0, 0, 0, -2, 0, 50, 0, 0, 0, 0};
  PaneTransform to_window{0.5, 0, 0, 0, 0, -0.5, 0, 25, 0, 0, 1, 0};
  EXPECT_EQ(redraw_hooks().curveedit_set_view(0, to_world, to_window, 1, 2, 3, 4), 1);
  EXPECT_EQ(ce_block().views[0].pixel_size, 2.0f);
  // GL's y up turned into the window's y down.
  EXPECT_EQ(ce_block().views[0].top, view_panes().height - 4);
  EXPECT_EQ(ce_block().views[0].bottom, view_panes().height - 2);
  to_world[0] = 1e300;
  EXPECT_EQ(redraw_hooks().curveedit_set_view(0, to_world, to_window, 1, 2, 3, 4), 0);
}

// The view's transforms are of GL window coordinates (y up); the editor's
// pixels are the window's (y down, integers at pixel centres).
TEST_F(EditorState_, TheViewHookTurnsGlCoordinatesIntoWindowPixels) {
  open_top_view();
  ViewPanes& panes = view_panes();
  const int saved = panes.height;
  panes.height = 300;
  // One GL unit a model unit; depth 0.5 z + 0.5 as the viewport gives it.
  const PaneTransform to_window{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0.5};
  const PaneTransform to_world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, -1};
  ASSERT_EQ(redraw_hooks().curveedit_set_view(0, to_world, to_window, 0, 150, 200, 300), 1);
  const EditorView& v = ce_block().views[0];
  EXPECT_EQ((std::array<int, 4>{v.left, v.top, v.right, v.bottom}), (std::array<int, 4>{0, 0, 200, 150}));
  BandPixel p{};
  model_to_pixel(0, {10.2f, 20.2f, 0.0f}, &p);
  EXPECT_EQ(p, (BandPixel{10, 279}));  // GL row 20 is window row 300 - 1 - 20
  ModelPoint m{};
  pixel_to_model(0, {10, 279}, &m);
  EXPECT_FLOAT_EQ(m[0], 10.5f);
  EXPECT_FLOAT_EQ(m[1], 20.5f);
  EXPECT_FLOAT_EQ(m[2], 0.0f);  // at the model origin's depth
  // The depth row a unit vector: a view along z.
  EXPECT_EQ(v.axis_view, 3);
  panes.height = saved;
}

TEST_F(EditorState_, UndoThenRedoGivesTheStateBack) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, {0, 0, 0, 3, 1, 0, 6, 0, 0, 9, 1, 0}), 1);
  ASSERT_EQ(add(2, 0, 1, {0, 5, 0, 3, 5, 0, 3, 8, 0}), 1);
  move_point(0, -1, 0, 0, 0);
  const std::string s0 = describe_state();
  curveedit_push_undo();
  move_point(0, 3, 4, 4, 0);
  toggle_point_selection(1, 2);
  ce_block().KnotVis = 1;
  ce_block().LockOn = 0;
  const std::string s1 = describe_state();
  curveedit_push_undo();
  delete_point(1, 0);
  set_point_weight(0, 4, 2);
  ce_block().fixed_point = {1, 2, 3};
  const std::string s2 = describe_state();
  ASSERT_NE(s0, s1);
  ASSERT_NE(s1, s2);

  undo_step();
  EXPECT_EQ(describe_state(), s1);
  undo_step();
  EXPECT_EQ(describe_state(), s0);
  undo_step();  // nothing before the first checkpoint
  EXPECT_EQ(describe_state(), s0);
  redo_step();
  EXPECT_EQ(describe_state(), s1);
  redo_step();
  EXPECT_EQ(describe_state(), s2);
  redo_step();
  EXPECT_EQ(describe_state(), s2);

  // An edit after an undo drops what could be redone.
  undo_step();
  EXPECT_EQ(describe_state(), s1);
  curveedit_push_undo();
  move_point(1, 1, -1, -1, 0);
  const std::string s3 = describe_state();
  redo_step();
  EXPECT_EQ(describe_state(), s3);
  undo_step();
  EXPECT_EQ(describe_state(), s1);
  undo_step();
  EXPECT_EQ(describe_state(), s0);
  curveedit_close();
  EXPECT_EQ(curve_count(), 0);
  EXPECT_TRUE(ce_state().undo_stack.empty());
}

TEST_F(EditorState_, CheckpointsShareTheCurvesThatDidNotChange) {
  open_top_view();
  std::vector<float> pts;
  for (int i = 0; i < 1000; ++i) pts.insert(pts.end(), {static_cast<float>(i), static_cast<float>(i % 7), 0});
  for (int k = 1; k <= 10; ++k) ASSERT_EQ(add(k, 1, 0, pts), 1);
  for (int k = 0; k < 10; ++k) move_point(k, -1, 0, 0, 0);
  const std::size_t one_curve = curve_at(0).points.size() * sizeof(EditorPoint);
  for (int e = 0; e < 20; ++e) {
    curveedit_push_undo();
    move_point(e % 10, 10 + e, 1.5f, 2.5f, 0);
  }
  // Each checkpoint holds one curve of its own, not ten.
  EXPECT_LT(undo_history_bytes(), 21 * one_curve + 64 * 1024);
  const UndoEntry& last = ce_state().undo_stack.back();
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(last.block.curves[static_cast<std::size_t>(k)] == ce_block().curves[static_cast<std::size_t>(k)],
              k != 19 % 10);
  // Closing after undos frees each curve once (the sanitizers check).
  for (int e = 0; e < 7; ++e) undo_step();
  EXPECT_EQ(curve_at(9).points[29].x, 27.0f);
  EXPECT_EQ(curve_at(9).points[19].x, 1.5f);
  curveedit_close();
}

TEST_F(EditorState_, OpeningAgainForgetsTheOtherCurvesHistory) {
  open_top_view();
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 0, 0}), 1);
  curveedit_push_undo();
  open_top_view();
  EXPECT_EQ(curve_count(), 0);
  undo_step();
  EXPECT_EQ(curve_count(), 0);
  EXPECT_EQ(ce_state().undo_count, 0);
}

TEST_F(EditorState_, CallbacksAndFlags) {
  static std::string shown;
  curveedit_set_status_callback(nullptr);
  EXPECT_EQ(curveedit_status_text("x"), 0);
  curveedit_set_status_callback([](const char* t) {
    shown = t;
    return 7;
  });
  EXPECT_EQ(curveedit_status_text(nullptr), 7);
  EXPECT_EQ(shown, "");
  EXPECT_EQ(curveedit_status_text("Pick a point"), 7);
  EXPECT_EQ(shown, "Pick a point");
  EXPECT_EQ(curveedit_set_input_flag(1), 0);
  EXPECT_EQ(curveedit_set_input_flag(0), 1);
  open_top_view();
  // Without curves the offset says so after its checkpoint.
  EXPECT_EQ(curveedit_offset_curve(), 1);
  EXPECT_EQ(ce_state().undo_count, 1);
  float d[16];
  const float s[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  curveedit_matrix_3x4_to_4x4(s, d);
  EXPECT_EQ(d[11], 12.0f);
  EXPECT_EQ(d[12], 0.0f);
  EXPECT_EQ(d[15], 1.0f);
}

}  // namespace

}  // namespace curveedit_editor_state_test
