// The component window on the toolkit's real widgets under an Xvfb of its
// own, over a library folder of the test's: the folder tree under "Root",
// sorted, the components of the chosen folder, the folder kept when the
// window is hidden and made again, and the numbered log.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/object_library_dialog.h"
#include "app/tests/toolkit_in_test.h"
#include "app/thumbnail_list.h"
#include "core/folder_registry.h"
#include "dialogs/component_window.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace dialogs_component_window_toolkit_gui_test {

namespace fs = std::filesystem;

namespace {

void settle() { toolkit_test::spin_until([] { return false; }, 150); }

class ComponentWindowGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("dialogs_component_window_toolkit_gui_test", xvfb_, started_,
                                            wxSize(500, 400));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    root_ = fs::temp_directory_path() / ("components-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"b/c", "a"}) fs::create_directories(root_ / d);
    for (const char* f : {"b/ring.dct", "b/band.dct", "b/a.b.dct", "b/notes.txt", "ring.dct"})
      std::ofstream(root_ / f) << "model x.stl\r\n";
    set_objlib_dir(root_.c_str());
    last_library_folder().clear();
  }
  void TearDown() override {
    if (!started_) return;
    if (CComponentDlg* w = component_window()) w->Destroy();
    settle();
    fs::remove_all(root_);
  }
  // The tree's items below the hidden root, depth first, indented by level.
  static std::vector<std::string> items(wxTreeCtrl* tree) {
    std::vector<std::string> out;
    const auto walk = [&](auto&& self, const wxTreeItemId& item, int depth) -> void {
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie)) {
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree->GetItemText(c).utf8_string());
        self(self, c, depth + 1);
      }
    };
    walk(walk, tree->GetRootItem(), 0);
    return out;
  }
  static std::vector<std::string> list_items(CDragListCtrl* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i));
    return out;
  }
  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
  fs::path root_;
};

bool ComponentWindowGui::started_ = false;
pid_t ComponentWindowGui::xvfb_ = 0;
wxFrame* ComponentWindowGui::frame_ = nullptr;

}  // namespace

TEST_F(ComponentWindowGui, FoldersUnderRootSortedAndExpanded) {
  toggle_component_window();
  CComponentDlg* w = component_window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(component_window_shown());
  EXPECT_EQ(w->GetTitle(), "Library");
  EXPECT_EQ(items(w->Tree()), (std::vector<std::string>{"Root", "  a", "  b", "    c"}));
  wxTreeItemIdValue cookie;
  EXPECT_TRUE(w->Tree()->IsExpanded(w->Tree()->GetFirstChild(w->Tree()->GetRootItem(), cookie)));
  EXPECT_EQ(list_items(w->List()), std::vector<std::string>{"ring"});
}

TEST_F(ComponentWindowGui, TheChosenFolderStaysOverClosingAndANewWindow) {
  toggle_component_window();
  CComponentDlg* w = component_window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Tree()->SelectFolder(root_ / "b"));
  settle();
  EXPECT_EQ(list_items(w->List()), (std::vector<std::string>{"band", "ring"}));
  // The close box hides the window; the next toggle shows the same one.
  w->Close();
  settle();
  EXPECT_FALSE(component_window_shown());
  toggle_component_window();
  EXPECT_EQ(component_window(), w);
  EXPECT_TRUE(component_window_shown());
  EXPECT_EQ(w->Tree()->SelectedFolder(), root_ / "b");
  // A window made afresh starts on the folder chosen last.
  w->Destroy();
  settle();
  EXPECT_EQ(component_window(), nullptr);
  toggle_component_window();
  ASSERT_NE(component_window(), nullptr);
  EXPECT_EQ(component_window()->Tree()->SelectedFolder(), root_ / "b");
  EXPECT_EQ(list_items(component_window()->List()), (std::vector<std::string>{"band", "ring"}));
}

TEST_F(ComponentWindowGui, TheLogNumbersEveryEventAndShowsTheNewest) {
  toggle_component_window();
  CComponentDlg* w = component_window();
  ASSERT_NE(w, nullptr);
  const std::string before = w->LogText();
  ASSERT_FALSE(before.empty());
  const int first = std::stoi(before.substr(before.rfind('\n', before.size() - 3) + 1)) + 1;
  for (int i = 0; i < 9; ++i) w->Log("event");
  const std::string text = w->LogText();
  EXPECT_NE(text.find(std::to_string(first) + " event\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 8 - std::to_string(first + 8).size()),
            std::to_string(first + 8) + " event\r\n");
  auto* pane = dynamic_cast<wxTextCtrl*>(w->FindWindow(IDC_COMPONENT_LOG));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetLineText(pane->GetNumberOfLines() - 1), std::to_string(first + 8) + " event");
  // Scrolled to the end: the top shown line is the seventh from the last.
  settle();
  long col = -1, row = -1;
  pane->HitTest(wxPoint(4, 4), &col, &row);
  EXPECT_EQ(pane->GetLineText(row), std::to_string(first + 2) + " event") << row;
  // ... and the last one shows whole at the bottom.
  pane->HitTest(wxPoint(4, pane->GetClientSize().y - 3), &col, &row);
  EXPECT_EQ(pane->GetLineText(row), std::to_string(first + 8) + " event") << row;
}

TEST(ComponentNames, OnlyNamesEndingInOneDct) {
  const fs::path dir = fs::temp_directory_path() / ("component-names-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.dct");
  for (const char* f : {"zeta.dct", "alpha.dct", "a.b.dct", "x.DCT", "y.dct.bak", "plain"})
    std::ofstream(dir / f) << "model x\n";
  EXPECT_EQ(component_names(dir), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_TRUE(component_names(dir / "missing").empty());
  fs::remove_all(dir);
}

}  // namespace dialogs_component_window_toolkit_gui_test
