// The trim-curve editor's commands and modes on a surface of 3 x 2 patches
// with one trim square, made in code. The editor shows [0, 10] x [0, 10] on
// 100 x 100 pixels: u = x / 10, v = (100 - y) / 10.
#include "dialogs/trim_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/record_types.h"
#include "dialogs/trim_editor_view.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "view/trimcrved.h"

namespace dialogs_trim_editor_test {

namespace {

using Points = std::vector<float>;

struct Sink : TrimEditorSink {
  int redraws = 0, curve_redraws = 0, modified = 0, ended = 0, dialogs = 0;
  bool several = false;
  float u_in = -1, v_in = -1, u_out = 0, v_out = 0;
  bool ok = false;
  void Redraw(bool curve) override { ++redraws, curve_redraws += curve ? 1 : 0; }
  void MarkDocumentModified() override { ++modified; }
  void Ended() override { ++ended; }
  bool NumericDialog(bool s, float* u, float* v) override {
    ++dialogs;
    several = s, u_in = *u, v_in = *v;
    *u = u_out, *v = v_out;
    return ok;
  }
};

int px(float u) { return static_cast<int>(u * 10 + 0.5f); }
int py(float v) { return 100 - static_cast<int>(v * 10 + 0.5f); }

class TrimEditor : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    trim_edit_state_reset();
    const Off g = add_group("part");
    surface_ = add_child(g, NODE, POLYHD);
    for (int r = 0; r < 4; ++r) add_points(surface_, POLYL3, 2);  // domain [0, 3] x [0, 2]
    set_ = add_child(g, NODE, INTERSET2);
    square_ = add_2d(set_, POLYG2, INTER, {1, 1, 2, 1, 2, 1.5f, 1, 1.5f});
    build_list();
    trim_editor_set_sink(&sink_);
    current_node = model_node_find(at(surface_));
    if (!current_node) made_.push_back(current_node = model_node_for_entity(at(surface_)));
    trim_editor_begin(100, 100, TceSettings{});
    TrimEditorView& t = trim_editor_view();
    t.view[0] = 0, t.view[1] = 10, t.view[2] = 0, t.view[3] = 10;
  }
  void TearDown() override {
    trim_editor_end();
    trim_editor_set_sink(nullptr);
    trim_edit_state_reset();
    current_node = nullptr;
    for (ModelNode* n : made_) model_node_free(n);
    ModelTreeTest::TearDown();
  }
  static Off add_2d(Off parent, int32_t lt, int32_t subtype, const Points& uv) {
    std::vector<int32_t> r = header(lt, subtype);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : uv) r.push_back(float_word(v));
    r[W_DATALEN] = static_cast<int32_t>(uv.size());
    return off(lastinsert(at(parent), model_buffer, r.data()));
  }
  static Points points() {
    const int32_t* w = trimcrved_working_copy();
    Points out;
    for (int i = 0; w && i < rec_datalen(w); ++i) out.push_back(word_float(w[rec_headlen(w) + i]));
    return out;
  }
  static int count() { return static_cast<int>(points().size() / 2); }
  static void click(int event, float u, float v) { trim_editor_mouse(event, px(u), py(v)); }
  static void type(const char* keys) {
    for (const char* k = keys; *k; ++k) trim_editor_char(*k);
  }
  std::vector<int32_t> record_words() const {
    const int32_t* r = at(square_);
    return std::vector<int32_t>(r, r + rec_totlen(r));
  }
  Sink sink_;
  Off surface_ = 0, set_ = 0, square_ = 0;
  std::vector<ModelNode*> made_;
};

TEST_F(TrimEditor, OpensOnTheSurfacesTrimInModeZeroWithItsTexts) {
  EXPECT_EQ(trimcrved_get_mode(), 0);
  EXPECT_EQ(trim_editor_state().texts.prompt, "Ready");
  EXPECT_EQ(trim_editor_state().texts.mode, "Select point");
  EXPECT_EQ(trim_editor_state().texts.curve, "Trimcurve 1.   4 points.  Closed.");
  EXPECT_EQ(trim_editor_state().texts.selected, "Selected point: 1. (1.0000, 1.0000)");
  EXPECT_EQ(trim_editor_state().texts.fixpoint, "Fixpoint: (0.0000, 0.0000)");
}

TEST_F(TrimEditor, TypedDeletesOnlyInModeZero) {
  type("P");
  EXPECT_EQ(trimcrved_get_mode(), 5);
  type("d");
  EXPECT_EQ(count(), 4);
  trim_editor_mouse(kTceRightDown, 50, 50);
  EXPECT_EQ(trimcrved_get_mode(), 0);
  EXPECT_EQ(trim_editor_state().texts.prompt, "Cancelled.");
  type("d");
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(trim_editor_state().texts.curve, "Trimcurve 1.   3 points.  Closed.");
}

TEST_F(TrimEditor, ProjectStartsOverWhenItsModeIsEnteredAgain) {
  type("P");
  click(kTceLeftDown, 1, 1);
  EXPECT_EQ(trimcrved_get_project_step(), 2);
  EXPECT_EQ(trim_editor_shown_picks(), 1);
  trim_editor_command(kTceMovePoints);
  EXPECT_EQ(trimcrved_get_mode(), 9);
  trim_editor_command(kTceProjectPoints);
  EXPECT_EQ(trimcrved_get_project_step(), 1);
  EXPECT_EQ(trim_editor_state().texts.prompt, "Left: Select project line startpoint. Right: Cancel.");
}

TEST_F(TrimEditor, ARangeEndingBeforeTheCurrentPointHoldsNoPoint) {
  type("++");  // current point 3
  click(kTceRightDown, 1, 1);
  EXPECT_TRUE(trimcrved_has_range());
  const Points before = points();
  type("hx");  // Move points: a mode, no typed x
  trim_editor_mouse(kTceLeftDown, 20, 80);
  trim_editor_mouse(kTceMove, 40, 60);
  trim_editor_mouse(kTceLeftUp, 40, 60);
  EXPECT_EQ(points(), before);
  type("d");
  EXPECT_EQ(points(), before);
  EXPECT_EQ(trimcrved_current_index(), 2);
}

TEST_F(TrimEditor, AQuarterTwistAndBackLeavesThePoints) {
  const Points before = points();
  trim_editor_command(kTceTwistPoints);
  // About the fix point (0, 0): press at (5, 0), a quarter turn to (0, 5), back.
  click(kTceLeftDown, 5, 0.5f);
  click(kTceMove, 3.5f, 3.5f);
  click(kTceMove, 0.5f, 5);
  EXPECT_NE(points(), before);
  click(kTceMove, 3.5f, 3.5f);
  click(kTceLeftUp, 5, 0.5f);
  const Points after = points();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-5);
  EXPECT_EQ(trimcrved_get_mode(), 0);
}

TEST_F(TrimEditor, TheAxisMovesFirstStepChoosesTheAxis) {
  struct Case {
    int dx, dy;
    float du, dv;
  };
  const Case cases[] = {{5, -3, 0.5f + 0.7f, 0}, {3, -3, 0, 0.3f + 0.7f}};
  for (const Case& c : cases) {
    trim_editor_command(kTceMoveAlongAxis);
    float u0 = 0, v0 = 0;
    trimcrved_get_current_point(&u0, &v0);
    trim_editor_mouse(kTceLeftDown, 50, 50);
    trim_editor_mouse(kTceMove, 50 + c.dx, 50 + c.dy);
    trim_editor_mouse(kTceMove, 57 + c.dx, 43 + c.dy);
    trim_editor_mouse(kTceLeftUp, 57 + c.dx, 43 + c.dy);
    float u1 = 0, v1 = 0;
    trimcrved_get_current_point(&u1, &v1);
    EXPECT_NEAR(u1 - u0, c.du, 1e-5) << c.dx;
    EXPECT_NEAR(v1 - v0, c.dv, 1e-5) << c.dx;
    trim_editor_command(kTceUndo);
  }
}

TEST_F(TrimEditor, AMiddleDragMovesThePointAndReturnsToReady) {
  trim_editor_mouse(kTceMiddleDown, 10, 90);
  EXPECT_EQ(trimcrved_get_mode(), 9);
  trim_editor_mouse(kTceMove, 20, 80);
  trim_editor_mouse(kTceMiddleUp, 30, 70);
  float u = 0, v = 0;
  trimcrved_get_current_point(&u, &v);
  EXPECT_NEAR(u, 3, 1e-5);
  EXPECT_NEAR(v, 3, 1e-5);
  EXPECT_EQ(trimcrved_get_mode(), 0);
  EXPECT_EQ(trim_editor_state().texts.prompt, "Ready");
  // A middle press outside mode 0 does nothing.
  type("P");
  trim_editor_mouse(kTceMiddleDown, 10, 90);
  EXPECT_EQ(trimcrved_get_mode(), 5);
}

TEST_F(TrimEditor, UndoTwiceGivesTheSameState) {
  type("D");
  const int doubled = count();
  EXPECT_GT(doubled, 4);
  type("u");
  const Points once = points();
  EXPECT_EQ(count(), 4);
  type("u");
  EXPECT_EQ(points(), once);
}

TEST_F(TrimEditor, ExitAndDiscardLeavesTheRecordWordForWord) {
  const std::vector<int32_t> before = record_words();
  type("Dd+dO");
  trim_editor_mouse(kTceMiddleDown, 10, 90);
  trim_editor_mouse(kTceMiddleUp, 40, 40);
  type("q");
  EXPECT_EQ(sink_.ended, 1);
  EXPECT_FALSE(trim_editor_is_open());
  EXPECT_EQ(record_words(), before);
  EXPECT_EQ(sink_.modified, 0);
}

TEST_F(TrimEditor, ExitAndSaveWritesTheCurveBackAndMarksTheDocument) {
  type("d");
  type("w");
  EXPECT_EQ(sink_.modified, 1);
  EXPECT_EQ(sink_.ended, 1);
  EXPECT_EQ(rec_datalen(at(square_)), 6);
}

TEST_F(TrimEditor, PointCoordinatesOfARangeOffsetItsPoints) {
  click(kTceRightDown, 2, 1);  // points 1 and 2
  sink_.ok = true;
  sink_.u_out = 0.5f, sink_.v_out = 0.25f;
  type("n");
  EXPECT_TRUE(sink_.several);
  EXPECT_EQ(sink_.u_in, 0);
  EXPECT_EQ(sink_.v_in, 0);
  const Points p = points();
  EXPECT_NEAR(p[0], 1.5f, 1e-6);
  EXPECT_NEAR(p[3], 1.25f, 1e-6);
  EXPECT_NEAR(p[4], 2.0f, 1e-6);  // point 3 stays
  // One point: the dialog opens on it and places it.
  trim_editor_command(kTceNextPoint);
  sink_.u_out = 7, sink_.v_out = 8;
  type("n");
  EXPECT_FALSE(sink_.several);
  EXPECT_NEAR(sink_.u_in, 2.5f, 1e-6);
  float u = 0, v = 0;
  trimcrved_get_current_point(&u, &v);
  EXPECT_EQ(u, 7);
  EXPECT_EQ(v, 8);
}

TEST_F(TrimEditor, FitAllShowsTheDomainWithAFifthMore) {
  TrimEditorView& t = trim_editor_view();
  t.width = 360, t.height = 260;
  trim_editor_command(kTceFitAll);
  EXPECT_NEAR(t.view[0], -0.3, 1e-6);
  EXPECT_NEAR(t.view[1], 3.3, 1e-6);
  EXPECT_NEAR(t.view[2], -0.3, 1e-6);
  EXPECT_NEAR(t.view[3], 2.3, 1e-6);
  // Zoom in and out by typing: the same view.
  const std::vector<double> before(t.view, t.view + 4);
  type("vV");
  EXPECT_EQ(std::vector<double>(t.view, t.view + 4), before);
}

TEST_F(TrimEditor, ButtonsAndKeysNameTheirCommands) {
  EXPECT_EQ(trim_editor_command_of_button(30186), kTceUndo);
  EXPECT_STREQ(trim_editor_command_info(kTceUndo).name, "Undo");
  EXPECT_STREQ(trim_editor_command_info(kTceUndo).status, "Undo last command");
  EXPECT_EQ(trim_editor_command_of_button(32091), kTceThreePointArc);
  EXPECT_EQ(trim_editor_command_of_button(1), -1);
  for (int c = 0; c < kTceCommandCount; ++c) EXPECT_EQ(trim_editor_command_info(c).command, c);
}

}  // namespace

}  // namespace dialogs_trim_editor_test
