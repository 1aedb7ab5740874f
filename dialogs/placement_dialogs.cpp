#include "dialogs/placement_dialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "app/menus.h"
#include "app/number_fields.h"
#include "app/selection_size.h"
#include "app/settings_ids.h"
#include "view/model_lines_overlay.h"
#include "dialogs/view_corner.h"
#include "model/operation_values.h"
#include "model/ops/connect_pins.h"
#include "util/parse_number.h"
#include "view/overlays.h"
#include "view/redraw.h"

namespace {

constexpr float kMarkerColour[3] = {1.0f, 0.0f, 0.0f};
constexpr const char* kInstructions =
    "Please position cross hair pointer on target shell and identify connector location(s) with the left "
    "mouse button, before proceeding";
constexpr const char* kConnectOkHint = "Press OK when all connectors are positioned.";

std::array<PlacementState, 2> g_state;
int g_drain_shape = 0;  // kept for the run

RecentValues& hole_scale_recent() {
  static RecentValues list;
  return list;
}

bool valid_kind(int kind) { return kind == kPlaceConnectors || kind == kPlaceDrainHoles; }

// The number the text starts with, else old.
double number_or(const std::string& text, double old) {
  double v = 0.0;
  return parse_real(text, &v) ? v : old;
}

void end_picking() {
  if (placement_tool_hooks().end_picking) placement_tool_hooks().end_picking();
}

void redraw() { redraw_all_views("CPlacementDialog"); }

// Each pane of the pass: the open window's positions.
void draw_positions() {
  for (int kind : {kPlaceConnectors, kPlaceDrainHoles})
    if (g_state[static_cast<std::size_t>(kind)].open) {
      show_model_lines(kOverlayPlacementMarks, placement_marker_lines(kind), kMarkerColour);
      return;
    }
  show_model_lines(kOverlayPlacementMarks, {}, kMarkerColour);
}

class PlacementDialog;
std::array<PlacementDialog*, 2> g_window{};

class PlacementDialog : public wxDialog {
 public:
  explicit PlacementDialog(int kind)
      : wxDialog(nullptr, kind == kPlaceConnectors ? IDD_CONNECT_MODELS_DLG : IDD_DRAIN_HOLE,
                 kind == kPlaceConnectors ? "Connect models" : "Drain Hole", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU),
        kind_(kind) {
    auto* body = new wxBoxSizer(wxVERTICAL);
    if (kind == kPlaceConnectors)
      BuildConnect(body);
    else
      BuildDrain(body);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_ = new wxButton(this, wxID_OK, "OK");
    buttons->Add(ok_, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_PLACEMENT_HELP, "Help"), 0, wxALL, 4);
    body->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(body);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    const char* topic = kind == kPlaceConnectors ? "connectors" : "drain_hole";
    Bind(wxEVT_BUTTON, [topic](wxCommandEvent&) { OpenHelpPage(topic); }, IDC_PLACEMENT_HELP);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
  }

  // Kept hidden between uses: it must not keep the program running once the
  // main frame has gone.
  bool ShouldPreventAppExit() const override { return false; }

  // The window's initialisation: the state loaded, then shown in the controls.
  void Open() {
    placement_open(kind_);
    ToControls();
    place_at_view_corner(this);
    Show();
    redraw();
  }

  // The fields as the state has them.
  void ToControls() {
    // Filling the combos sends their text events: not read back meanwhile.
    loading_ = true;
    const PlacementState& s = placement_state(kind_);
    const PlacementFields& f = s.fields;
    size_->ChangeValue(wxString::FromUTF8(s.size_text));
    if (kind_ == kPlaceConnectors) {
      if (f.type >= 0 && f.type < 3) radio_[f.type]->SetValue(true);
      Fill(diameter_combo_, field_recent_values(stg::STG_CONNECT_DIA), f.diameter);
      Fill(length_, field_recent_values(stg::STG_CONNECT_LEN), f.length);
      Fill(scale_, hole_scale_recent(), f.scale);
      length_->Enable(connector_length_enabled(f.type));
    } else {
      diameter_text_->ChangeValue(f.diameter);
      thickness_->ChangeValue(f.thickness);
      scale_flag_->SetValue(f.scale_flag != 0);
      if (f.type == 0 || f.type == 1) radio_[f.type]->SetValue(true);
    }
    ok_->Enable(placement_ok_enabled(kind_));
    loading_ = false;
  }

 private:
  void BuildConnect(wxBoxSizer* body) {
    auto* types = new wxStaticBoxSizer(wxVERTICAL, this, "Connector Type");
    static constexpr int kIds[3] = {IDC_CONNECT_CYLINDER, IDC_CONNECT_CONE, IDC_CONNECT_SPHERE};
    static constexpr const char* kTexts[3] = {"Cylinder", "Cone", "Sphere"};
    for (int i = 0; i < 3; ++i) {
      radio_[i] = new wxRadioButton(types->GetStaticBox(), kIds[i], kTexts[i], wxDefaultPosition, wxDefaultSize,
                                    i == 0 ? wxRB_GROUP : 0);
      types->Add(radio_[i], 0, wxALL, 2);
      Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { FromControls(); }, kIds[i]);
    }
    body->Add(types, 0, wxEXPAND | wxALL, 4);
    auto* sizes = new wxStaticBoxSizer(wxVERTICAL, this, "Connector Size");
    const auto combo = [&](int id, const char* label) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(new wxStaticText(sizes->GetStaticBox(), wxID_ANY, label, wxDefaultPosition, wxSize(90, -1)), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 2);
      auto* c = new wxComboBox(sizes->GetStaticBox(), id, "", wxDefaultPosition, wxSize(110, -1));
      row->Add(c, 0, wxALL, 2);
      sizes->Add(row);
      Bind(wxEVT_TEXT, [this](wxCommandEvent&) { FromControls(); }, id);
      Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { FromControls(); }, id);
      return c;
    };
    diameter_combo_ = combo(IDC_CONNECT_DIA, "Diameter :");
    length_ = combo(IDC_CONNECT_LEN, "Length :");
    scale_ = combo(IDC_CONNECT_SCALE, "Scale hole :");
    sizes->Add(new wxStaticText(sizes->GetStaticBox(), wxID_ANY, "(default 1/10 of the max extent)"), 0, wxALL, 2);
    body->Add(sizes, 0, wxEXPAND | wxALL, 4);
    AddSizeBox(body, IDC_CONNECT_SIZE);
    auto* hint = new wxStaticText(this, wxID_ANY, kInstructions);
    hint->Wrap(360);
    body->Add(hint, 0, wxALL, 4);
    body->Add(new wxStaticText(this, wxID_ANY, kConnectOkHint), 0, wxALL, 4);
  }

  void BuildDrain(wxBoxSizer* body) {
    const auto field = [&](int id, const char* label) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxSize(110, -1)), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 2);
      auto* t = new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(110, -1));
      row->Add(t, 0, wxALL, 2);
      body->Add(row);
      Bind(wxEVT_TEXT, [this](wxCommandEvent&) { FromControls(); }, id);
      return t;
    };
    diameter_text_ = field(IDC_DRAIN_DIA, "Diameter:");
    thickness_ = field(IDC_DRAIN_THICKNESS, "Wall thickness:");
    scale_flag_ = new wxCheckBox(this, IDC_DRAIN_SCALE, "Scale");
    scale_flag_->Hide();
    body->Add(scale_flag_, 0, wxALL, 2);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      FromControls();
      operation_values().print.drain_scale = placement_state(kind_).fields.scale_flag;
    }, IDC_DRAIN_SCALE);
    auto* shapes = new wxBoxSizer(wxHORIZONTAL);
    radio_[0] = new wxRadioButton(this, IDC_DRAIN_SQUARE, "Square", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    radio_[1] = new wxRadioButton(this, IDC_DRAIN_ROUND, "Round");
    shapes->Add(radio_[0], 0, wxALL, 2);
    shapes->Add(radio_[1], 0, wxALL, 2);
    body->Add(shapes);
    AddSizeBox(body, IDC_DRAIN_SIZE);
    body->Add(new wxStaticText(this, wxID_ANY, kInstructions), 0, wxALL, 4);
  }

  void AddSizeBox(wxBoxSizer* body, int id) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Selected object size and units");
    size_ = new wxTextCtrl(box->GetStaticBox(), id, "", wxDefaultPosition, wxSize(380, -1), wxTE_READONLY);
    box->Add(size_, 0, wxEXPAND | wxALL, 2);
    body->Add(box, 0, wxEXPAND | wxALL, 4);
  }

  static void Fill(wxComboBox* combo, const RecentValues& recent, const std::string& text) {
    combo->Clear();
    FillComboWithFloats(combo, std::span<const float>(recent.values, static_cast<std::size_t>(recent.count)));
    combo->ChangeValue(wxString::FromUTF8(text));
  }

  // The controls into the state; the marker size follows the diameter.
  void FromControls() {
    if (loading_) return;
    PlacementFields& f = placement_state(kind_).fields;
    if (kind_ == kPlaceConnectors) {
      for (int i = 0; i < 3; ++i)
        if (radio_[i]->GetValue()) f.type = i;
      f.length = length_->GetValue().utf8_string();
      f.scale = scale_->GetValue().utf8_string();
      length_->Enable(connector_length_enabled(f.type));
      placement_set_diameter(kind_, diameter_combo_->GetValue().utf8_string());
    } else {
      f.type = radio_[1]->GetValue() ? 1 : 0;
      f.thickness = thickness_->GetValue().utf8_string();
      f.scale_flag = scale_flag_->GetValue() ? 1 : 0;
      placement_set_diameter(kind_, diameter_text_->GetValue().utf8_string());
    }
    redraw();
  }

  void OnOk() {
    FromControls();
    placement_ok(kind_);
  }
  void OnCancel() { placement_cancel(kind_); }

  int kind_;
  bool loading_ = false;
  wxRadioButton* radio_[3] = {};
  wxComboBox* diameter_combo_ = nullptr;
  wxComboBox* length_ = nullptr;
  wxComboBox* scale_ = nullptr;
  wxTextCtrl* diameter_text_ = nullptr;
  wxTextCtrl* thickness_ = nullptr;
  wxCheckBox* scale_flag_ = nullptr;
  wxTextCtrl* size_ = nullptr;
  wxButton* ok_ = nullptr;
};

PlacementDialog* window(int kind) {
  if (!valid_kind(kind)) return nullptr;
  PlacementDialog*& w = g_window[static_cast<std::size_t>(kind)];
  if (!w) w = new PlacementDialog(kind);
  return w;
}

// The window shows the state after a change from outside it.
void refresh_window(int kind) {
  if (valid_kind(kind) && g_window[static_cast<std::size_t>(kind)])
    g_window[static_cast<std::size_t>(kind)]->ToControls();
}

}  // namespace

PlacementState& placement_state(int kind) {
  return g_state[static_cast<std::size_t>(kind == kPlaceDrainHoles ? kPlaceDrainHoles : kPlaceConnectors)];
}

void placement_open(int kind) {
  PlacementState& s = placement_state(kind);
  PlacementFields& f = s.fields;
  s.end_state = kPlacementRunning;
  s.open = true;
  PrintPrepValues& pp = operation_values().print;
  if (kind == kPlaceConnectors) {
    pp.connect_scale = 0;
    f = PlacementFields{};
    const int radio = connector_radio_of_code(pp.connect_type);
    if (radio >= 0) f.type = radio;
    const bool proposed = s.proposal >= 0.0f;
    f.diameter = combo_number_text(proposed ? s.proposal : pp.connect_diameter);
    f.length = combo_number_text(proposed ? s.proposal : pp.connect_length);
    f.scale = combo_number_text(connect_hole_scale());
    s.marker_size = proposed ? s.proposal : pp.connect_diameter;
    s.proposal = -1.0f;
  } else {
    float largest = 0.0f;
    s.size_text = selection_size_text(&largest);
    const float proposal = largest / 10.0f;
    f = PlacementFields{};
    f.type = g_drain_shape;
    f.diameter = combo_number_text(proposal);
    f.thickness = combo_number_text(proposal);
    f.scale_flag = pp.drain_scale;
    s.marker_size = proposal;
  }
}

int placement_toggle(int kind, const double v[6]) {
  PlacementState& s = placement_state(kind);
  std::unique_ptr<PlacementPosition>* link = &s.head;
  const float size = static_cast<float>(s.marker_size);
  for (; *link; link = &(*link)->next) {
    const PlacementPosition& p = **link;
    const float d = std::hypot(static_cast<float>(p.v[0]) - static_cast<float>(v[0]),
                               static_cast<float>(p.v[1]) - static_cast<float>(v[1]),
                               static_cast<float>(p.v[2]) - static_cast<float>(v[2]));
    if (d < size) {
      *link = std::move((*link)->next);
      refresh_window(kind);
      return 1;
    }
  }
  *link = std::make_unique<PlacementPosition>();
  std::copy(v, v + 6, (*link)->v);
  refresh_window(kind);
  return 1;
}

int placement_count(int kind) {
  int n = 0;
  for (const PlacementPosition* p = placement_state(kind).head.get(); p; p = p->next.get()) ++n;
  return n;
}

bool placement_ok_enabled(int kind) { return placement_state(kind).head != nullptr; }

void placement_set_diameter(int kind, const std::string& text) {
  PlacementState& s = placement_state(kind);
  s.fields.diameter = text;
  s.marker_size = number_or(text, s.marker_size);
}

void placement_ok(int kind) {
  PlacementState& s = placement_state(kind);
  const PlacementFields& f = s.fields;
  PrintPrepValues& pp = operation_values().print;
  if (kind == kPlaceConnectors) {
    pp.connect_type = connector_type_code(f.type);
    pp.connect_diameter = static_cast<float>(number_or(f.diameter, pp.connect_diameter));
    pp.connect_length = static_cast<float>(number_or(f.length, pp.connect_length));
    connect_hole_scale() = static_cast<float>(number_or(f.scale, connect_hole_scale()));
    push_recent_value(pp.connect_diameter, field_recent_values(stg::STG_CONNECT_DIA));
    push_recent_value(pp.connect_length, field_recent_values(stg::STG_CONNECT_LEN));
    push_recent_value(connect_hole_scale(), hole_scale_recent());
  } else {
    pp.drain_diameter = static_cast<float>(number_or(f.diameter, pp.drain_diameter));
    pp.drain_thickness = static_cast<float>(number_or(f.thickness, pp.drain_thickness));
    g_drain_shape = f.type;
    s.marker_size = pp.drain_diameter;
  }
  s.end_state = kPlacementOk;
  end_picking();
}

void placement_cancel(int kind) {
  placement_state(kind).end_state = kPlacementCancel;
  end_picking();
}

void placement_free(int kind) {
  PlacementState& s = placement_state(kind);
  // Unlinked one by one: a long list must not recurse.
  while (s.head) s.head = std::move(s.head->next);
  refresh_window(kind);
}

void placement_close(int kind) {
  placement_state(kind).open = false;
  placement_free(kind);
  if (valid_kind(kind) && g_window[static_cast<std::size_t>(kind)]) g_window[static_cast<std::size_t>(kind)]->Hide();
  redraw();
}

std::vector<float> placement_marker_lines(int kind) {
  const PlacementState& s = placement_state(kind);
  const float h = static_cast<float>(s.marker_size) / 2.0f;
  const float q = static_cast<float>(s.marker_size) / 8.0f;
  std::vector<float> out;
  for (const PlacementPosition* p = s.head.get(); p; p = p->next.get()) {
    const float c[3] = {static_cast<float>(p->v[0]), static_cast<float>(p->v[1]), static_cast<float>(p->v[2])};
    // Corners by bits: x (1), y (2), z (4); an edge joins corners one bit apart.
    const auto corner = [&](int bits, int k) { return c[k] + ((bits >> k) & 1 ? h : -h); };
    for (int a = 0; a < 8; ++a)
      for (int k = 0; k < 3; ++k) {
        const int b = a | (1 << k);
        if (b == a) continue;
        for (int j = 0; j < 3; ++j) out.push_back(corner(a, j));
        for (int j = 0; j < 3; ++j) out.push_back(corner(b, j));
      }
    for (int k = 0; k < 3; ++k)
      for (float side : {-q, q})
        for (int j = 0; j < 3; ++j) out.push_back(c[j] + (j == k ? side : 0.0f));
  }
  return out;
}

bool IsPlacementDialogOpen(int kind) { return placement_state(kind).open; }

wxDialog* placement_window(int kind) { return window(kind); }

void install_placement_dialogs() {
  PlacementToolHooks& h = placement_tool_hooks();
  h.set_size_text = [](int kind, const std::string& text) { placement_state(kind).size_text = text; };
  h.propose_size = [](int kind, float value) { placement_state(kind).proposal = value; };
  h.create = [](int kind) {
    PlacementDialog* w = window(kind);
    if (!w) return false;
    w->Open();
    return true;
  };
  h.toggle_position = [](int kind, const double v[6]) {
    const int done = placement_toggle(kind, v);
    redraw();
    return done;
  };
  h.first_position = [](int kind) -> const PlacementPosition* { return placement_state(kind).head.get(); };
  h.free_positions = placement_free;
  h.end_state = [](int kind) { return placement_state(kind).end_state; };
  h.destroy = placement_close;
  h.drain_shape = [] { return g_drain_shape; };
  overlay_providers().draw_placement_positions = draw_positions;
}
