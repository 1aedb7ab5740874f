#include "app/viewing_dialog.h"
#include "app/range_slider.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/tooltip.h>

#include <charconv>
#include <cmath>
#include <string>

#include "app/language.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/shell.h"
#include "util/parse_number.h"
#include "view/clip_curve_view.h"
#include "view/clip_state.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_record.h"

ClipSliderState g_clip_sliders;
CViewingDialog* ViewingPage = nullptr;

ClipCurveHooks& clip_curve_hooks() {
  static ClipCurveHooks hooks;
  return hooks;
}

namespace {

constexpr int kAxisSliders[3] = {IDC_SLIDER_CLIPX, IDC_SLIDER_CLIPY, IDC_SLIDER_CLIPZ};
constexpr int kRadios[4] = {IDC_RADIO_SLICENONE, IDC_RADIO_SLICEX, IDC_RADIO_SLICEY, IDC_RADIO_SLICEZ};
constexpr const char* kAxisReasons[3] = {"CViewingDialog::OnHScroll clipx", "CViewingDialog::OnHScroll clipy",
                                         "CViewingDialog::OnHScroll clipz"};
constexpr const char* kRadioReasons[4] = {"CViewingDialog::OnRadioSlicenone", "CViewingDialog::OnRadioSlicex",
                                          "CViewingDialog::OnRadioSlicey", "CViewingDialog::OnRadioSlicez"};

struct Tip {
  int control;
  int text_id;
  const char* text;
};
constexpr Tip kTips[] = {
    {IDC_SLIDER_CLIPVIEW, 40764, "Left: no clipping, Right: all clipped."},
    {IDC_SLIDER_CLIPX, 40765, "Left edge: negative, right: positive, bar or Shift: both."},
    {IDC_SLIDER_CLIPY, 40765, "Left edge: negative, right: positive, bar or Shift: both."},
    {IDC_SLIDER_CLIPZ, 40765, "Left edge: negative, right: positive, bar or Shift: both."},
    {IDC_SLIDER_SLICE, 40766, "Move slider to change slice position."},
    {IDC_VIEWCLIP_RESET, 40767, "Reset clipping planes."},
    {IDC_RADIO_SLICENONE, 40768, "Disable slice view."},
    {IDC_RADIO_SLICEX, 40769, "Slice parallel to X axis."},
    {IDC_RADIO_SLICEY, 40770, "Slice parallel to Y axis."},
    {IDC_RADIO_SLICEZ, 40771, "Slice parallel to Z axis."},
    {IDC_CLIP_ONOFF, 40772, "Turn clipping on or off."},
    {IDC_CLIP_CLIPPEDINWF, 40773, "Show clipped parts as wireframe."},
    {IDC_CLIP_CLIPPEDTRANSP, 40774, "Show clipped parts transparent."},
};

wxString text(const char* s) { return wxString::FromUTF8(s); }

std::string number_text(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The field's number, or the value kept when the text is no number.
float field_number(const wxTextCtrl* field, float kept) {
  double v = 0.0;
  const std::string s = field->GetValue().utf8_string();
  if (!parse_real(s, &v) || !std::isfinite(v)) return kept;
  return static_cast<float>(v);
}

void free_clip_curves_and_cache() {
  const ClipCurveHooks& h = clip_curve_hooks();
  if (h.free_clip_curves) h.free_clip_curves();
  if (h.free_section_cache) h.free_section_cache();
}

// The page's dialog texts through the language's rows for its template.
class PageTexts : public DialogTextTarget {
 public:
  explicit PageTexts(wxWindow* page) : page_(page) {}
  void SetTitle(const std::string&) override {}
  void SetItemText(int32_t control_id, const std::string& s) override {
    if (wxWindow* w = page_->FindWindow(control_id)) w->SetLabel(wxString::FromUTF8(s));
  }

 private:
  wxWindow* page_;
};

}  // namespace

// ---- The page -----------------------------------------------------------------

CViewingDialog::CViewingDialog(wxWindow* parent) : wxPanel(parent, IDD_VIEWINGDIALOG) {
  scene_draw_hold(1);
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* view_box = new wxStaticBoxSizer(wxVERTICAL, this, text("Viewing plane"));
  view_ = new wxSlider(view_box->GetStaticBox(), IDC_SLIDER_CLIPVIEW, 0, 0, 100, wxDefaultPosition,
                       wxSize(220, -1));
  view_box->Add(view_, 0, wxEXPAND);
  top->Add(view_box, 0, wxEXPAND | wxALL, 4);

  auto* iso_box = new wxStaticBoxSizer(wxVERTICAL, this, text("Iso-planes"));
  static const char* const kNames[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(iso_box->GetStaticBox(), wxID_ANY, text(kNames[a])), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    axes_[static_cast<std::size_t>(a)] = new CMySliderCtrl(iso_box->GetStaticBox(), kAxisSliders[a]);
    row->Add(axes_[static_cast<std::size_t>(a)], 1, wxEXPAND);
    iso_box->Add(row, 0, wxEXPAND);
  }
  top->Add(iso_box, 0, wxEXPAND | wxALL, 4);

  auto* shown_box = new wxStaticBoxSizer(wxHORIZONTAL, this, text("Show clipped area as"));
  wireframe_ = new wxCheckBox(shown_box->GetStaticBox(), IDC_CLIP_CLIPPEDINWF, text("wireframe"));
  transparent_ = new wxCheckBox(shown_box->GetStaticBox(), IDC_CLIP_CLIPPEDTRANSP, text("transparent"));
  shown_box->Add(wireframe_, 0, wxRIGHT, 8);
  shown_box->Add(transparent_);
  top->Add(shown_box, 0, wxEXPAND | wxALL, 4);
  curves_ = new wxCheckBox(this, IDC_SHOW_CLIPCURVES, text("X/Y/Z clip curves"));
  top->Add(curves_, 0, wxALL, 4);

  auto* slice_box = new wxStaticBoxSizer(wxVERTICAL, this, text("Real-time slice"));
  wxWindow* sb = slice_box->GetStaticBox();
  slice_ = new wxSlider(sb, IDC_SLIDER_SLICE, 50, 0, 100, wxDefaultPosition, wxSize(220, -1));
  slice_box->Add(slice_, 0, wxEXPAND);
  auto* radio_row = new wxBoxSizer(wxHORIZONTAL);
  static const char* const kRadioTexts[4] = {"None", "X", "Y", "Z"};
  for (int i = 0; i < 4; ++i) {
    radios_[static_cast<std::size_t>(i)] =
        new wxRadioButton(sb, kRadios[i], text(kRadioTexts[i]), wxDefaultPosition, wxDefaultSize,
                          i == 0 ? wxRB_GROUP : 0);
    radio_row->Add(radios_[static_cast<std::size_t>(i)], 0, wxRIGHT, 8);
  }
  slice_box->Add(radio_row, 0, wxTOP | wxBOTTOM, 4);
  auto* level_row = new wxBoxSizer(wxHORIZONTAL);
  level_row->Add(new wxStaticText(sb, wxID_ANY, text("Slice level")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  level_ = new wxTextCtrl(sb, IDC_CLIP_VAL, "", wxDefaultPosition, wxSize(80, -1));
  level_row->Add(level_, 0, wxRIGHT, 8);
  level_row->Add(new wxStaticText(sb, wxID_ANY, text("Step")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  step_ = new wxTextCtrl(sb, IDC_CLIP_STEP, "", wxDefaultPosition, wxSize(60, -1));
  level_row->Add(step_, 0, wxRIGHT, 4);
  level_row->Add(new wxButton(sb, IDC_CLIP_STEP_UP, text("+"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0);
  level_row->Add(new wxButton(sb, IDC_CLIP_STEP_DOWN, text("--"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT),
                 0);
  slice_box->Add(level_row, 0, wxEXPAND);
  top->Add(slice_box, 0, wxEXPAND | wxALL, 4);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  onoff_ = new wxCheckBox(this, IDC_CLIP_ONOFF, text("Clipping enabled"));
  reset_ = new wxToggleButton(this, IDC_VIEWCLIP_RESET, text("Reset"));
  bottom->Add(onoff_, 1, wxALIGN_CENTER_VERTICAL);
  bottom->Add(reset_, 0);
  top->Add(bottom, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);

  ViewingPage = this;
  PageTexts texts(this);
  ApplyDialogLangTexts(IDD_VIEWINGDIALOG, texts);
  const ClipCurveHooks& h = clip_curve_hooks();
  if (h.get_show_clip_curves) show_clip_curves = h.get_show_clip_curves();
  if (h.get_clip_step) step = h.get_clip_step();
  ResetClipControls(true);
  CreateToolTips();
  BindEvents();
  scene_draw_hold(0);
  WriteControls();
}

CViewingDialog::~CViewingDialog() {
  if (ViewingPage == this) ViewingPage = nullptr;
}

void CViewingDialog::BindEvents() {
  view_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnHScrollView(); });
  slice_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnHScrollSlice(); });
  for (int a = 0; a < 3; ++a) axes_[static_cast<std::size_t>(a)]->on_change = [this, a](const char* reason) { OnHScrollAxis(a, reason); };
  for (int i = 0; i < 4; ++i)
    radios_[static_cast<std::size_t>(i)]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnRadioSlice(i); });
  reset_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnViewclipReset(); });
  onoff_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnViewClipping(); });
  wireframe_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnClipClippedinwf(); });
  transparent_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnClipClippedtransp(); });
  curves_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowClipcurves(); });
  level_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    OnKillfocusClipVal();
    e.Skip();
  });
  step_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    OnKillfocusClipStep();
    e.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClipStepUp(); }, IDC_CLIP_STEP_UP);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClipStepDown(); }, IDC_CLIP_STEP_DOWN);
}

void CViewingDialog::ReadControls() {
  clipped_in_wireframe = wireframe_->GetValue() ? 1 : 0;
  clipped_transparent = transparent_->GetValue() ? 1 : 0;
  show_clip_curves = curves_->GetValue() ? 1 : 0;
  for (int i = 0; i < 4; ++i)
    if (radios_[static_cast<std::size_t>(i)]->GetValue()) slice_choice = i;
  slice_level = field_number(level_, slice_level);
  step = field_number(step_, step);
  clipping_enabled = onoff_->GetValue() ? 1 : 0;
}

void CViewingDialog::WriteControls() {
  wireframe_->SetValue(clipped_in_wireframe != 0);
  transparent_->SetValue(clipped_transparent != 0);
  curves_->SetValue(show_clip_curves != 0);
  if (slice_choice >= 0 && slice_choice < 4) radios_[static_cast<std::size_t>(slice_choice)]->SetValue(true);
  level_->ChangeValue(wxString::FromUTF8(number_text(slice_level)));
  step_->ChangeValue(wxString::FromUTF8(number_text(step)));
  onoff_->SetValue(clipping_enabled != 0);
}

void CViewingDialog::SetSlider(wxSlider* slider, int low, int high, int value) {
  slider->SetRange(low, high);
  slider->SetValue(low + value);
}

void CViewingDialog::SetClipEnabled(int flag) {
  DisplayValues& d = display_values();
  d.use_clipping = flag;
  clipping_enabled = flag;
  clipped_in_wireframe = d.clipped_in_wireframe;
  clipped_transparent = d.clipped_transparent;
  set_clipping_enabled(flag);
  WriteControls();
}

void CViewingDialog::ResetClipControls(bool reset) {
  if (!reset) return;
  ClipSliderState& b = g_clip_sliders;
  b = kClipSliderDefaults;
  SetSlider(view_, 0, 100, b.view_plane);
  SetSlider(slice_, 0, 100, b.slice);
  for (std::size_t a = 0; a < 3; ++a) axes_[a]->InitSelection(b.low[a], b.high[a]);
  for (int a = 0; a < 3; ++a)
    set_axis_clip_range(a, static_cast<float>(b.low[static_cast<std::size_t>(a)]),
                        static_cast<float>(b.high[static_cast<std::size_t>(a)]));
  set_view_plane_clip(static_cast<float>(b.view_plane));
  set_slice_plane(slice_choice - 1, static_cast<float>(b.slice));
  SetClipEnabled(display_values().use_clipping);
}

void CViewingDialog::CreateToolTips() {
  wxToolTip::Enable(true);
  UpdateToolTipTexts();
}

void CViewingDialog::UpdateToolTipTexts() {
  for (const Tip& t : kTips) {
    const wxString tip = wxString::FromUTF8(GetLangTextOr(t.text_id, t.text));
    if (wxWindow* w = FindWindow(t.control)) {
      w->SetToolTip(tip);
      for (wxWindow* child : w->GetChildren()) child->SetToolTip(tip);
    }
  }
}

void CViewingDialog::OnSetActive() {
  scene_draw_hold(1);
  scene_draw_hold(0);
  redraw_all_views("CViewingDialog::OnSetActive");
}

void CViewingDialog::OnHScrollView() {
  SetClipEnabled(1);
  g_clip_sliders.view_plane = view_->GetValue();
  set_view_plane_clip(static_cast<float>(g_clip_sliders.view_plane));
  redraw_all_views("CViewingDialog::OnHScroll clip");
}

void CViewingDialog::OnHScrollAxis(int axis, const char* reason) {
  if (axis < 0 || axis > 2) return;
  const auto a = static_cast<std::size_t>(axis);
  int low = 0, high = 0;
  if (!axes_[a]->GetRangeSelection(low, high)) return;
  SetClipEnabled(1);
  const bool low_changed = g_clip_sliders.low[a] != low;
  const bool high_changed = g_clip_sliders.high[a] != high;
  g_clip_sliders.low[a] = low;
  g_clip_sliders.high[a] = high;
  set_axis_clip_range(axis, static_cast<float>(low), static_cast<float>(high));
  // The section curves of the axis's two planes: remade where an end moved,
  // freed where an end is back at its side.
  const ClipCurveHooks& h = clip_curve_hooks();
  const bool shown = h.get_show_clip_curves && h.get_show_clip_curves();
  const ViewClipState& c = view_clip_state();
  const auto level = [&](int percent) {
    return c.box[a] + (c.box[a + 3] - c.box[a]) * percent / 100.0;
  };
  if (shown && (low != 0 || high != 100)) {
    clip_state_update_box();
    if (low != 0 && low_changed && h.make_clip_curves)
      h.make_clip_curves(clip_curve_axis_slot(axis, 0), axis, level(low));
    if (high != 100 && high_changed && h.make_clip_curves)
      h.make_clip_curves(clip_curve_axis_slot(axis, 1), axis, level(high));
  } else if (h.free_clip_curves) {
    h.free_clip_curves();
  }
  redraw_all_views(reason ? reason : kAxisReasons[a]);
}

void CViewingDialog::OnHScrollSlice() {
  SetClipEnabled(1);
  g_clip_sliders.slice = slice_->GetValue();
  set_slice_plane(slice_choice - 1, static_cast<float>(g_clip_sliders.slice));
  if (slice_choice > 0) {
    clip_state_update_box();
    MakeSliceCurves();
    // The field keeps its value where no coordinate exists.
    if (clip_plane_position_valid()) {
      slice_level = static_cast<float>(clip_plane_position());
      WriteControls();
    }
  }
  redraw_all_views("CViewingDialog::OnHScroll slice");
}

void CViewingDialog::OnRadioSlice(int choice) {
  if (choice < 0 || choice > 3) return;
  ReadControls();
  slice_choice = choice;
  if (choice == 0) {
    if (clip_curve_hooks().free_clip_curves) clip_curve_hooks().free_clip_curves();
    set_slice_plane(-1, static_cast<float>(g_clip_sliders.slice));
  } else {
    set_slice_plane(choice - 1, static_cast<float>(g_clip_sliders.slice));
    clip_state_update_box();
    MakeSliceCurves();
  }
  redraw_all_views(kRadioReasons[choice]);
}

void CViewingDialog::OnViewclipReset() {
  free_clip_curves_and_cache();
  // The push-like box resets once per click.
  if (!reset_->GetValue()) return;
  reset_->SetValue(false);
  scene_draw_hold(1);
  slice_choice = 0;
  WriteControls();
  if (!display_values().use_clipping) {
    display_values().use_clipping = 1;
    settings_set_int(stg::STG_VIEW_USECLIPPING, 1);
  }
  ResetClipControls(true);
  scene_draw_hold(0);
  redraw_all_views("CViewingDialog::OnViewclipReset");
}

void CViewingDialog::ResetForNewDocument() {
  free_clip_curves_and_cache();
  scene_draw_hold(1);
  slice_choice = 0;
  WriteControls();
  if (display_values().use_clipping) {
    display_values().use_clipping = 0;
    settings_set_int(stg::STG_VIEW_USECLIPPING, 0);
  }
  ResetClipControls(true);
  scene_draw_hold(0);
}

void CViewingDialog::UpdateClipControls() {
  ViewRecord record;
  view_state_save_extra(&record);
  ClipSliderState& b = g_clip_sliders;
  b.view_plane = static_cast<int>(record.clip_percentage);
  for (std::size_t a = 0; a < 3; ++a) {
    b.low[a] = record.clip_plane_flags[a];
    b.high[a] = record.clip_plane_flags[a + 3];
  }
  SetSlider(view_, 0, 100, b.view_plane);
  for (std::size_t a = 0; a < 3; ++a) axes_[a]->InitSelection(b.low[a], b.high[a]);
  display_values().use_clipping = record.clipping;
  SetClipEnabled(record.clipping);
}

void CViewingDialog::OnViewClipping() {
  ReadControls();
  SetClipEnabled(clipping_enabled);
  settings_set_int(stg::STG_VIEW_USECLIPPING, clipping_enabled);
  redraw_all_views("CViewingDialog::OnViewClipping");
}

void CViewingDialog::OnClipClippedinwf() {
  ReadControls();
  display_values().clipped_in_wireframe = clipped_in_wireframe;
  settings_set_int(stg::STG_VIEW_CLIPPEDINWF, clipped_in_wireframe);
  redraw_all_views("CViewingDialog::OnClipClippedinwf");
}

void CViewingDialog::OnClipClippedtransp() {
  ReadControls();
  display_values().clipped_transparent = clipped_transparent;
  settings_set_int(stg::STG_VIEW_CLIPPEDTRANSP, clipped_transparent);
  redraw_all_views("CViewingDialog::OnClipClippedtransp");
}

void CViewingDialog::ApplySliceLevel() {
  clip_state_update_box();
  // Without a slice axis or with a flat box the slice percent is kept.
  set_clip_plane_position(slice_level);
  MakeSliceCurves();
}

void CViewingDialog::MakeSliceCurves() {
  const ClipCurveHooks& h = clip_curve_hooks();
  if (h.make_clip_curves && clip_plane_position_valid())
    h.make_clip_curves(0, get_clip_axis(), clip_plane_position());
}

void CViewingDialog::OnKillfocusClipVal() {
  ReadControls();
  ApplySliceLevel();
  WriteControls();
  redraw_all_views("CViewingDialog::OnKillfocusClipVal");
}

void CViewingDialog::OnShowClipcurves() {
  ReadControls();
  if (clip_curve_hooks().set_show_clip_curves) clip_curve_hooks().set_show_clip_curves(show_clip_curves);
  settings_set_int(stg::STG_VIEW_SHOW_CLIPCURVES, show_clip_curves);
  redraw_all_views("CViewingDialog::OnShowClipcurves");
}

void CViewingDialog::OnKillfocusClipStep() {
  ReadControls();
  if (clip_curve_hooks().set_clip_step) clip_curve_hooks().set_clip_step(step);
  WriteControls();
}

void CViewingDialog::StepSlice(int direction, const char* reason) {
  ReadControls();
  slice_level += static_cast<float>(direction) * step;
  WriteControls();
  ApplySliceLevel();
  redraw_all_views(reason);
}

void CViewingDialog::OnClipStepUp() { StepSlice(1, "CViewingDialog::OnClipStepUp"); }
void CViewingDialog::OnClipStepDown() { StepSlice(-1, "CViewingDialog::OnClipStepDown"); }

// ---- The window and the document's calls ------------------------------------------

void viewing_page_reset_for_new_document() {
  if (ViewingPage) ViewingPage->ResetForNewDocument();
}

void viewing_page_update_clip_controls() {
  if (ViewingPage) ViewingPage->UpdateClipControls();
}
