// The curve commands through their menu items and update rules, with the
// program's document for the model tree: Join Set of Curves, New Curve Set,
// and the current node after Circle.
#include "commands/curve_commands.h"

#include <initializer_list>
#include <gtest/gtest.h>

#include <wx/event.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/curve_creation.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "commands/primitive_curves.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/folder_registry.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/ops/fit_to_curves.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "commands/tests/document_command_fixture.h"
#include "view/view_camera.h"

namespace commands_curve_commands_test {

namespace {

std::vector<std::string> g_redraws;

class CurveCommands : public DocumentCommandTest {
 protected:
  CurveCommands() : DocumentCommandTest("curve_commands_test", {192, 249, 2135}) {}

  void SetUp() override {
    curve_shape_params_reset();
    current_view_kind = 5;
    DocumentCommandTest::SetUp();
    document_services().redraw_all_views = [](const char* reason) { g_redraws.emplace_back(reason); };
    g_redraws.clear();
  }
  void TearDown() override {
    curve_dialog_hooks() = CurveDialogHooks{};
    DocumentCommandTest::TearDown();
  }

  bool enabled(int command) {
    return menu_command_enabled(handler_, command);
  }
  void menu(int command) {
    run_menu_command(handler_, command);
  }

  // A part "Part" with a 3D curve set of the listtype and its curves; the
  // set's node current and alone selected.
  static int32_t* add_part_with_set(int32_t set_subtype, const std::vector<std::vector<float>>& curves,
                                    int32_t listtype = POLYL3) {
    int32_t* group = add(model_buffer, NODE, GROUP);
    set_record_name(group, "Part");
    int32_t* set = add(group, NODE, set_subtype);
    entity_set_kind(set, 31);
    for (const auto& xyz : curves) {
      std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 4);
      init_record(c.data(), listtype, PDATA);
      c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
      for (float v : xyz) c.push_back(float_word(v));
      c[W_DATALEN] = static_cast<int32_t>(xyz.size());
      set = the_set();
      EXPECT_NE(lastinsert(set, model_buffer, c.data()), nullptr);
    }
    current_document()->RebuildModelTree(1, 0, the_set(), 1, 1);
    return the_set();
  }
  static int32_t* add(int32_t* parent, int32_t listtype, int32_t subtype) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(r.data(), listtype, subtype);
    return lastinsert(parent, model_buffer, r.data());
  }
  static int32_t* the_set() { return rec_data(rec_data(model_buffer)); }
};

}  // namespace

// Three polylines of a square's outline whose ends meet within 0.005 become
// one closed polygon; the set is the current node again, one undo step.
TEST_F(CurveCommands, JoinSetOfCurvesJoinsTheCurrentSet) {
  add_part_with_set(TMPSET, {{0, 0, 0, 10, 0, 0},
                             {10, 0, 0.005f, 10, 10, 0},
                             {10, 10, 0, 0, 10, 0, 0, 0, 0.005f}});
  EXPECT_TRUE(enabled(ID_CURVE_JOINALL));
  menu(ID_CURVE_JOINALL);
  int32_t* set = the_set();
  ASSERT_EQ(count_child_records(set), 1);
  int32_t* joined = rec_data(set);
  EXPECT_EQ(rec_listtype(joined), POLYG3);
  EXPECT_EQ(rec_datalen(joined), 3 * 4);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), set);
  EXPECT_EQ(selection_count(), 1);
  EXPECT_EQ(undo_name(), "Join all");
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_FALSE(g_redraws.empty());
  EXPECT_EQ(g_redraws.back(), "OnJoinPolygons");
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_NE(GetOperationError(), "Sorry, joining operation unfinished");
  EXPECT_TRUE(g_boxes.empty());
}

// What the core refuses changes nothing and marks nothing modified: a 2D set
// silently, a part with message 192.
TEST_F(CurveCommands, JoinSetOfCurvesRefusalsChangeNothing) {
  add_part_with_set(TMPSET, {{0, 0, 1, 0}, {1, 0, 2, 0}}, POLYL2);
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  menu(ID_CURVE_JOINALL);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(doc_->IsModified());

  current_document()->RebuildModelTree(1, 0, rec_data(model_buffer), 1, 1);
  ASSERT_EQ(rec_subtype(model_node_entity(current_node)), GROUP);
  menu(ID_CURVE_JOINALL);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M192"});
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(GetOperationStatus(), 0);
}

// Join Set of Curves is a macro command of its own, without keys.
TEST_F(CurveCommands, JoinSetOfCurvesIsRecordedInAMacro) {
  add_part_with_set(TMPSET, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}});
  std::vector<std::string> lines;
  macro_services().write_line = [&](std::string_view line) { lines.emplace_back(line); };
  macro_recording = 1;
  menu(ID_CURVE_JOINALL);
  macro_recording = 0;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ID_CURVE_JOINALL,", 0), 0u) << lines[0];
  EXPECT_EQ(count_child_records(the_set()), 1);
}

TEST_F(CurveCommands, UpdateRules) {
  add_part_with_set(TMPSET, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}});
  struct Case {
    const char* what;
    void (*set)();
    bool join_two, join_all;  // Pick Curves follows Join Two
    bool curve_set;
  };
  const Case cases[] = {
      {"a curve set", [] {}, true, true, true},
      {"no current node", [] { current_node = nullptr; }, false, false, false},
      {"an operation runs", [] { SetOperationStatus(kOperationBusy, nullptr); }, false, false, false},
      {"a macro is recorded", [] { macro_recording = 1; }, false, true, false},
      {"two nodes selected",
       [] {
         selection_add(model_list_head);
         selection_add(model_list_head->next);
       },
       false, false, false},
      {"an intersection curve",
       [] {
         int32_t* curve = rec_data(the_set());
         set_record_subtype(curve, INTER);
         curve[W_LISTTYPE] = POLYL2;
         current_node = model_node_find(curve);
       },
       false, false, true},
      {"a texture box",
       [] {
         int32_t* curve = rec_data(the_set());
         set_record_subtype(curve, TEXTURE_BOX);
         curve[W_LISTTYPE] = POLYL2;
         current_node = model_node_find(curve);
       },
       false, false, true},
      // The intersection and texture-box subtypes mark only 2D curves.
      {"a 3D curve of subtype INTER",
       [] {
         int32_t* curve = rec_data(the_set());
         set_record_subtype(curve, INTER);
         curve[W_LISTTYPE] = POLYL3;
         current_node = model_node_find(curve);
       },
       true, true, true},
  };
  for (const Case& c : cases) {
    current_document()->RebuildModelTree(1, 0, the_set(), 1, 1);
    c.set();
    EXPECT_EQ(enabled(ID_CURVE_JOINTWO), c.join_two) << c.what;
    EXPECT_EQ(enabled(ID_CURVE_JOINALL), c.join_all) << c.what;
    EXPECT_EQ(enabled(ID_PICK_CURVES), c.join_two) << c.what;
    EXPECT_EQ(enabled(ID_PICK_CURVES_CVL), c.join_two) << c.what;
    EXPECT_EQ(enabled(ID_CURVE_CURVESET), c.curve_set) << c.what;
    SetOperationStatus(0, nullptr);
    macro_recording = 0;
  }
}

// New Curve Set with the real set maker: a Profile set joins the part;
// with no dialog the command makes nothing.
TEST_F(CurveCommands, NewCurveSetAddsTheChosenSetToThePart) {
  add_part_with_set(TMPSET, {{0, 0, 0, 1, 0, 0}});
  EXPECT_TRUE(command_core_present(ID_CURVE_CURVESET));
  menu(ID_CURVE_CURVESET);
  EXPECT_EQ(count_child_records(rec_data(model_buffer)), 1);
  EXPECT_TRUE(g_boxes.empty());
  curve_dialog_hooks().curve_set = [](int* type, bool, bool) {
    *type = 0;
    return 1;
  };
  menu(ID_CURVE_CURVESET);
  ASSERT_EQ(count_child_records(rec_data(model_buffer)), 2);
  EXPECT_EQ(rec_subtype(rec_child_at(rec_data(model_buffer), 0)) +
                rec_subtype(rec_child_at(rec_data(model_buffer), 1)),
            TMPSET + DPROJSET);
  EXPECT_EQ(undo_name(), "New curve set");
  EXPECT_TRUE(doc_->IsModified());
}

// Fit to Curves on a closed square with a stand-in fitter: the surface and
// its trim set join the part, one undo step, the square as it was.
TEST_F(CurveCommands, FitToCurvesAddsATrimmedSurfaceToThePart) {
  add_part_with_set(CURVESET3D, {{0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 0}});
  EXPECT_TRUE(enabled(ID_FIT_TO_CURVES));
  const std::filesystem::path bin = std::filesystem::path(dir_) / "tools";
  std::filesystem::create_directories(bin);
  {
    std::ofstream f(bin / "patchfit");
    f << "#!/bin/sh\ncat > \"$4\"0.vda <<'END'\nTAPE     = HEADER / 1\nBY HAND\n"
      << "S1 = SURF / 1, 1, 0., 1., 0., 1., 4, 4,\n"
      << " 0., 2., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,\n"
      << " 0., 0., 0., 0., 2., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,\n"
      << " 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.\n"
      << "C1 = CURVE / 3, 0., 1., 2., 3.,\n"
      << " 2, 0.2, 0.6, 0.2, 0., 0., 0.,\n"
      << " 2, 0.8, -0.3, 0.2, 0.6, 0., 0.,\n"
      << " 2, 0.5, -0.3, 0.8, -0.6, 0., 0.\n"
      << "E = END\nEND\nexit 0\n";
  }
  std::filesystem::permissions(bin / "patchfit", std::filesystem::perms::owner_all);
  set_system_dir(bin.c_str());
  const std::vector<int32_t> square(rec_data(the_set()), rec_end(rec_data(the_set())));
  menu(ID_FIT_TO_CURVES);
  set_system_dir(nullptr);
  const int32_t* group = rec_data(model_buffer);
  ASSERT_EQ(count_child_records(group), 3);
  const int32_t* set = rec_data(const_cast<int32_t*>(group));
  const int32_t* kept = rec_data(const_cast<int32_t*>(set));
  EXPECT_EQ(std::vector<int32_t>(kept, rec_end(kept)), square);
  EXPECT_EQ(get_record_maintype(rec_end(set)), SURFACE);
  EXPECT_EQ(rec_subtype(rec_end(rec_end(set))), INTERSET2);
  EXPECT_EQ(undo_name(), "Fit to curves");
  EXPECT_TRUE(doc_->IsModified());
}

// After Circle the new curve is the tree's current node (so Save needs no
// pick first); a cancelled Circle leaves no part behind.
TEST_F(CurveCommands, CircleBecomesTheCurrentNodeAndACancelLeavesNoPart) {
  static int answer = 0;
  curve_dialog_hooks().circle = [] { return answer; };
  answer = 0;
  menu(ID_CURVE_CIRCLE);
  EXPECT_EQ(count_child_records(model_buffer), 0) << "no empty part";
  EXPECT_FALSE(doc_->IsModified());

  answer = 1;
  menu(ID_CURVE_CIRCLE);
  ASSERT_EQ(count_child_records(model_buffer), 1);
  int32_t* curve = rec_data(the_set());
  EXPECT_EQ(rec_listtype(curve), BSP_CURV3);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), curve);
  EXPECT_EQ(selection_count(), 1);
  EXPECT_TRUE(doc_->IsModified());
  // The part, its set and the curve are shown (the view draws what has the visible bit).
  for (const int32_t* rec : std::initializer_list<const int32_t*>{rec_data(model_buffer), the_set(), curve})
    EXPECT_NE(entity_get_draw_flags(rec, 0) & DRAW_VISIBLE, 0) << rec_listtype(rec);

  // A cancel in a model with a part keeps the part and its curve.
  answer = 0;
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  menu(ID_CURVE_CIRCLE);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
}

// Each drawing command records its empty line and resets the error
// locator, cancelled or not.
TEST_F(CurveCommands, DrawingCommandsRecordTheirLineAndResetTheLocator) {
  static std::vector<std::string> lines;
  static int resets;
  lines.clear();
  resets = 0;
  macro_services().write_line = [](std::string_view l) { lines.emplace_back(l); };
  document_services().reset_error_locator = [] { ++resets; };
  macro_recording = 1;
  curve_dialog_hooks().circle = [] { return 0; };
  curve_dialog_hooks().polygon = [] { return 0; };
  curve_dialog_hooks().arc = [](int*, float*, float*, float*, float*, float*) { return 0; };
  curve_dialog_hooks().spiral = [](int*, float*, float*) { return 0; };
  for (int command : {ID_CURVE_CIRCLE, ID_NSIDED_POLYGON, ID_CURVE_ARC, ID_CURVE_SPIRAL}) menu(command);
  macro_recording = 0;
  macro_services().write_line = nullptr;
  document_services().reset_error_locator = nullptr;
  // The command lines; the drawing's own value lines follow each.
  std::vector<std::string> heads;
  for (const std::string& l : lines)
    if (!l.empty() && l[0] != ',') heads.push_back(l.substr(0, l.find(',')));
  EXPECT_EQ(heads, (std::vector<std::string>{"ID_CURVE_CIRCLE", "ID_NSIDED_POLYGON", "ID_CURVE_ARC",
                                             "ID_CURVE_SPIRAL"}));
  EXPECT_EQ(resets, 4);
}

// The new-curve dialog's new part goes again when the circle is cancelled.
TEST_F(CurveCommands, NewPartOfACancelledCircleGoesAgain) {
  g_edition.edition = 4;
  add_part_with_set(TMPSET, {{0, 0, 0, 1, 0, 0}});
  ModelNode* before = current_node;
  curve_dialog_hooks().new_curve = [](const int32_t*, int* type, int* axis, int* new_shell) {
    *type = 2;
    *axis = 2;
    *new_shell = 1;
    return 1;
  };
  curve_dialog_hooks().circle = [] { return 0; };
  const std::vector<int32_t> words(model_buffer, rec_end(model_buffer));
  menu(ID_CURVE_CIRCLE);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), words);
  EXPECT_EQ(current_node, before);
  int nodes = 0;
  for (ModelNode* n = model_list_head; n; n = n->next) ++nodes;
  EXPECT_EQ(nodes, 4) << "root, part, set, curve";
}

// A cancelled Circle with the ROOT current in a model with a part keeps
// the part: only what the command made goes again.
TEST_F(CurveCommands, CancelledCircleWithTheRootCurrentKeepsThePart) {
  add_part_with_set(TMPSET, {{0, 0, 0, 1, 0, 0}});
  current_document()->RebuildModelTree(1, 0, model_buffer, 1, 1);
  ASSERT_NE(current_node, nullptr);
  ASSERT_EQ(model_node_entity(current_node), model_buffer);
  curve_dialog_hooks().circle = [] { return 0; };
  const std::vector<int32_t> words(model_buffer, rec_end(model_buffer));
  menu(ID_CURVE_CIRCLE);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), words);
  ASSERT_EQ(count_child_records(model_buffer), 1);
  EXPECT_EQ(count_child_records(the_set()), 1);
  EXPECT_FALSE(doc_->IsModified());
}

// A dialog that throws leaves no part made for the curve and no busy
// cursor: with the new-curve dialog's new part, and in an empty model.
TEST_F(CurveCommands, AThrowingDialogLeavesNoPartAndNoBusyCursor) {
  static bool busy = false;
  ShellServices s = shell_services();
  s.begin_busy_cursor = [] { busy = true; };
  s.end_busy_cursor = [] { busy = false; };
  shell_services_install(s);
  curve_dialog_hooks().circle = []() -> int { throw std::runtime_error("dialog"); };
  struct Case {
    const char* what;
    bool new_part_dialog;
  };
  // The empty model first: the fixture's new document.
  for (const Case c : {Case{"an empty model", false}, Case{"the new-curve dialog's part", true}}) {
    if (c.new_part_dialog) {
      g_edition.edition = 4;
      add_part_with_set(TMPSET, {{0, 0, 0, 1, 0, 0}});
      curve_dialog_hooks().new_curve = [](const int32_t*, int* type, int* axis, int* new_shell) {
        *type = 2;
        *axis = 2;
        *new_shell = 1;
        return 1;
      };
    }
    ModelNode* const before = current_node;
    const std::vector<int32_t> words(model_buffer, rec_end(model_buffer));
    EXPECT_THROW(menu(ID_CURVE_CIRCLE), std::runtime_error) << c.what;
    EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), words) << c.what;
    EXPECT_EQ(current_node, before) << c.what;
    EXPECT_FALSE(busy) << c.what;
  }
}

}  // namespace commands_curve_commands_test
