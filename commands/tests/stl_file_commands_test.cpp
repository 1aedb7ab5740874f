// Reduce File and STL Chop through their commands, the windows scripted, the
// built reducer and slab cutter in the program folder.
#include "commands/stl_file_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/rp_batch_process.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/temp_files.h"

namespace commands_stl_file_commands_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_oks;
fs::path g_input, g_output;
SlabDialogValues g_shown;
bool g_dialog_ok = true;

class StlFileCommands : public CommandFileTest {
 protected:
  StlFileCommands() : CommandFileTest("stl_file_commands_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    ASSERT_EQ(set_system_dir(RV_TOOLS_DIR), 1);
    document_services().run_settings_sheet = [](int) { return 1; };
    StlFileCommandHooks& h = stl_file_command_hooks();
    h.choose_input = [](std::string* p) {
      *p = g_input.string();
      return !g_input.empty();
    };
    h.slab_dialog = [](SlabDialogValues* v) {
      g_shown = *v;
      v->axis = 2;
      v->splits = 3;
      return g_dialog_ok;
    };
    h.choose_output = [](std::string* p) {
      *p = g_output.string();
      return true;
    };
    g_oks.clear();
    rp_batch_values() = RpBatchValues{};
    g_shown = SlabDialogValues{};
    g_dialog_ok = true;
    const char* d = std::getenv("RV_TEST_DATA");
    g_input = fs::path(d ? d : "") / "openscad" / "CSG.stl";
    g_output = dir_ / "chop" / "part.stl";
    fs::create_directories(dir_ / "chop");
  }
  void TearDown() override {
    rp_batch_values() = RpBatchValues{};
    stl_file_command_hooks() = StlFileCommandHooks{};
    set_system_dir(nullptr);
    CommandFileTest::TearDown();
  }
  static std::vector<std::string> top_names() {
    std::vector<std::string> out;
    rec_for_each_child(model_buffer, [&](const int32_t* c) {
      out.emplace_back(get_record_name(c));
      return true;
    });
    return out;
  }
  static bool temp_empty() { return fs::is_empty(get_temp_dir()); }
};

TEST_F(StlFileCommands, ReduceFileLoadsTheFileReducedAndReportsIt) {
  if (!fs::exists(g_input)) GTEST_SKIP() << "RV_TEST_DATA has no openscad/CSG.stl";
  OnReduceStlFile();
  EXPECT_EQ(g_shown.triangles, 3004);
  EXPECT_NEAR(g_shown.extents[0], 65.5f, 1e-3);
  EXPECT_EQ(top_names(), std::vector<std::string>{"CSG.stl (Reduced)"});
  ASSERT_EQ(g_oks.size(), 1u);
  EXPECT_NE(g_oks[0].find('%'), std::string::npos) << g_oks[0];
  EXPECT_TRUE(temp_empty());
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(StlFileCommands, CancelledOrUnreadableFilesChangeNothing) {
  if (!fs::exists(g_input)) GTEST_SKIP() << "RV_TEST_DATA has no openscad/CSG.stl";
  g_dialog_ok = false;
  OnReduceStlFile();
  OnStlChop();
  g_dialog_ok = true;
  g_input = dir_ / "missing.stl";
  OnReduceStlFile();
  EXPECT_TRUE(top_names().empty());
  EXPECT_TRUE(g_oks.empty());
  EXPECT_TRUE(fs::is_empty(dir_ / "chop"));
  EXPECT_TRUE(temp_empty());
}

TEST_F(StlFileCommands, ReductionReportsTheShareOfTrianglesTakenAway) {
  EXPECT_EQ(reduction_report(100000, 40000), "Reduction 60.00 %");
  EXPECT_EQ(reduction_report(3, 2), "Reduction 33.33 %");
  EXPECT_EQ(reduction_report(10, 10), "Reduction 0.00 %");
}

TEST_F(StlFileCommands, AFileWithoutTrianglesEndsAfterTheFileDialog) {
  // An empty file and a binary one that counts no triangles.
  const fs::path empty = dir_ / "empty.stl", none = dir_ / "none.stl";
  std::ofstream(empty, std::ios::binary).flush();
  {
    std::ofstream out(none, std::ios::binary);
    const std::string header(84, '\0');
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
  }
  for (const fs::path& p : {empty, none}) {
    g_input = p;
    OnReduceStlFile();
    OnStlChop();
    EXPECT_TRUE(g_shown.file.empty()) << p << ": no slab dialog";
    EXPECT_TRUE(top_names().empty()) << p;
    EXPECT_TRUE(fs::is_empty(dir_ / "chop")) << p;
    EXPECT_TRUE(rp_batch_values().output.empty()) << p;
    EXPECT_EQ(GetOperationStatus(), 0) << p;
  }
  EXPECT_TRUE(std::none_of(g_oks.begin(), g_oks.end(),
                           [](const std::string& t) { return t.find("Reduction") != std::string::npos; }));
}

TEST_F(StlFileCommands, ChopWritesTheSlabsBesideTheOutput) {
  if (!fs::exists(g_input)) GTEST_SKIP() << "RV_TEST_DATA has no openscad/CSG.stl";
  OnStlChop();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(fs::exists(dir_ / "chop" / ("part" + std::to_string(i) + ".stl"))) << i;
  EXPECT_FALSE(fs::exists(dir_ / "chop" / "part3.stl"));
  EXPECT_EQ(rp_batch_values().output, g_output.string()) << "the batch output is the chop's";
  EXPECT_TRUE(top_names().empty());
  EXPECT_TRUE(temp_empty());
}

}  // namespace

}  // namespace commands_stl_file_commands_test
