// Project to Surface and the pastes onto surfaces through their menu rows and
// update rules, with the program's document for the model tree.
#include "commands/surface_paste_commands.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_file_fixture.h"

namespace commands_surface_paste_commands_test {

namespace {

using Words = std::vector<int32_t>;

// A flat 4 x 4 Bezier patch over [lo, hi]^2 at height z.
Words patch(float z, float lo, float hi) {
  Words s = record_header(NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    Words row = record_header(BEZ_CTRL3, CONTROL);
    for (int j = 0; j < 4; ++j)
      for (float v : {lo + (hi - lo) * j / 3.0f, lo + (hi - lo) * i / 3.0f, z})
        row.push_back(float_word(v));
    row[W_DATALEN] = 12;
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - s[W_HEADLEN];
  return s;
}

int no_pick(int*, int*, int) { return 0; }
int name_target(std::string* part, int* number) {
  *part = "target";
  *number = 1;
  return 1;
}

class SurfacePasteCommands : public DocumentCommandTest {
 protected:
  SurfacePasteCommands() : DocumentCommandTest("surface_paste_commands_test", {}) {}

  void SetUp() override {
    DocumentCommandTest::SetUp();
    // No view here: nothing is picked, the target is named.
    ShellServices& s = shell_services();
    s.drawing.pick_point = no_pick;
    s.surface_dialogs.project_surface_name_dialog = name_target;
  }

  // A plate group over [0, 1]^2 at z 5 and a group "target" with a larger
  // patch at z 0; the plate's surface current.
  void add_parts() {
    int32_t* g = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data());
    plate_group_ = g - model_buffer;
    Words t = record_header(NODE, GROUP);
    set_record_name(t.data(), "target");
    target_group_ = lastinsert(nullptr, model_buffer, t.data()) - model_buffer;
    lastinsert(model_buffer + target_group_, model_buffer, patch(0, -1, 2).data());
    lastinsert(model_buffer + plate_group_, model_buffer, patch(5, 0, 1).data());
    target_group_ = rec_end(model_buffer + plate_group_) - model_buffer;
    for (int32_t* s : {plate(), rec_data(model_buffer + target_group_)}) set_record_vector23(s, 0.5f, 0.5f, 5);
    current_document()->RebuildModelTree(1, 0, plate(), 1, 1);
  }
  int32_t* plate() const { return rec_data(model_buffer + plate_group_); }

  std::ptrdiff_t plate_group_ = 0, target_group_ = 0;
};

}  // namespace

TEST_F(SurfacePasteCommands, ProjectToSurfaceMovesThePlateOntoTheNamedTarget) {
  add_parts();
  ASSERT_TRUE(menu_command_enabled(handler_, ID_PROJECT_SURFACE));
  ASSERT_TRUE(run_menu_command(handler_, ID_PROJECT_SURFACE));
  rec_for_each_child(plate(), [](int32_t* row) {
    for (int32_t i = 2; i < rec_datalen(row); i += 3) EXPECT_NEAR(word_float(rec_data(row)[i]), 0, 1e-5);
    return true;
  });
  EXPECT_EQ(undo_name(), "Project to Surface");
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
}

TEST_F(SurfacePasteCommands, UpdateRules) {
  add_parts();
  EXPECT_TRUE(menu_command_enabled(handler_, ID_PROJECT_SURFACE));
  // Nothing on the clipboard: the pastes stay off.
  EXPECT_FALSE(menu_command_enabled(handler_, ID_PASTE_TO_SURFACE));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_TRANSFORM_SPACECURVE));
  SetOperationStatus(kOperationBusy, nullptr);
  EXPECT_FALSE(menu_command_enabled(handler_, ID_PROJECT_SURFACE));
  SetOperationStatus(0, nullptr);
  current_node = nullptr;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_PROJECT_SURFACE));
}

}  // namespace commands_surface_paste_commands_test
