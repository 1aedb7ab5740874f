#include "commands/stl_texture_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/settings_store.h"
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
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/texture_apply_overlay.h"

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

  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Texture area:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  areas_ = new wxChoice(this, wxID_ANY);
  row->Add(areas_, 1);
  top->Add(row, 0, wxEXPAND | wxALL, 6);
  const auto button = [this](wxSizer* s, const char* text, void (CStlTextureDialog::*f)()) {
    auto* b = new wxButton(this, wxID_ANY, text);
    b->Bind(wxEVT_BUTTON, [this, f](wxCommandEvent&) { (this->*f)(); });
    s->Add(b, 0, wxALL, 3);
    return b;
  };
  auto* plane = new wxStaticBoxSizer(wxHORIZONTAL, this, "Reference plane");
  button(plane, "View direction", &CStlTextureDialog::OnFixViewDir);
  button(plane, "Pick 3 points", &CStlTextureDialog::OnFix3Points);
  button(plane, "Triangle normal", &CStlTextureDialog::OnFixTriNormal);
  top->Add(plane, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  auto* img = new wxBoxSizer(wxHORIZONTAL);
  button(img, "Set image ...", &CStlTextureDialog::OnSetImage);
  image_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  img->Add(image_, 1, wxALIGN_CENTER_VERTICAL);
  top->Add(img, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  auto* area = new wxBoxSizer(wxHORIZONTAL);
  pick_area_ = button(area, "Pick area...", &CStlTextureDialog::OnPickArea);
  top->Add(area, 0, wxLEFT | wxRIGHT, 6);

  auto* adv = new wxStaticBoxSizer(wxVERTICAL, this, "Advanced");
  auto* eq = new wxBoxSizer(wxHORIZONTAL);
  const char* const names[4] = {"A=", "B=", "C=", "D="};
  for (int k = 0; k < 4; ++k) {
    eq->Add(new wxStaticText(this, wxID_ANY, names[k]), 0, wxALIGN_CENTER_VERTICAL);
    plane_[k] = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(70, -1), wxTE_READONLY);
    eq->Add(plane_[k], 0, wxRIGHT, 4);
  }
  adv->Add(eq);
  auto* d = new wxBoxSizer(wxHORIZONTAL);
  restrict_ = new wxCheckBox(this, wxID_ANY, "Restrict D, offset:");
  d_min_ = new wxTextCtrl(this, wxID_ANY);
  d_max_ = new wxTextCtrl(this, wxID_ANY);
  d->Add(restrict_, 0, wxALIGN_CENTER_VERTICAL);
  d->Add(new wxStaticText(this, wxID_ANY, "min:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  d->Add(d_min_);
  d->Add(new wxStaticText(this, wxID_ANY, "max:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  d->Add(d_max_);
  adv->Add(d, 0, wxTOP, 4);
  auto* rules = new wxBoxSizer(wxHORIZONTAL);
  perpendicular_ = new wxCheckBox(this, wxID_ANY, "Perpendicular cutoff angle:");
  cutoff_ = new wxTextCtrl(this, wxID_ANY, number("%.4f", m_.cutoff_angle));
  rules->Add(perpendicular_, 0, wxALIGN_CENTER_VERTICAL);
  rules->Add(cutoff_);
  adv->Add(rules, 0, wxTOP, 4);
  auto* vis = new wxBoxSizer(wxHORIZONTAL);
  visible_ = new wxCheckBox(this, wxID_ANY, "On visible surfaces only:");
  invert_ = new wxCheckBox(this, wxID_ANY, "Invert");
  vis->Add(visible_);
  vis->Add(invert_, 0, wxLEFT, 8);
  adv->Add(vis, 0, wxTOP, 4);
  top->Add(adv, 0, wxEXPAND | wxALL, 6);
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
      }
    });

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_ = button(buttons, "OK", &CStlTextureDialog::OnOkButton);
  button(buttons, "Cancel", &CStlTextureDialog::OnCancelButton);
  apply_ = button(buttons, "Apply", &CStlTextureDialog::OnApply);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizerAndFit(top);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancelButton(); });
  areas_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { BuildSurfaceInfo(areas_->GetStringSelection().utf8_string()); });
  g_dialog = this;
  if (!BuildSurfaceInfo({})) MsgBoxOk("Warning: no texturable triangle surfaces found!");
}

CStlTextureDialog::~CStlTextureDialog() {
  if (g_dialog == this) g_dialog = nullptr;
}

void CStlTextureDialog::Refresh() {
  for (int k = 0; k < 4; ++k) plane_[k]->ChangeValue(number("%g", m_.plane[k]));
  image_->ChangeValue(wxString::FromUTF8(m_.image_name));
  d_min_->ChangeValue(number("%.3f", m_.d_min));
  d_max_->ChangeValue(number("%.3f", m_.d_max));
}

void CStlTextureDialog::UpdateControls(bool enabled) {
  Enable(enabled);
  pick_area_->Enable(enabled && m_.image_set && m_.plane_set);
  const bool all = enabled && m_.area_set && m_.image_set && m_.plane_set;
  apply_->Enable(all);
  ok_->Enable(all);
  for (wxWindow* w : {static_cast<wxWindow*>(restrict_), static_cast<wxWindow*>(d_min_), static_cast<wxWindow*>(d_max_)})
    w->Enable(enabled && m_.area_set);
}

bool CStlTextureDialog::BuildSurfaceInfo(const std::string& select) {
  surfaces_.clear();
  for (int k = 0; k < 3; ++k) m_.box_min[k] = 1e6f, m_.box_max[k] = -1e6f;
  std::vector<std::string> names;
  int32_t* remembered = nullptr;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    TexturableSurfaceWalk w;
    for (int32_t* s = first_texturable_surface(model_node_entity(n), &w); s; s = next_texturable_surface(&w)) {
      surfaces_.push_back(s - model_buffer);
      float b[6];
      if (get_record_bbox3d(s, b, 0))
        for (int k = 0; k < 3; ++k) m_.box_min[k] = std::min(m_.box_min[k], b[k]), m_.box_max[k] = std::max(m_.box_max[k], b[3 + k]);
      for (int32_t* a = next_bounding_area(s, model_buffer, nullptr); a; a = next_bounding_area(s, model_buffer, a)) {
        const std::string name = get_record_name(a);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        if (name == select || select.empty()) remembered = a;
      }
    }
  }
  areas_->Clear();
  areas_->Append(kNewArea);
  for (const std::string& n : names) areas_->Append(wxString::FromUTF8(n));
  const int at = select.empty() || select == kNewArea ? 0 : areas_->FindString(wxString::FromUTF8(select));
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

void CStlTextureDialog::OnSetImage() {
  std::filesystem::path path;
  if (!g_hooks.choose_image || !g_hooks.choose_image(&path)) return;
  m_.image_name = path.filename().string();
  // The image's size gives the area its proportions.
  if (TextureImage* image = new_texture_image()) {
    if (!load_texture_image_searched(m_.image_name, path.parent_path(), {}, image).empty() && image->width > 0) {
      m_.image_width = image->source_width > 0 ? image->source_width : image->width;
      m_.image_height = image->source_height > 0 ? image->source_height : image->height;
      m_.image_set = 1;
    }
    free_texture_image(image);
  }
  m_.change_bits |= kStlChangeImage;
  Refresh();
  UpdateControls(true);
}

void CStlTextureDialog::OnPickArea() {
  if (!m_.image_set) return;
  UpdateControls(false);
  float pts[2][3];
  int got = 0;
  while (got < 2) {
    int x = 0, y = 0;
    // Esc or the right button cancels: the area stays as it was.
    if (pick_point(&x, &y, 0) != PICK_LEFT) break;
    if (!plane_point(m_, x, y, pts[got])) continue;
    if (got == 1 && std::fabs(pts[1][0] - pts[0][0]) < 0.001f && std::fabs(pts[1][1] - pts[0][1]) < 0.001f &&
        std::fabs(pts[1][2] - pts[0][2]) < 0.001f)
      continue;
    m_.picked.push_back({pts[got][0], pts[got][1], pts[got][2]});
    ++got;
    redraw("Temp STL tex pick");
  }
  m_.picked.clear();
  if (got == 2) stl_set_area(m_, pts[0], pts[1]);
  Refresh();
  UpdateControls(true);
  redraw("STLTEX pick");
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
  const int arrow = key == WXK_LEFT ? 0 : key == WXK_UP ? 1 : key == WXK_RIGHT ? 2 : key == WXK_DOWN ? 3 : -1;
  if (arrow < 0) return false;
  const double width = 2 * view_panes().half_extent[static_cast<std::size_t>(view_panes().active_pane)][0];
  stl_area_key(m_, arrow, shift, ctrl, width);
  redraw("StlTex keydown");
  return true;
}

void CStlTextureDialog::DrawMarks() const {
  if (applying_ || !m_.plane_set || !m_.area_set) return;
  const PaneTransform& t = view_panes().world_to_window[static_cast<std::size_t>(view_panes().active_pane)];
  const int h = canvas_height();
  const auto window = [&](const float* p, double along, int* x, int* y) {
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = p[k] + m_.plane[k] * along;
    const auto row = [&](int r) {
      return t[static_cast<std::size_t>(4 * r)] * q[0] + t[static_cast<std::size_t>(4 * r + 1)] * q[1] +
             t[static_cast<std::size_t>(4 * r + 2)] * q[2] + t[static_cast<std::size_t>(4 * r + 3)];
    };
    *x = static_cast<int>(row(0) + 0.5), *y = h - static_cast<int>(row(1) + 0.5);
  };
  float lo = m_.d_min, hi = m_.d_max;
  if (!m_.restrict_d) stl_compute_d_limits(m_, &lo, &hi);
  for (const double along : {static_cast<double>(lo), static_cast<double>(hi)})
    for (int i = 0; i < 4; ++i) {
      int x0, y0, x1, y1;
      window(m_.corners[i], along, &x0, &y0);
      window(m_.corners[(i + 1) % 4], along, &x1, &y1);
      draw_overlay_line(x0, y0, x1, y1);
    }
  for (const auto& c : m_.corners) {
    int x0, y0, x1, y1;
    window(c, lo, &x0, &y0);
    window(c, hi, &x1, &y1);
    draw_overlay_line(x0, y0, x1, y1);
  }
}

void OnTextureStl() {
  if (g_dialog) {
    g_dialog->Raise();
    return;
  }
  if (current_node && !model_is_empty()) undo_history().RecordStep("Define STL texture mapping", undo_model_snapshot);
  auto* d = new CStlTextureDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  d->Show();
}

void install_stl_texture_dialog() {
  OverlayProviders& p = overlay_providers();
  p.texture_dialog_open = dialog_open;
  p.texture_dialog_draw_marks = dialog_marks;
}
