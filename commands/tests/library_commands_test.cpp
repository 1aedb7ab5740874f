// Read from Library on the program's document: the item files the dialog
// gives back name their models relative to their own folders; each model
// opens in turn, the error locator reset once before the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/object_library_dialog.h"
#include "commands/library_commands.h"
#include "commands/tests/document_command_fixture.h"
#include "core/folder_registry.h"
#include "select/error_locator.h"

namespace commands_library_commands_test {

namespace fs = std::filesystem;

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The dialog's answer for the next Read from Library.
int g_answer = 1;
std::vector<std::string> g_items;
int g_dialogs = 0;
int fake_read(int flag, const std::string& text, std::vector<std::string>* items) {
  ++g_dialogs;
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(text, "");
  *items = g_items;
  return g_answer;
}

// The opened paths at each refresh of the locator window.
std::vector<std::size_t> g_refreshes;

class ReadFromLibraryTest : public DocumentCommandTest {
 protected:
  ReadFromLibraryTest() : DocumentCommandTest("library_commands", {}) {}
  void SetUp() override {
    DocumentCommandTest::SetUp();
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
    block_ = fs::path(data) / "admesh" / "block.stl";
    lib_ = dir_ / "objlib";
    set_objlib_dir(lib_.c_str());
    object_library_hooks().run_read = fake_read;
    set_doc_dialogs(&dialogs_);
    g_answer = 1;
    g_items.clear();
    g_dialogs = 0;
    g_refreshes.clear();
    locator_window_hooks().refresh = [] { g_refreshes.push_back(opened_document_paths().size()); };
    before_ = opened_document_paths().size();
  }
  void TearDown() override {
    object_library_hooks() = {};
    set_doc_dialogs(nullptr);
    locator_window_hooks() = {};
    set_objlib_dir("");
    model_release_meshes();
    DocumentCommandTest::TearDown();
  }
  // An item in the folder naming a copy of the block there.
  std::string item(const std::string& folder, const std::string& name) {
    fs::create_directories(lib_ / folder);
    fs::copy_file(block_, lib_ / folder / (name + ".stl"), fs::copy_options::overwrite_existing);
    const fs::path p = lib_ / folder / (name + ".dct");
    write_text(p, "model   " + name + ".stl\r\n");
    return p.string();
  }
  std::vector<std::string> opened() const {
    std::vector<std::string> out;
    const auto& all = opened_document_paths();
    for (std::size_t i = before_; i < all.size(); ++i) out.push_back(all[i].utf8_string());
    return out;
  }
  MillimetreUnitsDialogs dialogs_;
  fs::path block_, lib_;
  std::size_t before_ = 0;
};

TEST_F(ReadFromLibraryTest, EachChosenItemOpensItsModelLocatorResetOnce) {
  const std::string lost = (lib_ / "rings" / "lost.dct").string();
  write_text(lost, "model ..\\..\\x.stl");
  g_items = {item("rings", "ring1"), lost, (lib_ / "none.dct").string(), item("rings", "ring2"),
             item("chains", "chain1")};
  EXPECT_EQ(doc_->ReadFromLibrary(0, ""), 1);
  EXPECT_EQ(opened(), (std::vector<std::string>{(lib_ / "rings/ring1.stl").string(),
                                                (lib_ / "rings/ring2.stl").string(),
                                                (lib_ / "chains/chain1.stl").string()}));
  ASSERT_FALSE(g_refreshes.empty());
  EXPECT_EQ(g_refreshes[0], before_);
  EXPECT_EQ(std::count(g_refreshes.begin(), g_refreshes.end(), before_), 1);
  EXPECT_EQ(doc_->m_bLibraryLoad, 0);
}

TEST_F(ReadFromLibraryTest, CancelOpensNothing) {
  g_items = {item("rings", "ring1")};
  g_answer = 0;
  EXPECT_EQ(doc_->ReadFromLibrary(0, ""), 0);
  EXPECT_TRUE(opened().empty());
  EXPECT_TRUE(g_refreshes.empty());
}

TEST_F(ReadFromLibraryTest, MenuRowRunsItUnlessRecording) {
  g_items = {item("rings", "ring1")};
  EXPECT_TRUE(open_object_library_enabled());
  OnOpenobjectlibrary();
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_EQ(opened().size(), 1u);
  EXPECT_TRUE(save_object_library_enabled());
  macro_recording = 1;
  EXPECT_FALSE(open_object_library_enabled());
  EXPECT_FALSE(save_object_library_enabled());
  macro_recording = 0;
  selection_clear();
  current_node = nullptr;
  EXPECT_FALSE(save_object_library_enabled());
}

}  // namespace commands_library_commands_test
