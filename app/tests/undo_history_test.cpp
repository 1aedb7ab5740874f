#include "app/undo_history.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/event.h>

#include "app/command_ids.h"
#include "app/shell_values.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"
#include "model/ops/tests/model_file_fixture.h"

namespace app_undo_history_test {

namespace fs = std::filesystem;

namespace {

// An empty GROUP named name at the end of the ROOT.
void add_group(const char* name) {
  std::vector<int32_t> g(128, 0);
  init_record(g.data(), NODE, GROUP);
  g.resize(static_cast<std::size_t>(rec_headlen(g.data())));
  set_record_name(g.data(), name);
  model_buffer_resize(nullptr, 2 * (static_cast<std::size_t>(rec_totlen(model_buffer)) + g.size()));
  lastinsert(nullptr, model_buffer, g.data());
}

// The names of the ROOT's groups, joined by spaces.
std::string groups() {
  std::string out;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (!out.empty()) out += ' ';
    out += get_record_name(g);
    return true;
  });
  return out;
}

// Model snapshots whose restores are counted.
int g_restores = 0;
int counting_snapshot(int op, UndoBlockPtr& block, EntityLocation* location) {
  if (op == 1 || op == 2) ++g_restores;
  return undo_model_snapshot_call(op, block, location);
}
constexpr UndoSnapshotFn kCountingSnapshot{counting_snapshot, UNDO_STEP_MODEL};

// A self-reversing step: adds its delta to g_position.
int g_position = 0;
struct MoveBlock : UndoBlock {
  int delta = 0;
};
int move_step(int op, UndoBlockPtr& block, EntityLocation*) {
  auto* b = dynamic_cast<MoveBlock*>(block.get());
  switch (op) {
    case 0: return b ? 248 : 0;
    case 1: g_position -= b->delta; return 1;
    case 2: g_position += b->delta; return 1;
    case 3: block.reset(); return 1;
    default: return 1;
  }
}
constexpr UndoSnapshotFn kMoveStep{move_step, UNDO_STEP_SELF_REVERSING};
UndoBlockPtr move_by(int delta) {
  auto b = std::make_unique<MoveBlock>();
  b->delta = delta;
  return b;
}

// A snapshot function that makes no block and sets no error.
int silent_failure(int, UndoBlockPtr&, EntityLocation*) { return 0; }

// The view: save_view stores g_view in the record's clip percentage,
// restore_view sets g_view from it.
float g_view = 0;

class UndoHistoryTest : public ModelFileTest {
 protected:
  UndoHistoryTest() : ModelFileTest("undo_history_test", {276, 313, 315, 2089, 3301}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    temp_ = get_temp_dir();
    shell_values_reset();
    undo_view_hooks().save_view = [](ViewRecord& r) { r.clip_percentage = g_view; };
    undo_view_hooks().restore_view = [](const ViewRecord& r) { g_view = r.clip_percentage; };
    g_view = 0;
    g_restores = 0;
    g_position = 0;
    history().Init();
  }
  void TearDown() override {
    history().ClearAll();
    undo_view_hooks_reset();
    model_release_meshes();
    model_state_reset();
    file_output_reset();
    core_memory_reset();
    temp_files_reset();
    ModelFileTest::TearDown();
  }
  static UndoHistory& history() { return undo_history(); }

  std::size_t undo_files() const {
    std::size_t n = 0;
    if (!fs::exists(temp_)) return 0;
    for (const auto& e : fs::directory_iterator(temp_))
      n += e.path().filename().string().rfind("RVundo", 0) == 0;
    return n;
  }
  static std::string undo_name() {
    std::string n;
    return history().UndoName(&n) ? n : "-";
  }
  static std::string redo_name() {
    std::string n;
    return history().RedoName(&n) ? n : "-";
  }
  // An operation: a step, then the change.
  static void operation(const char* name, const char* new_group) {
    ASSERT_EQ(history().RecordStep(name, kCountingSnapshot), 1);
    add_group(new_group);
  }

  fs::path temp_;
};

TEST_F(UndoHistoryTest, WorkedOrderOfTwoModelSteps) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  ASSERT_TRUE(processfile(fs::path(data) / "openscad/LetterBlock.stl", &result, &short_name,
                          &base_name, &records));
  ASSERT_NE(merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records), nullptr);
  const std::string start = groups();

  g_view = 1;
  operation("A", "a");
  g_view = 2;
  operation("B", "b");
  g_view = 3;
  EXPECT_EQ(history().count(), 2);
  EXPECT_EQ(history().current(), 1);
  EXPECT_EQ(undo_name(), "B");
  EXPECT_EQ(redo_name(), "-");

  int32_t* entity = nullptr;
  ASSERT_EQ(history().Undo(&entity), 1);  // adds B' and restores the state before B
  EXPECT_EQ(history().count(), 3);
  EXPECT_EQ(history().step(2).kind, UNDO_STEP_AFTER_STATE);
  EXPECT_EQ(history().step(2).name, "B");
  EXPECT_EQ(history().current(), 0);
  EXPECT_EQ(groups(), start + " a");
  EXPECT_EQ(g_view, 2);
  EXPECT_EQ(entity, model_buffer);  // nothing was selected: the ROOT
  EXPECT_EQ(history().LastApplied(), &history().step(1));
  EXPECT_EQ(undo_name(), "A");
  EXPECT_EQ(redo_name(), "B");

  ASSERT_EQ(history().Undo(&entity), 1);
  EXPECT_EQ(history().count(), 3);  // no second after-state
  EXPECT_EQ(history().current(), -1);
  EXPECT_EQ(groups(), start);
  EXPECT_EQ(g_view, 1);
  EXPECT_EQ(undo_name(), "-");
  EXPECT_EQ(redo_name(), "A");
  EXPECT_EQ(history().Undo(&entity), 1);  // nothing more to undo
  EXPECT_EQ(entity, nullptr);
  EXPECT_EQ(history().LastApplied(), nullptr);

  ASSERT_EQ(history().Redo(&entity), 1);
  EXPECT_EQ(groups(), start + " a");
  EXPECT_EQ(history().current(), 0);
  EXPECT_EQ(redo_name(), "B");
  ASSERT_EQ(history().Redo(&entity), 1);
  EXPECT_EQ(groups(), start + " a b");
  EXPECT_EQ(g_view, 3);
  EXPECT_EQ(history().current(), 1);
  EXPECT_EQ(redo_name(), "-");  // Redo disabled
  wxUpdateUIEvent redo(ID_EDIT_REDO), undo(ID_EDIT_UNDO);
  OnUpdateEditRedo(redo);
  OnUpdateEditUndo(undo);
  EXPECT_FALSE(redo.GetEnabled());
  EXPECT_TRUE(undo.GetEnabled());
  EXPECT_EQ(history().Redo(&entity), 1);
  EXPECT_EQ(entity, nullptr);
  EXPECT_EQ(groups(), start + " a b");

  // A new operation keeps the after-state.
  operation("C", "c");
  EXPECT_EQ(history().count(), 4);
  EXPECT_EQ(history().step(2).kind, UNDO_STEP_AFTER_STATE);
  EXPECT_EQ(undo_files(), 4u);
  // The mesh of the restored model is whole.
  int32_t* mesh = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT) mesh = g;
    return true;
  });
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh_context_from_handle(get_record_word26_ptr(mesh)), nullptr);
  EXPECT_GT(mesh_context_from_handle(get_record_word26_ptr(mesh))->tri_count, 0u);

  history().ClearAll();
  EXPECT_EQ(undo_files(), 0u);
}

TEST_F(UndoHistoryTest, NewOperationAfterTwoUndosDropsTheUndoneSteps) {
  operation("A", "a");
  operation("B", "b");
  int32_t* entity = nullptr;
  history().Undo(&entity);
  history().Undo(&entity);
  EXPECT_EQ(undo_files(), 3u);
  operation("C", "c");
  EXPECT_EQ(history().count(), 1);
  EXPECT_EQ(history().step(0).name, "C");
  EXPECT_EQ(undo_files(), 1u);
  EXPECT_EQ(groups(), "c");
}

TEST_F(UndoHistoryTest, SelfReversingStepAfterAModelStep) {
  operation("Add", "a");
  ASSERT_EQ(history().RecordStep("Move", kMoveStep, move_by(5)), 1);
  g_position += 5;
  ASSERT_EQ(history().count(), 3);
  EXPECT_EQ(history().step(1).kind, UNDO_STEP_AFTER_STATE);
  EXPECT_EQ(history().step(2).kind, UNDO_STEP_SELF_REVERSING);
  EXPECT_EQ(undo_name(), "Move");

  int32_t* entity = nullptr;
  ASSERT_EQ(history().Undo(&entity), 1);
  EXPECT_EQ(g_position, 0);
  EXPECT_EQ(g_restores, 0);  // no file read
  EXPECT_EQ(history().count(), 3);
  EXPECT_EQ(history().current(), 0);  // the after-state is skipped
  EXPECT_EQ(undo_name(), "Add");
  EXPECT_EQ(redo_name(), "Move");

  ASSERT_EQ(history().Undo(&entity), 1);
  EXPECT_EQ(g_restores, 1);
  EXPECT_EQ(groups(), "");
  EXPECT_EQ(redo_name(), "Add");

  ASSERT_EQ(history().Redo(&entity), 1);
  EXPECT_EQ(groups(), "a");
  EXPECT_EQ(g_restores, 2);
  EXPECT_EQ(redo_name(), "Move");
  ASSERT_EQ(history().Redo(&entity), 1);
  EXPECT_EQ(g_position, 5);
  EXPECT_EQ(g_restores, 2);
  EXPECT_EQ(redo_name(), "-");
}

TEST_F(UndoHistoryTest, LimitDropsTheOldestStepsAndTheirFiles) {
  history().SetOptions(1, 5);
  operation("A", "a");
  operation("B", "b");
  int32_t* entity = nullptr;
  history().Undo(&entity);  // [A B B']
  history().Redo(&entity);
  operation("C", "c");
  operation("D", "d");
  ASSERT_EQ(history().count(), 5);
  const fs::path oldest = dynamic_cast<ModelSnapshotBlock&>(*history().step(0).block).record->file_name;
  ASSERT_TRUE(fs::exists(oldest));
  operation("E", "e");  // A goes
  EXPECT_EQ(history().count(), 5);
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_EQ(history().step(0).name, "B");
  operation("F", "f");  // B goes, and the after-state behind it
  ASSERT_EQ(history().count(), 4);
  EXPECT_EQ(history().step(0).name, "C");
  EXPECT_EQ(history().step(0).kind, UNDO_STEP_MODEL);
  EXPECT_EQ(history().current(), 3);
  EXPECT_EQ(undo_files(), 4u);
}

TEST_F(UndoHistoryTest, OptionsClampTheLimit) {
  struct Case {
    int asked, used;
  };
  for (const Case c : {Case{3, 5}, Case{250, 100}, Case{20, 20}, Case{0, 0}}) {
    history().SetOptions(1, c.asked);
    EXPECT_EQ(history().limit(), c.used);
    EXPECT_EQ(shell_values().undo_max_level, c.asked);
  }
  EXPECT_EQ(history().RecordStep("A", undo_model_snapshot), 0);
  EXPECT_EQ(history().count(), 0);
  EXPECT_EQ(undo_files(), 0u);

  history().SetOptions(1, 10);
  operation("A", "a");
  history().SetOptions(0, 10);  // off: every step goes
  EXPECT_EQ(history().count(), 0);
  EXPECT_EQ(undo_files(), 0u);
  EXPECT_EQ(shell_values().undo_enabled, 0);
  int32_t* entity = model_buffer;
  EXPECT_EQ(history().RecordStep("A", undo_model_snapshot), 0);
  EXPECT_EQ(history().Undo(&entity), 0);
  EXPECT_EQ(entity, nullptr);
  EXPECT_EQ(history().Redo(&entity), 0);
  wxUpdateUIEvent undo(ID_EDIT_UNDO);
  OnUpdateEditUndo(undo);
  EXPECT_FALSE(undo.GetEnabled());
}

TEST_F(UndoHistoryTest, SettingsGiveTheStartValues) {
  shell_values().undo_enabled = 0;
  history().Init();
  EXPECT_FALSE(history().enabled());
  shell_values().undo_enabled = 1;
  shell_values().undo_max_level = 20;
  history().Init();
  EXPECT_TRUE(history().enabled());
  EXPECT_EQ(history().limit(), 20);
}

TEST_F(UndoHistoryTest, UnwritableFolderIsReportedOnceAndKeepsTheSteps) {
  operation("A", "a");
  fs::remove_all(temp_);
  g_boxes.clear();
  EXPECT_EQ(history().RecordStep("B", undo_model_snapshot), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Can not open Undo file (in directory " + temp_.string() + ").");
  EXPECT_FALSE(history().enabled());
  EXPECT_EQ(history().count(), 1);
  EXPECT_EQ(history().RecordStep("C", undo_model_snapshot), 0);
  int32_t* entity = nullptr;
  EXPECT_EQ(history().Undo(&entity), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(history().count(), 1);
}

TEST_F(UndoHistoryTest, FunctionWithoutBlockRecordsNoStep) {
  EXPECT_EQ(history().RecordStep("Nothing", UndoSnapshotFn{silent_failure, UNDO_STEP_MODEL}), 0);
  EXPECT_EQ(history().count(), 0);
  EXPECT_TRUE(history().enabled());
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(undo_name(), "-");
}

TEST_F(UndoHistoryTest, StepNamesAreCutAtWordsThenCharacterBoundaries) {
  EXPECT_EQ(UndoHistory::StepName("Remove Intersections"), "Remove");
  EXPECT_EQ(UndoHistory::StepName("A name of 25 characters."), "A name of 25");
  EXPECT_EQ(UndoHistory::StepName("Flip Triangle Normals"), "Flip Triangle");
  EXPECT_EQ(UndoHistory::StepName("Flip Triangles   Normal"), "Flip Triangles");
  EXPECT_EQ(UndoHistory::StepName("Auto Repair"), "Auto Repair");
  EXPECT_EQ(UndoHistory::StepName(std::string(18, 'x') + "ä"), std::string(18, 'x'));
  EXPECT_EQ(UndoHistory::StepName("Täyttö ja korjaus ok"), "Täyttö ja korjaus");
  EXPECT_EQ(UndoHistory::StepName("ääääääääää"), "äääääääää");  // 20 bytes: 18 kept
  EXPECT_EQ(UndoHistory::StepName("Short"), "Short");
}

// Reverting puts back what the newest model step saved and drops the step
// with its file, no after-state made; anything else is refused unchanged.
TEST_F(UndoHistoryTest, RevertLastStepPutsBackTheNewestModelStep) {
  struct Case {
    const char* what;
    void (*steps)();
    int answer;
    const char* groups;  // after the revert
    int count;           // steps left
    std::size_t files;   // snapshot files left
    const char* undo;    // the step Undo would apply then
  };
  const Case cases[] = {
      {"two model steps", [] { operation("A", "a"); operation("B", "b"); }, 1, "a", 1, 1, "A"},
      {"one model step", [] { operation("A", "a"); }, 1, "", 0, 0, "-"},
      {"an undone step",
       [] {
         operation("A", "a");
         operation("B", "b");
         int32_t* e = nullptr;
         history().Undo(&e);
       },
       0, "a", 3, 3, "A"},
      {"a self-reversing step last",
       [] {
         operation("A", "a");
         history().RecordStep("Move", kMoveStep, move_by(3));
       },
       0, "a", 3, 2, "Move"},
      {"the history off",
       [] {
         operation("A", "a");
         history().SetOptions(0, 20);
       },
       0, "a", 0, 0, "-"},
      {"no step", [] {}, 0, "", 0, 0, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    history().SetOptions(1, 20);
    history().ClearAll();
    model_block_init();
    g_view = 1;
    c.steps();
    g_view = 9;
    EXPECT_EQ(history().RevertLastStep(), c.answer);
    EXPECT_EQ(groups(), c.groups);
    EXPECT_EQ(history().count(), c.count);
    EXPECT_EQ(undo_name(), c.undo);
    EXPECT_EQ(undo_files(), c.files);
    if (c.answer) {
      EXPECT_EQ(g_view, 1);  // the view of the step
    }
  }
}

TEST_F(UndoHistoryTest, RemoveLastStepReleasesItsFile) {
  operation("A", "a");
  operation("B", "b");
  EXPECT_EQ(undo_files(), 2u);
  history().RemoveLastStep();
  EXPECT_EQ(history().count(), 1);
  EXPECT_EQ(history().current(), 0);
  EXPECT_EQ(undo_files(), 1u);
}

}  // namespace

namespace {

TEST_F(UndoHistoryTest, UndoReselectsTheStepsSelection) {
  add_group("a");
  add_group("b");
  ModelNode* head = model_node_for_entity(model_buffer);
  model_node_link(head, nullptr);
  ModelNode* last = head;
  std::vector<ModelNode*> nodes;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    ModelNode* n = model_node_for_entity(g);
    model_node_link(n, last);
    last = n;
    nodes.push_back(n);
    return true;
  });
  selection_clear();
  selection_add(nodes[1]);
  operation("C", "c");
  selection_clear();
  selection_add(nodes[0]);
  int32_t* entity = nullptr;
  ASSERT_EQ(history().Undo(&entity), 1);
  EXPECT_EQ(groups(), "a b");
  ASSERT_EQ(selection_count(), 1);
  EXPECT_EQ(selection_first_node(), nodes[1]);
  EXPECT_EQ(entity, model_node_entity(nodes[1]));
  model_list_reset();
}

}  // namespace

namespace {

TEST_F(UndoHistoryTest, RemovingAStepAfterAnAfterStateLeavesItAsRedoTarget) {
  operation("Add", "a");
  ASSERT_EQ(history().RecordStep("Move", kMoveStep, move_by(5)), 1);
  history().RemoveLastStep();  // the move was cancelled
  EXPECT_EQ(history().count(), 2);
  EXPECT_EQ(history().current(), 0);
  EXPECT_EQ(undo_name(), "Add");
  EXPECT_EQ(redo_name(), "-");
  int32_t* entity = nullptr;
  ASSERT_EQ(history().Undo(&entity), 1);
  EXPECT_EQ(groups(), "");
  EXPECT_EQ(history().count(), 2);  // no second after-state
  ASSERT_EQ(history().Redo(&entity), 1);
  EXPECT_EQ(groups(), "a");
}

TEST_F(UndoHistoryTest, StepFilesGoWithTheHistory) {
  {
    UndoHistory own;
    own.Init();
    ASSERT_EQ(own.RecordStep("A", undo_model_snapshot), 1);
    EXPECT_EQ(undo_files(), 1u);
  }
  EXPECT_EQ(undo_files(), 0u);
}

}  // namespace

namespace {

TEST_F(UndoHistoryTest, FrameUpdateEventsFollowTheHistory) {
  wxEvtHandler frame;
  InstallUndoHistory(&frame);
  auto enabled = [&](int id) {
    wxUpdateUIEvent e(id);
    frame.ProcessEvent(e);
    return e.GetSetEnabled() && e.GetEnabled();
  };
  EXPECT_FALSE(enabled(ID_EDIT_UNDO));
  EXPECT_FALSE(enabled(ID_EDIT_REDO));
  operation("A", "a");
  EXPECT_TRUE(enabled(ID_EDIT_UNDO));
  EXPECT_FALSE(enabled(ID_EDIT_REDO));
  int32_t* entity = nullptr;
  history().Undo(&entity);
  EXPECT_FALSE(enabled(ID_EDIT_UNDO));
  EXPECT_TRUE(enabled(ID_EDIT_REDO));
}

}  // namespace

}  // namespace app_undo_history_test
