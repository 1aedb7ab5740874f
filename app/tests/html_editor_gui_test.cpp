// The HTML editor on its web view in the toolkit's real windows, under an
// Xvfb of its own: a typed word made bold and turned into a PNG in the
// texture cache, the template's placeholders filled as HTML text, page
// scripts that never run, and Cancel that leaves no image.
#include "app/html_editor.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <wx/tglbtn.h>
#include <wx/webview.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/html_message_box.h"
#include "app/html_table_dialog.h"
#include "app/tests/toolkit_in_test.h"
#include "core/alloc.h"
#include "texture/image_files.h"
#include "texture/texture_cache.h"

extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace app_html_editor_gui_test {

namespace fs = std::filesystem;

namespace {

class HtmlEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = toolkit_test::start("app_html_editor_gui_test", xvfb_);
    if (!started_) return;
    root_ = fs::temp_directory_path() / ("html_editor_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "cache");
    texture_cache_set_dir(root_ / "cache");
    model_block_init();
  }
  static void TearDownTestSuite() {
    if (started_) toolkit_test::spin_until([] { return false; }, 50);
    toolkit_test::stop(started_, xvfb_);
    texture_cache_set_dir({});
    if (!root_.empty()) fs::remove_all(root_);
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb or toolkit";
  }
  // An editor shown without its modal loop, its page loaded.
  static CHtmlEditor* open(const std::string& page_template = {}) {
    auto* e = new CHtmlEditor(nullptr);
    e->SetTemplate(page_template);
    e->Show();
    EXPECT_TRUE(toolkit_test::spin_until([e] { return e->PageReady(); }, 20000));
    if (!page_template.empty()) {
      // The blank page loads first, then the template.
      toolkit_test::spin_until([e] {
        std::string html;
        return e->PageReady() && e->GetPageHtml(&html) && html.find("<table") != std::string::npos;
      }, 20000);
    }
    return e;
  }
  static void close(CHtmlEditor* e) {
    e->Destroy();
    toolkit_test::spin_until([] { return false; }, 100);
  }
  // A click on a toolbar button of the editor.
  static void press(CHtmlEditor* e, int id) {
    wxWindow* button = e->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(id == 32515 ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
  }
  static std::vector<fs::path> cache_files() {
    std::vector<fs::path> out;
    for (const auto& f : fs::directory_iterator(root_ / "cache")) out.push_back(f.path());
    return out;
  }
  static inline pid_t xvfb_ = 0;
  static inline bool started_ = false;
  static inline fs::path root_;
};

// Counts of the image's opaque dark pixels (the text), opaque white ones
// and transparent ones.
struct Tally {
  int dark = 0, white = 0, clear = 0;
};
Tally tally(const ImagePixels& img) {
  Tally t;
  for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
    const uint8_t* p = &img.pixels[i];
    if (p[3] == 0)
      ++t.clear;
    else if (p[0] < 100 && p[1] < 100 && p[2] < 100)
      ++t.dark;
    else if (p[0] == 255 && p[1] == 255 && p[2] == 255)
      ++t.white;
  }
  return t;
}

}  // namespace

TEST_F(HtmlEditor, ABoldWordBecomesAPngInTheTextureCache) {
  CHtmlEditor* e = open();
  ASSERT_TRUE(e->PageReady());
  EXPECT_EQ(open_html_editor(), e);
  e->InsertText("Morvel");
  ASSERT_TRUE(e->Command("selectAll"));
  press(e, 32515);  // B
  EXPECT_TRUE(e->QueryCommandState("bold"));
  std::string html;
  ASSERT_TRUE(e->GetPageHtml(&html));
  EXPECT_NE(html.find("<b>Morvel</b>"), std::string::npos) << html;

  press(e, 32540);  // OK
  const fs::path image = e->ImagePath();
  ASSERT_FALSE(image.empty());
  const std::vector<fs::path> files = cache_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], image);
  EXPECT_EQ(image.filename().string().rfind("tx", 0), 0u);
  EXPECT_EQ(image.extension(), ".png");
  ImagePixels img;
  ASSERT_TRUE(read_png_file(image, &img));
  // The page less 2 pixels at the left, top and bottom and 20 at the right.
  const wxSize view = e->Control()->GetClientSize();
  EXPECT_EQ(img.width, view.x - 22);
  EXPECT_EQ(img.height, view.y - 4);
  ASSERT_EQ(img.channels, 4);
  const Tally opaque = tally(img);
  EXPECT_GT(opaque.dark, 20);  // the word is drawn
  EXPECT_GT(opaque.white, opaque.dark);
  EXPECT_EQ(opaque.clear, 0);

  // A transparent white page: the white goes, the word stays.
  e->SetTransparentBackground(true);
  ASSERT_TRUE(e->SaveImage());
  EXPECT_NE(e->ImagePath(), image.string());
  ImagePixels see_through;
  ASSERT_TRUE(read_png_file(e->ImagePath(), &see_through));
  const Tally clear = tally(see_through);
  EXPECT_EQ(clear.white, 0);
  EXPECT_EQ(clear.clear, opaque.white);
  EXPECT_EQ(clear.dark, opaque.dark);
  close(e);
  EXPECT_EQ(open_html_editor(), nullptr);
  for (const fs::path& f : cache_files()) fs::remove(f);
}

TEST_F(HtmlEditor, TheTemplateTakesTheUserTwiceAsHtmlTextAndItsScriptsNeverRun) {
  const fs::path page = root_ / "template.htm";
  std::ofstream(page) << "<html><body><table><tr><td>%%USER%%</td><td>%%USER%%</td></tr></table>"
                         "<p id=\"s\">static</p><script>document.getElementById('s').textContent='ran';</script>"
                         "<p id=\"t\">still</p><img src=\"none.png\" "
                         "onerror=\"document.getElementById('t').textContent='handled'\">"
                         "</body></html>";
  CHtmlEditor* e = open(page.string());
  std::string html;
  ASSERT_TRUE(e->GetPageHtml(&html));
  char name[256] = {};
  std::string user = ::getlogin_r(name, sizeof name - 1) == 0 && name[0] ? name : "";
  if (user.empty())
    if (const passwd* pw = ::getpwuid(::getuid())) user = pw->pw_name;
  ASSERT_FALSE(user.empty());
  const std::string cell = "<td>" + html_escape(user) + "</td>";
  const std::size_t first = html.find(cell);
  ASSERT_NE(first, std::string::npos) << html;
  EXPECT_NE(html.find(cell, first + 1), std::string::npos) << html;
  EXPECT_NE(html.find(">static<"), std::string::npos) << html;
  EXPECT_EQ(html.find(">ran<"), std::string::npos) << html;
  EXPECT_NE(html.find(">still<"), std::string::npos) << html;
  EXPECT_EQ(html.find(">handled<"), std::string::npos) << html;
  close(e);
}

TEST_F(HtmlEditor, TextWithQuotesReachesThePageAsText) {
  CHtmlEditor* e = open();
  e->InsertText("it's \"<b>\" \\ done');alert(1);//");
  std::string text;
  ASSERT_TRUE(e->GetPageHtml(&text));
  EXPECT_NE(text.find("it's \"&lt;b&gt;\" \\ done');alert(1);//"), std::string::npos) << text;
  close(e);
}

TEST_F(HtmlEditor, ATableFromTheTableDialogIsPastedIntoThePage) {
  CHtmlEditor* e = open();
  auto* dlg = new CHtmlTableDlg(e);
  dlg->SetBorderColor(0, 0, 255);
  dlg->Show();
  EXPECT_EQ(open_html_table_dialog(), dlg);
  wxWindow* ok = dlg->FindWindow(wxID_OK);
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->IsEnabled());  // no table yet
  dlg->SetSize(2, 2);
  EXPECT_TRUE(ok->IsEnabled());
  toolkit_test::spin_until([] { return false; }, 100);
  // A click into the first cell of the preview selects it.
  dlg->Preview()->Update();
  dlg->PickAt(dlg->Table().margin + 2, dlg->Table().margin + 2);
  ASSERT_TRUE(dlg->Table().has_selection());
  EXPECT_EQ(dlg->Table().selected_row, 0);
  EXPECT_EQ(dlg->Table().selected_col, 0);
  EXPECT_TRUE(dlg->FindWindow(32650)->IsEnabled());   // Merge right
  EXPECT_FALSE(dlg->FindWindow(32652)->IsEnabled());  // Split
  dlg->MergeRight();
  EXPECT_TRUE(dlg->FindWindow(32652)->IsEnabled());
  std::string table;
  ASSERT_EQ(dlg->GetTableHtml(&table), 1);
  EXPECT_NE(table.find("border:1px solid #0000ff;"), std::string::npos) << table;
  dlg->Destroy();
  toolkit_test::spin_until([] { return false; }, 50);
  EXPECT_EQ(open_html_table_dialog(), nullptr);

  e->PasteHtmlAtSelection(table);
  std::string html;
  ASSERT_TRUE(e->GetPageHtml(&html));
  EXPECT_NE(html.find("colspan=\"2\""), std::string::npos) << html;
  close(e);
}

}  // namespace app_html_editor_gui_test
