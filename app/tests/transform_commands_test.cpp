#include "app/transform_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/shell_values.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "model/io/model_state.h"
#include "model/io/undo_snapshots.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"

namespace fs = std::filesystem;

namespace {

// A GROUP holding one closed POLYHD cube of side 1 at (lo, lo, lo).
void add_part(const char* name, float lo) {
  std::vector<int32_t> h(128, 0);
  init_record(h.data(), NODE, GROUP);
  h.resize(static_cast<std::size_t>(rec_headlen(h.data())));
  set_record_name(h.data(), name);
  model_buffer_resize(nullptr, 2 * static_cast<std::size_t>(rec_totlen(model_buffer)) + 4096);
  int32_t* g = lastinsert(nullptr, model_buffer, h.data());
  std::vector<int32_t> o(128, 0);
  init_record(o.data(), NODE, POLYHD);
  o.resize(static_cast<std::size_t>(rec_headlen(o.data())));
  int32_t* p = lastinsert(g, model_buffer, o.data());
  const float a = lo, b = lo + 1;
  const float c[8][3] = {{a, a, a}, {b, a, a}, {b, b, a}, {a, b, a}, {a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}};
  static constexpr int kTri[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                      {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  for (const auto& t : kTri) {
    std::vector<int32_t> f(32, 0);
    init_record(f.data(), POLYG3, FACE);
    f.resize(static_cast<std::size_t>(rec_headlen(f.data())));
    for (int k : t)
      for (int d = 0; d < 3; ++d) f.push_back(float_word(c[k][d]));
    f[W_DATALEN] = 9;
    lastinsert(p, model_buffer, f.data());
  }
}

// Nodes for the ROOT, the groups and their objects.
void build_list() {
  model_list_reset();
  ModelNode* last = model_node_for_entity(model_buffer);
  model_node_link(last, nullptr);
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    ModelNode* n = model_node_for_entity(g);
    model_node_link(n, last);
    last = n;
    rec_for_each_child(g, [&](int32_t* o) {
      ModelNode* m = model_node_for_entity(o);
      model_node_link(m, last);
      last = m;
      return true;
    });
    return true;
  });
}

// The i-th part's cube (0-based).
int32_t* cube(int i) {
  int32_t* out = nullptr;
  int n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (n++ == i) rec_for_each_child(g, [&](int32_t* o) {
        out = o;
        return false;
      });
    return out == nullptr;
  });
  return out;
}

float first_x(int i) {
  int32_t* face = rec_data(cube(i));
  return word_float(rec_data(face)[0]);
}

void select_cube(int i) {
  build_list();
  selection_clear();
  current_node = model_node_find(cube(i));
  selection_add(current_node);
}

class TransformCommandsTest : public ModelFileTest {
 protected:
  TransformCommandsTest() : ModelFileTest("transform_commands_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    temp_ = get_temp_dir();
    shell_values_reset();
    fixpoint_state_reset();
    transform_undo_reset();
    install_transform_services();
    transform_services().fit_to_objects = nullptr;
    transform_services().model_tree_changed = nullptr;
    undo_history().Init();
    add_part("a", 0);
    add_part("b", 5);
  }
  void TearDown() override {
    undo_history().ClearAll();
    transform_services_reset();
    transform_undo_services() = TransformUndoServices{};
    model_list_reset();
    model_state_reset();
    core_memory_reset();
    temp_files_reset();
    ModelFileTest::TearDown();
  }
  std::size_t undo_files() const {
    std::size_t n = 0;
    if (!fs::exists(temp_)) return 0;
    for (const auto& e : fs::directory_iterator(temp_)) n += e.path().filename().string().rfind("RVundo", 0) == 0;
    return n;
  }
  fs::path temp_;
};

TEST_F(TransformCommandsTest, UndoAndRedoOfAMoveReadNoSnapshot) {
  // A model step first: the move's step keeps its after-state as a file.
  ASSERT_EQ(undo_history().RecordStep("Add", undo_model_snapshot), 1);
  select_cube(1);
  ASSERT_EQ(move_selection(1, 2, 3, 1, 1), 1);
  ASSERT_EQ(undo_history().count(), 3);
  EXPECT_EQ(undo_history().step(2).kind, UNDO_STEP_SELF_REVERSING);
  EXPECT_EQ(undo_history().step(2).name, "Move");
  EXPECT_EQ(first_x(1), 6);
  // With every snapshot file gone, the move still undoes and redoes.
  for (const auto& e : fs::directory_iterator(temp_)) fs::remove(e.path());
  ASSERT_EQ(undo_files(), 0u);
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  EXPECT_EQ(first_x(1), 5);
  EXPECT_EQ(first_x(0), 0);
  ASSERT_EQ(undo_history().Redo(&entity), 1);
  EXPECT_EQ(first_x(1), 6);
  EXPECT_EQ(undo_history().count(), 3);
}

TEST_F(TransformCommandsTest, UndoOfAGoneObjectSkipsWithAMessage) {
  select_cube(1);
  ASSERT_EQ(move_selection(1, 0, 0, 1, 1), 1);
  // The second part goes: its location now names nothing.
  rec_for_each_child(model_buffer, [](int32_t* g) {
    if (std::string(get_record_name(g)) == "b") {
      delete_record(g, model_buffer);
      return false;
    }
    return true;
  });
  build_list();
  g_boxes.clear();
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(first_x(0), 0);  // the nearest object is left alone
  EXPECT_TRUE(undo_history().enabled());
}

TEST_F(TransformCommandsTest, RepeatAndUnitCommands) {
  select_cube(0);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REPEAT));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_FIXP_PASTE));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_MOVE_INTER));  // not built: stays disabled
  ASSERT_EQ(move_selection(2, 0, 0, 1, 1), 1);
  select_cube(1);
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_REPEAT));
  ASSERT_EQ(run_transform_command(ID_TRANS_REPEAT), 1);
  EXPECT_EQ(first_x(1), 7);
  EXPECT_EQ(undo_history().count(), 2);
  ASSERT_EQ(run_transform_command(ID_TRANS_SCALE_INCHTOMM), 1);
  EXPECT_NEAR(first_x(1), 2 + 5 * 25.4f, 1e-3);  // about its fix point, moved to (2, 0, 0)
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_TO_ORIGIN), 1);
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_COPY), 1);
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_FIXP_PASTE));
}

TEST_F(TransformCommandsTest, DuplicateOfAPartIsOneUndoStep) {
  select_cube(0);
  current_node = model_node_find(cube(0));
  // The part, not the object: its node made current.
  int32_t* part = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    part = g;
    return false;
  });
  current_node = model_node_find(part);
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_DUPLICATE));
  ASSERT_EQ(run_transform_command(ID_TRANS_DUPLICATE), 1);
  EXPECT_EQ(count_child_records(model_buffer), 3);
  EXPECT_EQ(undo_history().count(), 1);
  EXPECT_EQ(undo_history().step(0).name, "Duplicate");
}

}  // namespace
