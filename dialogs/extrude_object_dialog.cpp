#include "dialogs/extrude_object_dialog.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cfloat>

#include "app/fix_dialogs.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/shell.h"
#include "dialogs/parameter_pages.h"
#include "model/front_utils.h"
#include "model/io/file_input.h"
#include "model/io/model_walk.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/units.h"

const int kExtrudeDirectionIds[8] = {30458, 30459, 30460, 30462, 30461, 30463, 30769, 30457};

namespace {

constexpr int IDS_PROP_EXTENTS = 41737;
constexpr double kThicknessLimit = 1e9;

}  // namespace

std::string extents_text(const float lo[3], const float hi[3], int unit, float* thickness) {
  float extent[3];
  for (int a = 0; a < 3; ++a) extent[a] = std::max(0.0f, hi[a] - lo[a]);
  *thickness = std::max({extent[0], extent[1], extent[2]}) / 100.0f;
  const std::string u = unit_name(unit);
  std::string text = interface_text(IDS_PROP_EXTENTS, "Extents:");
  const char* axes[3] = {"   X: ", "   Y: ", "   Z: "};
  for (int a = 0; a < 3; ++a) text += axes[a] + fixed_text(extent[a], 4) + " " + u;
  return text;
}

std::string selection_extents_text(float* thickness) {
  float lo[3], hi[3];
  int32_t* first = nullptr;
  selection_box(lo, hi, &first);
  return extents_text(lo, hi, first ? get_object_units(first) : model_units, thickness);
}

CExtrudeICSurfDialog::CExtrudeICSurfDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Extrude") {
  auto* body = new wxBoxSizer(wxVERTICAL);
  auto* size_box = new wxStaticBox(this, 30805, "Selected object size and units");
  auto* size_group = new wxStaticBoxSizer(size_box, wxVERTICAL);
  size_ = new wxTextCtrl(size_box, IDC_EXTRUDE_SIZE, "", wxDefaultPosition, wxSize(420, -1), wxTE_READONLY);
  size_group->Add(size_, 0, wxEXPAND | wxALL, 2);
  body->Add(size_group, 0, wxEXPAND | wxALL, 4);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* dir_box = new wxStaticBox(this, 31674, "Direction");
  auto* dir_group = new wxStaticBoxSizer(dir_box, wxVERTICAL);
  const char* names[8] = {"-X", "+X", "-Y", "+Y", "-Z", "+Z", "Normal", "Opposite"};
  for (int i = 0; i < 8; ++i) {
    directions_[i] = new wxRadioButton(dir_box, kExtrudeDirectionIds[i], names[i], wxDefaultPosition,
                                       wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    dir_group->Add(directions_[i], 0, wxALL, 1);
  }
  row->Add(dir_group, 0, wxALL, 4);
  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* close_box = new wxStaticBox(this, 30807, "Close both ends");
  auto* close_group = new wxStaticBoxSizer(close_box, wxVERTICAL);
  solid_ = new wxCheckBox(close_box, IDC_EXTRUDE_SOLID, "Yes, create solid");
  close_group->Add(solid_, 0, wxALL, 2);
  right->Add(close_group, 0, wxEXPAND | wxALL, 4);
  auto* thick = new wxBoxSizer(wxHORIZONTAL);
  thick->Add(new wxStaticText(this, 32450, "Extrude thickness :"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  thickness_ = new wxTextCtrl(this, IDC_EXTRUDE_THICKNESS, "");
  thick->Add(thickness_, 1, wxALL, 2);
  right->Add(thick, 0, wxEXPAND | wxALL, 4);
  right->Add(new wxStaticText(this, 32633, "(default 1/100 of the max extent)"), 0, wxALL, 4);
  row->Add(right, 1, wxEXPAND);
  body->Add(row, 0, wxEXPAND);
  add_ok_cancel_row(this, body);
  apply_dialog_texts(IDD_EXTRUDE_ICSURF, this);
  SetSizerAndFit(body);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        if (Accept()) EndModal(wxID_OK);
      },
      wxID_OK);
}

int CExtrudeICSurfDialog::ShowModal() {
  size_text = selection_extents_text(&thickness);
  size_->ChangeValue(wxString::FromUTF8(size_text));
  solid_->SetValue(close_both_ends != 0);
  thickness_->ChangeValue(wxString::FromUTF8(fixed_number_text(thickness, 6)));
  if (direction >= 0 && direction < 8) directions_[direction]->SetValue(true);
  return wxDialog::ShowModal();
}

bool CExtrudeICSurfDialog::Accept() {
  float v = 0.0f;
  if (!dialog_number_read(edit_text(thickness_), &v) || v < 0 || v > kThicknessLimit) {
    MsgBoxWarn("Please enter a number between 0 and 1000000000.");
    thickness_->SetFocus();
    return false;
  }
  thickness = v;
  close_both_ends = solid_->GetValue() ? 1 : 0;
  for (int i = 0; i < 8; ++i)
    if (directions_[i]->GetValue()) direction = i;
  return true;
}

void install_extrude_object_dialog() {
  fix_dialog_hooks().extrude_surface = [](int* direction, float* thickness, int* solid) {
    CExtrudeICSurfDialog d;
    d.direction = *direction;
    d.thickness = *thickness;
    d.close_both_ends = *solid;
    if (d.ShowModal() != wxID_OK) return 0;
    *direction = d.direction;
    *thickness = d.thickness;
    *solid = d.close_both_ends;
    return 1;
  };
}
