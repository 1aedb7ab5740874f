// Pair for Connect, Connect and Create Pin on the document, with the connect
// window replaced by a double that answers at once and the real or a stub
// meshcsg in the program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/event.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/placement_tools.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/connect_commands.h"
#include "commands/tests/command_file_test.h"
#include "commands/tests/menu_events.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/mesh_model_file.h"
#include "model/operation_values.h"
#include "model/ops/connect_pins.h"
#include "transform/fixpoint.h"
#include "transform/mesh_op_hooks.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/units.h"

namespace commands_connect_commands_test {

namespace fs = std::filesystem;

namespace {

int g_end_state = kPlacementOk;
std::unique_ptr<PlacementPosition> g_positions;
std::string g_size_text;
float g_proposal = -1.0f;
// Yes for a scripted 1, else No (also once the answers are used up).
int answer(const char* text) { return scripted_answer(text) == 1 ? 1 : 0; }

class ConnectCommands : public CommandFileTest {
 protected:
  ConnectCommands() : CommandFileTest("connect_commands_test", {}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no = answer;
    s.msg_box_yes_no_cancel = answer;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    fs::create_directories(dir_ / "program");
    set_system_dir((dir_ / "program").c_str());
    set_primitives_dir(RV_PRIMITIVES_DIR);
    PrimitiveServices& p = primitive_services();
    p.read_model_file = read_model_file_aux;
    p.add_to_model = [](int32_t* rec) {
      ModelNode* n = model_node_find_or_link(rec);
      selection_set(n);
      current_node = n;
    };
    install_mesh_op_transform_hooks();
    primitive_params_reset();
    placement_tool_hooks_reset();
    PlacementToolHooks& h = placement_tool_hooks();
    h.set_size_text = [](int, const std::string& t) { g_size_text = t; };
    h.propose_size = [](int, float v) { g_proposal = v; };
    h.create = [](int) { return true; };
    h.toggle_position = [](int, const double*) { return 1; };
    h.first_position = [](int) -> const PlacementPosition* { return g_positions.get(); };
    h.free_positions = [](int) { g_positions.reset(); };
    h.end_state = [](int) { return g_end_state; };
    // As the window: its positions go with it.
    h.destroy = [](int) { g_positions.reset(); };
    install_operation_commands(&handler_);
    g_end_state = kPlacementOk;
    g_size_text.clear();
    g_proposal = -1.0f;
    g_scripted_questions.clear();
    g_scripted_answers.clear();
    g_boxes.clear();
  }
  void TearDown() override {
    g_positions.reset();
    placement_tool_hooks_reset();
    primitive_services_reset();
    primitive_params_reset();
    set_primitives_dir(nullptr);
    set_system_dir(nullptr);
    SetOperationStatus(0, nullptr);
    CommandFileTest::TearDown();
  }
  // A closed box of the size centred at (cx, 0, 0) as a triangle model in a
  // group of its own.
  static void box(float dx, float dy, float dz, float cx = 0.0f) {
    current_node = nullptr;
    selection_clear();
    BoxParams p;
    p.x_length = dx, p.y_length = dy, p.z_length = dz;
    p.x = cx;
    p.placement = 1, p.hollow = 0;
    set_box_params(p);
    create_primitive(kPrimitiveBox, 1, 1);
    int32_t* shell = last_primitive_shell();
    ASSERT_NE(shell, nullptr);
    selection_rebuild_top_level(find_parent_record(shell, model_buffer));
  }
  // Two boxes of the size side by side along X, paired by Pair for Connect,
  // the first current and selected alone; the first.
  int32_t* paired_boxes(float dx, float dy, float dz) {
    box(dx, dy, dz);
    box(dx, dy, dz, dx);
    select({group(1), group(2)});
    EXPECT_TRUE(run_menu_command(handler_, ID_PAIR_FOR_CONNECT));
    select({group(1)});
    return group(1);
  }
  // The i-th top-level group (1-based): the buffer moves as models are added.
  static int32_t* group(int i) { return get_nth_child(model_buffer, i); }
  static ModelNode* node(int32_t* rec) { return model_node_find_or_link(rec); }
  static void select(std::initializer_list<int32_t*> recs) {
    selection_clear();
    for (int32_t* r : recs) selection_add(node(r));
    current_node = node(*recs.begin());
  }
  static void position(double x, double y, double z, double nx, double ny, double nz) {
    auto p = std::make_unique<PlacementPosition>();
    const double v[6] = {x, y, z, nx, ny, nz};
    std::copy(v, v + 6, p->v);
    p->next = std::move(g_positions);
    g_positions = std::move(p);
  }
  static bool has_record_named(const char* name) {
    bool found = false;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      found = std::strcmp(get_record_name(c), name) == 0;
      return !found;
    });
    return found;
  }
  static std::string undo_name() {
    std::string name;
    return undo_history().UndoName(&name) ? name : std::string();
  }
  void use_meshcsg(const char* script) {
    const fs::path tool = dir_ / "program" / "meshcsg";
    if (script) {
      std::ofstream(tool) << script;
      ::chmod(tool.c_str(), 0755);
    } else {
#ifdef RV_MESHCSG
      fs::create_symlink(RV_MESHCSG, tool);
#endif
    }
  }

  wxEvtHandler handler_;
};

TEST_F(ConnectCommands, PairingGivesEverySelectedShellOneStampAndEachPairingItsOwn) {
  box(10, 10, 10);
  box(10, 10, 10, 20);
  box(10, 10, 10, 40);
  int32_t* a = group(1);
  int32_t* b = group(2);
  int32_t* c = group(3);
  const std::ptrdiff_t at[3] = {a - model_buffer, b - model_buffer, c - model_buffer};
  select({a, b, c});
  ASSERT_TRUE(menu_command_enabled(handler_, ID_PAIR_FOR_CONNECT));
  ASSERT_TRUE(run_menu_command(handler_, ID_PAIR_FOR_CONNECT));
  const int32_t first = get_group_word74(model_buffer + at[0]);
  EXPECT_NE(first, 0);
  for (std::ptrdiff_t w : at) EXPECT_EQ(get_group_word74(model_buffer + w), first);
  EXPECT_TRUE(g_boxes.empty());
  // At once again, within the same second: a stamp of its own.
  select({model_buffer + at[0], model_buffer + at[1]});
  ASSERT_TRUE(run_menu_command(handler_, ID_PAIR_FOR_CONNECT));
  const int32_t second = get_group_word74(model_buffer + at[0]);
  EXPECT_NE(second, first);
  EXPECT_EQ(get_group_word74(model_buffer + at[1]), second);
  EXPECT_EQ(get_group_word74(model_buffer + at[2]), first);
}

TEST_F(ConnectCommands, PairingRefusals) {
  box(10, 10, 10);
  int32_t* a = group(1);
  select({a});
  ASSERT_TRUE(run_menu_command(handler_, ID_PAIR_FOR_CONNECT));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Select two shells using multiselection.", 0), 0u) << g_boxes[0];
  // The ROOT is no shell.
  g_boxes.clear();
  selection_clear();
  selection_add(model_list_head);
  selection_add(node(a));
  current_node = node(a);
  ASSERT_TRUE(run_menu_command(handler_, ID_PAIR_FOR_CONNECT));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Only shells can be paired for the Connect command."});
  EXPECT_EQ(get_group_word74(a), 0);
}

TEST_F(ConnectCommands, WindowProposesATenthOfTheLargestExtentAndCancelKeepsTheSettings) {
  int32_t* a = paired_boxes(100, 40, 20);
  PrintPrepValues& pp = operation_values().print;
  pp.connect_diameter = 3.0f;
  pp.connect_length = 4.0f;
  position(50, 0, 0, 1, 0, 0);
  g_end_state = kPlacementCancel;
  // The shells' words (the ROOT keeps the stamps handed out), with the
  // cached boxes filled.
  float cached[6];
  ASSERT_TRUE(get_node_box(node(a), cached));
  const auto shells = [] { return std::vector<int32_t>(get_nth_child(model_buffer, 1), rec_end(model_buffer)); };
  const std::vector<int32_t> before = shells();
  ASSERT_TRUE(menu_command_enabled(handler_, ID_CONNECT_MODELS));
  ASSERT_TRUE(run_menu_command(handler_, ID_CONNECT_MODELS));
  // The box primitive is made of floats: its extents are within 0.001.
  EXPECT_NEAR(g_proposal, 10.0f, 1e-4);
  EXPECT_EQ(g_size_text.rfind("Extents:   X: 100.000", 0), 0u) << g_size_text;
  EXPECT_NE(g_size_text.find(" mm   Y: 40.000"), std::string::npos) << g_size_text;
  EXPECT_NE(g_size_text.find(" mm   Z: 20.000"), std::string::npos) << g_size_text;
  EXPECT_EQ(pp.connect_diameter, 3.0f);
  EXPECT_EQ(pp.connect_length, 4.0f);
  EXPECT_FALSE(has_record_named(kConnectorsWorkName));
  EXPECT_EQ(shells(), before);
  EXPECT_EQ(undo_name(), "");
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(ConnectCommands, ExtentsTextNamesTheShellsUnit) {
  struct Case {
    int code;
    const char* unit;
  };
  for (const Case& c : {Case{5, "inch"}, Case{0, "mm"}, Case{8, "mm"}, Case{1, "micron"}}) {
    model_list_free();
    free_loaded_models();
    set_object_units(paired_boxes(10, 10, 10), c.code);
    g_end_state = kPlacementCancel;
    ASSERT_TRUE(run_menu_command(handler_, ID_CONNECT_MODELS));
    EXPECT_NE(g_size_text.find(std::string(" ") + c.unit + "   Y:"), std::string::npos) << c.code << g_size_text;
  }
}

TEST_F(ConnectCommands, ShellWithoutPartnerIsRefusedByName) {
  box(10, 10, 10);
  box(10, 10, 10, 10);
  int32_t* a = group(1);
  select({a});
  ASSERT_TRUE(run_menu_command(handler_, ID_CONNECT_MODELS));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find(std::string("'") + get_record_name(a) + "'"), std::string::npos) << g_boxes[0];
  EXPECT_EQ(g_proposal, -1.0f);
}

TEST_F(ConnectCommands, NoPositionSaysSoAndLeavesNoConnectors) {
  paired_boxes(10, 10, 10);
  ASSERT_TRUE(run_menu_command(handler_, ID_CONNECT_MODELS));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No connector position selected."});
  EXPECT_FALSE(has_record_named(kConnectorsWorkName));
}

TEST_F(ConnectCommands, FailingCoreSaysSoAndRemovesTheConnectors) {
  use_meshcsg("#!/bin/sh\nexit 1\n");
  box(20, 20, 20);
  box(20, 20, 20, 20);
  int32_t* a = group(1);
  int32_t* b = group(2);
  const std::string names[2] = {get_record_name(a), get_record_name(b)};
  select({a, b});
  position(10, 0, 0, 1, 0, 0);
  g_scripted_answers = {1};  // pair the two and connect them
  ASSERT_TRUE(run_menu_command(handler_, ID_CONNECT_MODELS));
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(),
            "Empty Connect result, please make sure the connector is on the split surface between two objects.");
  EXPECT_FALSE(has_record_named(kConnectorsWorkName));
  ASSERT_EQ(rec_children(model_buffer).size(), 2u);
  EXPECT_EQ(get_record_name(get_nth_child(model_buffer, 1)), names[0]);
  EXPECT_EQ(get_record_name(get_nth_child(model_buffer, 2)), names[1]);
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(ConnectCommands, TwoSelectedShellsArePairedAndConnected) {
#ifndef RV_MESHCSG
  GTEST_SKIP() << "no meshcsg in this build";
#else
  use_meshcsg(nullptr);
  box(20, 20, 20);
  box(20, 20, 20, 20);
  int32_t* a = group(1);
  int32_t* b = group(2);
  select({a, b});
  PrintPrepValues& pp = operation_values().print;
  pp.connect_type = 3;  // cylinder
  pp.connect_diameter = 4.0f;
  pp.connect_length = 6.0f;
  position(10, 0, 0, 1, 0, 0);
  g_scripted_answers = {1};
  ASSERT_TRUE(run_menu_command(handler_, ID_CONNECT_MODELS));
  ASSERT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(g_scripted_questions[0].rfind("The two selected shells will be paired", 0), 0u);
  EXPECT_EQ(undo_name(), "Connect");
  EXPECT_FALSE(has_record_named(kConnectorsWorkName));
  // Both results carry one stamp of this run.
  std::set<int32_t> stamps;
  int results = 0;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    ++results;
    stamps.insert(get_record_word77(c));
    return true;
  });
  EXPECT_EQ(results, 2);
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_NE(*stamps.begin(), 0);
  EXPECT_EQ(GetOperationStatus(), 0);
#endif
}

}  // namespace

}  // namespace commands_connect_commands_test
