// The shortcut dialogs, the simple file dialog, the thumbnail and drag lists,
// the folder chooser and the warning dialog on the toolkit's real widgets
// under an Xvfb of their own. Message boxes go to a scripted user.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/folder_chooser.h"
#include "app/language.h"
#include "app/message_boxes.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/shortcut_dialogs.h"
#include "app/simple_file_dialog.h"
#include "app/tests/toolkit_in_test.h"
#include "app/thumbnail_list.h"
#include "app/warning_dialog.h"
#include "core/edition.h"
#include "texture/image_files.h"
#include "view/shortcuts.h"
#include "view/view_settings.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace app_utility_dialogs_gui_test {

namespace {

namespace fs = std::filesystem;

constexpr int kVerify = 20098;  // ID_VERIFY
constexpr int kOpen = 57601;    // ID_FILE_OPEN

class BoxLog : public MessageBoxUi {
 public:
  std::vector<std::string> boxes;
  std::string typed;  // what the user types in a text box
  void Beep() override {}
  int ShowBox(const std::string& text, int) override {
    boxes.push_back(text);
    return IDOK;
  }
  bool AskText(const std::string&, const std::string&, std::string& value) override {
    value = typed;
    return true;
  }
  int RunHidable(HidableBoxSetup&) override { return IDOK; }
  void BeginWait() override {}
  void RestoreWait() override {}
  void EndWait() override {}
};

class UtilityDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("app_utility_dialogs_gui_test", xvfb_, started_, wxSize(900, 700));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    install_language_services();
    install_message_box_services();
    set_message_box_ui(&log_);
    saved_edition_ = g_edition;
    g_edition.edition = 2;
    g_edition.mvp_flag = 1;
    shortcuts_init(2, 1);
    dir_ = fs::temp_directory_path() / ("utility_dialogs_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!started_) return;
    set_message_box_ui(nullptr);
    shell_services_reset();
    shortcuts_free();
    g_edition = saved_edition_;
    fs::remove_all(dir_);
  }
  static void click(wxWindow* w, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(w);
    w->ProcessWindowEvent(e);
  }
  static void choose(wxListBox* list, int at) {
    list->SetSelection(at);
    wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
    e.SetEventObject(list);
    e.SetInt(at);
    list->ProcessWindowEvent(e);
  }
  static void choose_key(CShortcutDlg& d, const char* name) {
    d.keys()->SetStringSelection(name);
    d.OnKeySelected();
  }
  static void tick(CShortcutDlg& d, int id) {
    wxCheckBox* c = d.modifier(id);
    c->SetValue(!c->GetValue());
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(c);
    e.SetInt(c->GetValue() ? 1 : 0);
    c->ProcessWindowEvent(e);
  }
  // Runs the dialog modally while `steps` acts on it; its answer.
  static int run_modal(wxDialog& d, const std::function<void()>& steps) {
    wxTheApp->CallAfter([&d, steps] {
      toolkit_test::spin_until([&d] { return d.IsShown(); }, 3000);
      steps();
    });
    const int answer = d.ShowModal();
    // GTK's own work for the closed dialog (a file chooser's refilter and
    // name checks) runs while the dialog still exists.
    toolkit_test::spin_until([] { return false; }, 150);
    return answer;
  }
  static std::vector<std::string> rows(const std::vector<ShortcutEntry>& t) {
    std::vector<std::string> out;
    for (const ShortcutEntry& e : t)
      out.push_back(e.key_name + " " + shortcut_modifiers_text(e.ctrl, e.shift, e.alt) + " " +
                    std::to_string(e.command_id) + " " + e.command_name);
    return out;
  }

  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
  BoxLog log_;
  EditionValues saved_edition_;
  fs::path dir_;
};

bool UtilityDialogs::started_ = false;
pid_t UtilityDialogs::xvfb_ = 0;
wxFrame* UtilityDialogs::frame_ = nullptr;

}  // namespace

TEST(ShortcutRows, ModifiersText) {
  struct Case {
    int ctrl, shift, alt;
    const char* text;
  } cases[] = {{0, 0, 0, "-"},          {1, 0, 0, "Ctrl"},     {0, 1, 0, "Shift"},      {0, 0, 1, "Alt"},
               {1, 1, 0, "Ctrl+Shift"}, {0, 1, 1, "Shift+Alt"}, {1, 1, 1, "Ctrl+Shift+Alt"}};
  for (const Case& c : cases) EXPECT_EQ(shortcut_modifiers_text(c.ctrl, c.shift, c.alt), c.text);
}

TEST_F(UtilityDialogs, OkOnAnUnchangedShortcutIsAccepted) {
  ASSERT_NE(shortcut_add('Q', 1, 0, 0, kVerify), nullptr);
  CShortcutDlg d(frame_, ShortcutValues{'Q', 1, 0, 0, kVerify});
  EXPECT_EQ(d.keys()->GetStringSelection(), "Q");
  EXPECT_TRUE(d.modifier(IDC_CONTROL_CHK)->GetValue());
  EXPECT_EQ(d.function_field()->GetValue().utf8_string(), command_default_name(kVerify));
  EXPECT_EQ(run_modal(d, [&d] { click(&d, wxID_OK); }), wxID_OK);
  EXPECT_TRUE(log_.boxes.empty());
  EXPECT_EQ(d.values.key_code, 'Q');
  EXPECT_EQ(d.values.command_id, kVerify);
}

TEST_F(UtilityDialogs, KeysUsedElsewhereAreRefusedAndTheDialogStays) {
  ASSERT_NE(shortcut_add('Q', 1, 0, 0, kVerify), nullptr);
  CShortcutDlg d(frame_, ShortcutValues{});
  EXPECT_EQ(d.keys()->GetStringSelection(), "NONE");
  const int open_at = d.functions()->FindString(command_default_name(kOpen), true);
  ASSERT_NE(open_at, wxNOT_FOUND);
  bool stayed = false;
  const int answer = run_modal(d, [&] {
    click(&d, wxID_OK);  // no key yet
    choose_key(d, "Q");
    click(&d, wxID_OK);  // no function yet
    choose(d.functions(), open_at);
    tick(d, IDC_CONTROL_CHK);
    click(&d, wxID_OK);  // Ctrl+Q is Verify's
    stayed = d.IsModal();
    tick(d, IDC_SHIFT_CHK);
    click(&d, wxID_OK);
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(answer, wxID_OK);
  ASSERT_EQ(log_.boxes.size(), 3u);
  EXPECT_EQ(log_.boxes[0], "The virtual key is not defined.");
  EXPECT_EQ(log_.boxes[1], "The function is not defined.");
  EXPECT_EQ(log_.boxes[2], "This shortcut is already defined.");
  EXPECT_EQ(d.values.command_id, kOpen);
  EXPECT_EQ(d.values.ctrl + d.values.shift, 2);
}

TEST_F(UtilityDialogs, CancelAfterAddsAndDeletesLeavesTheTableAsBefore) {
  const std::vector<std::string> before = rows(shortcut_table());
  ASSERT_GE(before.size(), 2u);
  {
    CShortcutTableDlg d(frame_);
    EXPECT_EQ(d.list()->GetItemCount(), static_cast<int>(before.size()));
    EXPECT_FALSE(d.button(IDC_SCUT_DEL_BTN)->IsEnabled());
    // The full product hides the presets.
    EXPECT_FALSE(d.presets()->IsShown());
    d.edit_shortcut = [](ShortcutValues& v) {
      v = ShortcutValues{0x7b, 1, 1, 1, kVerify};
      return true;
    };
    d.OnAdd();
    EXPECT_EQ(d.list()->GetItemCount(), static_cast<int>(before.size()) + 1);
    EXPECT_EQ(d.list()->GetItemText(d.list()->GetItemCount() - 1, 1), "Ctrl+Shift+Alt");
    d.list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    d.OnListClick();
    ASSERT_EQ(d.selected_row(), 0);
    EXPECT_TRUE(d.button(IDC_SCUT_DEL_BTN)->IsEnabled());
    d.OnDelete();
    EXPECT_FALSE(d.button(IDC_SCUT_MODIFY_BTN)->IsEnabled());
    EXPECT_EQ(shortcut_table().size(), before.size());
    EXPECT_NE(rows(shortcut_table()), before);
    EXPECT_EQ(run_modal(d, [&d] { click(&d, wxID_CANCEL); }), wxID_CANCEL);
  }
  EXPECT_EQ(rows(shortcut_table()), before);
}

TEST_F(UtilityDialogs, OkKeepsTheEditedTableAndModifyRewritesTheRow) {
  CShortcutTableDlg d(frame_);
  d.list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  d.OnListClick();
  ASSERT_TRUE(d.button(IDC_SCUT_MODIFY_BTN)->IsEnabled());
  d.edit_shortcut = [](ShortcutValues& v) {
    v.key_code = 0x7a;  // F11
    v.ctrl = v.shift = v.alt = 1;
    return true;
  };
  d.OnModify();
  EXPECT_EQ(d.list()->GetItemText(0, 0), "F11");
  EXPECT_EQ(d.list()->GetItemText(0, 1), "Ctrl+Shift+Alt");
  EXPECT_EQ(run_modal(d, [&d] { click(&d, wxID_OK); }), wxID_OK);
  ASSERT_NE(shortcut_find(0x7a, 1, 1, 1), nullptr);
  EXPECT_EQ(shortcut_first()->key_name, "F11");
}

TEST(SimpleFileDialogNames, TheFilterGivesTheExtension) {
  const std::string filter = "PNG files (*.png)|*.png|JPEG files (*.jpg)|*.jpg;*.jpeg|All files (*.*)|*.*||";
  EXPECT_EQ(name_for_filter("a.png", filter, 2), "a.jpg");
  EXPECT_EQ(name_for_filter("part.v2.tif", filter, 1), "part.v2.png");
  EXPECT_EQ(name_for_filter("noext", filter, 2), "noext.jpg");
  EXPECT_EQ(name_for_filter("a.png", filter, 3), "a.png");  // "*.*" names no extension
  EXPECT_EQ(name_for_filter("a.png", filter, 9), "a.png");
  EXPECT_EQ(filter_extension(filter, 2), ".jpg");
}

TEST_F(UtilityDialogs, ASaveDialogsJpegFilterRenamesTheTypedName) {
  const std::string filter = "PNG files (*.png)|*.png|JPEG files (*.jpg)|*.jpg||";
  CSimpleFileDialog d(false, "png", "a.png", wxFD_OVERWRITE_PROMPT, filter, frame_);
  std::string as_jpeg, back;
  int flag_jpeg = -1, flag_back = -1;
  const int answer = run_modal(d, [&] {
    toolkit_test::spin_until([&d] { return d.TypedName() == "a.png"; }, 2000);
    d.SetFilterIndex(1);
    toolkit_test::spin_until([&d] { return d.TypedName() == "a.jpg"; }, 3000);
    as_jpeg = d.TypedName();
    flag_jpeg = d.JpegFlag();
    d.SetFilterIndex(0);
    toolkit_test::spin_until([&d] { return d.TypedName() == "a.png"; }, 3000);
    back = d.TypedName();
    flag_back = d.JpegFlag();
    d.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(answer, wxID_CANCEL);
  EXPECT_EQ(as_jpeg, "a.jpg");
  EXPECT_EQ(flag_jpeg, 1);
  EXPECT_EQ(back, "a.png");
  EXPECT_EQ(flag_back, 0);
}

TEST_F(UtilityDialogs, CancelInTheJpegQualityShowsTheFileDialogAgain) {
  static int asked = 0;
  static std::function<void()> arm;
  asked = 0;
  const JpegOutputHooks saved = jpeg_output_hooks();
  jpeg_output_hooks().flag = [] { return 1; };
  // The first question is cancelled: the dialog shows again and is taken.
  jpeg_output_hooks().ask_quality = [](wxWindow*) {
    if (++asked > 1) return true;
    arm();
    return false;
  };
  CSimpleFileDialog d(false, "jpg", "a.jpg", 0, "JPEG files (*.jpg)|*.jpg||", frame_);
  int shows = 0;
  arm = [&] {
    wxTheApp->CallAfter([&] {
      toolkit_test::spin_until([&d] { return d.IsShown(); }, 3000);
      ++shows;
      d.EndModal(wxID_OK);
    });
  };
  arm();
  EXPECT_EQ(d.ShowModal(), wxID_OK);
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(asked, 2);
  jpeg_output_hooks() = saved;
  arm = nullptr;
}

TEST(ThumbnailPlace, SmallPicturesAreCentredLargeOnesClipped) {
  const ThumbnailPlace small = thumbnail_place(40, 30, 80, 80);
  EXPECT_EQ(small.offset_x, 20);
  EXPECT_EQ(small.offset_y, 25);
  const ThumbnailPlace large = thumbnail_place(120, 90, 80, 80);
  EXPECT_EQ(large.offset_x, 0);
  EXPECT_EQ(large.shown_width, 80);
  EXPECT_EQ(large.shown_height, 80);
}

TEST_F(UtilityDialogs, ThumbnailListLaysOutAndDrawsItsPictures) {
  CRVListCtrl list(frame_, wxID_ANY);
  for (int i = 0; i < 12; ++i) list.InsertItem(i, "item" + std::to_string(i));
  list.ComputeLayout(wxSize(400, 300));
  EXPECT_EQ(list.Columns(), 4);
  EXPECT_EQ(list.RowCount(), 3);
  list.InsertItem(12, "pic");
  list.ComputeLayout(wxSize(400, 300));
  EXPECT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.RowsPerPage(), 3);
  EXPECT_EQ(list.ItemAtPoint(5, 15), 0);
  EXPECT_EQ(list.ItemAtPoint(2, 15), 0);     // in the gap left of the first cell
  EXPECT_EQ(list.ItemAtPoint(395, 15), 4);   // right of the last column: the next row
  EXPECT_EQ(list.ItemAtPoint(100, 120), 5);

  // A 40 x 30 picture of item 12 (row 3, column 0) sits at offsets 20, 25.
  std::vector<uint8_t> red(40 * 30 * 3, 0);
  for (std::size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  ASSERT_EQ(write_bmp_file(red.data(), 40, 30, 3, dir_ / "pic.bmp"), 1);
  list.SetFolder(dir_.string());
  EXPECT_EQ(list.GetFolder(), dir_.string());
  wxBitmap bitmap(400, 500);
  wxMemoryDC dc(bitmap);
  list.Draw(dc, wxSize(400, 500));
  dc.SelectObject(wxNullBitmap);
  const wxImage shown = bitmap.ConvertToImage();
  const int x0 = 5, y0 = 15 + 3 * 100;
  auto is_red = [&shown](int x, int y) {
    return shown.GetRed(x, y) == 255 && shown.GetGreen(x, y) == 0 && shown.GetBlue(x, y) == 0;
  };
  EXPECT_TRUE(is_red(x0 + 20, y0 + 25));
  EXPECT_TRUE(is_red(x0 + 59, y0 + 54));
  EXPECT_FALSE(is_red(x0 + 19, y0 + 25));
  EXPECT_FALSE(is_red(x0 + 20, y0 + 24));
  EXPECT_FALSE(is_red(x0 + 60, y0 + 54));

  // A click toggles; a double click selects only the item under it.
  EXPECT_EQ(list.SelectAtPoint(100, 20, 1, 0, 0), 1);
  EXPECT_EQ(list.SelectAtPoint(10, 20, 1, 0, 0), 0);
  EXPECT_TRUE(list.IsSelected(0) && list.IsSelected(1));
  EXPECT_EQ(list.SelectAtPoint(10, 20, 1, 0, 0), 0);
  EXPECT_FALSE(list.IsSelected(0));
  EXPECT_EQ(list.SelectAtPoint(10, 20, 1, 1, 1), 0);
  EXPECT_TRUE(list.IsSelected(0));
  EXPECT_FALSE(list.IsSelected(1));
  EXPECT_EQ(list.SelectAtPoint(10, 420, 1, 0, 0), -1);  // no item there
}

TEST_F(UtilityDialogs, DragListChangesAnItemOnceForTwoClicks) {
  CDragListCtrl list(frame_, wxID_ANY);
  for (int i = 0; i < 10; ++i) list.InsertItem(i, "part" + std::to_string(i));
  list.ComputeLayout(wxSize(400, 300));
  EXPECT_EQ(list.Columns(), 1);
  EXPECT_EQ(list.RowCount(), 10);
  EXPECT_EQ(list.RowsPerPage(), 3);
  EXPECT_EQ(list.ItemAtPoint(10, 120), 1);
  EXPECT_EQ(list.SelectAtPoint(10, 120, 1, 0, 0), 1);
  EXPECT_TRUE(list.IsSelected(1));
  EXPECT_EQ(list.SelectAtPoint(10, 120, 1, 0, 0), -1);
  EXPECT_TRUE(list.IsSelected(1));
  list.DeselectAll();
  EXPECT_FALSE(list.IsSelected(1));
  EXPECT_EQ(list.SelectAtPoint(10, 120, 1, 0, 0), 1);
  EXPECT_TRUE(list.IsSelected(1));
  // No drag starts outside the items; none is selected while one runs.
  EXPECT_FALSE(list.BeginDrag(wxPoint(10, 1500)));
  std::vector<std::string> events;
  list.event_log = [&events](const char* e) { events.emplace_back(e); };
  if (list.BeginDrag(wxPoint(10, 20))) {
    EXPECT_FALSE(list.BeginDrag(wxPoint(10, 20)));
    EXPECT_EQ(list.SelectAtPoint(10, 20, 1, 0, 0), -1);
    list.EndDrag();
  }
  EXPECT_EQ(list.dragging, 0);
  EXPECT_FALSE(events.empty());
}

TEST(FolderPaths, TextsAndBreadcrumb) {
  EXPECT_EQ(folder_without_slash("/a/b//"), "/a/b");
  EXPECT_EQ(folder_without_slash("/"), "/");
  EXPECT_EQ(folder_path_text("/data/", "models"), "/data/models");
  EXPECT_EQ(folder_path_text("/", "data"), "/data");
  EXPECT_EQ(folder_path_text("", "/"), "/");
  EXPECT_EQ(folder_path_text("/data", ""), "/data");
  const std::vector<std::string> crumbs{"", "/", "/data", "/data/models"};
  EXPECT_EQ(folder_breadcrumb("/data/models/"), crumbs);
  EXPECT_EQ(folder_breadcrumb(""), std::vector<std::string>{""});
}

TEST_F(UtilityDialogs, FolderChooserStartsInTheParentAndRefusesAMissingFolder) {
  fs::create_directories(dir_ / "data" / "models");
  fs::create_directories(dir_ / "data" / "images");
  CSelectDirDialog d(frame_);
  d.path = (dir_ / "data" / "models").string();
  bool stayed = false;
  std::vector<std::string> entries;
  std::string start_text;
  const int answer = run_modal(d, [&] {
    entries = d.Entries();
    start_text = d.path_edit()->GetValue().utf8_string();
    d.path_edit()->ChangeValue((dir_ / "missing").string());
    click(&d, wxID_OK);
    stayed = d.IsModal();
    d.path_edit()->ChangeValue("");
    click(&d, wxID_OK);  // an empty path is refused without a word
    d.OnUp();
    d.OnTopLevel();
    d.OnNewFolder();  // nothing at the top level
    d.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(answer, wxID_CANCEL);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(entries, (std::vector<std::string>{"images", "models"}));
  EXPECT_EQ(d.current_folder, "");
  EXPECT_EQ(start_text, (dir_ / "data" / "models").string());
  ASSERT_EQ(log_.boxes.size(), 1u);
  EXPECT_EQ(log_.boxes[0], "The directory path is incorrect.");
  EXPECT_EQ(d.path, (dir_ / "data" / "models").string());  // Cancel leaves it
}

TEST_F(UtilityDialogs, FolderChooserCreatesAFolderAndOkTakesIt) {
  CSelectDirDialog d(frame_);
  d.path = dir_.string();
  const int answer = run_modal(d, [&] {
    d.OnListDoubleClick(dir_.filename().string());
    log_.typed = "";
    d.OnNewFolder();
    log_.typed = "../escape";
    d.OnNewFolder();
    log_.typed = "made";
    d.OnNewFolder();
    d.OnListClick("made");
    click(&d, wxID_OK);
  });
  EXPECT_EQ(answer, wxID_OK);
  ASSERT_EQ(log_.boxes.size(), 2u);
  EXPECT_EQ(log_.boxes[0], "The directory name is empty.");
  EXPECT_EQ(log_.boxes[1], "Could not create the directory.");
  EXPECT_TRUE(fs::is_directory(dir_ / "made"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
  EXPECT_EQ(d.path, (dir_ / "made").string());
}

TEST_F(UtilityDialogs, WarningDontAskAndNoKeepsTheFlag) {
  CWarningDlg d(frame_);
  d.question = "Scaling changes the real object dimensions. continue ?";
  const int answer = run_modal(d, [&d] {
    d.check_box()->SetValue(true);
    wxCommandEvent e(wxEVT_CHECKBOX, IDC_DONT_ASK_ANYMORE);
    e.SetEventObject(d.check_box());
    e.SetInt(1);
    d.check_box()->ProcessWindowEvent(e);
    d.OnNo();
  });
  EXPECT_EQ(answer, wxID_CANCEL);
  EXPECT_EQ(d.silenced, 1);
}

TEST_F(UtilityDialogs, WarningTakesYesOnALongQuestion) {
  CWarningDlg d(frame_);
  d.question = std::string(300, 'x');
  const int answer = run_modal(d, [&d] { d.OnYes(); });
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_EQ(d.silenced, 0);
  EXPECT_EQ(d.question, std::string(300, 'x'));
}

}  // namespace app_utility_dialogs_gui_test
