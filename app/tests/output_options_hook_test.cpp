// The save dialog's "Properties" without windows: the hook gets the row's
// file type, and the options stored by its dialog decide what Save As writes.
#include "app/output_options_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/doc_files.h"
#include "app/file_dialog.h"
#include "app/shell_doc.h"
#include "app/shell_values.h"
#include "app/undo_history.h"
#include "core/edition.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/operation_values.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/io/undo_snapshots.h"

namespace app_output_options_hook_test {

namespace fs = std::filesystem;

namespace {

std::vector<int> g_types;  // the file types the hook was called with
bool g_ok = true;          // the options dialog's answer
int g_ascii = 1;           // what its OK stores
int g_separate = 0;

bool fake_options(int file_type, wxWindow*) {
  g_types.push_back(file_type);
  if (!g_ok) return false;
  if (file_type == FT_STL) {
    operation_values().stl_ascii = g_ascii;
    operation_values().stl_separate = g_separate;
  }
  return true;
}

class OutputOptionsHook : public ::testing::Test {
 protected:
  void SetUp() override {
    operation_values_reset();
    output_options_hooks().run = fake_options;
    g_types.clear();
    g_ok = true;
    g_ascii = 1;
    g_separate = 0;
    request_.rows = save_type_rows(EditionValues{2, 0, 0, 0});
  }
  void TearDown() override {
    output_options_hooks() = OutputOptionsHooks{};
    operation_values_reset();
  }
  int Row(int type) const {
    for (std::size_t i = 0; i < request_.rows.size(); ++i)
      if (request_.rows[i].type == type) return static_cast<int>(i);
    return -1;
  }
  SaveDialogRequest request_;
};

TEST_F(OutputOptionsHook, OnlyRowsWithOptionsReachTheHook) {
  struct Case {
    int type;
    bool has_options;
  };
  for (const Case c : {Case{FT_STL, true}, Case{FT_DXF, true}, Case{FT_IGES, true},
                       Case{FT_NATIVE_SIBLING, false}, Case{FT_QNR, false}, Case{FT_VDA, false}})
    EXPECT_EQ(file_type_has_output_options(c.type), c.has_options) << c.type;
  for (const int type : {FT_NATIVE_SIBLING, FT_QNR}) {
    ASSERT_GE(Row(type), 0);
    EXPECT_FALSE(save_row_properties(request_, Row(type), nullptr)) << type;
  }
  EXPECT_TRUE(g_types.empty());
  EXPECT_FALSE(save_row_properties(request_, -1, nullptr));
  EXPECT_FALSE(save_row_properties(request_, static_cast<int>(request_.rows.size()), nullptr));
  ASSERT_GE(Row(FT_DXF), 0);
  EXPECT_TRUE(save_row_properties(request_, Row(FT_DXF), nullptr));
  ASSERT_GE(Row(FT_STL), 0);
  EXPECT_TRUE(save_row_properties(request_, Row(FT_STL), nullptr));
  EXPECT_EQ(g_types, (std::vector<int>{FT_DXF, FT_STL}));
}

TEST_F(OutputOptionsHook, StlChoiceAfterOkOnlyAndNotFromDxf) {
  // DXF options leave the STL choice alone.
  EXPECT_TRUE(save_row_properties(request_, Row(FT_DXF), nullptr));
  EXPECT_FALSE(request_.stl_text);
  // Cancel changes nothing.
  g_ok = false;
  EXPECT_FALSE(save_row_properties(request_, Row(FT_STL), nullptr));
  EXPECT_FALSE(request_.stl_text);
  EXPECT_FALSE(request_.one_per_object);
  // OK with ASCII and separate files: text, one file per object, the whole model.
  g_ok = true;
  g_separate = 1;
  request_.scope = 0;
  EXPECT_TRUE(save_row_properties(request_, Row(FT_STL), nullptr));
  EXPECT_TRUE(request_.stl_text);
  EXPECT_TRUE(request_.one_per_object);
  EXPECT_EQ(request_.scope, 2);
}

TEST_F(OutputOptionsHook, NothingInstalledIgnoresTheButton) {
  output_options_hooks().run = nullptr;
  EXPECT_FALSE(save_row_properties(request_, Row(FT_STL), nullptr));
  EXPECT_FALSE(request_.stl_text);
}

TEST_F(OutputOptionsHook, DialogStartsFromTheStoredChoice) {
  operation_values().stl_ascii = 1;
  operation_values().stl_separate = 1;
  // Starting on the native row: separate files only on an STL start.
  request_.filter_index = Row(FT_NATIVE_SIBLING) + 1;
  save_request_from_stored_options(request_);
  EXPECT_TRUE(request_.stl_text);
  EXPECT_FALSE(request_.one_per_object);
  request_.filter_index = Row(FT_STL) + 1;
  save_request_from_stored_options(request_);
  EXPECT_TRUE(request_.one_per_object);
  operation_values().stl_ascii = 0;
  operation_values().stl_separate = 0;
  save_request_from_stored_options(request_);
  EXPECT_FALSE(request_.stl_text);
  EXPECT_FALSE(request_.one_per_object);
}

// Save As through a dialog that presses "Properties" on the STL row.
class PropertiesDialogs : public DocDialogs {
 public:
  std::string open_path;
  std::string path;
  bool RunOpen(OpenDialogRequest& r) override {
    if (open_path.empty()) return false;
    r.paths = {open_path};
    r.filter_index = 3;  // the STL filter
    open_path.clear();
    return true;
  }
  bool RunSave(SaveDialogRequest& r) override {
    save_request_from_stored_options(r);
    int row = -1;
    for (std::size_t i = 0; i < r.rows.size(); ++i)
      if (r.rows[i].type == FT_STL) row = static_cast<int>(i);
    if (row < 0 || !save_row_properties(r, row, nullptr)) return false;
    r.filter_index = row + 1;
    r.path = path;
    return true;
  }
  bool AskPassword(bool, std::string*) override { return false; }
  bool AskUnits(int* choice, const float*) override {
    *choice = 1;
    return true;
  }
};

class SaveWithOptions : public ModelFileTest {
 protected:
  SaveWithOptions() : ModelFileTest("output_options_hook_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    shell_values_reset();
    operation_values_reset();
    undo_history().Init();
    g_edition = {2, 0, 0, 0};
    g_switches = CommandSwitches{};
    output_options_hooks().run = fake_options;
    g_types.clear();
    g_ok = true;
    g_separate = 0;
    set_doc_dialogs(&dialogs_);
    doc_ = std::make_unique<CShellDoc>();
    doc_->OnNewDocument();
  }
  void TearDown() override {
    doc_.reset();
    set_doc_dialogs(nullptr);
    output_options_hooks() = OutputOptionsHooks{};
    undo_history().ClearAll();
    model_list_free();
    model_release_meshes();
    model_state_reset();
    file_output_reset();
    core_memory_reset();
    temp_files_reset();
    operation_values_reset();
    edition_reset();
    ModelFileTest::TearDown();
  }
  static std::string data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? std::string(d) + "/" + name : std::string();
  }
  std::string SaveAs(const char* name) {
    dialogs_.path = (dir_ / name).string();
    doc_->OnFileSaveAs();
    std::ifstream in(dialogs_.path, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    return in ? head : std::string();
  }
  PropertiesDialogs dialogs_;
  std::unique_ptr<CShellDoc> doc_;
};

TEST_F(SaveWithOptions, AsciiInTheStlOptionsWritesTextStl) {
  if (data("").empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  dialogs_.open_path = data("admesh/block.stl");
  doc_->OpenOrInsertFiles(1);
  g_ascii = 1;
  EXPECT_EQ(SaveAs("text.stl"), "solid");
  EXPECT_EQ(g_types, std::vector<int>{FT_STL});
  EXPECT_EQ(operation_values().stl_ascii, 1);
  // The stored choice starts the next Save As: binary chosen, binary written.
  g_ascii = 0;
  const std::string head = SaveAs("binary.stl");
  EXPECT_NE(head, "solid");
  EXPECT_EQ(fs::file_size(dir_ / "binary.stl"), 84u + 12u * 50u);
}

}  // namespace

}  // namespace app_output_options_hook_test
