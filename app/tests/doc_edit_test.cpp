// The document's Edit commands on real files: Copy, Cut, Paste and Delete
// with their update rules, Undo and Redo with their menu texts, and the
// rules and macro lines of Show Object, the selection's shading and Rename.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/image_relief_command.h"
#include "app/primitive_commands.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/model_tree_build.h"
#include "app/shell_doc.h"
#include "app/shell_values.h"
#include "app/pick_transform_commands.h"
#include "app/render_sheet_undo.h"
#include "app/rotate_bars.h"
#include "app/transform_commands.h"
#include "app/transform_dialog_hooks.h"
#include "transform/fixpoint.h"
#include "transform/transform_state.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/io/triangle_collect.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"
#include "model/io/undo_snapshots.h"
#include "model/ops/tests/model_file_fixture.h"
#include "texture/image_files.h"
#include "view/image_relief.h"
#include "view/interaction_state.h"
#include "view/view_hooks.h"
#include "view/scene.h"
#include "view/transform_link.h"
#include "view/shortcuts.h"

namespace app_doc_edit_test {

namespace fs = std::filesystem;

namespace {

class NoDialogs : public DocDialogs {
 public:
  bool RunOpen(OpenDialogRequest&) override { return false; }
  bool RunSave(SaveDialogRequest&) override { return false; }
  bool AskPassword(bool, std::string*) override { return false; }
  bool AskUnits(int*, const float*) override { return false; }
};

std::string data(const char* name) {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? std::string(d) + "/" + name : std::string();
}

// The names of the model's groups, in order.
std::vector<std::string> group_names() {
  std::vector<std::string> out;
  if (!model_buffer) return out;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT) out.emplace_back(get_record_name(g) ? get_record_name(g) : "");
    return true;
  });
  return out;
}

std::size_t triangles() {
  std::size_t n = 0;
  if (!model_buffer) return n;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) n += c->tri_count;
    return true;
  });
  return n;
}

// The tree's group nodes in order.
std::vector<ModelNode*> group_nodes() {
  std::vector<ModelNode*> out;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->tree_kind == 2) out.push_back(n);
  return out;
}

void select_only(std::vector<ModelNode*> nodes) {
  selection_clear();
  for (ModelNode* n : nodes) selection_add(n);
  current_node = nodes.empty() ? nullptr : nodes.front();
}

struct MenuItem {
  std::string text;
  bool enabled;
};

MenuItem update(int command) {
  wxUpdateUIEvent e(command);
  if (command == ID_EDIT_UNDO) OnUpdateEditUndo(e);
  if (command == ID_EDIT_REDO) OnUpdateEditRedo(e);
  return {e.GetText().utf8_string(), e.GetEnabled()};
}

void bind_key(int command, int code, const char* name) {
  ShortcutEntry entry;
  entry.key_code = code;
  entry.key_name = name;
  entry.ctrl = 1;
  entry.command_id = command;
  shortcut_table().push_back(entry);
}

class DocEditTest : public ModelFileTest {
 protected:
  DocEditTest() : ModelFileTest("doc_edit_test", {276, 313, 315, 2089, 2773, 3301, 3434}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no_cancel = scripted_answer;
    s.msg_box_yes_no = [](const char* t) { return scripted_answer(t) == 1 ? 1 : 0; };
    s.msg_box_ok = record_box;
    s.msg_box_warn = record_box;
  }
  void SetUp() override {
    ModelFileTest::SetUp();
    if (data("").empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    shell_values_reset();
    operation_values_reset();
    undo_history().Init();
    undo_view_hooks_reset();
    view_panes_reset();
    shortcuts_free();
    g_edition = {2, 1, 0, 0};
    g_switches = CommandSwitches{};
    g_switches.quiet_mode_flag = 1;
    g_scripted_answers.clear();
    g_scripted_questions.clear();
    g_boxes.clear();
    set_doc_dialogs(&dialogs_);
    doc_ = std::make_unique<CShellDoc>();
    doc_->OnNewDocument();
  }
  void TearDown() override {
    doc_.reset();
    set_doc_dialogs(nullptr);
    undo_history().ClearAll();
    undo_view_hooks_reset();
    shortcuts_free();
    ResetOperationStatus(1);
    model_list_free();
    model_release_meshes();
    model_state_reset();
    core_memory_reset();
    temp_files_reset();
    edition_reset();
    ModelFileTest::TearDown();
  }
  // Opens the first file, inserts the others: one group each.
  void load(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_EQ(doc_->LoadMyDocument(data(name), 0, nullptr, nullptr, 1), 1);
    doc_->SetModifiedFlag(0);
  }

  bool paste_enabled() const { return edit_command_enabled(ID_EDIT_PASTE, &doc_->m_clipboard); }

  NoDialogs dialogs_;
  std::unique_ptr<CShellDoc> doc_;
};

// ---- Undo and Redo menu texts -------------------------------------------------------

TEST(UndoItemText, NamesTheStepAndTheKey) {
  const std::string step = "Delete";
  struct Row {
    const char* menu;
    const std::string* step;
    const char* key;
    const char* text;
  } rows[] = {
      {"&Undo\tCtrl+Z", &step, "Ctrl+Z", "&Undo Delete\tCtrl+Z"},
      {"&Undo\tCtrl+Z", nullptr, "Ctrl+Z", "&Undo\tCtrl+Z"},
      {"&Undo\tCtrl+Z", &step, "", "&Undo Delete"},
      {"&Undo", nullptr, "", "&Undo"},
      {"&Redo\tCtrl+Y", &step, "Ctrl+Shift+Y", "&Redo Delete\tCtrl+Shift+Y"},
  };
  for (const Row& r : rows) EXPECT_EQ(undo_item_text(r.menu, r.step, r.key), r.text) << r.text;
}

// The items as the frame updates them: the step's name, the bound key, and
// both disabled while the program is busy.
TEST_F(DocEditTest, UndoAndRedoItemsNameTheirStep) {
  load({"openscad/LetterBlock.stl"});
  select_only({group_nodes().at(0)});
  struct Row {
    bool key;
    bool deleted;  // a Delete was done
    bool undone;   // and undone
    bool busy;
    MenuItem undo, redo;
  } rows[] = {
      {true, false, false, false, {"&Undo\tCtrl+Z", false}, {"&Redo\tCtrl+Y", false}},
      {false, false, false, false, {"&Undo", false}, {"&Redo", false}},
      {true, true, false, false, {"&Undo Delete\tCtrl+Z", true}, {"&Redo\tCtrl+Y", false}},
      {false, true, false, false, {"&Undo Delete", true}, {"&Redo", false}},
      {true, true, false, true, {"&Undo Delete\tCtrl+Z", false}, {"&Redo\tCtrl+Y", false}},
      {true, true, true, false, {"&Undo\tCtrl+Z", false}, {"&Redo Delete\tCtrl+Y", true}},
      {true, true, true, true, {"&Undo\tCtrl+Z", false}, {"&Redo Delete\tCtrl+Y", false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.undo.text + " / " + r.redo.text);
    doc_->OnNewDocument();
    undo_history().ClearAll();
    shortcuts_free();
    if (r.key) {
      bind_key(ID_EDIT_UNDO, 'Z', "Z");
      bind_key(ID_EDIT_REDO, 'Y', "Y");
    }
    if (r.deleted) {
      load({"openscad/LetterBlock.stl"});
      select_only({group_nodes().at(0)});
      doc_->OnEditDelete();
      if (r.undone) doc_->OnEditUndo();
    }
    if (r.busy) ResetOperationStatus(0);
    const MenuItem undo = update(ID_EDIT_UNDO);
    const MenuItem redo = update(ID_EDIT_REDO);
    ResetOperationStatus(1);
    EXPECT_EQ(undo.text, r.undo.text);
    EXPECT_EQ(undo.enabled, r.undo.enabled);
    EXPECT_EQ(redo.text, r.redo.text);
    EXPECT_EQ(redo.enabled, r.redo.enabled);
  }
}

// Delete with the history on asks nothing; Undo brings the group back with
// its triangles, Redo deletes it again.
TEST_F(DocEditTest, DeleteThenUndoAndRedo) {
  load({"openscad/LetterBlock.stl", "admesh/block.stl"});
  const std::vector<std::string> both = group_names();
  ASSERT_EQ(both.size(), 2u);
  const std::size_t all = triangles();
  select_only({group_nodes().at(1)});
  doc_->OnEditDelete();
  EXPECT_TRUE(g_scripted_questions.empty());
  EXPECT_EQ(group_names(), std::vector<std::string>{both[0]});
  EXPECT_EQ(triangles(), all - 12);
  EXPECT_TRUE(doc_->IsModified());
  // The group before it takes its place.
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), model_node_entity(group_nodes().at(0)));

  doc_->OnEditUndo();
  EXPECT_EQ(group_names(), both);
  EXPECT_EQ(triangles(), all);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), model_node_entity(group_nodes().at(1)));

  doc_->OnEditRedo();
  EXPECT_EQ(group_names(), std::vector<std::string>{both[0]});
  EXPECT_EQ(triangles(), all - 12);
}

// With STG_UNDO_RESULT_FIT off the camera stays exactly where it was before
// Undo; with it on it follows the view the step recorded.
TEST_F(DocEditTest, UndoResultFitDecidesTheCamera) {
  undo_view_hooks().save_view = [](ViewRecord& r) {
    for (int k = 0; k < 3; ++k) r.cameras[0][2 + k] = static_cast<float>(view_panes().camera[0].eye[k]);
  };
  undo_view_hooks().restore_view = [](const ViewRecord& r) {
    for (int k = 0; k < 3; ++k) view_panes().camera[0].eye[k] = r.cameras[0][2 + k];
  };
  for (int fit : {0, 1}) {
    SCOPED_TRACE(fit);
    doc_->OnNewDocument();
    load({"openscad/LetterBlock.stl", "admesh/block.stl"});
    undo_history().ClearAll();
    operation_values().undo_result_fit = fit;
    view_panes().camera[0].eye = {1, 2, 3};
    select_only({group_nodes().at(1)});
    doc_->OnEditDelete();  // the step records eye 1 2 3
    view_panes().camera[0].eye = {7.25, 8.5, 9.75};
    view_panes().camera[0].target = {0.5, 0.25, 0.125};
    const ViewPanes before = view_panes();
    doc_->OnEditUndo();
    ASSERT_EQ(group_names().size(), 2u);
    if (fit) {
      EXPECT_EQ(view_panes().camera[0].eye, (std::array<double, 3>{1, 2, 3}));
    } else {
      EXPECT_EQ(view_panes().camera[0].eye, before.camera[0].eye);
      EXPECT_EQ(view_panes().camera[0].target, before.camera[0].target);
      EXPECT_EQ(view_panes().half_extent, before.half_extent);
    }
  }
}

// ---- Clipboard ---------------------------------------------------------------------------

TEST_F(DocEditTest, CopyOfTheRootIsRefused) {
  load({"openscad/LetterBlock.stl"});
  select_only({model_list_head});
  const std::vector<int32_t> words(model_buffer, rec_end(model_buffer));
  doc_->OnEditCopy();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Can not cut or copy root."});
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), words);
  EXPECT_TRUE(doc_->m_clipboard.file.empty());
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_FALSE(paste_enabled());
}

// Paste wants one item at most, an idle program and records in the
// clipboard; two pastes give two copies.
TEST_F(DocEditTest, PasteRuleAndTwoPastesGiveTwoCopies) {
  load({"openscad/LetterBlock.stl", "admesh/block.stl"});
  select_only({group_nodes().at(1)});
  EXPECT_FALSE(paste_enabled());  // empty clipboard
  EXPECT_TRUE(edit_command_enabled(ID_EDIT_COPY, nullptr));
  doc_->OnEditCopy();
  ASSERT_TRUE(g_boxes.empty()) << g_boxes.front();
  EXPECT_TRUE(paste_enabled());
  select_only(group_nodes());
  EXPECT_FALSE(paste_enabled());  // two items
  select_only({model_list_head});
  ResetOperationStatus(0);
  EXPECT_FALSE(paste_enabled());  // busy
  EXPECT_FALSE(edit_command_enabled(ID_EDIT_COPY, nullptr));
  EXPECT_FALSE(edit_command_enabled(ID_EDIT_DELETE, nullptr));
  ResetOperationStatus(1);
  ASSERT_TRUE(paste_enabled());

  const std::size_t all = triangles();
  doc_->OnEditPaste();
  select_only({model_list_head});
  doc_->OnEditPaste();
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
  EXPECT_EQ(group_names().size(), 4u);
  EXPECT_EQ(triangles(), all + 24);
  EXPECT_TRUE(doc_->IsModified());
  // Each paste is a step.
  std::string name;
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Paste");
}

// ---- Duplicate ---------------------------------------------------------------------------

bool run_command(CShellDoc& doc, int id) {
  wxCommandEvent e(wxEVT_MENU, id);
  return doc.ProcessEvent(e);
}

MeshContext* group_mesh(std::size_t i) {
  return mesh_context_from_handle(get_record_word26_ptr(model_node_entity(group_nodes().at(i))));
}

// The corners of the triangles of the i-th group's mesh, sorted.
std::vector<std::array<double, 3>> corners(std::size_t i) {
  int32_t* group = model_node_entity(group_nodes().at(i));
  TriCell* list = nullptr;
  int count = 0;
  icktxt_collect_triangles(group, &list, &count, nullptr);
  std::vector<std::array<double, 3>> out;
  for (TriCell* c = list; c; c = c->next)
    for (const MeshVertex* v : c->tri->topo->v) out.push_back({v->x, v->y, v->z});
  trilist_free(&list, mesh_context_from_handle(get_record_word26_ptr(group)));
  std::sort(out.begin(), out.end());
  return out;
}

// A part of a triangle model is copied right after itself with a mesh of its
// own, the whole model part by part at its end; a single object of a
// triangle model stays refused. Each copy is one undo step.
TEST_F(DocEditTest, DuplicateGivesTriangleModelsMeshesOfTheirOwn) {
  load({"openscad/LetterBlock.stl", "admesh/block.stl"});
  const std::vector<std::string> both = group_names();
  ASSERT_EQ(both.size(), 2u);
  const std::size_t all = triangles();

  ModelNode* object = nullptr;
  for (ModelNode* n = model_list_head; n && !object; n = n->next)
    if (listdepth_of_subtype(rec_subtype(model_node_entity(n))) == LEVEL_OBJECT) object = n;
  ASSERT_NE(object, nullptr);
  select_only({object});
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_DUPLICATE));
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_DUPLICATE));
  EXPECT_EQ(group_names(), both);

  select_only({group_nodes().at(1)});
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_DUPLICATE));
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_DUPLICATE));
  ASSERT_TRUE(g_boxes.empty()) << g_boxes.front();
  EXPECT_EQ(group_names(), (std::vector<std::string>{both[0], both[1], both[1]}));
  EXPECT_EQ(triangles(), all + 12);
  ASSERT_NE(group_mesh(2), nullptr);
  EXPECT_NE(group_mesh(2), group_mesh(1));
  EXPECT_EQ(group_mesh(2)->tri_count, 12u);
  EXPECT_EQ(corners(1), corners(2));
  EXPECT_TRUE(doc_->IsModified());
  std::string name;
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Duplicate");
  // The copy goes alone: the original keeps its triangles.
  select_only({group_nodes().at(2)});
  doc_->OnEditDelete();
  EXPECT_EQ(group_names(), both);
  EXPECT_EQ(triangles(), all);
  EXPECT_EQ(group_mesh(1)->tri_count, 12u);

  select_only({model_list_head});
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_DUPLICATE));
  EXPECT_EQ(group_names(), (std::vector<std::string>{both[0], both[1], both[0], both[1]}));
  EXPECT_EQ(triangles(), 2 * all);
  doc_->OnEditUndo();
  EXPECT_EQ(group_names(), both);
  EXPECT_EQ(triangles(), all);
}

// Show Fix Point toggles with its check mark; To Viewing Plane makes the
// active pane's viewing plane the user plane.
TEST_F(DocEditTest, ShowFixPointAndViewingPlaneCommands) {
  load({"admesh/block.stl"});
  select_only({group_nodes().at(0)});
  const auto checked = [&](int id) {
    wxUpdateUIEvent e(id);
    doc_->ProcessEvent(e);
    return std::make_pair(e.GetEnabled(), e.GetChecked());
  };
  fixpoint_state_reset();
  EXPECT_EQ(checked(ID_TRANS_FIXP_SHOW), std::make_pair(true, false));
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_FIXP_SHOW));
  EXPECT_TRUE(get_show_fixpoint());
  EXPECT_EQ(checked(ID_TRANS_FIXP_SHOW), std::make_pair(true, true));
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_FIXP_SHOW));
  EXPECT_FALSE(get_show_fixpoint());

  user_plane_reset();
  TransformPanes panes;
  panes.pane[0].eye = {0, -10, 0};
  panes.pane[0].target = {0, 0, 0};
  panes.pane[0].up = {0, 0, 1};
  set_transform_panes(panes);
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_REFPL_VIEW));
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_REFPL_VIEW));
  EXPECT_TRUE(is_user_plane_defined());
  EXPECT_EQ(user_plane().kind, 4);
  EXPECT_EQ(std::vector<double>(user_plane().n, user_plane().n + 3), (std::vector<double>{0, -1, 0}));
  ResetOperationStatus(0);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REFPL_VIEW));  // busy
  EXPECT_FALSE(checked(ID_TRANS_FIXP_SHOW).first);
  ResetOperationStatus(1);
  user_plane_reset();
  set_transform_panes(TransformPanes{});
  fixpoint_state_reset();
}

// To Triangle: a pick mode in the single view, not while a macro is
// recorded; one triangle picked and confirmed makes the plane through it the
// user plane, and the view comes back to Select.
TEST_F(DocEditTest, ReferencePlaneToATrianglePickedInTheView) {
  load({"admesh/block.stl"});
  select_only({group_nodes().at(0)});
  user_plane_reset();
  transform_state_reset();
  view_state_stack_reset();
  transform_link_install();
  transform_view_services().pick_triangle = [](int, int, double out[3][3]) {
    const double t[3][3] = {{0, 0, 1}, {0, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) out[i][k] = t[i][k];
    return 1;
  };
  const auto enabled = [&] {
    wxUpdateUIEvent e(ID_TRANS_REFPL_TRIANGLE);
    doc_->ProcessEvent(e);
    return e.GetEnabled();
  };
  view_panes().four_view = 1;
  EXPECT_FALSE(enabled());
  view_panes().four_view = 0;
  macro_recording = 1;
  EXPECT_FALSE(enabled());
  macro_recording = 0;
  ASSERT_TRUE(enabled());

  ASSERT_TRUE(run_command(*doc_, ID_TRANS_REFPL_TRIANGLE));
  EXPECT_EQ(transform_runtime().state, XF_REFPL_TRIANGLE);
  EXPECT_EQ(get_view_state(), STATE_TRANSFORM);
  transform_pick_button_up(1, 40, 40);
  EXPECT_EQ(get_setrefptr_step(), 4);
  EXPECT_FALSE(is_user_plane_defined());
  transform_pick_button_up(3, 40, 40);  // the right button confirms too
  EXPECT_EQ(get_setrefptr_step(), 1);
  EXPECT_EQ(transform_runtime().state, XF_NONE);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(user_plane().kind, 5);
  EXPECT_EQ(std::vector<double>(user_plane().n, user_plane().n + 3), (std::vector<double>{-1, 0, 0}));

  transform_state_reset();
  transform_view_services_reset();
  view_state_stack_reset();
  interaction_state_hooks_reset();
  user_plane_reset();
}

// The corners of the first group's mesh at 1e-3, sorted.
std::vector<std::array<double, 3>> rounded(std::vector<std::array<double, 3>> c) {
  for (auto& p : c)
    for (double& v : p) v = std::round(v * 1000) / 1000 + 0.0;
  std::sort(c.begin(), c.end());
  return c;
}

// Point to Point and Plane to Plane through the menu commands: picks on the
// background change nothing; the move is one Move step, the rotation turns
// the triangle model in the Rotate step its command recorded first.
TEST_F(DocEditTest, PointToPointAndPlaneToPlanePickedInTheView) {
  load({"admesh/block.stl"});
  select_only({group_nodes().at(0)});
  transform_state_reset();
  view_state_stack_reset();
  transform_link_install();
  // Pixel x 1, 2, 3 shows the points below; elsewhere nothing.
  transform_view_services().pick_point = [](int x, int, double out[3]) {
    const double p[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}};
    if (x < 1 || x > 3) return 0;
    for (int k = 0; k < 3; ++k) out[k] = p[x - 1][k] * (x == 1 ? 10 : 1);
    return 1;
  };
  const auto before = corners(0);
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(pick_transform_command_enabled(ID_TRANS_MOVE_PTTOPT));
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_MOVE_PTTOPT));
  EXPECT_EQ(transform_runtime().state, XF_MOVE_PTTOPT);
  EXPECT_EQ(get_view_state(), STATE_TRANSFORM);
  transform_pick_button_up(1, 50, 50);  // nothing there
  EXPECT_EQ(get_pttopt_step(), 1);
  transform_pick_button_up(1, 2, 0);  // (0, 0, 0)
  transform_pick_button_up(1, 50, 50);
  EXPECT_EQ(get_pttopt_step(), 2);
  transform_pick_button_up(1, 1, 0);  // (10, 0, 0)
  EXPECT_EQ(corners(0), before);
  transform_pick_button_up(1, 50, 50);  // confirms
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  std::vector<std::array<double, 3>> moved = before;
  for (auto& p : moved) p[0] += 10;
  EXPECT_EQ(rounded(corners(0)), rounded(moved));
  std::string name;
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Move");

  double f[3];
  ASSERT_TRUE(get_rotate_fixpoint(f));
  set_work_plane(2);
  static std::vector<std::string> bars;
  bars.clear();
  rotate_bar_hooks().show = [](int state) { bars.push_back("show " + std::to_string(state)); };
  rotate_bar_hooks().hide = [](int state) { bars.push_back("hide " + std::to_string(state)); };
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_ROTATE_TRIANG));
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Rotate");
  EXPECT_EQ(transform_runtime().state, XF_ROTATE_TRIANG);
  for (int x : {1, 2, 3, 50}) transform_pick_button_up(1, x, 0);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  // Normal -Z onto +Y: 90 degrees about +X about the fix point.
  std::vector<std::array<double, 3>> turned = moved;
  for (auto& p : turned) p = {p[0], f[1] - (p[2] - f[2]), f[2] + (p[1] - f[1])};
  EXPECT_EQ(rounded(corners(0)), rounded(turned));
  EXPECT_EQ(bars, (std::vector<std::string>{"show 11", "hide 11"}));
  rotate_bar_hooks_reset();
  doc_->OnEditUndo();
  EXPECT_EQ(rounded(corners(0)), rounded(moved));

  // A fix point picked on the model is what Freeze freezes.
  fixpoint_state_reset();
  ASSERT_TRUE(start_transform_pick_mode(XF_FIXP_SELECT, false));
  transform_pick_button_up(1, 3, 0);  // (0, 1, 0)
  EXPECT_EQ(get_fixpoint_mode(), 4);
  ASSERT_TRUE(run_command(*doc_, ID_TRANS_FIXP_FREEZE));
  ASSERT_TRUE(get_scale_fixpoint(f));
  EXPECT_EQ(std::vector<double>(f, f + 3), (std::vector<double>{0, 1, 0}));
  fixpoint_state_reset();

  // The interactive fix point runs in the four-pane layout too.
  view_panes().four_view = 1;
  EXPECT_FALSE(pick_transform_command_enabled(ID_TRANS_ROTATE_FACET));
  EXPECT_TRUE(pick_transform_command_enabled(ID_TRANS_FIXP_INTER));
  view_panes().four_view = 0;

  set_work_plane(1);
  transform_state_reset();
  transform_view_services_reset();
  view_state_stack_reset();
  interaction_state_hooks_reset();
}

// Delete at the root: Cancel does nothing, No empties the model, Yes starts
// a new one.
TEST_F(DocEditTest, DeleteAtTheRootAsksWhatToDo) {
  struct Row {
    int answer;
    std::size_t groups;
    bool modified;
  } rows[] = {{2, 2, false}, {0, 0, true}, {1, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.answer);
    doc_->OnNewDocument();
    load({"openscad/LetterBlock.stl", "admesh/block.stl"});
    select_only({model_list_head});
    g_scripted_questions.clear();
    g_scripted_answers = {r.answer};
    doc_->OnEditDelete();
    ASSERT_EQ(g_scripted_questions.size(), 1u);
    EXPECT_NE(g_scripted_questions[0].find("You have chosen to delete the whole model."), std::string::npos);
    EXPECT_EQ(group_names().size(), r.groups);
    EXPECT_EQ(doc_->IsModified(), r.modified);
    if (r.answer == 0) {
      // Nothing left, and the delete can be undone.
      EXPECT_TRUE(model_is_empty());
      doc_->OnEditUndo();
      EXPECT_EQ(group_names().size(), 2u);
    }
  }
}

// With the history off Delete names the object and does nothing on No.
TEST_F(DocEditTest, DeleteWithTheHistoryOffAsks) {
  undo_history().SetOptions(0, 20);
  load({"openscad/LetterBlock.stl", "admesh/block.stl"});
  select_only({group_nodes().at(1)});
  const std::string name = group_nodes().at(1)->name;
  g_scripted_answers = {0};
  doc_->OnEditDelete();
  ASSERT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(g_scripted_questions[0], "Are you sure you want to delete object:\r\n\t\"" + name + "\"");
  EXPECT_EQ(group_names().size(), 2u);
  g_scripted_answers = {1};
  select_only({group_nodes().at(1)});
  doc_->OnEditDelete();
  EXPECT_EQ(group_names().size(), 1u);
}

// Cut of several groups rebuilds the tree, selects the group before them,
// and leaves the document modified; a paste brings them back.
TEST_F(DocEditTest, CutOfSeveralGroupsReselectsTheirNeighbour) {
  load({"openscad/LetterBlock.stl", "admesh/block.stl", "admesh/block.stl"});
  const std::vector<std::string> names = group_names();
  ASSERT_EQ(names.size(), 3u);
  const std::size_t all = triangles();
  std::vector<ModelNode*> nodes = group_nodes();
  select_only({nodes[1], nodes[2]});
  doc_->OnEditCut();
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
  EXPECT_EQ(group_names(), std::vector<std::string>{names[0]});
  EXPECT_EQ(triangles(), all - 24);
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(current_node, group_nodes().at(0));
  EXPECT_EQ(selection_count(), 1);
  select_only({model_list_head});
  doc_->OnEditPaste();
  EXPECT_EQ(group_names().size(), 3u);
  EXPECT_EQ(triangles(), all);
}

// Cut of one group: the group before it becomes current.
TEST_F(DocEditTest, CutOfOneGroupSelectsTheOneBefore) {
  load({"openscad/LetterBlock.stl", "admesh/block.stl"});
  select_only({group_nodes().at(1)});
  doc_->OnEditCut();
  EXPECT_EQ(group_names().size(), 1u);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(current_node, group_nodes().at(0));
  EXPECT_TRUE(doc_->IsModified());
  std::string name;
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Cut");
}

// ---- Show Object, the selection's shading and Rename ------------------------------

// Gives every node an item, as the tree control does.
class ItemSink : public ModelTreeSink {
 public:
  void* AddItem(void*, const TreeItemSpec&) override { return reinterpret_cast<void*>(++items_); }

 private:
  std::uintptr_t items_ = 0;
};

bool enabled_in(CShellDoc& doc, int command) {
  wxUpdateUIEvent e(command);
  doc.ProcessEvent(e);
  return e.GetSetEnabled() && e.GetEnabled();
}

// The rules as the frame asks the document, on LetterBlock.stl twice with
// the tree's items: Rename wants one group, no macro recording, an item and
// an idle program.
TEST_F(DocEditTest, DisplayAndRenameRules) {
  load({"openscad/LetterBlock.stl", "openscad/LetterBlock.stl"});
  model_list_free();
  ItemSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  const std::vector<ModelNode*> groups = group_nodes();
  ASSERT_EQ(groups.size(), 2u);
  ModelNode* object = groups[0]->next;
  ASSERT_TRUE(object && object->tree_kind == 0 && model_node_entity(object));
  struct Row {
    const char* name;
    std::vector<ModelNode*> selected;
    bool recording, busy, no_item;
    bool show, rename;
  } rows[] = {
      {"one group", {groups[0]}, false, false, false, true, true},
      {"nothing selected", {}, false, false, false, false, false},
      {"an object", {object}, false, false, false, true, false},
      {"the root", {model_list_head}, false, false, false, true, false},
      {"two groups", {groups[0], groups[1]}, false, false, false, true, false},
      {"macro recording", {groups[0]}, true, false, false, true, false},
      {"busy", {groups[0]}, false, true, false, true, false},
      {"no tree item", {groups[1]}, false, false, true, true, false},
  };
  for (const Row& r : rows) {
    select_only(r.selected);
    macro_recording = r.recording ? 1 : 0;
    if (r.busy) SetOperationStatus(kOperationBusy, "busy");
    void* const item = groups[1]->tree_item;
    if (r.no_item) groups[1]->tree_item = nullptr;
    EXPECT_EQ(enabled_in(*doc_, ID_VIEW_DISPLOBJECT), r.show) << r.name;
    EXPECT_EQ(enabled_in(*doc_, ID_EDIT_RENAME), r.rename) << r.name;
    for (int id : {ID_OBJ_SHADED, ID_OBJ_WIREFRAME, ID_OBJ_SHADEDANDWF})
      EXPECT_TRUE(enabled_in(*doc_, id)) << r.name << " " << id;
    groups[1]->tree_item = item;
    ResetOperationStatus(1);
    macro_recording = 0;
  }
}

// Show Object and the three shadings take part in macros; Rename does not.
// Without a tree control they change nothing else.
TEST_F(DocEditTest, DisplayCommandsRecordTheirMacroLines) {
  load({"openscad/LetterBlock.stl"});
  select_only({group_nodes().at(0)});
  static std::vector<std::string> lines;
  lines.clear();
  macro_services().write_line = [](std::string_view line) { lines.emplace_back(line); };
  macro_recording = 1;
  const int commands[] = {ID_VIEW_DISPLOBJECT, ID_OBJ_SHADED, ID_OBJ_WIREFRAME, ID_OBJ_SHADEDANDWF,
                          ID_EDIT_RENAME};
  for (int id : commands) {
    wxCommandEvent e(wxEVT_MENU, id);
    EXPECT_TRUE(doc_->ProcessEvent(e)) << id;
  }
  macro_recording = 0;
  macro_services_reset();
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int id = commands[i];
    const std::string head = lines[i].substr(0, lines[i].find(','));
    EXPECT_TRUE(head == std::to_string(id) || command_id_by_symbol(head) == id) << lines[i];
  }
  EXPECT_FALSE(doc_->IsModified());
}

// ---- Numeric transforms ---------------------------------------------------------------

// The scale dialog's answer: the extents it was shown, the factors of OK.
struct ScaleAnswer {
  std::vector<std::array<double, 3>> shown;
  double factor = 0;  // 0: Cancel
};
ScaleAnswer g_scale;

int answer_scale(const double extents[3], double* sx, double* sy, double* sz) {
  g_scale.shown.push_back({extents[0], extents[1], extents[2]});
  if (g_scale.factor == 0) return 0;
  *sx = *sy = *sz = g_scale.factor;
  return 1;
}

int answer_rotate(int* axis, double* angle) {
  *axis = 3;
  *angle = 90;
  return 1;
}

// Scale and Rotate > Numeric reach their dialogs through the hooks: the
// dialog is shown the part's extents, OK transforms it as one undo step,
// Cancel changes nothing.
TEST_F(DocEditTest, NumericScaleAndRotateUseTheirDialogs) {
  load({"openscad/LetterBlock.stl"});
  select_only({group_nodes().at(0)});
  transform_dialog_hooks_reset();
  transform_dialog_hooks().scale = answer_scale;
  g_scale = {};
  // Without a dialog installed the command is a Cancel.
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_ROTATE_NUMERIC));
  run_transform_command(ID_TRANS_ROTATE_NUMERIC);
  EXPECT_EQ(undo_history().UndoName(nullptr), 0);

  g_scale.factor = 0.5;
  run_transform_command(ID_TRANS_SCALE_NUMERIC);
  std::string name;
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Scale");
  g_scale.factor = 0;
  run_transform_command(ID_TRANS_SCALE_NUMERIC);
  transform_dialog_hooks().rotate = answer_rotate;
  run_transform_command(ID_TRANS_ROTATE_NUMERIC);
  run_transform_command(ID_TRANS_SCALE_NUMERIC);
  ASSERT_EQ(g_scale.shown.size(), 3u);
  const auto& a = g_scale.shown[0];
  const auto& half = g_scale.shown[1];
  const auto& turned = g_scale.shown[2];
  for (int k = 0; k < 3; ++k) {
    ASSERT_GT(a[k], 0);
    EXPECT_NEAR(half[k], a[k] / 2, 1e-5 * a[k]) << k;
  }
  // A quarter turn about Z swaps the X and Y extents.
  EXPECT_NEAR(turned[0], half[1], 1e-4 * a[1]);
  EXPECT_NEAR(turned[1], half[0], 1e-4 * a[0]);
  EXPECT_NEAR(turned[2], half[2], 1e-4 * a[2]);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
  transform_dialog_hooks_reset();
}

// A 20 mm cube away from the origin, as a file of its own.
void write_cube_stl(const fs::path& path, float lo, float size) {
  const float a = lo, b = lo + size;
  const float c[8][3] = {{a, a, a}, {b, a, a}, {b, b, a}, {a, b, a}, {a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}};
  static constexpr int kFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::ofstream out(path);
  out << "solid cube\n";
  for (const auto& f : kFaces) {
    out << "facet normal 0 0 0\nouter loop\n";
    for (int v : f) out << "vertex " << c[v][0] << ' ' << c[v][1] << ' ' << c[v][2] << '\n';
    out << "endloop\nendfacet\n";
  }
  out << "endsolid cube\n";
}

// Transform > Move > To Origin on a loaded triangle model: its fix point
// (the box centre) goes to the origin, as one undo step.
TEST_F(DocEditTest, MoveToOriginCentresTheModel) {
  const fs::path file = dir_ / "cube20.stl";
  write_cube_stl(file, 10, 20);
  ASSERT_EQ(doc_->LoadMyDocument(file.string(), 0, nullptr, nullptr, 1), 1);
  select_only({group_nodes().at(0)});
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_MOVE_TO_ORIGIN));
  ASSERT_EQ(run_transform_command(ID_TRANS_MOVE_TO_ORIGIN), 1) << (g_boxes.empty() ? "" : g_boxes[0]);
  float box[6];
  ASSERT_TRUE(get_selection_box(box));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(box[k], -10, 1e-4) << k;
    EXPECT_NEAR(box[k + 3], 10, 1e-4) << k;
  }
  std::string name;
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Move");
  EXPECT_FALSE(TransformActive());
  EXPECT_EQ(transform_runtime().state, 0);
  // While a macro is recorded the command is off.
  macro_recording = 1;
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_MOVE_TO_ORIGIN));
  macro_recording = 0;
}


// From image on an empty model: the relief is a triangle shell of its
// "Triangles" group (it verifies and saves like any mesh), with no undo step.
TEST_F(DocEditTest, FromImageMakesTheReliefATriangleShell) {
  std::vector<uint8_t> px(4 * 3 * 3);
  for (std::size_t k = 0; k < px.size(); ++k) px[k] = static_cast<uint8_t>(20 * k);
  ASSERT_EQ(write_png_file(px.data(), 4, 3, 3, dir_ / "p.png"), 1);
  ASSERT_EQ(load_relief_image(dir_, "p.png"), 1);
  view_hooks().add_primitive_to_model = add_primitive_to_model;
  ASSERT_EQ(run_loaded_image_relief(), 1) << (g_boxes.empty() ? "" : g_boxes[0]);
  view_hooks().add_primitive_to_model = nullptr;
  free_relief_image();
  EXPECT_EQ(group_names(), (std::vector<std::string>{"Triangles"}));
  ASSERT_NE(group_mesh(0), nullptr);
  EXPECT_EQ(group_mesh(0)->tri_count, 12u);
  EXPECT_EQ(rec_subtype(model_node_entity(group_nodes().at(0))), ICKTXT);
  EXPECT_EQ(corners(0).size(), 36u);
  EXPECT_TRUE(doc_->IsModified());
  std::string name;
  EXPECT_EQ(undo_history().UndoName(&name), 0);
}

// ---- The render sheet's undo step ---------------------------------------------------

// A group of one flat Bezier patch, its node current and alone selected.
int32_t* patch_group() {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(h.data(), NODE, GROUP);
  int32_t* g = lastinsert(nullptr, model_buffer, h.data());
  std::vector<int32_t> s(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(s.data(), NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    std::vector<int32_t> row(static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)), 0);
    init_record(row.data(), BEZ_CTRL3, CONTROL);
    for (int j = 0; j < 4; ++j)
      for (float c : {float(j), float(i), 0.0f}) row.push_back(float_word(c));
    row[W_DATALEN] = 12;
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - s[W_HEADLEN];
  lastinsert(g, model_buffer, s.data());
  return g;
}

TEST_F(DocEditTest, TheRenderSheetUndoesItsTextureChangesOnCancel) {
  int32_t* g = patch_group();
  doc_->RebuildModelTree(1, 0, g, 1, 1);
  ASSERT_TRUE(texture_page_applicable());
  const int steps = undo_history().count();
  render_sheet_begin_undo();
  ASSERT_EQ(undo_history().count(), steps + 1);
  ASSERT_EQ(add_texture_area_to_selection(), 1);
  ASSERT_TRUE(has_texture_list(rec_data(rec_data(model_buffer))));
  render_sheet_undo_changes();
  EXPECT_FALSE(has_texture_list(rec_data(rec_data(model_buffer))));
  std::string name;
  EXPECT_EQ(undo_history().RedoName(&name), 0);

  // Opened and closed without changes: the step goes again.
  const int now = undo_history().count();
  render_sheet_begin_undo();
  render_sheet_drop_undo();
  EXPECT_EQ(undo_history().count(), now);

  // On one surface the page keeps its own copy: no step.
  ModelNode* surface = model_node_find(rec_data(rec_data(model_buffer)));
  ASSERT_NE(surface, nullptr);
  select_only({surface});
  render_sheet_begin_undo();
  EXPECT_EQ(undo_history().count(), now);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

}  // namespace

}  // namespace app_doc_edit_test
