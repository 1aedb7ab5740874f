// HTML message boxes in the toolkit's real windows, under an Xvfb of their
// own: page files of their own, deleted at close, written byte for byte; the
// window's size and the place where the last box was closed.
#include "app/html_message_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/settings_store.h"
#include "app/tests/toolkit_in_test.h"
#include "model/temp_files.h"

extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace app_html_message_box_gui_test {

namespace fs = std::filesystem;

namespace {

class HtmlBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = toolkit_test::start("app_html_message_box_gui_test", xvfb_);
    if (!started_) return;
    root_ = fs::temp_directory_path() / ("html_boxes_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "config");
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    settings_init("settingsMVP80.rvp");
    temp_dir_set(root_);
  }
  static void TearDownTestSuite() {
    if (started_) toolkit_test::spin_until([] { return false; }, 50);
    toolkit_test::stop(started_, xvfb_);
    temp_files_reset();
    if (!root_.empty()) fs::remove_all(root_);
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb or toolkit";
  }
  static void close(CHtmlMessageBox* box) {
    OnCloseHtmlMessageBox(box);
    toolkit_test::spin_until([] { return false; }, 50);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static inline pid_t xvfb_ = 0;
  static inline bool started_ = false;
  static inline fs::path root_;
};

TEST_F(HtmlBoxes, EachTextBoxHasItsOwnPageWrittenAsGivenAndDeletedAtClose) {
  const std::string a = "<p>first</p>\r\n<p>\xc3\xa4\xff</p>";
  CHtmlMessageBox* one = ShowHtmlMessage(a.c_str(), 0, 0);
  CHtmlMessageBox* two = ShowHtmlMessage("<p>second</p>", 0, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(html_msgbox_list().Count(), 2u);
  ASSERT_NE(one->PageFile(), two->PageFile());
  EXPECT_EQ(fs::path(one->PageFile()).parent_path(), get_temp_dir());
  EXPECT_EQ(read(one->PageFile()), a);
  const std::string first = one->PageFile(), second = two->PageFile();
  close(one);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(html_msgbox_list().Count(), 1u);
  close(two);
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(ShowHtmlMessage(nullptr, 0, 0), nullptr);
  EXPECT_EQ(OnCloseHtmlMessageBox(nullptr), 1);
}

TEST_F(HtmlBoxes, SizesAboveAHundredAreTakenAndTheNextBoxOpensWhereTheLastClosed) {
  CHtmlMessageBox* small = ShowHtmlMessage("<p>x</p>", 100, 300);
  ASSERT_NE(small, nullptr);
  const wxSize kept = small->GetSize();
  EXPECT_NE(kept, wxSize(100, 300));
  EXPECT_EQ(small->GetPosition(), wxPoint(400, 300));
  small->Move(50, 60);
  toolkit_test::spin_until([&] { return small->GetPosition() == wxPoint(50, 60); }, 500);
  close(small);
  CHtmlMessageBox* sized = ShowHtmlMessage("<p>y</p>", 101, 101);
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->GetSize(), wxSize(101, 101));
  EXPECT_EQ(sized->GetPosition(), wxPoint(50, 60));
  close(sized);
  // A page box writes and deletes nothing.
  CHtmlMessageBox* page = ShowHtmlMessagePage("no-such-page.htm", 0, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->PageFile().empty());
  close(page);
}

TEST(HtmlEscape, NamesBecomeText) {
  EXPECT_EQ(html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

}  // namespace

}  // namespace app_html_message_box_gui_test
