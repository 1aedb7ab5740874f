// Flip Triangle Normals and the paint commands through the command routing,
// on a model opened as File > Open opens it, with the view's surface pick.
#include "commands/paint_commands.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/menus.h"
#include "app/tri_edit_link.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/tree_walk.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"
#include "select/tri_edit.h"
#include "select/tri_paint.h"
#include "view/interaction_state.h"
#include "view/picking.h"

namespace commands_paint_commands_test {

namespace {

namespace fs = std::filesystem;

TriRecord* g_target = nullptr;
std::deque<int> g_clicks;  // codes the scripted wait answers

SurfaceHit hit_target(int, int) {
  SurfaceHit h;
  if (!g_target) return h;
  for (int32_t* g : icktxt_groups())
    rec_for_each_child(g, [&](int32_t* c) {
      if (is_mesh_subobject(c) && get_record_word34(c) == toptri_set_id(g_target->topo))
        h.record = c;
      return true;
    });
  h.kind = h.record ? 210 : 0;
  h.tri = g_target;
  return h;
}

int scripted_wait(int* x, int* y, int* key) {
  *x = *y = *key = 0;
  if (g_clicks.empty()) return kPaintWaitCancelled;
  const int code = g_clicks.front();
  g_clicks.pop_front();
  return code;
}

std::vector<std::string> g_questions;

class PaintCommands : public CommandFileTest {
 protected:
  PaintCommands() : CommandFileTest("paint_commands_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no = [](const char* t) {
      g_questions.emplace_back(t);
      return 1;
    };
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    frame_services_reset();
    install_operation_commands(&handler_);
    paint_run_hooks().wait = scripted_wait;
    install_tri_edit_link();  // the program's surface pick
    set_surface_pick_override(hit_target);
  }
  void TearDown() override {
    set_surface_pick_override(nullptr);
    tri_edit_services_reset();
    interaction_state_hooks().tri_edit_reset = nullptr;
    paint_run_hooks().wait = nullptr;
    paint_tools_hooks() = {};
    g_target = nullptr;
    g_clicks.clear();
    frame_services_reset();
    CommandFileTest::TearDown();
  }
  int32_t* open(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    if (!d || !read_into_model(fs::path(d) / name, 1) || icktxt_groups().empty()) return nullptr;
    rebuild(1, 0, icktxt_groups().back(), 1, 1);
    return icktxt_groups().back();
  }
  bool Enabled(int command) {
    return menu_command_enabled(handler_, command);
  }
  bool Menu(int command) {
    return run_menu_command(handler_, command);
  }
  wxEvtHandler handler_;
};

TEST_F(PaintCommands, FlipTriangleNormalsFlipsThePickedTriangleAsOneUndoStep) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  int32_t* group = open("defects/logo-flipped.stl");
  ASSERT_NE(group, nullptr);
  MeshContext* ctx = context_of(group);
  ASSERT_NE(ctx, nullptr);
  tree_walk_records(ctx->tree, ctx, nullptr, [](TriRecord* r) {
    g_target = r;
    return false;
  });
  ASSERT_NE(g_target, nullptr);
  const OrientedTriangle before = oriented_triangle(g_target->topo);
  const float nz = g_target->topo->normal[2];
  EXPECT_TRUE(Enabled(ID_FIXNORMALS_BYTRIANGLE));
  // The status bar prompts for the clicks, then tells the flips made.
  static std::vector<std::string> status;
  status.clear();
  shell_services().set_status_text = [](const char* t) {
    status.emplace_back(t);
    return 1;
  };
  g_clicks = {kPaintWaitLeft, kPaintWaitRight};
  ASSERT_TRUE(Menu(ID_FIXNORMALS_BYTRIANGLE));
  ASSERT_GE(status.size(), 2u);
  EXPECT_NE(status[status.size() - 2].find("Escape"), std::string::npos)
      << ::testing::PrintToString(status);
  EXPECT_EQ(status.back(), "Flip Triangle Normals: 1 triangle flipped.");
  EXPECT_NE(oriented_triangle(g_target->topo), before);
  EXPECT_EQ(g_target->topo->normal[2], -nz);
  ASSERT_EQ(undo_history().count(), 1);
  std::string name;
  undo_history().UndoName(&name);
  EXPECT_EQ(name, UndoHistory::StepName("Flip Triangle Normals"));
  // A second run flips it back.
  g_clicks = {kPaintWaitLeft};
  ASSERT_TRUE(Menu(ID_FIXNORMALS_BYTRIANGLE));
  EXPECT_EQ(oriented_triangle(g_target->topo), before);
}

TEST_F(PaintCommands, PaintingWaitsForTheToolsWindow) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open("admesh/block.stl"), nullptr);
  for (int id : {ID_PAINT_PART, ID_PAINT_SHELL, ID_PAINT_SURFACE, ID_PAINT_TRIANGLE,
                 ID_PAINT_PAINTBYCOLOR})
    EXPECT_FALSE(Enabled(id)) << id;
  static int mode_seen = -1;
  static int command_seen = 0, text_seen = 0;
  paint_tools_hooks().paint = [](int command, int text_id, ModelNode* node, int mode) {
    mode_seen = mode;
    command_seen = command;
    text_seen = text_id;
    const float green[3] = {0, 1, 0};
    run_paint_operation(text_id, node, mode, green);
  };
  EXPECT_TRUE(Enabled(ID_PAINT_PART));
  ASSERT_TRUE(Menu(ID_PAINT_PART));
  EXPECT_EQ(mode_seen, 0);
  std::string name;
  undo_history().UndoName(&name);
  EXPECT_EQ(name, UndoHistory::StepName("Paint whole part"));
  int32_t* group = icktxt_groups().back();
  MeshContext* ctx = context_of(group);
  int green = 0, total = 0;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    ++total;
    float c[3][3];
    toptri_get_corner_colors(r->topo, c);
    green += c[0][1] == 1.0f && c[2][1] == 1.0f && c[1][0] == 0.0f;
    return true;
  });
  EXPECT_GT(total, 0);
  EXPECT_EQ(green, total);
  ASSERT_TRUE(Menu(ID_PAINT_PAINTBYCOLOR));
  EXPECT_EQ(mode_seen, kPaintModeByColour);
  EXPECT_EQ(command_seen, ID_PAINT_PAINTBYCOLOR);
  EXPECT_EQ(text_seen, 41431);
  EXPECT_EQ(paint_pick_hint(mode_seen), 41432);
  EXPECT_EQ(paint_pick_hint(1), 41416);
}

// Without the tools window shown the colouring mode is off: On is enabled,
// Off is not; the mode command asks about unverified shells and stays off.
TEST_F(PaintCommands, TexturingModeStaysOffWithoutTheToolsWindow) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  EXPECT_TRUE(Enabled(ID_TEXTURINGMODE_ON));
  EXPECT_FALSE(Enabled(ID_TEXTURINGMODE_OFF));
  EXPECT_TRUE(Enabled(ID_COLOR_AND_TEXTURE_MODE));
  g_questions.clear();
  ASSERT_TRUE(Menu(ID_COLOR_AND_TEXTURE_MODE));
  EXPECT_TRUE(g_questions.empty());  // no model, nothing unverified
  ASSERT_NE(open("admesh/block.stl"), nullptr);
  ASSERT_TRUE(Menu(ID_COLOR_AND_TEXTURE_MODE));
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(g_questions[0].rfind("Some shells are not verified.", 0), 0u) << g_questions[0];
  EXPECT_NE(g_questions[0].find("Continue Coloring and Texturing?"), std::string::npos);
  EXPECT_FALSE(texturing_mode_shown());
}

}  // namespace

}  // namespace commands_paint_commands_test
