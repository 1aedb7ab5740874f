// The surface edition's variant rows and the small surface commands (Macro
// Selection, Show Triangular, Volume..., Paste to Array) through their menu
// rows, with the program's document for the model tree and the clipboard.
#include "commands/surface_variant_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/primitive_commands.h"
#include "app/small_dialog_hooks.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "transform/model_utils.h"

namespace commands_surface_variant_commands_test {

namespace fs = std::filesystem;

namespace {

// A 4 x 4 Bezier patch over [0, 10] x [0, 10]; with collapsed, its first
// row is one point (a three-sided patch).
Words patch(bool collapsed) {
  Words s = record_header(NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 4; ++j) {
      const bool apex = collapsed && i == 0;
      xs.insert(xs.end(), {apex ? 5.0f : 10.0f * j / 3, 10.0f * i / 3, 0});
    }
    Words row = point_list(BEZ_CTRL3, CONTROL, 12, xs);
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - s[W_HEADLEN];
  return s;
}

int g_dialogs = 0;
int g_array_used[3] = {1, 0, 0};
int g_array_count[3] = {3, 5, 5};
int g_trimmed = 0, g_untrimmed = 0;
double g_target_factor = 2.0;

int array_dialog(int used[3], int count[3], float offset[3]) {
  ++g_dialogs;
  for (int k = 0; k < 3; ++k) {
    used[k] = g_array_used[k];
    count[k] = g_array_count[k];
    offset[k] = 1.0f;
  }
  return 1;
}

class SurfaceVariantCommands : public DocumentCommandTest {
 protected:
  SurfaceVariantCommands() : DocumentCommandTest("surface_variant_commands_test", {}) {}

  void SetUp() override {
    DocumentCommandTest::SetUp();
    small_dialog_hooks_reset();
    model_utility_services_reset();
    g_dialogs = 0;
    g_array_used[0] = 1, g_array_used[1] = 0, g_array_used[2] = 0;
    g_array_count[0] = 3, g_array_count[1] = 5, g_array_count[2] = 5;
    g_target_factor = 2.0;
  }
  void TearDown() override {
    small_dialog_hooks_reset();
    model_utility_services_reset();
    primitive_dialog_hooks_reset();
    free_contexts(model_buffer);
    DocumentCommandTest::TearDown();
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }
  // A group with a curve set of two 7-point sections; the set's offset.
  std::ptrdiff_t add_sections() {
    const std::ptrdiff_t g = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
    Words set = record_header(NODE, CURVESET3D);
    set_record_name(set.data(), "ribs");
    entity_set_kind(set.data(), 31);
    const std::ptrdiff_t s = lastinsert(model_buffer + g, model_buffer, set.data()) - model_buffer;
    lastinsert(model_buffer + s, model_buffer, section_curve(7, 0).data());
    lastinsert(model_buffer + s, model_buffer, section_curve(7, 10).data());
    current_document()->RebuildModelTree(1, 0, model_buffer + s, 1, 1);
    return s;
  }
  // LetterBlock's shell made current; false without the file.
  bool letter_block_shell() {
    int32_t* group = nullptr;
    if (!read_into_model(data("openscad/LetterBlock.stl"), 0, &group) || !group) return false;
    // The shell: the group's first child after its file name record.
    int32_t* shell = nullptr;
    rec_for_each_child(group, [&](int32_t* c) {
      if (rec_subtype(c) != FILE_NAME) shell = c;
      return shell == nullptr;
    });
    if (!shell) return false;
    current_document()->RebuildModelTree(1, 0, shell, 1, 1);
    return current_record() == shell;
  }
  static int top_level_count() { return count_child_records(model_buffer); }
  // A group with a POLYHD object of one flat triangle over [0, 10] x [0, 5],
  // made current; the object's offset.
  std::ptrdiff_t add_triangle_object() {
    const std::ptrdiff_t g = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
    Words object = record_header(NODE, POLYHD);
    set_record_name(object.data(), "tri");
    const std::ptrdiff_t p = lastinsert(model_buffer + g, model_buffer, object.data()) - model_buffer;
    lastinsert(model_buffer + p, model_buffer, point_list(POLYG3, FACE, get_header_length_for_subtype(FACE),
                                                          {0, 0, 0, 10, 0, 0, 0, 5, 0})
                                                   .data());
    current_document()->RebuildModelTree(1, 0, model_buffer + p, 1, 1);
    return p;
  }
};

}  // namespace

TEST_F(SurfaceVariantCommands, ExtrudeVariantRefusesAShellAndExtrudesACurveSet) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(letter_block_shell());
  ASSERT_TRUE(menu_command_enabled(handler_, ID_SURFACE_EXTRUDE_CVL));
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_EXTRUDE_CVL));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select a 3D curve."});
  EXPECT_EQ(undo_name(), "");

  g_boxes.clear();
  const std::ptrdiff_t set = add_sections();
  ASSERT_EQ(current_record(), model_buffer + set);
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_EXTRUDE_CVL));
  EXPECT_EQ(undo_name(), "Extrude") << "the base command's worker ran";
  EXPECT_EQ(std::count(g_boxes.begin(), g_boxes.end(), "Please select a 3D curve."), 0);
}

TEST_F(SurfaceVariantCommands, RotateVariantTakesSingleCurvesOnly) {
  const std::ptrdiff_t set = add_sections();
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_ROTATE_CVL));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select a 3D curve."});
  EXPECT_EQ(undo_name(), "");

  g_boxes.clear();
  current_document()->RebuildModelTree(1, 0, get_last_child(model_buffer + set), 1, 1);
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_ROTATE_CVL));
  EXPECT_EQ(undo_name(), "Rotate");
}

TEST_F(SurfaceVariantCommands, UpdateRulesOfTheVariants) {
  const std::ptrdiff_t set = add_sections();
  int32_t* curve = get_last_child(model_buffer + set);
  struct Case {
    const char* what;
    int32_t* current;
    bool skin, refine;
  } cases[] = {
      {"curve set", model_buffer + set, true, true},
      {"curve", curve, true, true},
      {"group", entity_owner(model_buffer + set), false, true},
  };
  for (const Case& c : cases) {
    current_document()->RebuildModelTree(1, 0, c.current, 1, 1);
    EXPECT_EQ(menu_command_enabled(handler_, ID_SURFACE_SKIN_CVL), c.skin) << c.what;
    EXPECT_EQ(menu_command_enabled(handler_, ID_SURFACE_REFINE_CVL), c.refine) << c.what;
    EXPECT_FALSE(menu_command_enabled(handler_, frame_ids::ID_SURFACE_PIPE_CVL)) << c.what << ": no profile set";
  }
  // The pipe surface wants a record inside a group with a profile set.
  const std::ptrdiff_t profiled = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
  Words profile_set = record_header(NODE, DPROJSET);
  entity_set_kind(profile_set.data(), 78);
  const std::ptrdiff_t profile = lastinsert(model_buffer + profiled, model_buffer, profile_set.data()) - model_buffer;
  lastinsert(model_buffer + profile, model_buffer, section_curve(7, 0).data());
  current_document()->RebuildModelTree(1, 0, model_buffer + profile, 1, 1);
  EXPECT_TRUE(menu_command_enabled(handler_, frame_ids::ID_SURFACE_PIPE_CVL));
  EXPECT_TRUE(menu_command_enabled(handler_, kIdSurfacePipe2));
  // Recording a macro turns them all off.
  macro_recording = 1;
  for (int id : {ID_SURFACE_EXTRUDE_CVL, ID_SURFACE_ROTATE_CVL, ID_SURFACE_REFINE_CVL})
    EXPECT_FALSE(menu_command_enabled(handler_, id)) << id;
  macro_recording = 0;

  // Surface Primitive... only in editions 2, 4 and 5, with its dialog.
  primitive_dialog_hooks().run = [] { return 0; };
  for (int e = 1; e <= 8; ++e) {
    g_edition.edition = e;
    EXPECT_EQ(menu_command_enabled(handler_, frame_ids::ID_CREATE_PRIMITIVE_CVL), e == 2 || e == 4 || e == 5)
        << "edition " << e;
  }
}

TEST_F(SurfaceVariantCommands, PasteToArrayPastesTheCopiesAlongX) {
  const std::ptrdiff_t tri = add_triangle_object();
  small_dialog_hooks().create_array = array_dialog;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURF_CREATE_ARRAY)) << "the clipboard is empty";
  doc_->OnEditCopy();
  ASSERT_FALSE(doc_->m_clipboard.file.empty());
  ASSERT_TRUE(menu_command_enabled(handler_, ID_SURF_CREATE_ARRAY));
  const int before = top_level_count();
  ASSERT_TRUE(run_menu_command(handler_, ID_SURF_CREATE_ARRAY));
  EXPECT_EQ(g_dialogs, 1);
  ASSERT_EQ(top_level_count(), before + 1);
  int32_t* made = get_last_child(model_buffer);
  EXPECT_STREQ(get_record_name(made), "Paste Array");
  EXPECT_EQ(current_record(), made);
  // Three copies one step (the width 10 and the gap 1) apart: Y and Z
  // count as 1.
  ASSERT_EQ(count_child_records(made), 3);
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(made, box, 0));
  EXPECT_NEAR(box[0], 0, 1e-4);
  EXPECT_NEAR(box[3], 32, 1e-4);
  EXPECT_NEAR(box[4] - box[1], 5, 1e-4);
  EXPECT_NEAR(box[5] - box[2], 0, 1e-4);
  // Objects, no closed 3D polygons, among its children: kind 0.
  EXPECT_EQ(entity_get_kind(made), 0);
  EXPECT_EQ(undo_name(), "Create Array");
  EXPECT_EQ(count_child_records(entity_owner(model_buffer + tri)), 1) << "the original stays";

  // No axis checked: nothing happens.
  g_array_used[0] = 0;
  ASSERT_TRUE(run_menu_command(handler_, ID_SURF_CREATE_ARRAY));
  EXPECT_EQ(top_level_count(), before + 1);
  EXPECT_EQ(g_dialogs, 2);
}

TEST_F(SurfaceVariantCommands, PasteToArrayWaitsForItsDialogAndAPlainRecord) {
  const std::ptrdiff_t tri = add_triangle_object();
  doc_->OnEditCopy();
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURF_CREATE_ARRAY));
  small_dialog_hooks().create_array = array_dialog;
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SURF_CREATE_ARRAY));
  macro_recording = 1;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURF_CREATE_ARRAY));
  macro_recording = 0;
  // Two items selected: off.
  selection_add(current_node);
  selection_add(model_node_find(entity_owner(model_buffer + tri)));
  ASSERT_EQ(selection_count(), 2);
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURF_CREATE_ARRAY));
}

TEST_F(SurfaceVariantCommands, ShowTriangularSeparatesTheThreeSidedPatchesAsAsked) {
  const std::ptrdiff_t g = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
  lastinsert(model_buffer + g, model_buffer, patch(false).data());
  lastinsert(model_buffer + g, model_buffer, patch(true).data());
  int32_t* source = model_buffer + g;
  std::size_t grown = 0;
  ASSERT_EQ(add_filename_record(&source, model_buffer, "/models/patches.cvl", &grown), 1);
  current_document()->RebuildModelTree(1, 0, model_buffer + g, 1, 1);
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURFACE_TRIANGULAR)) << "no dialog";
  small_dialog_hooks().separate_triangular = [](int* trimmed, int* untrimmed) {
    ++g_dialogs;
    EXPECT_EQ(*trimmed, g_dialogs == 1 ? 1 : 0) << "Trimmed starts on";
    EXPECT_EQ(*untrimmed, 0) << "Non Trimmed starts off";
    *trimmed = g_trimmed;
    *untrimmed = g_untrimmed;
    return 1;
  };
  ASSERT_TRUE(menu_command_enabled(handler_, ID_SURFACE_TRIANGULAR));
  // Both checks off: nothing found.
  g_trimmed = g_untrimmed = 0;
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_TRIANGULAR));
  EXPECT_EQ(top_level_count(), 1);
  EXPECT_TRUE(g_boxes.empty());
  // Untrimmed ones: the collapsed patch moves into a group of its own.
  g_untrimmed = 1;
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_TRIANGULAR));
  ASSERT_EQ(top_level_count(), 2);
  EXPECT_EQ(count_child_records(model_buffer + g), 2) << "its file name and the trimmed patch";
  int32_t* made = get_last_child(model_buffer);
  EXPECT_EQ(count_child_records(made), 2) << "the source's file name and the collapsed patch";
  EXPECT_EQ(entity_get_filename(made), "/models/patches.cvl");
  EXPECT_EQ(current_record(), made);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Show Triangular ready"});
  EXPECT_EQ(undo_name(), "Show Triangular");
}

TEST_F(SurfaceVariantCommands, VolumeScalesTheShellToTheVolumeAsked) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(letter_block_shell());
  EXPECT_FALSE(menu_command_enabled(handler_, ID_TRANS_SCALE_VOLUME)) << "no dialog";
  model_utility_services().ask_volume = [](double current, double* target, int* x, int* y, int* z) {
    ++g_dialogs;
    *target = current * g_target_factor;
    *x = *y = *z = 1;
    return 1;
  };
  ASSERT_TRUE(menu_command_enabled(handler_, ID_TRANS_SCALE_VOLUME));
  double before = 0;
  ASSERT_TRUE(measure_object_volume(current_record(), &before));
  ASSERT_TRUE(run_menu_command(handler_, ID_TRANS_SCALE_VOLUME));
  EXPECT_EQ(g_dialogs, 1);
  double after = 0;
  ASSERT_TRUE(measure_object_volume(current_record(), &after));
  EXPECT_NEAR(after / before, 2.0, 1e-3);
  EXPECT_EQ(undo_name(), "Scale Volume");
}

TEST_F(SurfaceVariantCommands, MacroSelectionSelectsTheRecordOfTheLine) {
  const std::ptrdiff_t first = add_sections();
  const std::ptrdiff_t second = add_sections();
  // The line as recording writes it for the second set.
  macro_recording = 1;
  MacroParams& p = macro_params();
  p.Reset();
  int32_t* selected = model_buffer + second;
  p.AddNodeRef(model_buffer, &selected, "SelectNewObject");
  MacroLine line;
  p.RecordLine(ID_MACRO_SEL_CHANGE, line);
  macro_recording = 0;
  ASSERT_NE(line.parameters.find("SelectNewObject="), std::string::npos) << line.parameters;

  current_document()->RebuildModelTree(1, 0, model_buffer + first, 1, 1);
  macro_playing = 1;
  current_macro_line() = line;
  ASSERT_TRUE(run_menu_command(handler_, ID_MACRO_SEL_CHANGE));
  macro_playing = 0;
  EXPECT_EQ(current_record(), model_buffer + second);
}

}  // namespace commands_surface_variant_commands_test
