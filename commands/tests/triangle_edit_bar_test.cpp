// The triangle edit bar on a strip of four triangles opened from a file,
// picks injected through the triangle editing's pick service (window pixels
// are the model's x and y); the program's services are counted.
#include "commands/triangle_edit_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "select/tests/tri_pick_fixture.h"
#include "select/tri_colour.h"
#include "select/tri_edit.h"
#include "view/interaction_state.h"

namespace commands_triangle_edit_bar_test {

namespace {

const std::vector<std::array<float, 9>> kStrip = {
    {0, 0, 0, 10, 0, 0, 0, 10, 0},
    {10, 0, 0, 10, 10, 0, 0, 10, 0},
    {10, 0, 0, 20, 0, 0, 10, 10, 0},
    {20, 0, 0, 20, 10, 0, 10, 10, 0},
};

struct Counts {
  std::vector<std::string> questions;
  int answer = 0;
  int undo_steps = 0, edited = 0, polygon_ends = 0, closed = 0;
  int state = STATE_TRIANGLE_EDIT;
};
Counts g;

class TriangleEditBar : public TriPickTest {
 protected:
  void SetUp() override {
    TriPickTest::SetUp();
    g = Counts{};
    saved_shell_ = shell_services();
    ShellServices s = shell_services();
    s.msg_box_yes_no = [](const char* text) {
      g.questions.push_back(text);
      return g.answer;
    };
    s.msg_box_warn = [](const char*) { return 1; };
    shell_services_install(s);
    saved_ = tri_edit_bar_services();
    TriEditBarServices& b = tri_edit_bar_services();
    b = TriEditBarServices{};
    b.view_state = [] { return g.state; };
    b.set_view_state = [](int state) { g.state = state; };
    b.record_undo = [](const char*) { ++g.undo_steps; };
    b.edited = [](int32_t*) { ++g.edited; };
    b.start_polygon = [] { return 1; };
    b.end_polygon = [] { ++g.polygon_ends; };
    b.close_window = [] { ++g.closed; };
    group_ = open_facets(kStrip);
    ASSERT_NE(group_, nullptr);
    bar().Open();
  }
  void TearDown() override {
    bar().CloseBar();
    tri_edit_reset();
    tri_edit_bar_services() = saved_;
    shell_services_install(saved_shell_);
    TriPickTest::TearDown();
  }
  static CTriangleEditDlgBar& bar() { return triangle_edit_bar(); }
  // A triangle with three corners of the strip's first triangle: its
  // fourth click commits it.
  static void add_one() {
    bar().add_triangle(1, 1);
    bar().add_triangle(8, 1);
    bar().add_triangle(1, 8);
    bar().add_triangle(3, 3);
  }
  ShellServices saved_shell_;
  TriEditBarServices saved_;
  int32_t* group_ = nullptr;
};

TEST_F(TriangleEditBar, SelectWhileAddedTrianglesWaitAsksAndNoKeepsAddMode) {
  EXPECT_EQ(bar().GetEditMode(), kTriModeSelect);
  bar().Button(IDC_TRIANGLEEDIT_ADD);
  ASSERT_EQ(bar().GetEditMode(), kTriModeAdd);
  add_one();
  ASSERT_EQ(tri_edit_added_count(), 1);
  g.answer = 0;
  bar().Button(IDC_TRIANGLEEDIT_SELECT);
  ASSERT_EQ(g.questions.size(), 1u);
  EXPECT_EQ(g.questions[0], kTriEditConfirmDiscard);
  EXPECT_EQ(bar().GetEditMode(), kTriModeAdd);
  EXPECT_EQ(tri_edit_added_count(), 1);
  g.answer = 1;
  bar().Button(IDC_TRIANGLEEDIT_SELECT);
  EXPECT_EQ(bar().GetEditMode(), kTriModeSelect);
  EXPECT_EQ(tri_edit_added_count(), 0);
}

TEST_F(TriangleEditBar, UndoTakesAPendingCornerElseTheLastAddedTriangle) {
  bar().StartAdd();
  bar().add_triangle(1, 1);
  bar().add_triangle(8, 1);
  ASSERT_EQ(bar().GetPendingCorners(), 2);
  bar().OnKey('u');
  EXPECT_EQ(bar().GetPendingCorners(), 1);
  EXPECT_EQ(tri_edit_pending_corners(), 1);
  bar().Undo();
  add_one();
  ASSERT_EQ(tri_edit_added_count(), 1);
  ASSERT_EQ(bar().GetPendingCorners(), 0);
  bar().Undo();
  EXPECT_EQ(tri_edit_added_count(), 0);
}

TEST_F(TriangleEditBar, ColourDestinationWaitsForASourceAndAThirdSourceIsIgnored) {
  bar().Button(IDC_TRIANGLEEDIT_COLDST);
  EXPECT_EQ(bar().GetEditMode(), kTriModeSelect);
  bar().Button(IDC_TRIANGLEEDIT_COLSRC);
  ASSERT_EQ(bar().GetEditMode(), kTriModeSource);
  aimed() = triangle_near(10 / 3.0, 10 / 3.0);
  bar().select_srcvtx(0, 0);
  bar().select_srcvtx(10, 0);
  bar().select_srcvtx(0, 10);
  aimed() = nullptr;
  EXPECT_EQ(colour_source_count(), 2);
  EXPECT_EQ(bar().CornerCount(), 2);
  bar().Button(IDC_TRIANGLEEDIT_COLDST);
  EXPECT_EQ(bar().GetEditMode(), kTriModeDestination);
  EXPECT_EQ(colour_source_count(), 2);
}

TEST_F(TriangleEditBar, ATwoPointPolygonOffersToGoOn) {
  bar().Button(IDC_TRIANGLEEDIT_SELAREA);
  ASSERT_TRUE(bar().PolygonRunning());
  g.answer = 1;
  EXPECT_EQ(bar().PolygonDone(2), 0);
  ASSERT_EQ(g.questions.size(), 1u);
  EXPECT_EQ(g.questions[0], std::string(kTriEditFewPoints) + kTriEditContinue);
  EXPECT_TRUE(bar().PolygonRunning());
  EXPECT_EQ(g.polygon_ends, 0);
  g.answer = 0;
  EXPECT_EQ(bar().PolygonDone(3), 1);
  EXPECT_EQ(g.questions.back(), std::string(kTriEditNotClosed) + kTriEditContinue);
  EXPECT_FALSE(bar().PolygonRunning());
  EXPECT_EQ(g.polygon_ends, 1);
}

TEST_F(TriangleEditBar, ButtonsShowTheirSecondPictureWhileTheirTestFails) {
  struct Case {
    int id, without, with;
  };
  const Case cases[] = {
      {IDC_TRIANGLEEDIT_DELETE, 10053, 10052}, {IDC_TRIANGLEEDIT_SEPARATE, 10059, 10055},
      {IDC_TRIANGLEEDIT_FLIP, 10065, 10064},   {IDC_TRIANGLEEDIT_UNDO, 10060, 10061},
      {IDC_TRIANGLEEDIT_SELECT, 10054, 10054}, {IDC_TRIANGLEEDIT_DOADD, 10063, 10063},
      {IDC_TRIANGLEEDIT_HELP, 10051, 10051},
  };
  for (const Case& c : cases) EXPECT_EQ(bar().ButtonPicture(c.id), c.without) << c.id;
  aimed() = triangle_near(10 / 3.0, 10 / 3.0);
  EXPECT_EQ(bar().delete_triangle(3, 3), 1);
  aimed() = nullptr;
  for (const Case& c : cases) EXPECT_EQ(bar().ButtonPicture(c.id), c.with) << c.id;
  EXPECT_TRUE(bar().ButtonPressed(IDC_TRIANGLEEDIT_SELECT));
  // Outside the Triangle edit state every test fails.
  g.state = STATE_SELECT;
  EXPECT_EQ(bar().ButtonPicture(IDC_TRIANGLEEDIT_SELECT), 10058);
  EXPECT_EQ(bar().ButtonPicture(IDC_TRIANGLEEDIT_DELETE), 10053);
}

TEST_F(TriangleEditBar, DeleteRecordsOneUndoStepAndRemovesTheTriangle) {
  aimed() = triangle_near(10 / 3.0, 10 / 3.0);
  bar().ButtonUp(1, 3, 3);
  aimed() = nullptr;
  ASSERT_TRUE(bar().CanEditSelected());
  ModelNode* made = model_node_find(group_) ? nullptr : model_node_for_entity(group_);
  current_node = made ? made : model_node_find(group_);
  EXPECT_EQ(bar().OnKey('d'), 1);
  current_node = nullptr;
  if (made) model_node_free(made);
  EXPECT_EQ(g.undo_steps, 1);
  EXPECT_EQ(g.edited, 1);
  EXPECT_FALSE(bar().CanEditSelected());
  int triangles = 0;
  for (int32_t* grp : icktxt_groups())
    if (MeshContext* ctx = context_of(grp))
      tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord*) {
        ++triangles;
        return true;
      });
  EXPECT_EQ(triangles, 3);
}

TEST_F(TriangleEditBar, AFailedDeleteKeepsTheSelectionAndSaysSo) {
  // Without a current object the edit reports no result.
  aimed() = triangle_near(10 / 3.0, 10 / 3.0);
  bar().ButtonUp(1, 3, 3);
  aimed() = nullptr;
  int reverted = 0;
  static int* counter = nullptr;
  counter = &reverted;
  tri_edit_bar_services().revert_undo = [] { ++*counter; };
  bar().OnTriangleeditDelete();
  EXPECT_EQ(reverted, 1);
  EXPECT_EQ(g.edited, 0);
  EXPECT_TRUE(bar().CanEditSelected());
}

TEST_F(TriangleEditBar, CursorsFollowThePendingCornersAndQCloses) {
  bar().StartAdd();
  EXPECT_EQ(bar().Cursor(), 15);
  bar().add_triangle(1, 1);
  EXPECT_EQ(bar().Cursor(), 16);
  EXPECT_EQ(bar().OnKey('x'), 0);
  g.answer = 1;
  EXPECT_EQ(bar().OnKey('q'), 1);
  EXPECT_FALSE(bar().IsShown());
  EXPECT_EQ(g.closed, 1);
  EXPECT_NE(g.state, STATE_TRIANGLE_EDIT);
  EXPECT_EQ(triedit_get_mode(), 0);
}

}  // namespace

}  // namespace commands_triangle_edit_bar_test
