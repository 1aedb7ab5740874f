// The array, basket, unit, edge reduce, edge bits and polygon selection
// dialogs on the toolkit's real widgets under an Xvfb of their own; the
// modal ones run their ShowModal and are driven from inside it. Messages go
// to a log.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/mesh_tool_dialog_hooks.h"
#include "app/units_dialogs.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/tests/toolkit_in_test.h"
#include "core/shell.h"
#include "dialogs/array_unit_dialogs.h"
#include "dialogs/mesh_tool_dialogs.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace dialogs_tool_dialogs_gui_test {

namespace {

using namespace stg;

std::vector<std::string> g_boxes;
int log_box(const char* text) {
  g_boxes.emplace_back(text);
  return 1;
}

class ToolDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("dialogs_tool_dialogs_gui_test", xvfb_, started_, wxSize(400, 300));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    ShellServices s = shell_services_headless();
    s.msg_box_ok = log_box;
    s.msg_box_warn = log_box;
    shell_services_install(s);
    g_boxes.clear();
    mesh_tool_dialog_hooks_reset();
  }
  void TearDown() override {
    if (!started_) return;
    edge_bits_window_hide();
    toolkit_test::spin_until([] { return false; }, 30);
    mesh_tool_dialog_hooks_reset();
    shell_services_install(shell_services_headless());
  }

  // ShowModal with `inside` run once the dialog is up; inside ends it (by a
  // click on OK or Cancel); its answer.
  static int run_modal(wxDialog& d, const std::function<void()>& inside) {
    bool ran = false;
    wxTheApp->CallAfter([&] {
      ran = true;
      inside();
      // A refused OK leaves it open: the test said what it wanted.
      if (d.IsModal()) d.EndModal(wxID_CANCEL);
    });
    const int answer = d.ShowModal();
    EXPECT_TRUE(ran);
    return answer;
  }
  static void click(wxWindow* d, int id) {
    wxWindow* w = d->FindWindow(id);
    ASSERT_NE(w, nullptr) << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(w);
    w->ProcessWindowEvent(e);
  }
  static void tick(wxWindow* d, int id, bool on) {
    auto* c = dynamic_cast<wxCheckBox*>(d->FindWindow(id));
    ASSERT_NE(c, nullptr) << id;
    c->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(c);
    e.SetInt(on ? 1 : 0);
    c->ProcessWindowEvent(e);
  }
  static void choose(wxWindow* d, int id) {
    auto* r = dynamic_cast<wxRadioButton*>(d->FindWindow(id));
    ASSERT_NE(r, nullptr) << id;
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(r);
    r->ProcessWindowEvent(e);
  }
  static wxTextCtrl* edit(wxWindow* d, int id) { return dynamic_cast<wxTextCtrl*>(d->FindWindow(id)); }
  static std::string text(wxWindow* d, int id) {
    wxTextCtrl* e = edit(d, id);
    return e ? e->GetValue().utf8_string() : "<none>";
  }
  static void type(wxWindow* d, int id, const char* value) {
    wxTextCtrl* e = edit(d, id);
    ASSERT_NE(e, nullptr) << id;
    e->SetValue(value);  // sends the text event
  }
  static bool enabled(wxWindow* d, int id) {
    wxWindow* w = d->FindWindow(id);
    return w && w->IsEnabled();
  }
  static bool checked(wxWindow* d, int id) {
    auto* c = dynamic_cast<wxCheckBox*>(d->FindWindow(id));
    return c && c->GetValue();
  }
  static int setting(int id) {
    int v = -1;
    settings_get_int(id, v);
    return v;
  }

  static inline wxFrame* frame_ = nullptr;
  static inline pid_t xvfb_ = 0;
  static inline bool started_ = false;
};

constexpr int kCounts[3] = {IDC_TRANS_ARR_NOFX, IDC_TRANS_ARR_NOFY, IDC_TRANS_ARR_NOFZ};
constexpr int kOffsets[3] = {IDC_TRANS_ARR_OFFSX, IDC_TRANS_ARR_OFFSY, IDC_TRANS_ARR_OFFSZ};
constexpr int kUsed[3] = {IDC_TRANS_ARR_X, IDC_TRANS_ARR_Y, IDC_TRANS_ARR_Z};

}  // namespace

TEST_F(ToolDialogs, ArrayDefaultsThenAllAxesOffAndCancel) {
  CCreateArrayDlg d;
  const int answer = run_modal(d, [&] {
    EXPECT_TRUE(checked(&d, IDC_TRANS_ARR_X));
    EXPECT_TRUE(checked(&d, IDC_TRANS_ARR_Y));
    EXPECT_FALSE(checked(&d, IDC_TRANS_ARR_Z));
    EXPECT_EQ(text(&d, IDC_TRANS_ARR_NOFX), "2");
    EXPECT_EQ(text(&d, IDC_TRANS_ARR_NOFY), "2");
    EXPECT_EQ(text(&d, IDC_TRANS_ARR_OFFSX), "1.");
    EXPECT_EQ(text(&d, IDC_TRANS_ARR_TOTAL), "4");
    EXPECT_FALSE(enabled(&d, IDC_TRANS_ARR_NOFZ));
    EXPECT_FALSE(enabled(&d, IDC_TRANS_ARR_OFFSZ));
    EXPECT_TRUE(enabled(&d, IDC_TRANS_ARR_NOFX));
    tick(&d, IDC_TRANS_ARR_X, false);
    tick(&d, IDC_TRANS_ARR_Y, false);
    EXPECT_EQ(text(&d, IDC_TRANS_ARR_TOTAL), "0");
    for (int k = 0; k < 3; ++k) {
      EXPECT_FALSE(enabled(&d, kCounts[k])) << k;
      EXPECT_FALSE(enabled(&d, kOffsets[k])) << k;
    }
    click(&d, wxID_CANCEL);
  });
  EXPECT_EQ(answer, wxID_CANCEL);
  EXPECT_EQ(setting(STG_CA_GENX), 1) << "Cancel stores nothing";
  EXPECT_EQ(setting(STG_CA_GENY), 1);
}

TEST_F(ToolDialogs, ArrayOkStoresTheAxesAndATypedCountRecounts) {
  CCreateArrayDlg d;
  const int answer = run_modal(d, [&] {
    tick(&d, IDC_TRANS_ARR_Z, true);
    EXPECT_TRUE(enabled(&d, IDC_TRANS_ARR_NOFZ));
    type(&d, IDC_TRANS_ARR_NOFZ, "3");
    EXPECT_EQ(text(&d, IDC_TRANS_ARR_TOTAL), "12");
    type(&d, IDC_TRANS_ARR_OFFSZ, "2.5");
    click(&d, wxID_OK);
  });
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(setting(STG_CA_GENZ), 1);
  EXPECT_EQ(setting(STG_CA_NOFZ), 3);
  float offset = 0;
  settings_get_float(STG_CA_OFFSZ, offset);
  EXPECT_FLOAT_EQ(offset, 2.5f);
  EXPECT_EQ(d.total, 12);
  // The next opening shows what was stored.
  CCreateArrayDlg again;
  run_modal(again, [&] {
    EXPECT_TRUE(checked(&again, IDC_TRANS_ARR_Z));
    EXPECT_EQ(text(&again, IDC_TRANS_ARR_NOFZ), "3");
    click(&again, wxID_CANCEL);
  });
}

TEST_F(ToolDialogs, ArrayRefusesCountsOutsideOneToTenThousand) {
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {{"0", "Please enter an integer between 1 and 10000."},
               {"10001", "Please enter an integer between 1 and 10000."},
               {"two", "Please enter an integer."}};
  for (const Case& c : cases) {
    g_boxes.clear();
    CCreateArrayDlg d;
    bool stayed = false;
    run_modal(d, [&] {
      type(&d, IDC_TRANS_ARR_NOFX, c.typed);
      click(&d, wxID_OK);
      stayed = d.IsModal();
    });
    EXPECT_TRUE(stayed) << c.typed;
    EXPECT_EQ(g_boxes, std::vector<std::string>{c.message}) << c.typed;
    EXPECT_EQ(setting(STG_CA_NOFX), 2) << c.typed;
  }
  // An offset beyond 10000 too.
  g_boxes.clear();
  CCreateArrayDlg d;
  run_modal(d, [&] {
    type(&d, IDC_TRANS_ARR_OFFSY, "10000.5");
    click(&d, wxID_OK);
  });
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please enter a number between -10000 and 10000."});
}

TEST_F(ToolDialogs, ArrayTotalIsTheProductOfTheUsedAxes) {
  struct Case {
    int used[3];
    int count[3];
    int total;
  } cases[] = {{{1, 1, 0}, {2, 2, 5}, 4}, {{0, 0, 0}, {2, 2, 2}, 0}, {{1, 0, 1}, {3, 7, 4}, 12},
               {{1, 1, 1}, {10000, 10000, 10000}, 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(array_total_count(c.used, c.count), c.total);
}

TEST_F(ToolDialogs, BasketShowsItsValuesAndReadsThemBack) {
  CCreateBasketDlg d;
  const int answer = run_modal(d, [&] {
    EXPECT_EQ(text(&d, IDC_BASKET_THICKNESS), "0.1");
    EXPECT_EQ(text(&d, IDC_BASKET_INSIDE), "100.");
    type(&d, IDC_BASKET_THICKNESS, "0.25");
    type(&d, IDC_BASKET_INSIDE, "40");
    click(&d, wxID_OK);
  });
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_FLOAT_EQ(d.thickness, 0.25f);
  EXPECT_FLOAT_EQ(d.inside, 40.0f);
}

TEST_F(ToolDialogs, ConvertUnitShowsTheCurrentNameAndGivesThePickedCode) {
  CConvertUnitDialog d;
  d.current_unit = 5;
  int answer = run_modal(d, [&] {
    EXPECT_EQ(text(&d, IDC_CONVERTUNIT_CURRENT), "inch");
    auto* list = dynamic_cast<wxListBox*>(d.FindWindow(IDC_CONVERTUNIT_LIST));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 7u);
    EXPECT_EQ(list->GetString(0).utf8_string(), "micron");
    EXPECT_EQ(list->GetString(6).utf8_string(), "kilometer");
    click(&d, wxID_OK);
  });
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_EQ(d.new_unit, 0) << "no name picked";

  d.current_unit = 9;
  answer = run_modal(d, [&] {
    EXPECT_EQ(text(&d, IDC_CONVERTUNIT_CURRENT), "millimeter");
    auto* list = dynamic_cast<wxListBox*>(d.FindWindow(IDC_CONVERTUNIT_LIST));
    list->SetSelection(3);
    d.OnSelect();
    click(&d, wxID_OK);
  });
  EXPECT_EQ(d.new_unit, 4);
  for (int code : {0, 8, -1}) EXPECT_STREQ(unit_code_name(code), "millimeter");
  EXPECT_STREQ(unit_code_name(2), "mil");
}

// The units question: the part's unit checked when it has a button, none
// otherwise; OK hands back the checked one (-1 for none, which the opening
// takes as millimeters).
TEST_F(ToolDialogs, ChooseUnitsShowsThePartsUnitOrNone) {
  const float none[3] = {0, 0, 0};
  struct Case {
    int choice;
    const char* checked;
  } cases[] = {{2, "Centimeters"}, {-1, nullptr}, {0, "Inches"}, {7, nullptr}};
  for (const Case& c : cases) {
    CChooseUnitsDlg d(frame_, c.choice, none);
    int chosen = -2;
    std::vector<std::string> shown_checked;
    run_modal(d, [&] {
      for (int id : {IDC_CUD_INCHES_BTN, IDC_CUD_MM_BTN, IDC_CUD_CM_BTN, IDC_CUD_METERS_BTN}) {
        auto* r = dynamic_cast<wxRadioButton*>(d.FindWindow(id));
        ASSERT_NE(r, nullptr);
        if (r->GetValue()) shown_checked.push_back(r->GetLabel().utf8_string());
      }
      for (int id : {IDC_CUD_X_EXTENT, IDC_CUD_Y_EXTENT, IDC_CUD_Z_EXTENT}) EXPECT_EQ(text(&d, id), "0.0000");
      click(&d, wxID_OK);
      chosen = d.choice();
    });
    if (c.checked)
      EXPECT_EQ(shown_checked, std::vector<std::string>{c.checked}) << c.choice;
    else
      EXPECT_TRUE(shown_checked.empty()) << c.choice;
    EXPECT_EQ(chosen, c.choice >= 0 && c.choice < 4 ? c.choice : -1);
  }
  EXPECT_EQ(unit_extent_text(25.4f), "25.4000");
}

TEST_F(ToolDialogs, ReduceByTriangleCountFreesOnlyTheCountAndStoresMethodOne) {
  CEdgeReduceDlg d;
  d.values = ReductionValues{};
  const int answer = run_modal(d, [&] {
    EXPECT_TRUE(enabled(&d, IDC_RED_EDGE_LENGTH_F));
    EXPECT_TRUE(enabled(&d, IDC_RED_MAX_DEVIATION));
    EXPECT_FALSE(enabled(&d, IDC_RED_NOF_TRIANGLES));
    choose(&d, IDC_RED_METHOD_TRIANGLES);
    for (int id : {IDC_RED_EDGE_LENGTH_F, IDC_RED_MIN_EDGE_LEN, IDC_RED_EDGE_LEN_COEFF, IDC_RED_MAX_DEVIATION_F,
                   IDC_RED_MAX_DEVIATION})
      EXPECT_FALSE(enabled(&d, id)) << id;
    EXPECT_TRUE(enabled(&d, IDC_RED_NOF_TRIANGLES_F));
    EXPECT_TRUE(enabled(&d, IDC_RED_NOF_TRIANGLES));
    EXPECT_TRUE(checked(&d, IDC_RED_NOF_TRIANGLES_F));
    EXPECT_FALSE(checked(&d, IDC_RED_EDGE_LENGTH_F));
    EXPECT_EQ(text(&d, IDC_RED_NOF_TRIANGLES), "10000");
    type(&d, IDC_RED_NOF_TRIANGLES, "500");
    click(&d, wxID_OK);
  });
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_EQ(d.values.method, 1);
  EXPECT_EQ(d.values.use_triangle_count, 1);
  EXPECT_EQ(d.values.use_edge_length, 0);
  EXPECT_EQ(d.values.triangle_count, 500);

  // Deviation: its fields and those of no other method.
  CEdgeReduceDlg dev;
  run_modal(dev, [&] {
    choose(&dev, IDC_RED_METHOD_DEVIATION);
    EXPECT_TRUE(enabled(&dev, IDC_RED_MAX_DEVIATION));
    EXPECT_TRUE(checked(&dev, IDC_RED_MAX_DEVIATION_F));
    EXPECT_FALSE(enabled(&dev, IDC_RED_NOF_TRIANGLES));
    EXPECT_FALSE(enabled(&dev, IDC_RED_MIN_EDGE_LEN));
    click(&dev, wxID_CANCEL);
  });
  EXPECT_EQ(dev.values.method, 2) << "the button's step sets the member";
}

TEST_F(ToolDialogs, ReduceDefaultsRestoreTheTable) {
  CEdgeReduceDlg d;
  ReductionValues v;
  v.method = 2;
  v.use_triangle_count = 1;
  v.triangle_count = 7;
  v.use_edge_length = 0;
  v.min_edge_length = 3;
  v.edge_length_coeff = 4;
  v.use_max_deviation = 1;
  v.max_deviation = 0.7f;
  v.keep_surfaces = 0;
  v.keep_textures = 1;
  v.keep_colours = 1;
  v.use_max_normal_angle = 0;
  v.max_normal_angle = 33;
  v.open_edge_angle = 90;
  v.texture_edge_angle = 91;
  v.colour_edge_angle = 92;
  v.max_distance = 5.0f;  // not the dialog's: kept
  d.values = v;
  run_modal(d, [&] {
    EXPECT_EQ(text(&d, IDC_RED_COLOR_EDGE_ANGLE), "92.");
    click(&d, IDC_RED_DEFAULTS);
    EXPECT_TRUE(enabled(&d, IDC_RED_MIN_EDGE_LEN));
    EXPECT_FALSE(enabled(&d, IDC_RED_NOF_TRIANGLES));
    EXPECT_EQ(text(&d, IDC_RED_MAX_DEVIATION), "0.1");
    EXPECT_EQ(text(&d, IDC_RED_OPEN_EDGE_ANGLE), "135.");
    click(&d, wxID_OK);
  });
  ReductionValues want;
  want.max_distance = 5.0f;
  const ReductionValues& got = d.values;
  EXPECT_EQ(got.method, want.method);
  EXPECT_EQ(got.use_triangle_count, want.use_triangle_count);
  EXPECT_EQ(got.triangle_count, want.triangle_count);
  EXPECT_EQ(got.use_edge_length, want.use_edge_length);
  EXPECT_FLOAT_EQ(got.min_edge_length, want.min_edge_length);
  EXPECT_FLOAT_EQ(got.edge_length_coeff, want.edge_length_coeff);
  EXPECT_EQ(got.use_max_deviation, want.use_max_deviation);
  EXPECT_FLOAT_EQ(got.max_deviation, want.max_deviation);
  EXPECT_EQ(got.keep_surfaces, want.keep_surfaces);
  EXPECT_EQ(got.keep_textures, want.keep_textures);
  EXPECT_EQ(got.keep_colours, want.keep_colours);
  EXPECT_EQ(got.use_max_normal_angle, want.use_max_normal_angle);
  EXPECT_FLOAT_EQ(got.max_normal_angle, want.max_normal_angle);
  EXPECT_FLOAT_EQ(got.open_edge_angle, want.open_edge_angle);
  EXPECT_FLOAT_EQ(got.texture_edge_angle, want.texture_edge_angle);
  EXPECT_FLOAT_EQ(got.colour_edge_angle, want.colour_edge_angle);
  EXPECT_FLOAT_EQ(got.max_distance, 5.0f);
}

namespace {
std::vector<int> g_set;
int g_ends = 0;
}  // namespace

TEST_F(ToolDialogs, EdgeBitsWithoutNeighbourBlankAndGreyAndSetValuesPassesZeros) {
  g_set.clear();
  g_ends = 0;
  mesh_tool_dialog_hooks().edgeline_set_edge_bits = [](const int e[3], int has, const int n[3]) {
    g_set = {e[0], e[1], e[2], has, n[0], n[1], n[2]};
  };
  mesh_tool_dialog_hooks().edgeline_end_edge_bits = [] { ++g_ends; };
  // Without a window the values go nowhere.
  int one = 1, zero = 0;
  edge_bits_window_set_values("0x10", "1", &one, &one, &one, 1, "0x20", "2", &one, &one, &one);
  EXPECT_EQ(edge_bits_window(), nullptr);

  edge_bits_window_show();
  CEdgelineBitsDlg* w = edge_bits_window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsShown());
  for (int id : {IDC_ELB_E_EDGE_CHECK, IDC_ELB_N_END_CHECK}) EXPECT_FALSE(enabled(w, id)) << "before a pick";
  // A pick with a neighbour, then one without.
  edge_bits_window_set_values("0x10", "1", &one, &zero, &one, 1, "0x20", "2", &one, &one, &zero);
  EXPECT_TRUE(enabled(w, IDC_ELB_N_EDGE_CHECK));
  EXPECT_TRUE(checked(w, IDC_ELB_N_START_CHECK));
  edge_bits_window_set_values("0x1a0", "2", &zero, &one, &zero, 0, "0x20", "2", &one, &one, &one);
  auto label = [&](int id) {
    auto* t = dynamic_cast<wxStaticText*>(w->FindWindow(id));
    return t ? t->GetLabel().utf8_string() : "<none>";
  };
  EXPECT_EQ(label(IDC_ELB_E_TR_VALUE), "0x1a0");
  EXPECT_EQ(label(IDC_ELB_E_NUM_VALUE), "2");
  EXPECT_EQ(label(IDC_ELB_N_TR_VALUE), "");
  EXPECT_EQ(label(IDC_ELB_N_NUM_VALUE), "");
  for (int id : {IDC_ELB_E_EDGE_CHECK, IDC_ELB_E_START_CHECK, IDC_ELB_E_END_CHECK}) EXPECT_TRUE(enabled(w, id));
  for (int id : {IDC_ELB_N_EDGE_CHECK, IDC_ELB_N_START_CHECK, IDC_ELB_N_END_CHECK}) {
    EXPECT_FALSE(enabled(w, id)) << id;
    EXPECT_FALSE(checked(w, id)) << id;
  }
  tick(w, IDC_ELB_E_END_CHECK, true);
  click(w, IDC_ELB_SET_VALUES);
  EXPECT_EQ(g_set, (std::vector<int>{0, 1, 1, 0, 0, 0, 0}));
  click(w, IDC_ELB_QUIT);
  EXPECT_EQ(g_ends, 1);
  // The close box hides; hide destroys.
  w->Close();
  EXPECT_FALSE(w->IsShown());
  EXPECT_EQ(edge_bits_window(), w);
  edge_bits_window_hide();
  EXPECT_EQ(edge_bits_window(), nullptr);
}

TEST_F(ToolDialogs, PolygonSelectionDefaultsGiveCompletelyInside) {
  PolySelectionDlg d;
  const int answer = run_modal(d, [&] {
    EXPECT_FALSE(d.FindWindow(IDC_SELECT_FOURVIEWS)->IsShown());
    EXPECT_FALSE(d.FindWindow(IDC_SELECT_REMOVE)->IsShown());
    EXPECT_TRUE(d.FindWindow(IDC_SELECT_KEEPOLD)->IsShown());
    click(&d, wxID_OK);
  });
  EXPECT_EQ(answer, wxID_OK);
  EXPECT_EQ(d.flags, 0x02);

  PolySelectionDlg other(true);
  run_modal(other, [&] {
    choose(&other, IDC_SELECT_TOUCHING);
    choose(&other, IDC_SELECT_ALLACTIVE);
    tick(&other, IDC_SELECT_KEEPOLD, true);
    tick(&other, IDC_SELECT_INVERT, true);
    click(&other, wxID_OK);
  });
  EXPECT_EQ(other.flags, 0x01 | 0x08 | 0x40 | 0x20);
}

TEST_F(ToolDialogs, PolygonSelectionFlagsOfTheChoices) {
  struct Case {
    int position, source;
    bool keep, invert, four_views, four_panes, remove;
    int flags;
  } cases[] = {
      {0, 0, false, false, false, false, false, 0x02}, {1, 0, false, false, false, false, false, 0x04},
      {2, 1, false, false, false, false, false, 0x09}, {0, 0, false, false, true, false, false, 0x02},
      {0, 0, false, false, true, true, false, 0x12},   {0, 0, true, true, false, false, true, 0xe2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(poly_selection_flags(c.position, c.source, c.keep, c.invert, c.four_views, c.four_panes, c.remove),
              c.flags)
        << c.position << " " << c.source;
}

}  // namespace dialogs_tool_dialogs_gui_test
