#include "dialogs/surface_dialogs.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "dialogs/parameter_pages.h"
#include "model/front_utils.h"
#include "util/parse_number.h"

ScreenRect rect_onto_displays(const ScreenRect& r, const std::vector<ScreenRect>& displays) {
  if (displays.empty()) return r;
  const auto overlap = [&](const ScreenRect& d) {
    const long w = std::min(r.x + r.width, d.x + d.width) - std::max(r.x, d.x);
    const long h = std::min(r.y + r.height, d.y + d.height) - std::max(r.y, d.y);
    return w > 0 && h > 0 ? w * h : 0L;
  };
  const ScreenRect* best = &displays.front();
  for (const ScreenRect& d : displays)
    if (overlap(d) > overlap(*best)) best = &d;
  ScreenRect out = r;
  out.width = std::min(r.width, best->width);
  out.height = std::min(r.height, best->height);
  out.x = std::clamp(r.x, best->x, best->x + best->width - out.width);
  out.y = std::clamp(r.y, best->y, best->y + best->height - out.height);
  return out;
}

namespace {

constexpr int IDS_SURFACE_BUILD = 41082;
constexpr int IDS_PIPE = 40322;
constexpr int IDS_ROTATE_SURFACE = 41087;
constexpr int IDS_SKIN = 40276;

// A real typed into an edit, else the message and false.
bool read_real_edit(wxTextCtrl* edit, float* out) {
  float v = 0.0f;
  if (!dialog_number_read(edit_text(edit), &v)) return refuse_number(edit);
  *out = v;
  return true;
}

// The end caps page as the build hosts make it: created for a caps input
// above 0, complex for 2, the kind locked when faceted is 2.
void preset_caps(CsurfaceCapsChildDialog& page, int caps, int faceted) {
  page.create = caps > 0 ? 1 : 0;
  page.kind = caps == 2 ? 1 : 0;
  page.lock = faceted == 2 ? 1 : 0;
}

int caps_code(const CsurfaceCapsChildDialog& page) { return page.CreateCaps() * (1 + page.CapKind()); }

// The pipe radius; a text that is no number keeps the host open.
class PipeRadiusPage : public CsurfacePipeChildDialog {
 public:
  using CsurfacePipeChildDialog::CsurfacePipeChildDialog;

 protected:
  bool SaveControls() override {
    CsurfacePipeChildDialog::SaveControls();
    float v = 0.0f;
    if (!dialog_number_read(RadiusText(), &v)) return refuse_number(Window());
    return true;
  }
};

int surface_build_dialog(int* caps, int* faceted, int* refine, int* scaling, int* orientation,
                         int* section_at, float* spin) {
  buildParamChildDialog scaling_page(*scaling);
  CsurfaceFacetChildDialog facet_page(*faceted);
  CsurfaceCapsChildDialog caps_page;
  preset_caps(caps_page, *caps, *faceted);
  checkRefineChildDialog refine_page(*refine);
  CsurfaceOrientationDlg orientation_page;
  CsurfaceSectspinDlg spin_page;
  CsurfaceSectionAtDlg section_page;
  ParameterHost host(interface_text(IDS_SURFACE_BUILD, "Surface Build"));
  if (*scaling >= 0) host.AddChildPage(&scaling_page);
  if (*faceted >= 0) host.AddChildPage(&facet_page);
  if (*caps >= 0) host.AddChildPage(&caps_page);
  if (*refine >= 0) host.AddChildPage(&refine_page);
  if (*orientation >= 0) host.AddChildPage(&orientation_page);
  host.AddChildPage(&spin_page);
  if (*section_at >= 0) host.AddChildPage(&section_page);
  if (!host.Run()) return 0;
  *scaling = *scaling >= 0 ? scaling_page.Scaling() : 0;
  *faceted = *faceted >= 0 ? facet_page.Value() : 0;
  *caps = *caps >= 0 ? caps_code(caps_page) : 0;
  *refine = *refine >= 0 ? refine_page.Value() : 0;
  *orientation = *orientation >= 0 ? orientation_page.Value() : 0;
  *section_at = *section_at >= 0 ? section_page.Value() : 0;
  *spin = spin_page.Spin();
  return 1;
}

int pipe_surface_dialog(float* radius, int* caps, int* faceted, int* refine) {
  PipeRadiusPage radius_page(*radius);
  CsurfaceFacetChildDialog facet_page(*faceted);
  CsurfaceCapsChildDialog caps_page;
  preset_caps(caps_page, *caps, *faceted);
  checkRefineChildDialog refine_page(*refine);
  ParameterHost host(interface_text(IDS_PIPE, "Pipe"));
  host.AddChildPage(&radius_page);
  if (*faceted >= 0) host.AddChildPage(&facet_page);
  if (*caps >= 0) host.AddChildPage(&caps_page);
  if (*refine >= 0) host.AddChildPage(&refine_page);
  if (!host.Run()) return 0;
  *caps = *caps >= 0 ? caps_code(caps_page) : 0;
  *radius = radius_page.Radius(*radius);
  *faceted = *faceted >= 0 ? facet_page.Value() : 0;
  *refine = *refine >= 0 ? refine_page.Value() : 0;
  return 1;
}

// Centre: 0 axis, 1 fix point, as the rotation reads it. The faceted page is
// shown for an input other than 0: unchecked for a negative one, locked
// for 2.
int rotate_surface_host(int* axis, int* centre, int* faceted) {
  xyzChildDialog direction_page(*axis == 1 ? 0 : *axis == 2 ? 1 : 2, "Direction");
  CsurfaceRotateChildDialog centre_page;
  CsurfaceFacetChildDialog facet_page(*faceted < 0 ? 0 : *faceted);
  ParameterHost host(interface_text(IDS_ROTATE_SURFACE, "Rotate surface"));
  host.AddChildPage(&direction_page);
  host.AddChildPage(&centre_page);
  if (*faceted != 0) host.AddChildPage(&facet_page);
  if (!host.Run()) return 0;
  *axis = direction_page.Value() + 1;
  *centre = centre_page.CenterAtAxis() ? 0 : 1;
  if (*faceted != 0) *faceted = facet_page.Value();
  return 1;
}

int skin_surface_host(int* method, int* faceted) {
  surfaceSkinChildDialog method_page(*method);
  CsurfaceFacetChildDialog facet_page(*faceted > 0 ? 1 : 0);
  ParameterHost host(interface_text(IDS_SKIN, "Skin"));
  host.AddChildPage(&method_page);
  if (*faceted >= 0) host.AddChildPage(&facet_page);
  if (!host.Run()) return 0;
  *method = method_page.Method();
  *faceted = *faceted >= 0 ? facet_page.Value() : 0;
  return 1;
}

// ---- The build step dialogs ----

// Where a step dialog of a kind was left, and whether the next opens freely.
struct StepPlace {
  wxRect rect;
  bool free = true;
};
StepPlace g_step_places[2];

class BuildStepDialog : public wxDialog {
 public:
  BuildStepDialog(int last_state, bool silhouette)
      : wxDialog(nullptr, wxID_ANY, "Build"),
        place_(g_step_places[silhouette ? 1 : 0]),
        template_id_(silhouette ? IDD_SURFACE_BUILD_DIALOG1 : IDD_SURFACE_BUILD_DIALOG) {
    auto* body = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBox(this, silhouette ? 31975 : 31974, "Section transformation");
    auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
    mirror_ = new wxRadioButton(box, IDC_BUILD_MIRROR, "Mirror", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    rotate_ = new wxRadioButton(box, IDC_BUILD_ROTATE, "Rotate");
    group->Add(mirror_, 0, wxALL, 2);
    group->Add(rotate_, 0, wxALL, 2);
    body->Add(group, 0, wxEXPAND | wxALL, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* back = new wxButton(this, IDC_BUILD_BACK, "<< Back");
    row->Add(back, 0, wxALL, 4);
    row->Add(new wxButton(this, IDC_BUILD_NEXT, "Next >>"), 0, wxALL, 4);
    if (silhouette) row->Add(new wxButton(this, IDC_BUILD_SILHOUETTE, "Apply Silhouette"), 0, wxALL, 4);
    auto* done = new wxButton(this, wxID_OK, "Done");
    done->SetDefault();
    row->Add(done, 0, wxALL, 4);
    body->Add(row, 0, wxALIGN_CENTER);
    apply_dialog_texts(template_id_, this);
    SetSizerAndFit(body);

    if (last_state == 2) {
      rotate_->SetValue(true);
      choice_ = 2;
    } else {
      mirror_->SetValue(true);
      choice_ = 1;
    }
    back->Enable(last_state != -1 && last_state != 0);
    mirror_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { choice_ = 1; });
    rotate_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { choice_ = 2; });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(-1, false); }, IDC_BUILD_BACK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(choice_, false); }, IDC_BUILD_NEXT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(4, false); }, IDC_BUILD_SILHOUETTE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(3, true); }, wxID_OK);
    if (!place_.free && !place_.rect.IsEmpty()) {
      std::vector<ScreenRect> displays;
      for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect a = wxDisplay(i).GetClientArea();
        displays.push_back({a.x, a.y, a.width, a.height});
      }
      const wxRect& r = place_.rect;
      const ScreenRect s = rect_onto_displays({r.x, r.y, r.width, r.height}, displays);
      SetSize(s.x, s.y, s.width, s.height);
    } else {
      CentreOnScreen();
    }
  }
  int Result() const { return result_; }

 private:
  void Finish(int result, bool done) {
    result_ = result;
    place_.rect = GetScreenRect();
    place_.free = done;
    EndModal(wxID_OK);
  }

  StepPlace& place_;
  int template_id_;
  wxRadioButton* mirror_ = nullptr;
  wxRadioButton* rotate_ = nullptr;
  int choice_ = 1;
  int result_ = 0;
};

int run_step(int last_state, int* state, bool silhouette) {
  BuildStepDialog dialog(last_state, silhouette);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *state = dialog.Result();
  return 1;
}

int build_step_dialog(int last_state, int* state) { return run_step(last_state, state, false); }
int build_step_silhouette_dialog(int last_state, int* state) { return run_step(last_state, state, true); }

// ---- Extend ----

// The distance and, with a direction to ask, Crosswise or Lengthwise.
class ExtendSurfaceDialog : public AcceptDialog {
 public:
  ExtendSurfaceDialog(float distance, bool ask_direction)
      : AcceptDialog(ask_direction ? IDD_EXTEND_SURFACE2 : IDD_EXTEND_SURFACE, "Extend") {
    distance_ = add_labelled_edit(this, body_, ask_direction ? 31977 : 32123, "Distance", IDC_EXTEND_DISTANCE);
    if (ask_direction) {
      auto* box = new wxStaticBox(this, 31978, "Direction");
      auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
      auto* cross = new wxRadioButton(box, IDC_EXTEND_CROSSWISE, "Crosswise", wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
      auto* length = new wxRadioButton(box, IDC_EXTEND_LENGTHWISE, "Lengthwise");
      cross->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { lengthwise = 0; });
      length->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { lengthwise = 1; });
      group->Add(cross, 0, wxALL, 2);
      group->Add(length, 0, wxALL, 2);
      body_->Add(group, 0, wxEXPAND | wxALL, 4);
      cross->SetValue(true);
    }
    ButtonRow(true);
    EndLayout();
    distance_->ChangeValue(wxString::FromUTF8(fixed_number_text(distance, 2)));
  }
  float distance = 0.0f;
  int lengthwise = 0;

 protected:
  bool Accept() override { return read_real_edit(distance_, &distance); }

 private:
  wxTextCtrl* distance_ = nullptr;
};

// A direction of 0 asks it: 0 Crosswise, 1 Lengthwise come back.
int ask_extend_distance(float* distance, int* direction) {
  const bool ask = *direction == 0;
  ExtendSurfaceDialog dialog(*distance, ask);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *distance = dialog.distance;
  if (ask) *direction = dialog.lengthwise;
  return 1;
}

// ---- Surface curve settings ----

// Items by distance (0) or count (1), none to choose in mode 2; into the
// surface at the fix point (0) or to a bottom depth (1). An enabled field
// that holds no number refuses OK; a disabled one keeps its value unless
// its text is a number.
class SpaceCurveParamsDialog : public AcceptDialog {
 public:
  SpaceCurveParamsDialog(int mode, float distance, int count, int placement, float depth)
      : AcceptDialog(IDD_SPACE_CURVE_PARAMS, "Surface Curve Settings"),
        mode(mode), distance(distance), count(count), placement(placement), depth(depth) {
    auto* item_box = new wxStaticBox(this, wxID_ANY, "Item");
    auto* items = new wxStaticBoxSizer(item_box, wxVERTICAL);
    by_distance_ = new wxRadioButton(item_box, IDC_SPACEC_DISTANCE, "Distance", wxDefaultPosition, wxDefaultSize,
                                     wxRB_GROUP);
    distance_ = new wxTextCtrl(item_box, IDC_SPACEC_DISTANCE_EDIT, "");
    by_count_ = new wxRadioButton(item_box, IDC_SPACEC_COUNT, "Count");
    count_ = new wxTextCtrl(item_box, IDC_SPACEC_COUNT_EDIT, "");
    no_item_ = new wxRadioButton(item_box, wxID_ANY, "");
    no_item_->Hide();
    add_pair(items, by_distance_, distance_);
    add_pair(items, by_count_, count_);
    body_->Add(items, 0, wxEXPAND | wxALL, 4);
    auto* depth_box = new wxStaticBox(this, wxID_ANY, "Into surface");
    auto* into = new wxStaticBoxSizer(depth_box, wxVERTICAL);
    at_fix_ = new wxRadioButton(depth_box, IDC_SPACEC_AT_FIXPOINT, "At fix point", wxDefaultPosition, wxDefaultSize,
                                wxRB_GROUP);
    into->Add(at_fix_, 0, wxALL, 2);
    to_depth_ = new wxRadioButton(depth_box, IDC_SPACEC_BBOX_DEPTH, "Bottom depth");
    depth_ = new wxTextCtrl(depth_box, IDC_SPACEC_DEPTH_EDIT, "");
    add_pair(into, to_depth_, depth_);
    body_->Add(into, 0, wxEXPAND | wxALL, 4);
    ButtonRow(true);
    EndLayout();

    item_ = mode == 0 || mode == 1 ? mode : -1;
    depth_radio_ = placement == 1 ? 1 : 0;
    (item_ == 0 ? by_distance_ : item_ == 1 ? by_count_ : no_item_)->SetValue(true);
    (depth_radio_ == 1 ? to_depth_ : at_fix_)->SetValue(true);
    distance_->ChangeValue(wxString::FromUTF8(fixed_number_text(distance, 6)));
    count_->ChangeValue(std::to_string(count));
    depth_->ChangeValue(wxString::FromUTF8(fixed_number_text(depth, 6)));
    for (wxRadioButton* r : {by_distance_, by_count_, at_fix_, to_depth_})
      r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ReadRadios(); });
    UpdateEnables();
    if (mode == 2)
      for (wxWindow* w : std::initializer_list<wxWindow*>{by_distance_, by_count_, distance_, count_}) w->Disable();
  }
  int mode;
  float distance;
  int count;
  int placement;
  float depth;

 protected:
  bool Accept() override {
    float d = distance, b = depth;
    int32_t n = count;
    if (!read_field(distance_, &d) || !read_field(depth_, &b)) return false;
    if (!parse_int(edit_text(count_), &n) && count_->IsEnabled()) return refuse_number(count_);
    // Mode 2 without an item chosen stays 2: the caller's single point.
    if (item_ >= 0) mode = item_;
    placement = depth_radio_;
    distance = d;
    depth = b;
    count = n;
    return true;
  }

 private:
  static void add_pair(wxSizer* into, wxRadioButton* radio, wxTextCtrl* edit) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(radio, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(edit, 0, wxALL, 2);
    into->Add(row, 0, wxEXPAND);
  }
  bool read_field(wxTextCtrl* edit, float* out) {
    float v = *out;
    if (dialog_number_read(edit_text(edit), &v)) return *out = v, true;
    return edit->IsEnabled() ? refuse_number(edit) : true;
  }
  void ReadRadios() {
    if (by_distance_->GetValue()) item_ = 0;
    if (by_count_->GetValue()) item_ = 1;
    depth_radio_ = to_depth_->GetValue() ? 1 : 0;
    UpdateEnables();
  }
  void UpdateEnables() {
    distance_->Enable(item_ == 0);
    count_->Enable(item_ == 1);
    depth_->Enable(depth_radio_ == 1);
  }

  int item_ = -1;
  int depth_radio_ = -1;
  wxRadioButton *by_distance_, *by_count_, *no_item_, *at_fix_, *to_depth_;
  wxTextCtrl *distance_, *count_, *depth_;
};

int run_space_curve_params(int* mode, float* distance, int* count, int* placement, float* depth) {
  SpaceCurveParamsDialog dialog(*mode, *distance, *count, *placement, *depth);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *mode = dialog.mode;
  *distance = dialog.distance;
  *count = dialog.count;
  *placement = dialog.placement;
  *depth = dialog.depth;
  return 1;
}

// ---- Extrusion of a surface from a curve ----

constexpr const char* kExtrudeSurfaceCaption = "Extrude Surface from Curve";

// Side: 1 From curve, 0 Through curve; opens with From curve.
class CextrudeSurfaceChildDialog : public RadioGroupPage {
 public:
  CextrudeSurfaceChildDialog()
      : RadioGroupPage(IDD_EXTRUDE_SIDE, 31979, "Extrude side",
                       {{IDC_EXTRUDE_FROM_CURVE, "From curve"}, {IDC_EXTRUDE_THROUGH_CURVE, "Through curve"}}, 0) {}
  int FromCurve() const { return value_ == 0 ? 1 : 0; }
};

// Method: 1 Graphic, 2 Numeric; Graphic greyed when not allowed.
class extrudeMethodChildDialog : public RadioGroupPage {
 public:
  extrudeMethodChildDialog(int method, bool graphic_allowed)
      : RadioGroupPage(IDD_EXTRUDE_METHOD, 31980, "Extrude method",
                       {{IDC_EXTRUDE_GRAPHIC, "Graphic"}, {IDC_EXTRUDE_NUMERIC, "Numeric"}}, method == 1 ? 0 : 1),
        graphic_allowed_(graphic_allowed) {}
  int Method() const { return value_ + 1; }

 protected:
  bool OnInitDialog() override {
    RadioGroupPage::OnInitDialog();
    if (!graphic_allowed_)
      if (wxRadioButton* b = RadioAt(0)) b->Disable();
    return true;
  }

 private:
  bool graphic_allowed_;
};

class CsurfaceDeleteChildDialog : public CheckPage {
 public:
  explicit CsurfaceDeleteChildDialog(int remove)
      : CheckPage(IDD_SURFACE_DELETE, IDC_SURFACE_DELETE, "Delete surfaces", remove) {}
};

// The extrude distance, shown "%.2f" trimmed; a text that is no number
// keeps the host open.
class CextrudeSurfaceChildDialog2 : public MasterPage {
 public:
  explicit CextrudeSurfaceChildDialog2(float distance)
      : MasterPage(IDD_EXTRUDE_DISTANCE), text_(fixed_number_text(distance, 2)), distance_(distance) {}
  float Distance() const { return distance_; }

 protected:
  void BuildControls(wxPanel* panel) override {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    edit_ = add_labelled_edit(panel, outer, 32124, "Extrude distance", IDC_EXTRUDE_DISTANCE);
    panel->SetSizerAndFit(outer);
  }
  bool OnInitDialog() override {
    apply_dialog_texts(GetTemplateId(), Window());
    edit_->ChangeValue(wxString::FromUTF8(text_));
    return true;
  }
  bool SaveControls() override {
    text_ = edit_text(edit_);
    return read_real_edit(edit_, &distance_);
  }

 private:
  std::string text_;
  float distance_;
  wxTextCtrl* edit_ = nullptr;
};

int ask_extrude_surface(int* method, int graphic_allowed, int* side, int* caps, int* faceted,
                        int* remove) {
  CextrudeSurfaceChildDialog side_page;
  extrudeMethodChildDialog method_page(*method, graphic_allowed != 0);
  CsurfaceDeleteChildDialog delete_page(*remove);
  CsurfaceCapsChildDialog caps_page;
  preset_caps(caps_page, *caps, *faceted);
  CsurfaceFacetChildDialog facet_page(*faceted);
  const bool facet_shown = *faceted >= 0 && edition_number() != 2;
  ParameterHost host(kExtrudeSurfaceCaption);
  host.AddChildPage(&side_page);
  host.AddChildPage(&method_page);
  if (*remove >= 0) host.AddChildPage(&delete_page);
  if (*caps >= 0) host.AddChildPage(&caps_page);
  if (facet_shown) host.AddChildPage(&facet_page);
  if (!host.Run()) return 0;
  *side = side_page.FromCurve() ? 1 : 2;
  *caps = *caps >= 0 ? caps_code(caps_page) : 0;
  *faceted = *faceted < 0 ? 0 : facet_shown ? facet_page.Value() : *faceted;
  *remove = *remove >= 0 ? delete_page.Value() : 0;
  *method = method_page.Method();
  return 1;
}

int ask_extrude_direction(int* direction, float* distance) {
  const int index = *direction >= 1 && *direction <= 4 ? *direction - 1 : 0;
  xyznormalChildDialog normal_page(index, "Normal");
  xyzChildDialog axis_page(index, "Direction");
  CextrudeSurfaceChildDialog2 distance_page(*distance);
  ParameterHost host(kExtrudeSurfaceCaption);
  RadioGroupPage& direction_page = index == 3 ? static_cast<RadioGroupPage&>(normal_page) : axis_page;
  host.AddChildPage(&direction_page);
  host.AddChildPage(&distance_page);
  if (!host.Run()) return 0;
  *direction = direction_page.Value() + 1;
  *distance = distance_page.Distance();
  return 1;
}

}  // namespace

void forget_build_step_places() {
  for (StepPlace& p : g_step_places) p = StepPlace{};
}

void install_surface_dialogs() {
  SurfaceDialogs& d = shell_services().surface_dialogs;
  d.run_surface_build_dialog = surface_build_dialog;
  d.run_pipe_dialog = pipe_surface_dialog;
  d.rotate_surface_dialog = rotate_surface_host;
  d.skin_surface_dialog = skin_surface_host;
  d.run_build_step_dialog = build_step_dialog;
  d.run_build_step_dialog_silhouette = build_step_silhouette_dialog;
  d.run_extend_dialog = ask_extend_distance;
  d.extrude_surface_dialog = ask_extrude_surface;
  d.extrude_direction_dialog = ask_extrude_direction;
  d.run_surface_curve_settings_dialog = run_space_curve_params;
}
