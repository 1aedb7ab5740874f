#include "dialogs/mesh_tool_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/main_frame.h"
#include "app/mesh_tool_dialog_hooks.h"
#include "core/shell.h"
#include "model/front_utils.h"

namespace {

void set_text(wxTextCtrl* edit, double value) { edit->ChangeValue(wxString::FromUTF8(fixed_number_text(value))); }

// A float field read back; false with its message when it holds no number.
bool read_float(wxTextCtrl* edit, float* value) {
  return dialog_number_read(edit_text(edit), value) || refuse_number(edit);
}

// A row of a check box or a label, an edit and a label after it.
wxTextCtrl* edit_row(wxWindow* parent, wxSizer* into, int edit_id, const char* after) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* edit = new wxTextCtrl(parent, edit_id, "", wxDefaultPosition, wxSize(90, -1));
  row->Add(edit, 0, wxALL, 2);
  row->Add(new wxStaticText(parent, wxID_ANY, after), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  into->Add(row, 0, wxLEFT, 18);
  return edit;
}

}  // namespace

// ---- Edge Reduce ----

void reduction_dialog_defaults(ReductionValues* v) {
  const ReductionValues d;
  v->method = 0;
  v->use_edge_length = 1;
  v->min_edge_length = d.min_edge_length;
  v->edge_length_coeff = d.edge_length_coeff;
  v->use_triangle_count = 0;
  v->triangle_count = d.triangle_count;
  v->use_max_deviation = 0;
  v->max_deviation = d.max_deviation;
  v->use_max_normal_angle = 1;
  v->max_normal_angle = d.max_normal_angle;
  v->open_edge_angle = d.open_edge_angle;
  v->texture_edge_angle = d.texture_edge_angle;
  v->colour_edge_angle = d.colour_edge_angle;
  v->keep_surfaces = 1;
  v->keep_textures = 0;
  v->keep_colours = 0;
}

CEdgeReduceDlg::CEdgeReduceDlg() : AcceptDialog(IDD_EDGE_REDUCE, "Edge Reduce") {
  auto* main = new wxStaticBoxSizer(wxVERTICAL, this, "Main reduction method");
  static constexpr int kMethodIds[3] = {IDC_RED_METHOD_EDGE, IDC_RED_METHOD_TRIANGLES, IDC_RED_METHOD_DEVIATION};
  static const char* const kMethods[3] = {"Minimum edge length", "Maximum number of triangles",
                                          "Maximum deviation from the original surface"};
  for (int i = 0; i < 3; ++i) {
    method_[i] = new wxRadioButton(main->GetStaticBox(), kMethodIds[i], kMethods[i], wxDefaultPosition,
                                   wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    method_[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnMethod(i); });
    main->Add(method_[i], 0, wxALL, 2);
  }
  body_->Add(main, 0, wxEXPAND | wxALL, 4);

  auto* filters = new wxStaticBoxSizer(wxVERTICAL, this, "Main filters");
  wxWindow* fb = filters->GetStaticBox();
  use_length_ = new wxCheckBox(fb, IDC_RED_EDGE_LENGTH_F, "Edge length");
  filters->Add(use_length_, 0, wxALL, 2);
  min_length_ = edit_row(fb, filters, IDC_RED_MIN_EDGE_LEN, "units, minimum edge length");
  coeff_ = edit_row(fb, filters, IDC_RED_EDGE_LEN_COEFF, "maximum length multiplier");
  use_count_ = new wxCheckBox(fb, IDC_RED_NOF_TRIANGLES_F, "Number of triangles");
  filters->Add(use_count_, 0, wxALL, 2);
  count_ = edit_row(fb, filters, IDC_RED_NOF_TRIANGLES, "maximum triangle count");
  use_deviation_ = new wxCheckBox(fb, IDC_RED_MAX_DEVIATION_F, "Surface deviation");
  filters->Add(use_deviation_, 0, wxALL, 2);
  deviation_ = edit_row(fb, filters, IDC_RED_MAX_DEVIATION, "units, maximum deviation");
  body_->Add(filters, 0, wxEXPAND | wxALL, 4);

  auto* geometry = new wxStaticBoxSizer(wxVERTICAL, this, "Geometry feature filters");
  wxWindow* gb = geometry->GetStaticBox();
  keep_surfaces_ = new wxCheckBox(gb, IDC_RED_KEEP_SURFACES, "Keep surface edges");
  geometry->Add(keep_surfaces_, 0, wxALL, 2);
  open_angle_ = edit_row(gb, geometry, IDC_RED_OPEN_EDGE_ANGLE, "degrees, sharp open edge angle");
  use_normal_ = new wxCheckBox(gb, IDC_RED_MAX_NRM_ANGLE_F, "Triangle normal direction change");
  geometry->Add(use_normal_, 0, wxALL, 2);
  normal_ = edit_row(gb, geometry, IDC_RED_MAX_NRM_ANGLE, "degrees, maximum change angle");
  body_->Add(geometry, 0, wxEXPAND | wxALL, 4);

  auto* looks = new wxStaticBoxSizer(wxVERTICAL, this, "Color and texture feature filters");
  wxWindow* lb = looks->GetStaticBox();
  keep_textures_ = new wxCheckBox(lb, IDC_RED_KEEP_TEXTURES, "Keep texture edges");
  looks->Add(keep_textures_, 0, wxALL, 2);
  texture_angle_ = edit_row(lb, looks, IDC_RED_TEX_EDGE_ANGLE, " degrees, sharp texture edge angle");
  keep_colours_ = new wxCheckBox(lb, IDC_RED_KEEP_COLORS, "Keep color edges");
  looks->Add(keep_colours_, 0, wxALL, 2);
  colour_angle_ = edit_row(lb, looks, IDC_RED_COLOR_EDGE_ANGLE, "degrees, sharp color edge angle");
  body_->Add(looks, 0, wxEXPAND | wxALL, 4);

  wxBoxSizer* buttons = ButtonRow(true);
  auto* defaults = new wxButton(this, IDC_RED_DEFAULTS, "Defaults");
  defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); });
  buttons->Add(defaults, 0, wxALL, 4);
  EndLayout();
}

int CEdgeReduceDlg::ShowModal() {
  LoadControls();
  return AcceptDialog::ShowModal();
}

void CEdgeReduceDlg::EnableByMethod() {
  const int m = values.method;
  for (wxWindow* w : {static_cast<wxWindow*>(use_length_), static_cast<wxWindow*>(min_length_),
                      static_cast<wxWindow*>(coeff_)})
    w->Enable(m == 0);
  use_count_->Enable(m == 1);
  count_->Enable(m == 1);
  use_deviation_->Enable(m == 0 || m == 2);
  deviation_->Enable(m == 0 || m == 2);
}

void CEdgeReduceDlg::LoadControls() {
  const ReductionValues& v = values;
  for (int i = 0; i < 3; ++i) method_[i]->SetValue(v.method == i);
  use_count_->SetValue(v.use_triangle_count != 0);
  count_->ChangeValue(wxString::Format("%d", v.triangle_count));
  use_length_->SetValue(v.use_edge_length != 0);
  set_text(min_length_, v.min_edge_length);
  set_text(coeff_, v.edge_length_coeff);
  use_deviation_->SetValue(v.use_max_deviation != 0);
  set_text(deviation_, v.max_deviation);
  keep_surfaces_->SetValue(v.keep_surfaces != 0);
  keep_textures_->SetValue(v.keep_textures != 0);
  keep_colours_->SetValue(v.keep_colours != 0);
  use_normal_->SetValue(v.use_max_normal_angle != 0);
  set_text(normal_, v.max_normal_angle);
  set_text(open_angle_, v.open_edge_angle);
  set_text(texture_angle_, v.texture_edge_angle);
  set_text(colour_angle_, v.colour_edge_angle);
  EnableByMethod();
}

bool CEdgeReduceDlg::ReadControls() {
  ReductionValues v = values;
  for (int i = 0; i < 3; ++i)
    if (method_[i]->GetValue()) v.method = i;
  v.use_triangle_count = use_count_->GetValue() ? 1 : 0;
  v.use_edge_length = use_length_->GetValue() ? 1 : 0;
  v.use_max_deviation = use_deviation_->GetValue() ? 1 : 0;
  v.keep_surfaces = keep_surfaces_->GetValue() ? 1 : 0;
  v.keep_textures = keep_textures_->GetValue() ? 1 : 0;
  v.keep_colours = keep_colours_->GetValue() ? 1 : 0;
  v.use_max_normal_angle = use_normal_->GetValue() ? 1 : 0;
  if (!exchange_int(count_, 1, 0, &v.triangle_count) || !read_float(min_length_, &v.min_edge_length) ||
      !read_float(coeff_, &v.edge_length_coeff) || !read_float(deviation_, &v.max_deviation) ||
      !read_float(normal_, &v.max_normal_angle) || !read_float(open_angle_, &v.open_edge_angle) ||
      !read_float(texture_angle_, &v.texture_edge_angle) || !read_float(colour_angle_, &v.colour_edge_angle))
    return false;
  values = v;
  return true;
}

void CEdgeReduceDlg::OnMethod(int method) {
  if (!ReadControls()) {
    LoadControls();
    return;
  }
  values.method = method;
  values.use_edge_length = method == 0 ? 1 : 0;
  values.use_triangle_count = method == 1 ? 1 : 0;
  values.use_max_deviation = method == 2 ? 1 : 0;
  LoadControls();
}

void CEdgeReduceDlg::OnDefaults() {
  reduction_dialog_defaults(&values);
  LoadControls();
  OnMethod(0);
}

bool CEdgeReduceDlg::Accept() { return ReadControls(); }

// ---- Triangle edge bits ----

CEdgelineBitsDlg::CEdgelineBitsDlg() : wxDialog(nullptr, IDD_EDGELINE_BITS_DLG, "Triangle edge bits") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  static constexpr int kEdgeIds[3] = {IDC_ELB_E_EDGE_CHECK, IDC_ELB_E_START_CHECK, IDC_ELB_E_END_CHECK};
  static constexpr int kNeighbourIds[3] = {IDC_ELB_N_EDGE_CHECK, IDC_ELB_N_START_CHECK, IDC_ELB_N_END_CHECK};
  static constexpr int kTextIds[4] = {IDC_ELB_E_TR_VALUE, IDC_ELB_E_NUM_VALUE, IDC_ELB_N_TR_VALUE,
                                      IDC_ELB_N_NUM_VALUE};
  static const char* const kBits[3] = {"Edge", "Start", "End"};
  for (int side = 0; side < 2; ++side) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, side == 0 ? "Picked edge :" : "Neighbor edge :");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 4, 4);
    for (int k = 0; k < 2; ++k) {
      grid->Add(new wxStaticText(box, wxID_ANY, k == 0 ? "Edge tr :" : "Edge num :"));
      texts_[side * 2 + k] = new wxStaticText(box, kTextIds[side * 2 + k], "", wxDefaultPosition, wxSize(90, -1));
      grid->Add(texts_[side * 2 + k]);
    }
    group->Add(grid, 0, wxALL, 2);
    for (int k = 0; k < 3; ++k) {
      wxCheckBox*& b = side == 0 ? edge_box_[k] : neighbour_box_[k];
      b = new wxCheckBox(box, side == 0 ? kEdgeIds[k] : kNeighbourIds[k], kBits[k]);
      b->Disable();
      group->Add(b, 0, wxALL, 2);
    }
    columns->Add(group, 1, wxEXPAND | wxALL, 4);
  }
  top->Add(columns, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* set = new wxButton(this, IDC_ELB_SET_VALUES, "Set Values");
  set->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetValues(); });
  auto* quit = new wxButton(this, IDC_ELB_QUIT, "Quit");
  quit->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
    if (auto end = mesh_tool_dialog_hooks().edgeline_end_edge_bits) end();
  });
  buttons->Add(set, 0, wxALL, 4);
  buttons->Add(quit, 0, wxALL, 4);
  top->Add(buttons, 0, wxALIGN_CENTER);
  SetSizerAndFit(top);
  // The close box hides the window; the mode destroys it.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (e.CanVeto()) {
      e.Veto();
      Hide();
    } else {
      Destroy();
    }
  });
}

void CEdgelineBitsDlg::LoadControls() {
  const std::string* texts[4] = {&edge_triangle, &edge_number, &neighbour_triangle, &neighbour_number};
  for (int i = 0; i < 4; ++i) texts_[i]->SetLabel(wxString::FromUTF8(*texts[i]));
  for (int k = 0; k < 3; ++k) {
    edge_box_[k]->SetValue(edge[k] != 0);
    edge_box_[k]->Enable();
    neighbour_box_[k]->SetValue(neighbour[k] != 0);
    neighbour_box_[k]->Enable(has_neighbour != 0);
  }
}

void CEdgelineBitsDlg::OnSetValues() {
  for (int k = 0; k < 3; ++k) {
    edge[k] = edge_box_[k]->GetValue() ? 1 : 0;
    neighbour[k] = has_neighbour && neighbour_box_[k]->GetValue() ? 1 : 0;
  }
  if (auto set = mesh_tool_dialog_hooks().edgeline_set_edge_bits) set(edge, has_neighbour, neighbour);
}

namespace {
CEdgelineBitsDlg* g_edge_bits = nullptr;
}  // namespace

CEdgelineBitsDlg* edge_bits_window() { return g_edge_bits; }

void edge_bits_window_show() {
  if (!g_edge_bits) {
    g_edge_bits = new CEdgelineBitsDlg();
    g_edge_bits->Bind(wxEVT_DESTROY, [](wxWindowDestroyEvent& e) {
      if (e.GetEventObject() == g_edge_bits) g_edge_bits = nullptr;
      e.Skip();
    });
  }
  g_edge_bits->Show();
}

void edge_bits_window_set_values(const char* edge_triangle, const char* edge_number, int* edge_bit,
                                 int* start_bit, int* end_bit, int has_neighbour,
                                 const char* neighbour_triangle, const char* neighbour_number,
                                 int* neighbour_edge_bit, int* neighbour_start_bit, int* neighbour_end_bit) {
  CEdgelineBitsDlg* w = g_edge_bits;
  if (!w) return;
  auto bit = [](const int* b) { return b && *b ? 1 : 0; };
  w->edge_triangle = edge_triangle ? edge_triangle : "";
  w->edge_number = edge_number ? edge_number : "";
  w->edge[0] = bit(edge_bit);
  w->edge[1] = bit(start_bit);
  w->edge[2] = bit(end_bit);
  w->has_neighbour = has_neighbour ? 1 : 0;
  if (has_neighbour) {
    w->neighbour_triangle = neighbour_triangle ? neighbour_triangle : "";
    w->neighbour_number = neighbour_number ? neighbour_number : "";
    w->neighbour[0] = bit(neighbour_edge_bit);
    w->neighbour[1] = bit(neighbour_start_bit);
    w->neighbour[2] = bit(neighbour_end_bit);
  } else {
    w->neighbour_triangle.clear();
    w->neighbour_number.clear();
    for (int& b : w->neighbour) b = 0;
  }
  w->LoadControls();
}

void edge_bits_window_hide() {
  if (!g_edge_bits) return;
  CEdgelineBitsDlg* w = g_edge_bits;
  g_edge_bits = nullptr;
  w->Hide();
  w->Destroy();
}

// ---- Selection options ----

int poly_selection_flags(int position, int source, bool keep_old, bool invert, bool four_views,
                         bool four_panes, bool remove) {
  int flags = position == 1 ? kPolySelectOutside : position == 2 ? kPolySelectTouching : kPolySelectInside;
  if (source == 1) flags |= kPolySelectAllActive;
  if (keep_old) flags |= kPolySelectKeepOld;
  if (four_views && four_panes) flags |= kPolySelectFourViews;
  if (invert) flags |= kPolySelectInvert;
  if (remove) flags |= kPolySelectRemove;
  return flags;
}

PolySelectionDlg::PolySelectionDlg(bool four_panes)
    : AcceptDialog(IDD_POLYSELECTION_DIALOG, "Selection options"), four_panes_(four_panes) {
  auto* where = new wxStaticBoxSizer(wxVERTICAL, this, "Objects");
  static constexpr int kPositionIds[3] = {IDC_SELECT_INSIDE, IDC_SELECT_OUTSIDE, IDC_SELECT_TOUCHING};
  static const char* const kPositions[3] = {"Completely inside", "Completely outside", "Touching"};
  for (int i = 0; i < 3; ++i) {
    position_[i] = new wxRadioButton(where->GetStaticBox(), kPositionIds[i], kPositions[i], wxDefaultPosition,
                                     wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    where->Add(position_[i], 0, wxALL, 2);
  }
  body_->Add(where, 0, wxEXPAND | wxALL, 4);
  auto* which = new wxStaticBoxSizer(wxVERTICAL, this, "Source");
  static constexpr int kSourceIds[2] = {IDC_SELECT_ONLYVISIBLE, IDC_SELECT_ALLACTIVE};
  static const char* const kSources[2] = {"Only visible objects", "All active objects"};
  for (int i = 0; i < 2; ++i) {
    source_[i] = new wxRadioButton(which->GetStaticBox(), kSourceIds[i], kSources[i], wxDefaultPosition,
                                   wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    which->Add(source_[i], 0, wxALL, 2);
  }
  body_->Add(which, 0, wxEXPAND | wxALL, 4);
  remove_ = new wxCheckBox(this, IDC_SELECT_REMOVE, "Remove objects from selection");
  keep_old_ = new wxCheckBox(this, IDC_SELECT_KEEPOLD, "Keep old selection");
  invert_ = new wxCheckBox(this, IDC_SELECT_INVERT, "Invert selection result");
  four_views_ = new wxCheckBox(this, IDC_SELECT_FOURVIEWS, "Use four views");
  for (wxCheckBox* b : {remove_, keep_old_, invert_, four_views_}) body_->Add(b, 0, wxALL, 4);
  ButtonRow(true);
  EndLayout();
  // Not offered: both stay unchecked.
  four_views_->Hide();
  remove_->Hide();
  position_[0]->SetValue(true);
  source_[0]->SetValue(true);
  Layout();
  Fit();
}

bool PolySelectionDlg::Accept() {
  for (int i = 0; i < 3; ++i)
    if (position_[i]->GetValue()) position = i;
  source = source_[1]->GetValue() ? 1 : 0;
  flags = poly_selection_flags(position, source, keep_old_->GetValue(), invert_->GetValue(),
                               four_views_->GetValue(), four_panes_, remove_->GetValue());
  return true;
}

void install_mesh_tool_dialogs() {
  MeshToolDialogHooks& h = mesh_tool_dialog_hooks();
  h.edge_reduce = [](ReductionValues* v) {
    CEdgeReduceDlg dlg;
    dlg.values = *v;
    if (dlg.ShowModal() != wxID_OK) return 0;
    *v = dlg.values;
    return 1;
  };
  h.poly_selection = [](int* flags, bool four_panes) {
    PolySelectionDlg dlg(four_panes);
    if (dlg.ShowModal() != wxID_OK) return 0;
    *flags = dlg.flags;
    return 1;
  };
}
