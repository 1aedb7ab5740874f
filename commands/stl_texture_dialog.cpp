#include "commands/stl_texture_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/glcanvas.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/status_texts.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/triangles.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/projection_areas.h"
#include "texture/texture_images.h"
#include "texture/texture_records.h"
#include "view/clip_state.h"
#include "view/current_texture_areas.h"
#include "view/display_values.h"
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/surface_display.h"
#include "view/texture_apply_overlay.h"
#include "view/texture_preview.h"
#include "view/view_hooks.h"

namespace {

StlTextureDialogHooks g_hooks;
CStlTextureDialog* g_dialog = nullptr;

constexpr int kSetAdvanced = 1540, kSetPerpendicular = 1541, kSetCutoff = 1542, kSetVisible = 1543,
              kSetInvert = 1544, kSetRestrictD = 1545;
const char* const kNewArea = "New texture area";

int int_setting(int id, int fallback) {
  int v = fallback;
  return settings_get_int(id, v) ? v : fallback;
}

std::string number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

void camera(double eye[3], double target[3]) {
  const auto& c = view_panes().camera[static_cast<std::size_t>(view_panes().active_pane)];
  for (int k = 0; k < 3; ++k) eye[k] = c.eye[static_cast<std::size_t>(k)], target[k] = c.target[static_cast<std::size_t>(k)];
}

int canvas_height() {
  int w = 0, h = 0;
  if (GlWindowNode* n = gl_window_current(); n && n->window) n->window->ClientSize(w, h);
  return h;
}

// The plane point under a client pixel of the view.
bool plane_point(const StlTextureMapping& m, int x, int y, float out[3]) {
  return screen_point_on_plane(x, canvas_height() - y, m.plane[0], m.plane[1], m.plane[2], m.plane[3], out);
}

// The surface point and its triangle's normal under a click; false on a
// miss or a pick that gave no position.
bool pick_surface_point(float p[3], float n[3]) {
  int x = 0, y = 0;
  if (pick_point(&x, &y, 0) != PICK_LEFT) return false;
  const SurfaceHit hit = pick_nearest_surface_point(x, y);
  if (hit.kind == 0) return false;
  for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(hit.point[k]);
  const TopoTriangle* t = hit.tri ? hit.tri->topo : nullptr;
  for (int k = 0; k < 3; ++k) n[k] = t ? t->normal[k] : (k == 2 ? 1.0f : 0.0f);
  return true;
}

void redraw(const char* reason) { redraw_all_views(reason); }

// The window's pictures over the view: its marks by pane, and the band.
constexpr uint64_t kMarksKey = kOverlayTextureMarks;
constexpr uint64_t kBandKey = kMarksKey | (uint64_t{1} << 59);
bool our_picture(uint64_t key, bool) { return overlay_key_in_family(key, kMarksKey); }

// A model point in client pixels of the active pane (y down).
void window_point(const double p[3], int* x, int* y) {
  const ViewPanes& v = view_panes();
  const PaneTransform& t = v.world_to_window[static_cast<std::size_t>(v.active_pane)];
  const auto row = [&](std::size_t r) { return t[4 * r] * p[0] + t[4 * r + 1] * p[1] + t[4 * r + 2] * p[2] + t[4 * r + 3]; };
  *x = static_cast<int>(row(0) + 0.5);
  *y = canvas_height() - static_cast<int>(row(1) + 0.5);
}

// The active pane's rectangle (left, top, right, bottom; y down).
std::array<int, 4> pane_clip() {
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[static_cast<std::size_t>(v.active_pane)];
  const int h = canvas_height();
  return {static_cast<int>(vp[0]), h - static_cast<int>(vp[3]), static_cast<int>(vp[2]), h - static_cast<int>(vp[1])};
}

// A cross reaching three pixels each way.
void add_cross(OverlayPicture& pic, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float arms[8] = {fx - 3, fy, fx + 3, fy, fx, fy - 3, fx, fy + 3};
  pic.add_points(OverlayPicture::lines, arms, 4);
}

void add_segments(OverlayPicture& pic, const std::vector<StlSegment>& segments) {
  std::vector<float> xy;
  for (const StlSegment& s : segments) {
    const double a[3] = {s[0], s[1], s[2]}, b[3] = {s[3], s[4], s[5]};
    int x0, y0, x1, y1;
    window_point(a, &x0, &y0);
    window_point(b, &x1, &y1);
    xy.insert(xy.end(), {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)});
  }
  if (!xy.empty()) pic.add_points(OverlayPicture::lines, xy.data(), xy.size() / 2);
}

double view_width() { return 2 * view_panes().half_extent[static_cast<std::size_t>(view_panes().active_pane)][0]; }

// The view's keys while the window is open: Space and the arrows, with
// Shift (1) and Ctrl (2).
int view_key(int key, int flags, int x, int y) {
  return g_dialog && g_dialog->IsShown() && g_dialog->ViewKey(key, (flags & 1) != 0, (flags & 2) != 0, x, y) ? 1 : 0;
}

int dialog_open() { return g_dialog && g_dialog->IsShown() ? 1 : 0; }
void dialog_marks() {
  if (g_dialog) g_dialog->DrawMarks();
}

}  // namespace

StlTextureDialogHooks& stl_texture_dialog_hooks() { return g_hooks; }
CStlTextureDialog* stl_texture_dialog() { return g_dialog; }

CStlTextureDialog::CStlTextureDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "STL Texture Mapping", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  m_.restrict_d = int_setting(kSetRestrictD, 1);
  m_.perpendicular = int_setting(kSetPerpendicular, 1);
  m_.visible_only = int_setting(kSetVisible, 1);
  m_.invert = int_setting(kSetInvert, 0);
  advanced_ = int_setting(kSetAdvanced, 0) != 0;
  float cutoff = 80;
  if (settings_get_float(kSetCutoff, cutoff)) m_.cutoff_angle = cutoff;

  const auto label = [this](wxSizer* s, const char* text, int flags = wxRIGHT) {
    s->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL | flags, 4);
  };
  const auto button = [this](wxSizer* s, int id, const char* text, void (CStlTextureDialog::*f)()) {
    auto* b = new wxButton(this, id, text);
    b->Bind(wxEVT_BUTTON, [this, f](wxCommandEvent&) { (this->*f)(); });
    s->Add(b, 0, wxALL, 3);
    return b;
  };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  label(row, "Texture area:", wxRIGHT);
  areas_ = new wxChoice(this, IDC_STLTEX_AREA);
  row->Add(areas_, 1);
  top->Add(row, 0, wxEXPAND | wxALL, 6);

  auto* placing = new wxStaticBoxSizer(wxVERTICAL, this, "Texture positioning");
  auto* upper = new wxBoxSizer(wxHORIZONTAL);
  auto* plane = new wxStaticBoxSizer(wxVERTICAL, this, "Reference plane");
  button(plane, IDC_STLTEX_FIXVIEWDIR, "View direction", &CStlTextureDialog::OnFixViewDir);
  button(plane, IDC_STLTEX_FIX3POINTS, "Pick 3 points", &CStlTextureDialog::OnFix3Points);
  button(plane, IDC_STLTEX_FIXTRINRM, "Triangle normal", &CStlTextureDialog::OnFixTriNormal);
  upper->Add(plane, 0, wxALL, 3);
  auto* img = new wxBoxSizer(wxVERTICAL);
  preview_ = create_texture_preview_window(this, 86, 86);
  preview_->SetId(IDC_STLTEX_PREVIEW);
  preview_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(preview_);
    preview_paint(preview_);
  });
  img->Add(preview_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);
  button(img, IDC_STLTEX_SETIMG, "Set image ...", &CStlTextureDialog::OnSetImage);
  upper->Add(img, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
  placing->Add(upper);
  image_ = new wxTextCtrl(this, IDC_STLTEX_IMAGENAME, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  placing->Add(image_, 0, wxEXPAND | wxALL, 3);
  auto* area = new wxBoxSizer(wxHORIZONTAL);
  pick_area_ = button(area, IDC_STLTEX_PICKAREA, "Pick area...", &CStlTextureDialog::OnPickArea);
  area->AddStretchSpacer();
  advanced_button_ = button(area, IDC_STLTEX_ADVANCED, "Advanced >>", &CStlTextureDialog::OnAdvanced);
  placing->Add(area, 0, wxEXPAND);
  top->Add(placing, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

  advanced_box_ = new wxStaticBoxSizer(wxVERTICAL, this, "Advanced");
  advanced_box_->GetStaticBox()->SetId(IDC_STLTEX_IMGHDR);
  auto* eq = new wxBoxSizer(wxHORIZONTAL);
  label(eq, "Eq:");
  const char* const names[4] = {"A=", "B=", "C=", "D="};
  for (int k = 0; k < 4; ++k) {
    label(eq, names[k], 0);
    plane_[k] = new wxTextCtrl(this, IDC_STLTEX_PLANE_A + k, "", wxDefaultPosition, wxSize(64, -1), wxTE_READONLY);
    plane_[k]->Disable();
    eq->Add(plane_[k], 0, wxRIGHT, 4);
  }
  advanced_box_->Add(eq);
  restrict_ = new wxCheckBox(this, IDC_STLTEX_USE_DCOMP, "Restrict D, offset:");
  wxWindow* from_clipping = new wxButton(this, IDC_STLTEX_CLIPPLANES, "From clipping");
  from_clipping->Hide();
  auto* limits = new wxFlexGridSizer(5, 2, 4);
  for (int i = 0; i < 2; ++i) {
    if (i == 0)
      limits->Add(restrict_, 0, wxALIGN_CENTER_VERTICAL);
    else
      limits->AddSpacer(0);
    limits->Add(new wxStaticText(this, wxID_ANY, i == 0 ? "min:" : "max:"), 0, wxALIGN_CENTER_VERTICAL);
    wxTextCtrl*& edit = i == 0 ? d_min_ : d_max_;
    edit = new wxTextCtrl(this, i == 0 ? IDC_STLTEX_DMIN : IDC_STLTEX_DMAX, "", wxDefaultPosition, wxSize(80, -1));
    limits->Add(edit);
    spin_[i] = new wxSpinButton(this, i == 0 ? IDC_STLTEX_SPINMIN : IDC_STLTEX_SPINMAX, wxDefaultPosition,
                                wxDefaultSize, wxSP_VERTICAL);
    // The arrows only step: the button's own value stays mid-range.
    spin_[i]->SetRange(-1000000, 1000000);
    spin_[i]->SetValue(0);
    spin_[i]->Bind(wxEVT_SPIN_UP, [this, i](wxSpinEvent&) { OnSpin(i, true); });
    spin_[i]->Bind(wxEVT_SPIN_DOWN, [this, i](wxSpinEvent&) { OnSpin(i, false); });
    limits->Add(spin_[i], 0, wxALIGN_CENTER_VERTICAL);
    rts_[i] = new wxButton(this, i == 0 ? IDC_STLTEX_RTSMIN : IDC_STLTEX_RTSMAX, "RTS", wxDefaultPosition,
                           wxDefaultSize, wxBU_EXACTFIT);
    rts_[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { OnRts(i); });
    limits->Add(rts_[i], 0, wxALIGN_CENTER_VERTICAL);
  }
  advanced_box_->Add(limits, 0, wxTOP, 4);
  auto* rules = new wxBoxSizer(wxHORIZONTAL);
  perpendicular_ = new wxCheckBox(this, IDC_STLTEX_USESIDETOL, "Perpendicular cutoff angle:");
  cutoff_ = new wxTextCtrl(this, IDC_STLTEX_SIDEANGLE, number("%.4f", m_.cutoff_angle));
  rules->Add(perpendicular_, 0, wxALIGN_CENTER_VERTICAL);
  rules->Add(cutoff_, 0, wxLEFT, 4);
  advanced_box_->Add(rules, 0, wxTOP, 6);
  auto* vis = new wxBoxSizer(wxHORIZONTAL);
  visible_ = new wxCheckBox(this, IDC_STLTEX_VISIBLEONLY, "On visible surfaces only:");
  invert_ = new wxCheckBox(this, IDC_STLTEX_VISIBLE_INVERT, "Invert");
  vis->Add(visible_);
  vis->Add(invert_, 0, wxLEFT, 8);
  advanced_box_->Add(vis, 0, wxTOP, 4);
  top->Add(advanced_box_, 0, wxEXPAND | wxALL, 6);
  restrict_->SetValue(m_.restrict_d != 0);
  perpendicular_->SetValue(m_.perpendicular != 0);
  visible_->SetValue(m_.visible_only != 0);
  invert_->SetValue(m_.invert != 0);
  const auto flag = [this](wxCheckBox* c, int* field, int bit) {
    c->Bind(wxEVT_CHECKBOX, [this, c, field, bit](wxCommandEvent&) {
      *field = c->GetValue() ? 1 : 0;
      m_.change_bits |= bit;
      redraw("STLTEXUSEDCOMP");
    });
  };
  flag(restrict_, &m_.restrict_d, 0);
  flag(perpendicular_, &m_.perpendicular, kStlChangePerpendicular);
  flag(visible_, &m_.visible_only, kStlChangeVisible);
  flag(invert_, &m_.invert, kStlChangeInvert);
  for (wxTextCtrl* e : {d_min_, d_max_, cutoff_})
    e->Bind(wxEVT_TEXT, [this, e](wxCommandEvent&) {
      const double v = std::atof(e->GetValue().utf8_string().c_str());
      if (e == cutoff_) {
        m_.cutoff_angle = static_cast<float>(v);
        m_.change_bits |= kStlChangePerpendicular;
      } else if (m_.restrict_d) {
        (e == d_min_ ? m_.d_min : m_.d_max) = static_cast<float>(v);
        m_.change_bits |= kStlChangeDLimits;
        redraw(e == d_min_ ? "OnChangeStltexDmin" : "OnUpdateStltexDmax");
      }
    });

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_ = button(buttons, wxID_OK, "OK", &CStlTextureDialog::OnOkButton);
  ok_->SetDefault();
  button(buttons, wxID_CANCEL, "Cancel", &CStlTextureDialog::OnCancelButton);
  apply_ = button(buttons, IDC_STLTEX_APPLY, "Apply", &CStlTextureDialog::OnApply);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizer(top);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancelButton(); });
  areas_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { BuildSurfaceInfo(areas_->GetStringSelection().utf8_string()); });
  // The preview starts blank; its context is made once the window shows.
  if (!preview_image()) create_texture_preview();
  if (preview_has_image()) preview_clear_display_copy();
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    e.Skip();
    if (e.IsShown()) CallAfter([this] {
        if (preview_ && preview_->IsShownOnScreen() && preview_create_gl_context(preview_)) preview_->Refresh();
      });
  });
  g_dialog = this;
  AskToShowTextureImages();
  if (!BuildSurfaceInfo({})) MsgBoxOk("Warning: no texturable triangle surfaces found!");
}

// The mapping is seen on the model only while texture images are shown.
void CStlTextureDialog::AskToShowTextureImages() {
  if (display_values().show_texture_images) return;
  if (!MsgBoxYesNo("Texture images are not displayed. Do you want to turn on the texture images display?"))
    return;
  display_values().show_texture_images = 1;
  settings_set_int(stg::STG_VIEW_SHOW_TEXIMAGES, 1);
  rebuild_all_displays();
}

CStlTextureDialog::~CStlTextureDialog() {
  if (g_dialog == this) g_dialog = nullptr;
  if (preview_) preview_delete_gl_context();
}

void CStlTextureDialog::Refresh() {
  // No "-0" for a zero coefficient.
  for (int k = 0; k < 4; ++k) plane_[k]->ChangeValue(number("%g", m_.plane[k] == 0 ? 0.0 : m_.plane[k]));
  image_->ChangeValue(wxString::FromUTF8(m_.image_name));
  ShowDLimits();
}

void CStlTextureDialog::ShowDLimits() {
  d_min_->ChangeValue(number("%.3f", m_.d_min));
  d_max_->ChangeValue(number("%.3f", m_.d_max));
}

void CStlTextureDialog::UpdateControls(bool enabled) {
  Enable(enabled);
  for (int id : {IDC_STLTEX_SETIMG, IDC_STLTEX_FIXVIEWDIR, IDC_STLTEX_FIXTRINRM, IDC_STLTEX_FIX3POINTS})
    FindWindow(id)->Enable(enabled);
  pick_area_->Enable(enabled && m_.image_set && m_.plane_set);
  const bool all = enabled && m_.area_set && m_.image_set && m_.plane_set;
  apply_->Enable(all);
  ok_->Enable(all);
  for (wxWindow* w : {static_cast<wxWindow*>(restrict_), static_cast<wxWindow*>(d_min_), static_cast<wxWindow*>(d_max_),
                      static_cast<wxWindow*>(spin_[0]), static_cast<wxWindow*>(spin_[1]),
                      static_cast<wxWindow*>(rts_[0]), static_cast<wxWindow*>(rts_[1])})
    w->Enable(enabled && m_.area_set);
  GetSizer()->Show(advanced_box_, advanced_, true);
  FindWindow(IDC_STLTEX_CLIPPLANES)->Hide();
  advanced_button_->SetLabel(advanced_ ? GetLangTextOr(40833, "<<Hide Advanced")
                                       : GetLangTextOr(40834, "Show Advanced>>"));
  Layout();
  Fit();
}

void CStlTextureDialog::OnAdvanced() {
  advanced_ = !advanced_;
  UpdateControls(true);
}

void CStlTextureDialog::OnSpin(int index, bool up) {
  stl_spin_d_limit(m_, index, up);
  ShowDLimits();
  redraw("STLTEX spin");
}

void CStlTextureDialog::OnRts(int index) {
  const ViewClipState& c = view_clip_state();
  if (c.slice_axis < 0 || !clip_plane_position_valid()) return;
  if (!stl_d_limit_from_clip(m_, index, c.slice_axis, static_cast<float>(clip_plane_position()))) return;
  ShowDLimits();
  redraw("OnStltexRtsmax");
}

bool CStlTextureDialog::BuildSurfaceInfo(const std::string& select) {
  surfaces_.clear();
  for (int k = 0; k < 3; ++k) m_.box_min[k] = 1e6f, m_.box_max[k] = -1e6f;
  std::vector<std::string> names;
  int32_t* remembered = nullptr;
  std::string remembered_name;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    TexturableSurfaceWalk w;
    for (int32_t* s = first_texturable_surface(model_node_entity(n), &w); s; s = next_texturable_surface(&w)) {
      surfaces_.push_back(s - model_buffer);
      float b[6];
      if (get_record_bbox3d(s, b, 0))
        for (int k = 0; k < 3; ++k) m_.box_min[k] = std::min(m_.box_min[k], b[k]), m_.box_max[k] = std::max(m_.box_max[k], b[3 + k]);
      for (int32_t* a = next_bounding_area(s, model_buffer, nullptr); a; a = next_bounding_area(s, model_buffer, a)) {
        // An area counts when its name (else the surface's) names a bounding
        // surface.
        const std::string name = *get_record_name(a) ? get_record_name(a) : get_record_name(s);
        int32_t* bsurf = nullptr;
        if (find_bounding_surface(model_buffer, name.c_str(), &bsurf) != 1) continue;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        if (name == select || select.empty()) remembered = a, remembered_name = name;
      }
    }
  }
  areas_->Clear();
  areas_->Append(kNewArea);
  for (const std::string& n : names) areas_->Append(wxString::FromUTF8(n));
  // Without a name the last area found is shown.
  const std::string shown = select.empty() ? remembered_name : select == kNewArea ? std::string() : select;
  const int at = shown.empty() ? 0 : areas_->FindString(wxString::FromUTF8(shown));
  areas_->SetSelection(at > 0 ? at : 0);
  if (remembered && at > 0) {
    // The area's own projection block: plane, limits and corners.
    const int32_t* b = remembered + rec_headlen(remembered) + 18;
    const auto f = [b](int i) { return std::bit_cast<float>(b[i]); };
    for (int k = 0; k < 4; ++k) m_.plane[k] = f(3 + k);
    m_.restrict_d = b[8], m_.d_min = f(10), m_.d_max = f(11);
    for (int k = 0; k < 3; ++k) m_.centre[k] = f(13 + k);
    m_.perpendicular = b[19], m_.cutoff_angle = f(21), m_.visible_only = b[23], m_.invert = b[25];
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) m_.corners[i][k] = f(26 + 3 * i + k);
    m_.plane_set = m_.area_set = 1;
    LoadAreaImage(areas_->GetString(static_cast<unsigned>(at)).utf8_string());
    Refresh();
  }
  UpdateControls(true);
  redraw("STLTEX build_srfinfo");
  return !surfaces_.empty();
}

void CStlTextureDialog::OnFixViewDir() {
  m_.picked.clear();
  double eye[3], target[3];
  camera(eye, target);
  stl_plane_from_view(m_, eye, target);
  Refresh();
  UpdateControls(true);
  redraw("STLTEX fixview");
}

void CStlTextureDialog::OnFixTriNormal() {
  m_.picked.clear();
  UpdateControls(false);
  float p[3], n[3];
  if (pick_surface_point(p, n)) {
    double eye[3], target[3];
    camera(eye, target);
    stl_plane_from_normal(m_, p, n, eye, target);
  }
  Refresh();
  UpdateControls(true);
  redraw("STLTEX fixnrm");
}

void CStlTextureDialog::OnFix3Points() {
  m_.picked.clear();
  UpdateControls(false);
  double eye[3], target[3];
  camera(eye, target);
  for (;;) {
    float p[3];
    int x = 0, y = 0;
    // A cancelled pick ends the command with the plane as it was.
    if (pick_point(&x, &y, 0) != PICK_LEFT) {
      m_.picked.clear();
      break;
    }
    const SurfaceHit hit = pick_nearest_surface_point(x, y);
    if (hit.kind == 0) continue;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(hit.point[k]);
    const int r = stl_three_point_pick(m_, p, eye, target);
    redraw("Temp STL tex fix1");
    if (r == 2) break;
  }
  Refresh();
  UpdateControls(true);
  redraw("STLTEX fix3p");
}

namespace {

// The image into the preview from the folder (else the document's, the
// cache and the texture folders): its size when it loaded.
bool load_preview(const std::filesystem::path& folder, const std::string& name, wxGLCanvas* window, int* w, int* h) {
  const std::filesystem::path document = std::filesystem::path(get_view_document_path()).parent_path();
  preview_set_folder(document.string().c_str());
  preview_set_file(name.c_str());
  if (!preview_load_image(folder, name, document) || !preview_has_image() || !preview_image_size(w, h)) return false;
  if (window) window->Refresh();
  return *w > 0 && *h > 0;
}

}  // namespace

void CStlTextureDialog::OnSetImage() {
  std::filesystem::path path;
  if (!g_hooks.choose_image || !g_hooks.choose_image(&path)) return;
  m_.image_name = path.filename().string();
  // The image's size gives the area its proportions; an image that does not
  // load leaves the image state as it was.
  int w = 0, h = 0;
  if (load_preview(path.parent_path(), m_.image_name, preview_, &w, &h)) {
    m_.image_width = w, m_.image_height = h;
    m_.image_set = 1;
  }
  m_.change_bits |= kStlChangeImage;
  Refresh();
  UpdateControls(true);
}

void CStlTextureDialog::LoadAreaImage(const std::string& area) {
  int32_t* bsurf = nullptr;
  if (!model_buffer || find_bounding_surface(model_buffer, area.c_str(), &bsurf) != 1 || !bsurf) return;
  const int32_t* image = bounding_image_area(bsurf, model_buffer);
  if (!image) return;
  const char* long_name = get_texture_long_name(image);
  const std::string name = long_name && *long_name ? long_name : get_record_name(image);
  if (name.empty()) return;
  m_.image_name = name;
  int w = 0, h = 0;
  if (load_preview({}, name, preview_, &w, &h)) m_.image_width = w, m_.image_height = h;
  m_.image_set = 1;
}

void CStlTextureDialog::OnPickArea() {
  if (!m_.image_set) return;
  UpdateControls(false);
  float pts[2][3];
  int got = 0;
  // The band follows the pointer over the view while the second point is
  // awaited.
  set_pick_message_hook([](const wxEvent& e) {
    if (!g_dialog || e.GetEventType() != wxEVT_MOTION) return;
    auto* canvas = dynamic_cast<wxGLCanvas*>(e.GetEventObject());
    if (!canvas || canvas == g_dialog->FindWindow(IDC_STLTEX_PREVIEW)) return;
    const wxPoint p = static_cast<const wxMouseEvent&>(e).GetPosition();
    g_dialog->BandTo(p.x, p.y);
  });
  while (got < 2) {
    int x = 0, y = 0;
    // Esc or the right button cancels: the area stays as it was.
    if (pick_point(&x, &y, 0) != PICK_LEFT) break;
    if (!plane_point(m_, x, y, pts[got])) continue;
    if (got == 1 && std::fabs(pts[1][0] - pts[0][0]) < 0.001f && std::fabs(pts[1][1] - pts[0][1]) < 0.001f &&
        std::fabs(pts[1][2] - pts[0][2]) < 0.001f)
      continue;
    m_.picked.push_back({pts[got][0], pts[got][1], pts[got][2]});
    if (got == 0) {
      band_first_[0] = x, band_first_[1] = y;
      std::copy(pts[0], pts[0] + 3, band_point_);
      band_armed_ = true;
    }
    ++got;
    redraw("Temp STL tex pick");
  }
  clear_pick_message_hook();
  band_armed_ = false;
  ShowBand(false);
  m_.picked.clear();
  if (got == 2) stl_set_area(m_, pts[0], pts[1]);
  Refresh();
  UpdateControls(true);
  redraw("STLTEX pick");
}

void CStlTextureDialog::ShowBand(bool on) {
  GlWindowNode* node = gl_window_current();
  if (!node || !node->window || !node->window->MakeCurrent()) return;
  if (on) {
    OverlayPicture pic;
    pic.clip = pane_clip();
    pic.add(OverlayPicture::colour, {1.0f, 1.0f, 1.0f, 0.0f});
    float xy[10];
    for (int i = 0; i <= 4; ++i) xy[2 * i] = static_cast<float>(band_[i % 4][0]), xy[2 * i + 1] = static_cast<float>(band_[i % 4][1]);
    pic.add_points(OverlayPicture::strip, xy, 5);
    overlay_put_picture(kBandKey, std::move(pic), OverlayPut::replace);
  } else {
    overlay_forget_pictures([](uint64_t key, bool) { return key == kBandKey; });
  }
  band_shown_ = on;
  overlay_present();
}

void CStlTextureDialog::BandTo(int x, int y) {
  if (!band_armed_) return;
  float q[3];
  double w[3];
  if (!plane_point(m_, x, y, q) || !stl_area_width(m_, band_point_, q, w)) return;
  int band[4][2] = {{band_first_[0], band_first_[1]}, {x, y}, {0, 0}, {0, 0}};
  const double far_q[3] = {q[0] + w[0], q[1] + w[1], q[2] + w[2]};
  const double far_p[3] = {band_point_[0] + w[0], band_point_[1] + w[1], band_point_[2] + w[2]};
  window_point(far_q, &band[2][0], &band[2][1]);
  window_point(far_p, &band[3][0], &band[3][1]);
  // The new band in the old one's place.
  std::copy(&band[0][0], &band[0][0] + 8, &band_[0][0]);
  ShowBand(true);
  const auto text = [](const float* p) { return number("%.2f ", p[0]) + number("%.2f ", p[1]) + number("%.2f...", p[2]); };
  SetStatusInfoText((text(band_point_) + text(q)).c_str());
  double d2 = 0;
  for (int k = 0; k < 3; ++k) d2 += (q[k] - band_point_[k]) * (q[k] - band_point_[k]);
  const double len = std::sqrt(d2);
  SetStatusLocationText(
      (number("len=%.2f ", len) + number("calc wid=%.2f", len * m_.image_width / m_.image_height)).c_str());
}

void CStlTextureDialog::OnApply() {
  if (!model_buffer || surfaces_.empty() || !m_.area_set) return;
  applying_ = true;
  const std::string selected = areas_->GetSelection() > 0 ? areas_->GetStringSelection().utf8_string() : "";
  const uint32_t now = g_hooks.seconds ? g_hooks.seconds() : static_cast<uint32_t>(std::time(nullptr));
  const std::string name = stl_apply_area(m_, surfaces_, selected, now, get_primitives_dir() / "cobj_plane");
  applying_ = false;
  if (name.empty()) return;
  DocumentServices& d = document_services();
  if (d.rebuild_model_tree) d.rebuild_model_tree(0, 0, model_buffer, 1, 0);
  if (d.set_modified_flag) d.set_modified_flag(1);
  m_.change_bits = 0;
  BuildSurfaceInfo(name);
}

void CStlTextureDialog::OnOkButton() {
  if (m_.image_set && m_.plane_set && m_.change_bits) {
    const std::string q = "You have changed the following features without applying them:\r\n" +
                          stl_changed_features_text(m_.change_bits) + "Do you want to apply the changes now?";
    const int a = MsgBoxYesNoCancel(q.c_str());
    if (a == 2) return;
    if (a == 1) OnApply();
  }
  settings_set_int(kSetAdvanced, advanced_ ? 1 : 0);
  settings_set_int(kSetPerpendicular, m_.perpendicular);
  settings_set_int(kSetVisible, m_.visible_only);
  settings_set_int(kSetInvert, m_.invert);
  settings_set_int(kSetRestrictD, m_.restrict_d);
  settings_set_float(kSetCutoff, m_.cutoff_angle);
  Close(true);
}

void CStlTextureDialog::OnCancelButton() { Close(false); }

void CStlTextureDialog::Close(bool ok) {
  (ok ? closed_ok_ : closed_cancel_) = true;
  Hide();
  if (g_dialog == this) g_dialog = nullptr;
  overlay_forget_pictures_everywhere(our_picture);
  redraw("STLTEX closed");
  Destroy();
}

bool CStlTextureDialog::ViewKey(int key, bool shift, bool ctrl, int x, int y) {
  if (!m_.area_set) return false;
  if (key == ' ') {
    float p[3];
    if (plane_point(m_, x, y, p)) stl_space_centre(m_, p, ctrl);
    redraw("StlTex space");
    return false;
  }
  // The view's codes: Left 37, Up 38, Right 39, Down 40.
  if (key < 37 || key > 40) return false;
  stl_area_key(m_, key - 37, shift, ctrl, view_width());
  redraw("StlTex keydown");
  return true;
}

void CStlTextureDialog::DrawMarks() const {
  const uint64_t key = kMarksKey | static_cast<uint64_t>(view_panes().active_pane);
  if (applying_ || !current_node || !m_.plane_set) {
    overlay_forget_pictures([key](uint64_t k, bool) { return k == key; });
    return;
  }
  const StlMarks marks = stl_marks(m_, view_width());
  OverlayPicture pic;
  pic.clip = pane_clip();
  pic.add(OverlayPicture::colour, {1.0f, 0.0f, 0.0f, 0.0f});
  add_segments(pic, marks.red);
  int x = 0, y = 0;
  if (m_.area_set) {
    const double c[3] = {m_.centre[0], m_.centre[1], m_.centre[2]};
    window_point(c, &x, &y);
    add_cross(pic, x, y);
  }
  for (std::size_t i = 0; i < m_.picked.size() && i < 50; ++i) {
    const double p[3] = {m_.picked[i][0], m_.picked[i][1], m_.picked[i][2]};
    window_point(p, &x, &y);
    add_cross(pic, x, y);
  }
  pic.add(OverlayPicture::colour, {1.0f, 0.0f, 1.0f, 0.0f});
  add_segments(pic, marks.magenta);
  overlay_put_picture(key, std::move(pic), OverlayPut::replace);
  overlay_present();  // at the pass's end
}

int CStlTextureDialog::MarkCount() const {
  const StlMarks marks = stl_marks(m_, view_width());
  return static_cast<int>(marks.red.size() + marks.magenta.size());
}

void OnTextureStl() {
  if (g_dialog) {
    g_dialog->Raise();
    return;
  }
  if (current_node && !model_is_empty()) undo_history().RecordStep("Define STL texture mapping", undo_model_snapshot);
  auto* d = new CStlTextureDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  d->Show();
  // The marks of an area the window found, now that it shows.
  redraw("STLTEX build_srfinfo");
}

void install_stl_texture_dialog() {
  OverlayProviders& p = overlay_providers();
  p.texture_dialog_open = dialog_open;
  p.texture_dialog_draw_marks = dialog_marks;
  view_hooks().texture_dialog_key = view_key;
}
