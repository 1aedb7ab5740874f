#include "dialogs/file_output_options.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

#include "app/language.h"
#include "app/settings_ids.h"
#include "app/window_texts.h"
#include "formats/export_options.h"
#include "model/io/file_input.h"
#include "model/front_utils.h"
#include "model/operation_values.h"
#include "util/parse_number.h"
#include "view/display_values.h"

namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }

void ok_cancel_row(wxDialog* d, wxBoxSizer* col) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(d, wxID_OK, "OK");
  ok->SetDefault();
  row->Add(ok, 0, wxALL, 5);
  row->Add(new wxButton(d, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  col->Add(row, 0, wxALIGN_RIGHT);
  d->SetSizerAndFit(col);
}

// A radio pair for an int member: value 0 the first button, 1 the second.
void radio_pair(wxDialog* d, wxBoxSizer* col, const char* title, int first_id, const char* first,
                int second_id, const char* second, int* member) {
  col->Add(new wxStaticText(d, wxID_ANY, title), 0, wxLEFT | wxTOP, 6);
  auto* a = new wxRadioButton(d, first_id, first, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* b = new wxRadioButton(d, second_id, second);
  col->Add(a, 0, wxLEFT, 14);
  col->Add(b, 0, wxLEFT, 14);
  (*member ? b : a)->SetValue(true);
  a->Bind(wxEVT_RADIOBUTTON, [member](wxCommandEvent&) { *member = 0; });
  b->Bind(wxEVT_RADIOBUTTON, [member](wxCommandEvent&) { *member = 1; });
}

void check(wxDialog* d, wxBoxSizer* col, int id, const char* label, int* member) {
  auto* c = new wxCheckBox(d, id, label);
  c->SetValue(*member != 0);
  col->Add(c, 0, wxALL, 4);
  c->Bind(wxEVT_CHECKBOX, [member, c](wxCommandEvent&) { *member = c->GetValue() ? 1 : 0; });
}

}  // namespace

// ---- Options ----

StlOutputChoice stl_output_load() {
  const OperationValues& ov = operation_values();
  const DisplayValues& dv = display_values();
  return {ov.stl_separate, ov.stl_ascii, dv.stl_colours[2], dv.stl_colours[4]};
}

void stl_output_store(const StlOutputChoice& c) {
  operation_values().stl_separate = c.separate_files;
  operation_values().stl_ascii = c.text_format;
  display_values().stl_colours[2] = c.colours;
  display_values().stl_colours[4] = c.inverted_rgb;
}

DxfOutputChoice dxf_output_load() {
  DxfOutputChoice c;
  dxf_out_options_get(&c.header, &c.layers_by_materials, &c.all_to_entities, &c.polyface_mesh,
                      &c.tables, &c.separate_arcs_lines);
  return c;
}

void dxf_output_store(const DxfOutputChoice& c) {
  dxf_out_options_set(c.header, c.layers_by_materials, c.all_to_entities, c.polyface_mesh,
                      c.tables, c.separate_arcs_lines);
}

RecentValues& iges_trim_tolerances() {
  RecentValues& list = field_recent_values(stg::STG_IGES_OUT_TRIM_TOL);
  if (list.count == 0) push_recent_value(0.0f, list);
  return list;
}

IgesOutputChoice iges_output_load() {
  const IgesOutOptions& o = iges_out_options();
  IgesOutputChoice c;
  c.flags = o.flag;
  c.surface_form = o.surface_form;
  c.trim_form = o.trim_form;
  c.tolerance = o.trim_tolerance;
  c.tolerance_text = fixed_number_text(o.trim_tolerance);
  const RecentValues& list = iges_trim_tolerances();
  for (int i = 0; i < list.count && i < kRecentValuesMax; ++i)
    c.tolerance_list.push_back(fixed_number_text(list.values[i]));
  return c;
}

void iges_output_store(IgesOutputChoice& c) {
  IgesOutOptions& o = iges_out_options();
  o.flag = c.flags;
  o.surface_form = c.surface_form;
  o.trim_form = c.trim_form;
  double v = 0.0;
  if (parse_real(c.tolerance_text, &v)) o.trim_tolerance = static_cast<float>(v);
  c.tolerance = o.trim_tolerance;
  push_recent_value(c.tolerance, iges_trim_tolerances());
}

// ---- Dialogs ----

CFileOutSTL::CFileOutSTL(wxWindow* parent)
    : wxDialog(parent, IDD_FILE_OUTPUT_STL, "STL Output Options"), choice(stl_output_load()) {
  auto* col = new wxBoxSizer(wxVERTICAL);
  check(this, col, IDC_STLFORMAT_SEPARATE, "Separate files", &choice.separate_files);
  check(this, col, IDC_STLFORMAT_ASCII, "ASCII", &choice.text_format);
  check(this, col, IDC_STLFORMAT_COLORS, "Color information", &choice.colours);
  check(this, col, IDC_STLFORMAT_COLORS_INVRGB, "Inverted RGB", &choice.inverted_rgb);
  ok_cancel_row(this, col);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_FILE_OUTPUT_STL, texts);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    stl_output_store(choice);
    EndModal(wxID_OK);
  }, wxID_OK);
}

CFileOutDxf::CFileOutDxf(wxWindow* parent)
    : wxDialog(parent, IDD_FILE_OUTPUT_DXF, "Dialog"), choice(dxf_output_load()) {
  auto* col = new wxBoxSizer(wxVERTICAL);
  check(this, col, IDC_DXF_DOHEADER, "Include header", &choice.header);
  check(this, col, IDC_DXF_DOTABLES, "Include tables", &choice.tables);
  check(this, col, IDC_DXF_SEPARCLINES, "Separate arcs/lines", &choice.separate_arcs_lines);
  check(this, col, IDC_DXF_ALLTOENT, "Store all to entities section", &choice.all_to_entities);
  radio_pair(this, col, "Separate DXF layers by", IDC_DXF_LAYERS_ELEM, "Elements",
             IDC_DXF_LAYERS_MATER, "Materials", &choice.layers_by_materials);
  radio_pair(this, col, "Store faceted model as", IDC_DXF_FACETED_3DFACE, "3Dfaces",
             IDC_DXF_FACETED_POLYFMESH, "Polyface mesh", &choice.polyface_mesh);
  ok_cancel_row(this, col);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_FILE_OUTPUT_DXF, texts);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    dxf_output_store(choice);
    EndModal(wxID_OK);
  }, wxID_OK);
}

CFileOutIges::CFileOutIges(wxWindow* parent)
    : wxDialog(parent, IDD_FILE_OUTPUT_IGES, "Iges Output Options"), choice(iges_output_load()) {
  auto* col = new wxBoxSizer(wxVERTICAL);
  radio_pair(this, col, "Flags", IDC_IGES_DEFAULT, "Default", IDC_IGES_EXPLICIT, "Explicit",
             &choice.flags);
  radio_pair(this, col, "Surface representation", IDC_IGES_PARAM_SPLINES, "Parametric Splines",
             IDC_IGES_RAT_BSPLINES, "Rational B-splines", &choice.surface_form);
  radio_pair(this, col, "Trim representation", IDC_IGES_TRIM_POLYLINES, "Polylines",
             IDC_IGES_TRIM_SPLINES, "Splines, tolerance", &choice.trim_form);
  auto* tol = new wxComboBox(this, IDC_IGES_TRIM_TOL, wx(choice.tolerance_text));
  for (const std::string& s : choice.tolerance_list) tol->Append(wx(s));
  tol->SetValue(wx(choice.tolerance_text));
  col->Add(tol, 0, wxLEFT, 30);
  ok_cancel_row(this, col);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_FILE_OUTPUT_IGES, texts);
  Bind(wxEVT_BUTTON, [this, tol](wxCommandEvent&) {
    choice.tolerance_text = std::string(tol->GetValue().utf8_str());
    iges_output_store(choice);
    EndModal(wxID_OK);
  }, wxID_OK);
}

bool run_file_output_options(int file_type, wxWindow* parent) {
  switch (file_type) {
    case FT_STL: {
      CFileOutSTL dialog(parent);
      return dialog.ShowModal() == wxID_OK;
    }
    case FT_DXF: {
      CFileOutDxf dialog(parent);
      return dialog.ShowModal() == wxID_OK;
    }
    case FT_IGES: {
      CFileOutIges dialog(parent);
      return dialog.ShowModal() == wxID_OK;
    }
    default: return false;
  }
}

void install_file_output_options() { output_options_hooks().run = run_file_output_options; }
