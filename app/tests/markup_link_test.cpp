#include "app/markup_link.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/markup_link_dialog.h"
#include "app/undo_history.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/dimension_records.h"
#include "model/io/model_state.h"
#include "model/io/undo_snapshots.h"
#include "model/model_list.h"
#include "model/temp_files.h"
#include "select/annotation.h"
#include "transform/tests/transform_fixture.h"
#include "view/dimension_display.h"
#include "view/display_values.h"
#include "view/view_commands.h"
#include "view/interaction_state.h"
#include "view/view_hooks.h"

namespace app_markup_link_test {

namespace fs = std::filesystem;

namespace {

int g_asked = 0;
int g_answer = 0;
AnnotationDialogData g_seen;
AnnotationDialogData g_reply;
int g_dialogs = 0;

MarkupTextSize seven_per_char(std::string_view line) {
  return {static_cast<int>(line.size()) * 7, 13};
}
MarkupTextSize nothing_measured(std::string_view) { return {0, 0}; }

// The picked model point is the pixel itself, on z = 0.
int pixel_point(int x, int y, float out[3]) {
  out[0] = static_cast<float>(x);
  out[1] = static_cast<float>(y);
  out[2] = 0;
  return 1;
}

bool scripted_dialog(AnnotationDialogData& d) {
  ++g_dialogs;
  g_seen = d;
  const std::string text = g_reply.text;
  d = g_reply;
  d.text = text;
  return true;
}

class MarkupLinkTest : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    std::string tmpl = "/tmp/markup_link_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    undo_history().Init();
    undo_history().SetOptions(1, 20);
    g_asked = 0;
    g_answer = 0;
    g_dialogs = 0;
    g_reply = AnnotationDialogData{};
    shell_services().msg_box_yes_no = [](const char*) {
      ++g_asked;
      return g_answer;
    };
    add_cube(add_group("a"), 0);
    build_list();
    current_node = model_node_find(model_buffer + rec_headlen(model_buffer));
    ASSERT_NE(current_node, nullptr);
    annotation_reset();
    markup_reset();
    interaction_state_hooks_reset();
    view_hooks_reset();
    view_state_stack_reset();
    set_view_state(STATE_SELECT);
    display_values().sticky_dimension = 0;
    set_markup_line_measure(seven_per_char);
    set_markup_point_pick(pixel_point);
    set_annotation_dialog_runner(scripted_dialog);
    InstallMarkupCommands(&frame_);
  }
  void TearDown() override {
    set_annotation_dialog_runner(nullptr);
    set_markup_point_pick(nullptr);
    set_markup_line_measure(nullptr);
    display_values().sticky_dimension = 0;
    markup_reset();
    annotation_reset();
    view_hooks_reset();
    interaction_state_hooks_reset();
    view_state_stack_reset();
    undo_history().ClearAll();
    model_state_reset();
    temp_files_reset();
    shell_services_reset();
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  void command(int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    frame_.ProcessEvent(e);
  }
  static std::vector<int32_t*> dims() {
    int32_t* list = get_dimensioning_list(0);
    return list ? rec_children(list) : std::vector<int32_t*>{};
  }
  // Dimensions > Distance..., two picks and the placing click.
  void place_distance() {
    command(ID_POPUP_DIMENS_DIST);
    markup_annotate_pick(10, 10);
    markup_annotate_pick(40, 10);
    ASSERT_EQ(markup_placing(), 1);
    markup_annotate_pick(60, 30);
  }
  // A mark-up record of the text, attached to a point.
  static int32_t* add_markup(const char* text) {
    DimAnnotationData d{};
    set_dim_text(d.text, text);
    return add_dim_annotation(nullptr, d, 7);
  }
  wxEvtHandler frame_;
  fs::path dir_;
};

}  // namespace

TEST_F(MarkupLinkTest, StickyDistanceRestartsAndOtherwiseAnnotateEnds) {
  for (const int sticky : {0, 1}) {
    SCOPED_TRACE(sticky);
    display_values().sticky_dimension = sticky;
    const std::size_t before = dims().size();
    place_distance();
    EXPECT_EQ(dims().size(), before + 1);
    EXPECT_EQ(markup_placing(), 0);
    if (sticky) {
      // The same measurement waits for its first point again.
      EXPECT_EQ(get_view_state(), STATE_ANNOTATE);
      EXPECT_EQ(annotation_current_kind(), kAnnotateDistance);
      EXPECT_EQ(annotation_picked_count(), 0);
      EXPECT_NE(markup_state().prompt.find("first point"), std::string::npos);
    } else {
      EXPECT_EQ(get_view_state(), STATE_SELECT);
    }
    set_view_state(STATE_SELECT);
  }
}

TEST_F(MarkupLinkTest, ZeroSizeTextStartsNothing) {
  g_reply.text = "some text";
  set_markup_line_measure(nothing_measured);
  command(ID_POPUP_DIMENSIONING);
  ASSERT_EQ(g_dialogs, 1);
  EXPECT_EQ(markup_placing(), 0);
  EXPECT_NE(get_view_state(), STATE_ANNOTATE);
  set_markup_line_measure(seven_per_char);
  command(ID_POPUP_DIMENSIONING);
  EXPECT_EQ(markup_placing(), 1);
  EXPECT_EQ(get_view_state(), STATE_ANNOTATE);
  EXPECT_EQ(markup_state().box[2] - markup_state().box[0],
            markup_state().text_size[0] + 6);
}

TEST_F(MarkupLinkTest, DeleteMarkupsAsksOnlyWithTheHistoryOff) {
  struct Case {
    int history, answer, asked, left;
  } cases[] = {{1, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.history << c.answer);
    g_asked = 0;
    g_answer = c.answer;
    undo_history().SetOptions(c.history, 20);
    if (dims().empty()) {
      ASSERT_NE(add_markup("note"), nullptr);
    }
    command(ID_DIMENSIONS_DELETEANNOTATIONS);
    EXPECT_EQ(g_asked, c.asked);
    EXPECT_EQ(dims().size(), static_cast<std::size_t>(c.left));
  }
}

TEST_F(MarkupLinkTest, AnEmptiedTextDeletesTheMarkup) {
  add_markup("keep");
  ASSERT_NE(add_markup("gone"), nullptr);
  int32_t* rec = dims().at(1);
  const int steps = undo_history().count();
  g_reply.text = "";
  markup_edit(rec);
  EXPECT_EQ(g_seen.text, "gone");
  EXPECT_EQ(g_seen.offer_attach, 1);
  const std::vector<int32_t*> left = dims();
  ASSERT_EQ(left.size(), 1u);
  std::string text;
  get_dimension_text(left[0], text);
  EXPECT_EQ(text, "keep");
  ASSERT_EQ(undo_history().count(), steps + 1);
  EXPECT_EQ(undo_history().step(steps).name, "Edit");
}

TEST_F(MarkupLinkTest, DeleteTakesOneMarkupAsAStepAndTheMenuFollowsTheDisplay) {
  const auto popup = view_hooks().markup_popup_command;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup(ID_DIMENSIONS_DELETE, 0), 0);  // no mark-ups yet
  add_markup("one");
  add_markup("two");
  for (int id : {ID_DIMENSIONS_EDIT, ID_DIMENSIONS_MOVE, ID_DIMENSIONS_DELETE})
    EXPECT_EQ(popup(id, 0), 1) << id;
  set_markup_display(0);
  EXPECT_EQ(popup(ID_DIMENSIONS_EDIT, 0), 0);
  set_markup_display(1);

  const int steps = undo_history().count();
  markup_delete(model_buffer);  // not a mark-up: nothing happens
  EXPECT_EQ(undo_history().count(), steps);
  markup_delete(dims().at(0));
  ASSERT_EQ(dims().size(), 1u);
  std::string text;
  get_dimension_text(dims()[0], text);
  EXPECT_EQ(text, "two");
  ASSERT_EQ(undo_history().count(), steps + 1);
  EXPECT_EQ(undo_history().step(steps).name, "Delete");
}

TEST_F(MarkupLinkTest, EditSetsTextDetachesAndTheRadiusArcFlag) {
  ASSERT_NE(add_markup("old"), nullptr);
  int32_t* note = dims().at(0);
  g_reply.text = "new\r\nline";
  g_reply.attach = 0;
  markup_edit(note);
  note = dims().at(0);
  std::string text;
  get_dimension_text(note, text);
  EXPECT_EQ(text, "new\r\nline");
  EXPECT_EQ(dimension_has_point(note), 0);

  DimRadiusData r{};
  set_dim_text(r.text, "R=1");
  ASSERT_NE(add_dim_radius(nullptr, r, 127), nullptr);
  int32_t* radius = dims().at(1);
  EXPECT_EQ(dimension_arc_flag(radius), 0);
  g_reply = AnnotationDialogData{};
  g_reply.text = "R=1";
  g_reply.circle = 1;
  markup_edit(radius);
  EXPECT_EQ(g_seen.offer_circle, 1);
  EXPECT_EQ(g_seen.offer_attach, 0);
  EXPECT_EQ(dimension_arc_flag(dims().at(1)), 1);
  EXPECT_EQ(annotation_option(1), 1);
}

TEST_F(MarkupLinkTest, TemporaryMarkupsRecordNoUndoStepMovingAlwaysDoes) {
  ASSERT_NE(add_markup("stored"), nullptr);
  set_markups_temporary(1);
  const int steps = undo_history().count();
  place_distance();
  EXPECT_EQ(undo_history().count(), steps);
  EXPECT_EQ(dims().size(), 1u);
  EXPECT_EQ(annotation_any_markups(), 1);

  markup_move(dims().at(0));
  ASSERT_EQ(markup_placing(), 1);
  markup_annotate_pick(70, 20);
  ASSERT_EQ(undo_history().count(), steps + 1);
  EXPECT_EQ(undo_history().step(steps).name, "Move");
  EXPECT_EQ(get_view_state(), STATE_SELECT);

  set_markups_temporary(0);
  place_distance();
  ASSERT_EQ(undo_history().count(), steps + 2);
  EXPECT_EQ(undo_history().step(steps + 1).name, "Add");
}

TEST_F(MarkupLinkTest, LongMarkupTextIsCutAt255) {
  g_reply.text = std::string(300, 'm');
  g_reply.attach = 0;
  command(ID_POPUP_DIMENSIONING);
  ASSERT_EQ(g_dialogs, 1);
  ASSERT_EQ(markup_placing(), 1);
  EXPECT_EQ(markup_state().text.size(), 255u);
  markup_annotate_pick(20, 20);
  ASSERT_EQ(dims().size(), 1u);
  std::string text;
  get_dimension_text(dims()[0], text);
  EXPECT_EQ(text, std::string(255, 'm'));
  EXPECT_EQ(dimension_has_point(dims()[0]), 0);
}

TEST_F(MarkupLinkTest, BackspaceForgetsAPointAndSpacePicks) {
  command(ID_POPUP_DIMENS_DIST);
  const auto key = view_hooks().annotate_key;
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key(8, 0, 0), 0);  // nothing picked: the key is not taken
  EXPECT_EQ(key(32, 10, 10), 1);
  EXPECT_EQ(annotation_picked_count(), 1);
  EXPECT_EQ(key(8, 0, 0), 1);
  EXPECT_EQ(annotation_picked_count(), 0);
  EXPECT_NE(markup_state().prompt.find("first"), std::string::npos);
  key(32, 10, 10);
  key(32, 40, 10);
  EXPECT_EQ(markup_placing(), 1);
}

TEST_F(MarkupLinkTest, SuspendedAnnotateComesBackWithItsState) {
  command(ID_POPUP_DIMENS_DIST);
  markup_annotate_pick(10, 10);
  const std::string prompt = markup_state().prompt;
  push_view_state(STATE_VIEWING);
  pop_view_state();
  EXPECT_EQ(get_view_state(), STATE_ANNOTATE);
  EXPECT_EQ(markup_state().prompt, prompt);
  EXPECT_EQ(markup_state().pushed, 1);
  EXPECT_EQ(markup_state().kind, kAnnotateDistance);
}

TEST_F(MarkupLinkTest, APlacementEndsWithAnnotateAndComesBackWithIt) {
  command(ID_POPUP_DIMENS_DIST);
  markup_annotate_pick(10, 10);
  markup_annotate_pick(40, 10);
  ASSERT_EQ(markup_placing(), 1);
  push_view_state(STATE_VIEWING);
  EXPECT_EQ(markup_placing(), 0);
  pop_view_state();
  EXPECT_EQ(markup_placing(), 1);
  // Annotate left by another command: the box goes with it.
  set_view_state(STATE_TRANSFORM);
  EXPECT_EQ(markup_placing(), 0);
  set_view_state(STATE_SELECT);
  EXPECT_EQ(dims().size(), 0u);
}

TEST_F(MarkupLinkTest, TheMovedMarkupIsFoundAgainAfterARewrite) {
  add_markup("first");
  add_markup("second");
  int32_t* first = dims().at(0);
  markup_move(dims().at(1));
  ASSERT_EQ(markup_placing(), 1);
  // The buffer is rewritten under the running move: the first record goes,
  // so the moved one's offset starts no record any more.
  const int words = delete_dimension(nullptr, first);
  ASSERT_GT(words, 0);
  const int steps = undo_history().count();
  markup_annotate_pick(70, 20);
  EXPECT_EQ(markup_placing(), 0);
  // No record was moved through a stale pointer: the one left is intact.
  ASSERT_EQ(dims().size(), 1u);
  std::string text;
  get_dimension_text(dims()[0], text);
  EXPECT_EQ(text, "second");
  EXPECT_EQ(undo_history().count(), steps);
}

}  // namespace app_markup_link_test
