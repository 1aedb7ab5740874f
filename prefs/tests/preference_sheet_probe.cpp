// Drives the real preference sheet and platform dialogs on the X display of DISPLAY:
// `prefs_preference_sheet_probe <scenario>`; one line per failed check, exit
// 0 when every check held.
#include <wx/listbox.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_settings_cmd.h"
#include "app/tests/probe_main.h"
#include "core/edition.h"
#include "mesh/slice/support_params.h"
#include "model/operation_values.h"
#include "model/io/file_input.h"
#include "model/ops/separation.h"
#include "model/ops/surface_slice.h"
#include "prefs/display_pages.h"
#include "prefs/operation_pages.h"
#include "prefs/platform_dialogs.h"
#include "prefs/preference_sheet.h"
#include "prefs/preferences_dialog.h"
#include "prefs/tool_pages.h"
#include "prefs/tooling_pages.h"
#include "model/ops/slicing_ops.h"
#include "curves/triangulation_values.h"
#include "transform/transform_values.h"
#include "view/environment_maps.h"

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

bool enabled(wxWindow& w, int id) {
  wxWindow* c = w.FindWindow(id);
  return c && c->IsEnabled();
}

void repair_in_command() {
  g_edition.edition = 2;
  preference_group_state().onlySlot = 2;
  preference_group_state().groupSlot[5] = 2;
  CPreferenceSheet sheet(5, nullptr);
  check(sheet.GetTitle() == "In Command", "the title is In Command");
  check(sheet.GetBookCtrl()->GetPageCount() == 1, "one tab");
  check(sheet.GetBookCtrl()->GetPageText(0) == "Repair Shells", "the tab is Repair Shells");
  check(enabled(sheet, IDC_PREF_DEFAULTS) && enabled(sheet, IDC_PREF_HELP),
        "Defaults and Help are on");
  auto* fill = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_FILLGAPTOL));
  check(fill && fill->GetValue() == "All", "the fill size shows All");
  if (fill) fill->SetValue("2.5");
  check(sheet.StorePages(), "the page stores");
  check(operation_values().repair.gap_fill_tolerance == 2.5f, "the fill size is stored");
}

void fix_model_edition_one() {
  g_edition.edition = 1;
  CPreferenceSheet sheet(5, nullptr);
  wxBookCtrlBase* book = sheet.GetBookCtrl();
  check(book->GetPageCount() == 2, "two tabs");
  check(enabled(sheet, IDC_PREF_DEFAULTS), "Defaults on for Verify Shells");
  book->ChangeSelection(1);
  sheet.UpdateDefaultsButton();
  sheet.UpdateHelpButton();
  check(!enabled(sheet, IDC_PREF_DEFAULTS) && !enabled(sheet, IDC_PREF_HELP),
        "Defaults and Help off for Verify Surfaces");
}

void bad_stitch_keeps_sheet() {
  g_edition.edition = 2;
  preference_group_state().onlySlot = 2;
  CPreferenceSheet sheet(5, nullptr);
  auto* stitch = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_STICHGAPTOL));
  check(stitch != nullptr, "the stitch field exists");
  if (!stitch) return;
  stitch->SetValue("0");
  const float before = operation_values().repair.gap_stitch_tolerance;
  wxTheApp->CallAfter([&] {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    sheet.GetEventHandler()->ProcessEvent(ok);
    check(sheet.IsModal(), "the sheet stays open");
    sheet.EndModal(wxID_CANCEL);
  });
  check(sheet.ShowModal() == wxID_CANCEL, "cancelled");
  check(operation_values().repair.gap_stitch_tolerance == before, "nothing stored");
}

void offset_in_command() {
  g_edition.edition = 2;
  operation_values().mesh.offset_distance = 3.5f;
  operation_values().mesh.offset_direction = 1;
  preference_group_state().onlySlot = 0;
  CPreferenceSheet sheet(6, nullptr);
  check(sheet.GetBookCtrl()->GetPageCount() == 1, "one tab");
  check(sheet.GetBookCtrl()->GetPageText(0) == "Offset STL", "the tab is Offset STL");
  auto* size = dynamic_cast<wxTextCtrl*>(sheet.FindWindow(IDC_OFFSET_EXTENTS));
  auto* thickness = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_OFFSET_THICKNESS));
  auto* back = dynamic_cast<wxRadioButton*>(sheet.FindWindow(IDC_OFFSET_INSIDE));
  check(size && size->GetValue() == "Extents:   X: 0.0000 mm   Y: 0.0000 mm   Z: 0.0000 mm",
        "the size line shows 0 without a selection");
  check(thickness && thickness->GetValue() == "0.", "the thickness proposes 0.");
  check(operation_values().mesh.offset_distance == 3.5f, "opening stores nothing");
  if (!thickness || !back) return;
  check(!sheet.StorePages(), "a thickness of 0 is refused");
  check(operation_values().mesh.offset_distance == 3.5f, "the refusal stores nothing");
  thickness->SetValue("2.5");
  back->SetValue(true);
  check(sheet.StorePages(), "the page stores");
  check(operation_values().mesh.offset_distance == 2.5f, "the thickness is stored");
  check(operation_values().mesh.offset_direction == 2, "back faces are stored");
}

// Faceted Settings in edition 4 shows the operation pages; Cancel keeps the
// stored values; Extrude Gap in group 10 leaves the start pages of 5 and 8.
void faceted_settings_tabs() {
  g_edition.edition = 4;
  operation_values().mesh.offset_distance = 3.5f;
  operation_values().mesh.separate_mode = 4;
  operation_values().mesh.shell_min_distance = 3.0f;
  operation_values().mesh.refine_mode = 0;
  preference_group_state().onlySlot = -1;
  {
    CPreferenceSheet sheet(8, nullptr);
    std::vector<std::string> tabs;
    for (std::size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
      tabs.push_back(std::string(sheet.GetBookCtrl()->GetPageText(i).utf8_str()));
    for (const char* want : {"Reduce STL", "Refine STL", "Hollow", "Extrude Gap", "Offset STL", "Separate",
                             "Split STL"})
      check(std::find(tabs.begin(), tabs.end(), want) != tabs.end(),
            std::string("the tab ") + want + " is shown");
    check(!enabled(sheet, IDC_SEP_ATOL) && enabled(sheet, IDC_SEP_FACES_ANGLE) &&
              enabled(sheet, IDC_SEP_FACES_DEVIATION),
          "separate mode 4: only the faces fields");
    check(!enabled(sheet, IDC_SPLIT_CVALUE), "no axis view: Coordinate value greyed");
    auto* elen = dynamic_cast<wxRadioButton*>(sheet.FindWindow(IDC_REFINE_ELEN));
    check(elen && elen->GetValue() && enabled(sheet, IDC_REFINE_EDGE_LEN),
          "refine mode 0: Edge length chosen, its field on");
    auto* wall = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_SHELL_MINDIST));
    check(wall && wall->GetValue() == "3.", "no selection: the stored wall thickness");
    for (std::size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
      sheet.GetBookCtrl()->SetSelection(i);
    wxTheApp->CallAfter([&] { sheet.EndModal(wxID_CANCEL); });
    sheet.ShowModal();
  }
  check(operation_values().mesh.offset_distance == 3.5f, "Cancel keeps the thickness");
  check(operation_values().mesh.separate_mode == 4, "Cancel keeps the method");
  check(operation_values().mesh.shell_min_distance == 3.0f, "Cancel keeps the wall thickness");
  preference_group_state().groupSlot[5] = 1;
  preference_group_state().groupSlot[8] = 2;
  g_edition.edition = 2;
  CPreferenceSheet gap(10, nullptr);
  check(gap.GetBookCtrl()->GetPageCount() == 1 && gap.GetBookCtrl()->GetPageText(0) == "Extrude Gap",
        "group 10: one tab, Extrude Gap");
  check(preference_group_state().groupSlot[5] == 1 && preference_group_state().groupSlot[8] == 2,
        "groups 5 and 8 keep their start pages");
}

void supports_cancel() {
  g_edition.edition = 2;
  CPreferenceSheet sheet(3, nullptr);
  check(sheet.GetBookCtrl()->GetPageCount() == 7, "seven support tabs");
  auto* angle = dynamic_cast<wxComboBox*>(sheet.FindWindow(30945));
  if (angle) angle->SetValue("33");
  wxTheApp->CallAfter([&] { sheet.EndModal(wxID_CANCEL); });
  sheet.ShowModal();
  check(support_params.real[7] == 0.0, "Cancel stores nothing");
}

void slicing_without_page() {
  g_edition.edition = 2;
  check(run_preference_sheet(4, 3) == 1, "no page: the operation goes on");
  check(preference_group_state().onlySlot == -1, "onlySlot back to -1");
}

void slice_surface_in_command() {
  g_edition.edition = 4;
  SliceSurfaceValues& v = slice_surface_values();
  v = SliceSurfaceValues{};
  v.bottom = -0.001;
  v.top = 12.345;
  preference_group_state().onlySlot = 1;
  CPreferenceSheet sheet(4, nullptr);
  check(sheet.GetBookCtrl()->GetPageCount() == 1, "one tab");
  check(sheet.GetBookCtrl()->GetPageText(0) == "Slice surface", "the tab is Slice surface");
  auto* bottom = dynamic_cast<wxTextCtrl*>(sheet.FindWindow(30333));
  auto* top = dynamic_cast<wxTextCtrl*>(sheet.FindWindow(30341));
  auto* step = dynamic_cast<wxComboBox*>(sheet.FindWindow(30945));
  auto* gap = dynamic_cast<wxComboBox*>(sheet.FindWindow(30949));
  check(bottom && bottom->GetValue() == "-0.001", "the bottom shows -0.001");
  check(top && top->GetValue() == "12.345", "the top shows 12.345");
  check(step && step->GetValue() == "1.", "the step shows 1.");
  if (!bottom || !top || !step || !gap) return;
  step->SetValue("0.25");
  gap->SetValue("no number");  // left as it was
  check(sheet.StorePages(), "the page stores");
  check(v.step == 0.25, "the step is stored");
  check(v.gap_fill == 1.0, "a text that is no number keeps the gap fill");
  check(std::fabs(v.top - 12.345) < 1e-5, "the top is stored");
}

void press(wxWindow& w, int id) {
  wxWindow* b = w.FindWindow(id);
  if (!b) return;
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(e);
}

// A click as the user makes it: the control's value, then its event.
void click(wxWindow& w, int id, bool on) {
  wxWindow* c = w.FindWindow(id);
  if (auto* check = dynamic_cast<wxCheckBox*>(c)) {
    check->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(check);
    e.SetInt(on ? 1 : 0);
    check->GetEventHandler()->ProcessEvent(e);
  } else if (auto* radio = dynamic_cast<wxRadioButton*>(c)) {
    radio->SetValue(on);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(e);
  }
}

void reduce_in_command() {
  g_edition.edition = 2;
  operation_values().reduction.mode = 0;
  preference_group_state().onlySlot = 2;
  CPreferenceSheet sheet(6, nullptr);
  check(sheet.GetBookCtrl()->GetPageCount() == 1 && sheet.GetBookCtrl()->GetPageText(0) == "Reduce STL",
        "one tab, Reduce STL");
  check(enabled(sheet, IDC_REDU_PRESERVE), "all triangles: Preserve corners on");
  click(sheet, IDC_REDU_THIN_TRIANGLES, true);
  check(!enabled(sheet, IDC_REDU_PRESERVE), "thin triangles: Preserve corners greyed");
  auto* corner = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_REDU_PRESERVE));
  if (corner) corner->SetValue("42");
  check(sheet.StorePages(), "the page stores");
  check(operation_values().reduction.mode == 1, "thin triangles stored");
  check(operation_values().reduction.sharp_corner == 42.0f, "the greyed text is stored");
  g_edition.edition = 5;
  CPreferenceSheet fix(5, nullptr);
  check(fix.GetBookCtrl()->GetPageCount() == 6, "every page of Fix Model");
  preference_group_state().groupSlot[5] = 1;
  CPreferenceSheet again(5, nullptr);
  check(again.ActivePage() && again.ActivePage()->Slot() == 1, "opens on Verify Surfaces");
}

// Triangulate and Fit to Curves in group 5, Hollow's advanced part in group 6.
void surface_and_hollow_pages() {
  g_edition.edition = 2;
  std::string told;
  tool_page_values().tell = nullptr;
  {
    CPreferenceSheet sheet(5, nullptr);
    auto* tc2 = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_TRI_TC2));
    auto* edge = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_TRI_EDGE_LEN));
    auto* fit = dynamic_cast<wxComboBox*>(sheet.FindWindow(IDC_FIT_TOLERANCE));
    check(tc2 && tc2->GetValue() == "default", "boundary accuracy shows default");
    check(edge && edge->GetValue() == "not restricted", "maximum edge shows not restricted");
    check(tc2 && !tc2->IsShown(), "the advanced part starts hidden");
    press(sheet, IDC_TRIANG_MORE);
    check(tc2 && tc2->IsShown(), "Show Advanced shows it");
    press(sheet, IDC_TRIANG_MORE);
    if (!tc2 || !edge || !fit) return;
    edge->SetValue("Not Restricted");
    fit->SetValue("0.001");
    for (std::size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i) sheet.GetBookCtrl()->SetSelection(i);
    static std::string* message = nullptr;
    message = &told;
    tool_page_values().tell = [](const std::string& text) { *message = text; };
    check(sheet.StorePages(), "the pages store");
    check(told.find("0.002") != std::string::npos, "fit 0.001: the minimum message");
    check(operation_values().mesh.fit_tolerance == 0.002f, "fit 0.001 stores 0.002");
    check(triangulation_values().max_edge_length == -2.0f, "not restricted stores -2");
    tool_page_values().tell = nullptr;
  }
  operation_values().mesh.shell_accuracy = -1.0f;
  preference_group_state().onlySlot = 1;
  CPreferenceSheet hollow(6, nullptr);
  check(hollow.GetBookCtrl()->GetPageCount() == 1 && hollow.GetBookCtrl()->GetPageText(0) == "Hollow",
        "one tab, Hollow");
  auto* accuracy = dynamic_cast<wxComboBox*>(hollow.FindWindow(IDC_SHELL_ACCURACY));
  check(accuracy && accuracy->GetValue() == "default" && !accuracy->IsShown(), "accuracy: default, hidden");
  press(hollow, IDC_SHELL_MORE);
  check(accuracy && accuracy->IsShown(), "Show Advanced shows the accuracy");
  if (!accuracy) return;
  accuracy->SetValue("0");
  check(!hollow.StorePages(), "accuracy 0 is refused");
  accuracy->SetValue("DEFAULT");
  check(hollow.StorePages(), "the word is taken");
  check(operation_values().mesh.shell_accuracy == -1.0f, "default stores -1");
}

void slice_stl_on_disk() {
  g_edition.edition = 2;
  slicing_values().to_disk = 1;
  preference_group_state().onlySlot = 0;
  CPreferenceSheet sheet(4, nullptr);
  check(sheet.GetBookCtrl()->GetPageCount() == 1 && sheet.GetBookCtrl()->GetPageText(0) == "Slice STL",
        "one tab, Slice STL");
  auto* support = dynamic_cast<wxTextCtrl*>(sheet.FindWindow(IDC_STL_SLICE_SUPP));
  check(support && support->GetValue() == "Not defined" && !support->IsEnabled(),
        "no support: Not defined, greyed");
  check(enabled(sheet, IDC_SLICE_BROWSE), "Browse on while output goes to disk");
  click(sheet, IDC_SLICE_ON_DISK, false);
  for (int id : {IDC_SLICE_BROWSE, IDC_STL_SLICE_PART, IDC_STL_SLICE_SUPP})
    check(!enabled(sheet, id), "output off greys " + std::to_string(id));
  check(!enabled(sheet, IDC_STL_SLICE_TOL), "no reduction: tolerance greyed");
  click(sheet, IDC_SLICE_REDUCTION, true);
  check(enabled(sheet, IDC_STL_SLICE_TOL), "Reduce: frees the tolerance");
  check(sheet.StorePages(), "the page stores");
  check(slicing_values().to_disk == 0 && slicing_values().reduce == 1, "the flags reach the slicer");
}

wxDialog* open_dialog(int id) {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->GetId() == id && d->IsModal()) return d;
  return nullptr;
}

void platforms_new_ok() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("rv-platform-probe-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "RVplatforms";
  std::ofstream(path) << "Old\n0 1 2 3 4 5 6 7 8\n";
  CPlatformDialog dlg(nullptr, path);
  // Show follows the list's selection.
  dlg.UpdateWindowUI(wxUPDATE_UI_RECURSE);
  auto* list = dynamic_cast<wxListBox*>(dlg.FindWindow(IDC_PLATFORM_LIST));
  check(dlg.FindWindow(IDC_PLATFORM_SHOW) && list &&
            enabled(dlg, IDC_PLATFORM_SHOW) == (list->GetSelection() != wxNOT_FOUND),
        "Show is there, enabled with a platform selected");
  wxTheApp->CallAfter([&] {
    wxTheApp->CallAfter([&] {
      wxDialog* settings = open_dialog(IDD_PLATFORM_SETTINGS);
      check(settings != nullptr, "Platform Settings is open");
      if (!settings) return;
      if (auto* name = dynamic_cast<wxTextCtrl*>(settings->FindWindow(IDC_PLATFORM_NAME)))
        name->SetValue("Big printer 2");
      press(*settings, wxID_OK);
    });
    press(dlg, IDC_PLAFORM_NEW);
    press(dlg, wxID_OK);
  });
  check(dlg.ShowModal() == wxID_OK, "the Platforms dialog ends with OK");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  check(text.str() ==
            "Old\n0 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000\n"
            "Big_printer_2\n0 0.000000 0.000000 0.000000 100.000000 100.000000 100.000000 "
            "0.100000 0.100000\n",
        "the file holds the old platform and the new one last: " + text.str());
  check(operation_values().print.platform_index == 1, "the new platform is current");
  fs::remove_all(dir);
}

// File Settings opens group 1 with its Surface Input page: OK answers 1
// and stores the page, Cancel answers 0.
void file_settings_group() {
  install_file_settings_sheet();
  check(file_settings_hooks().show_sheet != nullptr, "File Settings has its sheet");
  if (!file_settings_hooks().show_sheet) return;
  g_edition.edition = 1;
  preference_group_state().currentGroup = 0;
  surface_input_settings.tolerance = 0.01f;
  wxTheApp->CallAfter([] {
    wxDialog* sheet = probe::open_modal_dialog();
    check(sheet != nullptr, "the sheet is shown");
    if (!sheet) return;
    if (auto* tol = dynamic_cast<wxComboBox*>(sheet->FindWindow(tooling_ids::IDC_SRF_INPUT_TOL)))
      tol->SetValue("0.2");
    press(*sheet, wxID_OK);
  });
  check(file_settings_hooks().show_sheet() == 1, "OK answers 1");
  check(preference_group_state().currentGroup == 1, "the sheet was built for group 1");
  check(surface_input_settings.tolerance == 0.2f, "the tolerance is stored");
  wxTheApp->CallAfter([] {
    if (wxDialog* sheet = probe::open_modal_dialog()) sheet->EndModal(wxID_CANCEL);
  });
  check(file_settings_hooks().show_sheet() == 0, "Cancel answers 0");
  file_settings_hooks().show_sheet = nullptr;
}

// A click on a check box as the toolkit sends it.
void toggle(wxWindow& w, int id, bool on) {
  auto* cb = dynamic_cast<wxCheckBox*>(w.FindWindow(id));
  check(cb != nullptr, "check box " + std::to_string(id) + " exists");
  if (!cb) return;
  cb->SetValue(on);
  wxCommandEvent e(wxEVT_CHECKBOX, id);
  e.SetEventObject(cb);
  e.SetInt(on ? 1 : 0);
  cb->GetEventHandler()->ProcessEvent(e);
}

// Unchecking Show bounding box greys Common bounding box, checking it frees it.
void bounding_box_greys_common(wxWindow& w, const std::string& where) {
  toggle(w, 30322, false);
  check(!enabled(w, 30324), where + ": Common bounding box greyed");
  toggle(w, 30322, true);
  check(enabled(w, 30324), where + ": Common bounding box free again");
}

void preferences_last_page() {
  {
    customizeDialog first(nullptr);
    check(first.page() == 0, "the first opening shows General");
    first.ShowPage(5);
  }
  customizeDialog again(nullptr);
  check(again.page() == 5, "the next opening shows Library paths");
  check(again.FindWindow(30103) != nullptr, "the primitive library has its Browse button");
  again.ShowPage(0);
}

void preferences_bounding_box() {
  transform_values().show_selection_box = 1;
  customizeDialog dialog(nullptr);
  bounding_box_greys_common(dialog, "Preferences");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "pages");
  auto* page = new CDisplayPage(frame);
  page->ShowValues();
  bounding_box_greys_common(*page, "Viewing page");
  frame->Destroy();
}

void colors_environment_map() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "pages");
  auto* page = new CColorPage(frame);
  set_environment_mapping(1);
  page->OnSetActive();
  check(!enabled(*page, 30250), "Back faces greyed with environment mapping");
  set_environment_mapping(0);
  page->OnSetActive();
  check(enabled(*page, 30250), "Back faces free without it");
  frame->Destroy();
}

// Connect Pins: the default type shows Cone and OK stores 4; Sphere greys
// Length, Cylinder frees it; Scale is stored on its click, Cancel or not.
void connect_pins_page() {
  g_edition.edition = 2;
  operation_values().print = PrintPrepValues{};
  {
    CPreferenceSheet sheet(9, nullptr);
    check(sheet.GetBookCtrl()->GetPageCount() == 1 && sheet.GetBookCtrl()->GetPageText(0) == "Connect Pins",
          "one tab, Connect Pins");
    auto* cone = dynamic_cast<wxRadioButton*>(sheet.FindWindow(tooling_ids::IDC_CONNECT_CONE));
    check(cone && cone->GetValue(), "type 1 shows Cone");
    check(enabled(sheet, tooling_ids::IDC_CONNECT_LENGTH), "Cone: Length free");
    click(sheet, tooling_ids::IDC_CONNECT_SPHERE, true);
    check(!enabled(sheet, tooling_ids::IDC_CONNECT_LENGTH), "Sphere greys Length");
    click(sheet, tooling_ids::IDC_CONNECT_CYL, true);
    check(enabled(sheet, tooling_ids::IDC_CONNECT_LENGTH), "Cylinder frees Length");
    click(sheet, tooling_ids::IDC_CONNECT_CONE, true);
    check(sheet.StorePages(), "the page stores");
    check(operation_values().print.connect_type == 4, "OK stores 4");
  }
  operation_values().print.connect_type = 3;
  CPreferenceSheet sheet(9, nullptr);
  click(sheet, tooling_ids::IDC_CONNECT_SCALE, true);
  click(sheet, tooling_ids::IDC_CONNECT_SPHERE, true);
  wxTheApp->CallAfter([&] { sheet.EndModal(wxID_CANCEL); });
  sheet.ShowModal();
  check(operation_values().print.connect_scale == 1, "Scale ticked, then Cancel: 1");
  check(operation_values().print.connect_type == 3, "Cancel keeps the type");
}

// Tooling Settings of edition 2 with -dt: the three pages; the draft angle
// takes 0 and refuses -1; OK of the split page sets parallel areas.
void tooling_settings_pages() {
  g_edition.edition = 2;
  g_switches.draft_pages_flag = 1;
  operation_values().mesh.separate_mode = 0;
  operation_values().mesh.draft_angle = 1.0f;
  CPreferenceSheet sheet(7, nullptr);
  std::vector<std::string> tabs;
  for (std::size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
    tabs.push_back(std::string(sheet.GetBookCtrl()->GetPageText(i).utf8_str()));
  check(tabs == std::vector<std::string>{"Check Draft Angle", "Draft STL", "Separate"},
        "the three tooling tabs");
  for (std::size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i) sheet.GetBookCtrl()->SetSelection(i);
  auto* bottom = dynamic_cast<wxRadioButton*>(sheet.FindWindow(tooling_ids::IDC_SPLIT_AT_BOTTOM));
  check(bottom && bottom->GetValue(), "split at bottom to begin with");
  auto* angle = dynamic_cast<wxComboBox*>(sheet.FindWindow(tooling_ids::IDC_PL_DRAFT_ANGLE));
  check(angle && angle->GetValue() == "1.", "the angle shows 1.");
  if (!angle) return;
  angle->SetValue("-1");
  check(!sheet.StorePages(), "-1 is refused");
  check(sheet.GetBookCtrl()->GetSelection() == 0, "back on Check Draft Angle");
  check(operation_values().mesh.separate_mode == 0, "the refusal stores nothing");
  angle->SetValue("0");
  click(sheet, tooling_ids::IDC_SPLIT_AT_TOP, true);
  check(sheet.StorePages(), "0 is accepted");
  check(operation_values().mesh.draft_angle == 0.0f, "the angle 0 is stored");
  check(operation_values().mesh.separate_mode == 2, "split page OK: parallel areas");
  check(separation_split_top() == 1, "split at top stored");
  g_switches.draft_pages_flag = 0;
  CPreferenceSheet plain(7, nullptr);
  check(plain.GetBookCtrl()->GetPageCount() == 1 && plain.GetBookCtrl()->GetPageText(0) == "Check Draft Angle",
        "without -dt: one tab, Check Draft Angle");
}

// File Settings: units 5 shows MM and stays 2; the advanced checks start
// hidden and stay shown at later openings after Show Advanced>>.
void surface_input_page() {
  g_edition.edition = 2;
  surface_input_settings.units = 5;
  surface_input_settings.tolerance = 0.01f;
  {
    CPreferenceSheet sheet(1, nullptr);
    check(sheet.GetBookCtrl()->GetPageCount() == 1 && sheet.GetBookCtrl()->GetPageText(0) == "Surface Input",
          "one tab, Surface Input");
    auto* mm = dynamic_cast<wxRadioButton*>(sheet.FindWindow(tooling_ids::IDC_UNITS_MM));
    check(mm && mm->GetValue(), "units 5 shows MM");
    auto* tol = dynamic_cast<wxComboBox*>(sheet.FindWindow(tooling_ids::IDC_SRF_INPUT_TOL));
    check(tol && tol->GetValue() == "0.01", "the tolerance shows 0.01");
    wxWindow* vda = sheet.FindWindow(tooling_ids::IDC_SRF_INPUT_VDASET);
    check(vda && !vda->IsShown(), "the advanced checks start hidden");
    check(sheet.FindWindow(tooling_ids::IDC_SRF_INPUT_ADVANCED) &&
              sheet.FindWindow(tooling_ids::IDC_SRF_INPUT_ADVANCED)->GetLabel() == "Show Advanced>>",
          "the button offers Show Advanced>>");
    press(sheet, tooling_ids::IDC_SRF_INPUT_ADVANCED);
    check(vda && vda->IsShown(), "Show Advanced>> shows them");
    wxTheApp->CallAfter([&] { sheet.EndModal(wxID_CANCEL); });
    sheet.ShowModal();
  }
  check(surface_input_settings.units == 2, "after Cancel the unit code is 2");
  CPreferenceSheet again(1, nullptr);
  wxWindow* vda = again.FindWindow(tooling_ids::IDC_SRF_INPUT_VDASET);
  check(vda && vda->IsShown(), "the next opening shows them");
  check(again.FindWindow(tooling_ids::IDC_SRF_INPUT_ADVANCED)->GetLabel() == "<<Hide Advanced",
        "the button offers <<Hide Advanced");
  click(again, tooling_ids::IDC_UNITS_INC, true);
  click(again, tooling_ids::IDC_SRF_INPUT_VDASET, true);
  check(again.StorePages(), "the page stores");
  check(surface_input_settings.units == 1 && surface_input_settings.read_vdasets_as_groups == 1, "Inches and VDASETs stored");
}

// Faceted Settings' Triangulate tab: the numbers as the page shows them,
// the size field greyed with its box, and Cancel keeping the six values.
void marrant_triangulate_page() {
  g_edition.edition = 4;
  MedicalTriangulationValues& m = medical_triangulation_values();
  m = MedicalTriangulationValues{};
  m.edge_length_tolerance = 2.0f;
  m.limit_edge_length = 1;
  {
    CPreferenceSheet sheet(8, nullptr);
    check(sheet.GetBookCtrl()->GetPageText(0) == "Triangulate", "the first tab is Triangulate");
    auto* accuracy = dynamic_cast<wxComboBox*>(sheet.FindWindow(tooling_ids::IDC_MARRANT_TRITOL));
    auto* size = dynamic_cast<wxComboBox*>(sheet.FindWindow(tooling_ids::IDC_MARRANT_EDGELENTOL));
    check(accuracy && accuracy->GetValue() == "0.1", "accuracy 0.1 shows 0.1");
    check(size && size->GetValue() == "2.", "size 2 shows 2.");
    check(!enabled(sheet, tooling_ids::IDC_MARRANT_FILLGAPTOL), "no gap filling: its field greyed");
    check(enabled(sheet, tooling_ids::IDC_MARRANT_EDGELENTOL), "Max triangle size on: its field free");
    click(sheet, tooling_ids::IDC_MARRANT_EDGELEN, false);
    check(!enabled(sheet, tooling_ids::IDC_MARRANT_EDGELENTOL), "unchecked: the field greyed at once");
    click(sheet, tooling_ids::IDC_MARRANT_ORIENT, true);
    click(sheet, tooling_ids::IDC_MARRANT_FILLGAP, true);
    if (size) size->SetValue("4");
    if (accuracy) accuracy->SetValue("0.3");
    wxTheApp->CallAfter([&] { sheet.EndModal(wxID_CANCEL); });
    sheet.ShowModal();
  }
  check(m.limit_edge_length == 1 && m.orient == 0 && m.fill_gaps == 0 && m.edge_length_tolerance == 2.0f &&
            m.triangle_tolerance == 0.1f && m.fill_gap_tolerance == 0.1f,
        "Cancel changes none of the six values");
  CPreferenceSheet sheet(8, nullptr);
  click(sheet, tooling_ids::IDC_MARRANT_EDGELEN, false);
  if (auto* size = dynamic_cast<wxComboBox*>(sheet.FindWindow(tooling_ids::IDC_MARRANT_EDGELENTOL)))
    size->SetValue("4");
  check(sheet.StorePages(), "the page stores");
  check(m.limit_edge_length == 0 && m.edge_length_tolerance == 4.0f, "OK stores the greyed size");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"repair-in-command", repair_in_command},
      {"fix-model-edition-1", fix_model_edition_one},
      {"bad-stitch", bad_stitch_keeps_sheet},
      {"supports-cancel", supports_cancel},
      {"slicing-without-page", slicing_without_page},
      {"reduce-in-command", reduce_in_command},
      {"slice-stl-on-disk", slice_stl_on_disk},
      {"surface-and-hollow-pages", surface_and_hollow_pages},
      {"slice-surface-in-command", slice_surface_in_command},
      {"platforms-new-ok", platforms_new_ok},
      {"file-settings-group", file_settings_group},
      {"offset-in-command", offset_in_command},
      {"faceted-settings-tabs", faceted_settings_tabs},
      {"preferences-last-page", preferences_last_page},
      {"preferences-bounding-box", preferences_bounding_box},
      {"colors-environment-map", colors_environment_map},
      {"connect-pins-page", connect_pins_page},
      {"tooling-settings-pages", tooling_settings_pages},
      {"surface-input-page", surface_input_page},
      {"marrant-triangulate-page", marrant_triangulate_page},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert);
}
