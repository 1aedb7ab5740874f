#include "commands/hollow_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/undo_history.h"
#include "commands/tests/command_file_test.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "model/op_history.h"
#include "model/io/input_merge.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/hollowing.h"
#include "model/ops/tests/fake_shell_state.h"
#include "model/selection.h"

namespace commands_hollow_command_test {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_boxes;
int g_answer = 1;

class HollowCommand : public CommandFileTest {
 protected:
  HollowCommand() : CommandFileTest("hollow_command_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    s.msg_box_yes_no = [](const char* t) {
      g_boxes.emplace_back(t);
      return g_answer;
    };
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    g_boxes.clear();
    g_answer = 1;
    set_hollow_library_path(RV_FAKE_SHELL);
    ASSERT_EQ(load_hollow_library(), 1);
    state_ = fake_hollow_state_of(RV_FAKE_SHELL);
    ASSERT_NE(state_, nullptr);
    *state_ = FakeHollowState{};
    state_->deliver = 4;
    state_->result = 1;
  }
  void TearDown() override {
    unload_hollow_library();
    set_hollow_library_path({});
    hollow_triangles_reset();
    CommandFileTest::TearDown();
  }
  // A closed 20 mm cube opened as File > Open does; the model list as the
  // tree makes it: the ROOT, the group, its faces; the group current.
  int32_t* open_cube() {
    const fs::path p = dir_ / "cube.stl";
    {
      std::ofstream out(p);
      const char* q[6][4] = {{"0 0 0", "0 20 0", "20 20 0", "20 0 0"},
                             {"0 0 20", "20 0 20", "20 20 20", "0 20 20"},
                             {"0 0 0", "20 0 0", "20 0 20", "0 0 20"},
                             {"0 20 0", "0 20 20", "20 20 20", "20 20 0"},
                             {"0 0 0", "0 0 20", "0 20 20", "0 20 0"},
                             {"20 0 0", "20 20 0", "20 20 20", "20 0 20"}};
      out << "solid cube\n";
      for (auto& f : q)
        for (int t : {1, 2})
          out << "facet normal 0 0 0\nouter loop\nvertex " << f[0] << "\nvertex " << f[t]
              << "\nvertex " << f[t + 1] << "\nendloop\nendfacet\n";
      out << "endsolid cube\n";
    }
    int32_t* group = nullptr;
    if (!read_into_model(p, 1, &group) || !group) return nullptr;
    list_tree(group);
    return model_node_entity(current_node);
  }
  static void list_tree(int32_t* current) {
    selection_clear();
    model_list_free();
    ModelNode* tail = model_node_create(model_buffer, "ROOT");
    tail->tree_kind = 4;
    model_node_link(tail, nullptr);
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      ModelNode* n = model_node_create(g, get_record_name(g));
      n->tree_kind = 2;
      model_node_link(n, tail);
      tail = n;
      if (g == current) current_node = n;
      rec_for_each_child(g, [&](int32_t* o) {
        ModelNode* f = model_node_create(o, get_record_name(o));
        model_node_link(f, tail);
        tail = f;
        return true;
      });
      return true;
    });
    selection_add(current_node);
  }
  static int hollowed_faces(const int32_t* group) {
    int n = 0;
    rec_for_each_child(const_cast<int32_t*>(group), [&](int32_t* o) {
      n += get_record_word20(o) == kKindHollowed;
      return true;
    });
    return n;
  }
  FakeHollowState* state_ = nullptr;
};

TEST_F(HollowCommand, HollowAddsTheDeliveredTrianglesAsAFaceOfTheModel) {
  int32_t* group = open_cube();
  ASSERT_NE(group, nullptr);
  operation_values().mesh.shell_min_distance = 3.0f;
  operation_values().mesh.shell_accuracy = -1.0f;
  operation_values().mesh.shell_direction = 3;
  set_group_word20(group, 1);
  DoShell();
  EXPECT_EQ(state_->calls, 1);
  EXPECT_FLOAT_EQ(state_->accuracy, 1.5f);
  EXPECT_EQ(state_->triangle_count, 12);
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
  int32_t* g = model_buffer + rec_headlen(model_buffer);
  while (rec_subtype(g) != ICKTXT && g < model_buffer + rec_totlen(model_buffer)) g += rec_totlen(g);
  EXPECT_EQ(hollowed_faces(g), 1);
  // Directions with bit 1 clear the model's word 20.
  EXPECT_EQ(state_->directions, 3);
  EXPECT_EQ(get_group_word20(g), 0);
  // The model is marked hollowed (Drain Hole asks otherwise).
  EXPECT_NE(get_op_status(g) & OPS_HOLLOWED, 0u);
  std::string name;
  EXPECT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Hollow");
  EXPECT_EQ(GetOperationStatus(), 0);

  // Again: the earlier hollowing is asked about; No keeps the model.
  list_tree(g);
  const std::vector<int32_t> before(g, g + rec_totlen(g));
  g_answer = 0;
  DoShell();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Earlier hollowing exist. Hollow anyway?"});
  EXPECT_EQ(std::vector<int32_t>(g, g + rec_totlen(g)), before);
  EXPECT_EQ(state_->calls, 1);
}

TEST_F(HollowCommand, TwoSelectedOrNoModelEndsBeforeTheModule) {
  ASSERT_NE(open_cube(), nullptr);
  selection_add(model_list_head);
  DoShell();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select shell!"});
  g_boxes.clear();
  selection_clear();
  current_node = nullptr;
  DoShell();
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(state_->calls, 0);
}

TEST_F(HollowCommand, StopOrNoTriangleMergesNothing) {
  struct Case {
    int deliver, stop;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {{4, 1, {}}, {0, 0, {"No triangles were created during the hollowing."}}};
  int32_t* group = open_cube();
  ASSERT_NE(group, nullptr);
  const int32_t length = rec_totlen(group);
  for (const Case& c : cases) {
    g_boxes.clear();
    state_->deliver = c.deliver;
    // The progress window's Stop sets the flag and the poll answers 0.
    shell_services().progress_poll = c.stop ? [] {
      progress_stop_flag = 1;
      return 0;
    } : [] { return 1; };
    DoShell();
    progress_stop_flag = 0;
    EXPECT_EQ(g_boxes, c.boxes);
    EXPECT_EQ(rec_totlen(group), length);
    EXPECT_EQ(hollowed_faces(group), 0);
    EXPECT_EQ(GetOperationStatus(), 0);
  }
  EXPECT_EQ(state_->calls, 2);
}

}  // namespace

}  // namespace commands_hollow_command_test
