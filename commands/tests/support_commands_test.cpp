// Hatch Support through its menu item, with a stub propgen in the program
// folder that gives the part back as its supports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/event.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/tests/command_file_test.h"
#include "commands/tests/menu_events.h"
#include "core/entity.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/tests/record_fixture.h"
#include "mesh/slice/support_params.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/op_support.h"
#include "model/ops/support_ops.h"
#include "model/selection.h"
#include "model/triangle_topology.h"

namespace commands_support_commands_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_boxes;
std::vector<std::string> g_sheets;
int g_modified = 0;
int g_answer = 1;                  // OK/Cancel questions
std::vector<std::string> g_query;  // the query's label and choices
int g_preset = 0;                  // the choice it came with
int g_choice = 0;                  // the choice made, 0 Cancel

class SupportCommands : public CommandFileTest {
 protected:
  SupportCommands() : CommandFileTest("support_commands_test", {313, 2921, 2943, 2944, 2945}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_ok_cancel = [](const char* t) {
      g_boxes.emplace_back(t);
      return g_answer;
    };
    s.run_query = [](std::vector<QueryField>& fields, bool with_cancel) {
      EXPECT_TRUE(with_cancel);
      g_query.clear();
      for (QueryField& f : fields) {
        g_query.push_back(f.label);
        for (const std::string& c : f.choices) g_query.push_back(c);
        g_preset = f.int_value;
        f.int_value = g_choice;
      }
      return g_choice == 0 ? 0 : 1;
    };
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    document_services().set_modified_flag = [](int m) { g_modified = m; };
    document_services().run_settings_sheet = [](int kind) {
      g_sheets.push_back("sheet " + std::to_string(kind));
      return 1;
    };
    frame_services_reset();
    frame_services().has_active_view = [] { return true; };
    frame_services().set_command_selection_level = [](int) { return 1; };
    install_operation_commands(&handler_);
    fs::create_directories(dir_ / "program");
    set_system_dir((dir_ / "program").c_str());
    const fs::path stub = dir_ / "program" / "propgen";
    std::ofstream(stub) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$@\" > '" << (dir_ / "args.log").string() << "'\n"
                        << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                        << "  -f) in=\"$2\"; shift;; -o) out=\"$2\"; shift;;\n"
                        << "esac; shift; done\n"
                        << "cp \"$in\" \"$out\"\n";
    ::chmod(stub.c_str(), 0755);
    supp_params_clear(&support_params);
    g_boxes.clear();
    g_sheets.clear();
    g_modified = 0;
    g_answer = 1;
    g_query.clear();
    g_preset = g_choice = 0;
  }
  void TearDown() override {
    supp_params_clear(&support_params);
    set_system_dir(nullptr);
    frame_services_reset();
    CommandFileTest::TearDown();
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }
  // The files of the run left in the temporary folder.
  std::vector<std::string> run_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(get_temp_dir()))
      if (e.path().filename().string().rfind("RVsupp", 0) == 0)
        out.push_back(e.path().filename().string());
    return out;
  }

  wxEvtHandler handler_;
};

TEST_F(SupportCommands, HatchSupportAddsTheSupportsAfterThePart) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(data("openscad/LetterBlock.stl"), 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  int32_t* part = icktxt_groups()[0];
  rebuild(1, 0, part, 1, 1);
  const std::string name = entity_display_name(part);
  const int triangles = icktxt_triangle_count(part);

  EXPECT_TRUE(menu_command_enabled(handler_, ID_SUPPORTS_GENERATE));
  ASSERT_TRUE(run_menu_command(handler_, ID_SUPPORTS_GENERATE));
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
  EXPECT_EQ(g_sheets, std::vector<std::string>{"sheet 3"});
  EXPECT_EQ(undo_history().count(), 1);
  EXPECT_EQ(g_modified, 1);
  EXPECT_TRUE(run_files().empty()) << ::testing::PrintToString(run_files());

  const std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 2u);
  int32_t* support = groups[1];
  EXPECT_EQ(std::string(get_record_name(support)), name + " (Hatch Support)");
  EXPECT_EQ(icktxt_triangle_count(support), triangles);
  EXPECT_EQ(get_record_word22_bit0(support), 1);
  EXPECT_EQ(current_record(), support);

  // The support is no part to support.
  const int32_t words = rec_totlen(model_buffer);
  fs::remove(dir_ / "args.log");
  ASSERT_TRUE(run_menu_command(handler_, ID_SUPPORTS_GENERATE));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select a shell."});
  EXPECT_FALSE(fs::exists(dir_ / "args.log"));
  EXPECT_EQ(rec_totlen(model_buffer), words);
  EXPECT_EQ(undo_history().count(), 1);
}

TEST_F(SupportCommands, VolumeSupportReusesTheShellsSupportGroupAndSelectsItsBox) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(data("openscad/LetterBlock.stl"), 1));
  int32_t* part = icktxt_groups()[0];
  int32_t* group = new_support_group(part, "Volume");
  ASSERT_NE(group, nullptr);
  std::vector<int32_t> box = make_record(NODE, POLYHD);
  set_record_word20(box.data(), kKindBaseBlock);
  ASSERT_NE(lastinsert(group, model_buffer, box.data()), nullptr);
  part = icktxt_groups()[0];
  rebuild(1, 0, part, 1, 1);
  current_node = model_node_find(part);
  ASSERT_NE(current_node, nullptr);
  const int32_t words = rec_totlen(model_buffer);
  const int top_level = static_cast<int>(child_records(model_buffer).size());
  // The tree's rebuild gives records below the top level a node too.
  document_services().rebuild_model_tree = [](int, int, int32_t* result, int, int) {
    selection_rebuild_top_level(result);
    if (result && !model_node_find(result)) {
      ModelNode* n = model_node_for_entity(result);
      model_node_link(n, model_list_head);
      selection_set(n);
      current_node = n;
    }
  };

  // Without the view's point pick the command stays off.
  const PickHooks saved = pick_hooks();
  pick_hooks().run_locate_pick = nullptr;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_VOLUME_SUPPORT));
  pick_hooks().run_locate_pick = [](int*, int*) { return 0; };
  EXPECT_TRUE(menu_command_enabled(handler_, ID_VOLUME_SUPPORT));
  ASSERT_TRUE(run_menu_command(handler_, ID_VOLUME_SUPPORT));
  pick_hooks() = saved;
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
  EXPECT_EQ(g_sheets, std::vector<std::string>{"sheet 3"});
  // No second group; the box of the one there is current; the pick was
  // cancelled, so nothing was placed.
  EXPECT_EQ(static_cast<int>(child_records(model_buffer).size()), top_level);
  EXPECT_EQ(rec_totlen(model_buffer), words);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(get_record_word20(current_record()), kKindBaseBlock);
  EXPECT_EQ(undo_history().count(), 1);
  EXPECT_EQ(g_modified, 0);
}

TEST_F(SupportCommands, VolumeSupportMakesTheSupportGroupAfterTheShell) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(data("openscad/LetterBlock.stl"), 1));
  int32_t* part = icktxt_groups()[0];
  rebuild(1, 0, part, 1, 1);
  current_node = model_node_find(part);
  ASSERT_NE(current_node, nullptr);
  const int top_level = static_cast<int>(child_records(model_buffer).size());
  PrintPrepValues& pp = operation_values().print;
  const PrintPrepValues saved = pp;
  pp.support_base = 0;  // no base box
  const PickHooks hooks = pick_hooks();
  pick_hooks().run_locate_pick = [](int*, int*) { return 0; };
  ASSERT_TRUE(run_menu_command(handler_, ID_VOLUME_SUPPORT));
  pick_hooks() = hooks;
  pp = saved;
  // The new group right after the shell, current, empty: the pick was
  // cancelled.
  const std::vector<int32_t*> top = child_records(model_buffer);
  ASSERT_EQ(static_cast<int>(top.size()), top_level + 1);
  int32_t* group = nullptr;
  for (std::size_t i = 0; i + 1 < top.size(); ++i)
    if (top[i] == icktxt_groups()[0]) group = top[i + 1];
  ASSERT_NE(group, nullptr);
  EXPECT_NE(std::string(get_record_name(group)).find("Volume"), std::string::npos) << get_record_name(group);
  EXPECT_EQ(get_record_word20(group), 1);
  EXPECT_EQ(current_record(), group);
  EXPECT_EQ(undo_history().count(), 1);
  // A shell without supports first had its draft angles checked.
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Draft check found", 0), 0u) << g_boxes[0];
}

// The support flags of the group and of its triangle objects.
std::vector<int> support_flags(const int32_t* group) {
  std::vector<int> out{get_record_word22_bit0(group)};
  rec_for_each_child(group, [&](const int32_t* c) {
    if (kind_is_triangle_model(get_record_word20(c)) || get_record_word20(c) == 85)
      out.push_back(get_record_word22_bit0(c));
    return true;
  });
  return out;
}

TEST_F(SupportCommands, MarkSupportAsksAndMarksTheShellAndItsChildren) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  // Merge Parts needs no model to be enabled; Mark Support does.
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SOLID_MERGEPARTS));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SUPPORT_MARK));
  ASSERT_TRUE(read_into_model(data("openscad/LetterBlock.stl"), 1));
  int32_t* part = icktxt_groups()[0];
  rebuild(1, 0, part, 1, 1);
  const std::vector<int> unmarked = support_flags(part);
  ASSERT_GT(unmarked.size(), 1u);
  const int32_t words = rec_totlen(model_buffer);

  // Cancel changes nothing; "part" came preselected.
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SUPPORT_MARK));
  ASSERT_TRUE(run_menu_command(handler_, ID_SUPPORT_MARK));
  // The test catalogue's texts are the numbers.
  EXPECT_EQ(g_query, (std::vector<std::string>{"M2943", "M2944", "M2945"}));
  EXPECT_EQ(g_preset, 1);
  EXPECT_EQ(support_flags(part), unmarked);

  g_choice = 2;
  ASSERT_TRUE(run_menu_command(handler_, ID_SUPPORT_MARK));
  EXPECT_EQ(support_flags(part), std::vector<int>(unmarked.size(), 1));
  // The triangle objects are support objects now.
  rec_for_each_child(part, [](const int32_t* c) {
    EXPECT_FALSE(kind_is_triangle_model(get_record_word20(c)) && get_record_word20(c) != 85);
    return true;
  });
  // No undo step, no modified mark, nothing added.
  EXPECT_EQ(undo_history().count(), 0);
  EXPECT_EQ(g_modified, 0);
  EXPECT_EQ(rec_totlen(model_buffer), words);

  // Marked: "support" comes preselected.
  g_choice = 0;
  ASSERT_TRUE(run_menu_command(handler_, ID_SUPPORT_MARK));
  EXPECT_EQ(g_preset, 2);
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
}

// A closed polygon of ten points around the part's base, as drawn.
std::vector<int32_t> drawn_polygon() {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(r.data(), POLYG3, PDATA);
  r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
  for (int i = 0; i < 10; ++i) {
    const double a = 2 * 3.14159265358979 * i / 10;
    for (double v : {5 + 3 * std::cos(a), 5 + 3 * std::sin(a), 4.0})
      r.push_back(float_word(static_cast<float>(v)));
  }
  r[W_DATALEN] = 30;
  return r;
}

TEST_F(SupportCommands, GenerateJoinsTheReinforcementPolygons) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Case {
    int copy_mode;
    int answer;        // to the invalid-definitions question
    int triangles;     // of the walls, 0 when none were made
    bool asked;
  };
  const Case cases[] = {
      {1, 1, 20, false},  // to level: two polygons of ten points
      {0, 0, 0, true},    // no copy: one polygon, Cancel
      {0, 1, 0, true},    // no copy, OK: nothing to join
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy_mode);
    undo_history().ClearAll();
    g_boxes.clear();
    ASSERT_TRUE(read_into_model(data("openscad/LetterBlock.stl"), 1));
    ASSERT_EQ(icktxt_groups().size(), 1u);
    int32_t* part = icktxt_groups()[0];
    internal_support_values() = InternalSupportValues{};
    internal_support_values().copy_mode = c.copy_mode;
    const std::vector<int32_t> curve = drawn_polygon();
    ASSERT_NE(internal_support_curves(part, curve.data()), nullptr);
    part = icktxt_groups()[0];
    rebuild(1, 0, part, 1, 1);
    const std::size_t groups = child_records(model_buffer).size();

    g_answer = c.answer;
    ASSERT_TRUE(run_menu_command(handler_, ID_GEN_INTERNAL_SUPPORT));
    EXPECT_EQ(g_boxes.size(), c.asked ? 1u : 0u) << ::testing::PrintToString(g_boxes);
    if (c.asked) {
      EXPECT_EQ(g_boxes[0].rfind("Errors in the reinforcement definitions", 0), 0u);
    }
    const std::vector<int32_t*> after = child_records(model_buffer);
    if (c.triangles == 0) {
      EXPECT_EQ(after.size(), groups);
      continue;
    }
    ASSERT_EQ(after.size(), groups + 1);
    // Right after the part.
    part = icktxt_groups()[0];
    const auto at = std::find(after.begin(), after.end(), part);
    ASSERT_TRUE(at != after.end() && at + 1 != after.end());
    const int32_t* walls = at[1];
    EXPECT_EQ(std::string(get_record_name(walls)), entity_display_name(part) + " (Reinforcement)");
    EXPECT_EQ(get_record_word22_bit0(walls), 1);
    int triangles = 0;
    rec_for_each_child(walls, [&](const int32_t* k) {
      if (rec_subtype(k) == POLYHD) triangles += count_child_records(k);
      return true;
    });
    EXPECT_EQ(triangles, c.triangles);
    EXPECT_EQ(undo_history().count(), 1);
    EXPECT_EQ(current_record(), walls);
  }
  internal_support_values() = InternalSupportValues{};
}

}  // namespace

}  // namespace commands_support_commands_test
