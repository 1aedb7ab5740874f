// Hatch Support through its menu item, with a stub propgen in the program
// folder that gives the part back as its supports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/event.h>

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
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/slice/support_params.h"
#include "model/io/entity_names.h"
#include "model/ops/support_ops.h"
#include "model/triangle_topology.h"

namespace commands_support_commands_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_boxes;
std::vector<std::string> g_sheets;
int g_modified = 0;

class SupportCommands : public CommandFileTest {
 protected:
  SupportCommands() : CommandFileTest("support_commands_test", {313, 2921}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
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

}  // namespace

}  // namespace commands_support_commands_test
