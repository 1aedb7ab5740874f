#include "render/light_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/docview.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <string>

#include "core/alloc.h"
#include "core/shell.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "view/redraw.h"
#include "view/scene_file.h"
#include "view/shell_view.h"

namespace {

constexpr int IDC_LIGHTNEW_BTN = 31359, IDC_LIGHTDELETE_BTN = 31360, IDC_LIGHTCOPY_BTN = 31361;

double number_of(const wxString& text) {
  const std::string s = text.utf8_string();
  std::string_view v(s);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  double d = 0.0;
  std::from_chars(v.data(), v.data() + v.size(), d);
  return d;
}

wxString text_of(double v, int decimals) { return wxString::FromUTF8(fixed_text(v, decimals)); }

}  // namespace

CLightPage::CLightPage(wxWindow* parent) : wxPanel(parent, 10362) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListCtrl(this, 31353, wxDefaultPosition, wxSize(370, 120), wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->AppendColumn("Index", wxLIST_FORMAT_LEFT, 40);
  list_->AppendColumn("Type", wxLIST_FORMAT_LEFT, 60);
  list_->AppendColumn("On/Off", wxLIST_FORMAT_LEFT, 50);
  list_->AppendColumn("Position", wxLIST_FORMAT_LEFT, 200);
  top->Add(list_, 0, wxEXPAND | wxALL, 4);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [id, text] : {std::pair{IDC_LIGHTNEW_BTN, "New"}, std::pair{IDC_LIGHTDELETE_BTN, "Delete"},
                                 std::pair{IDC_LIGHTCOPY_BTN, "Copy"}})
    buttons->Add(new wxButton(this, id, text), 0, wxALL, 2);
  top->Add(buttons);

  light_ = new wxPanel(this);
  auto* grid = new wxFlexGridSizer(4, 4, 4);
  on_ = new wxRadioButton(light_, 31365, "ON", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  off_ = new wxRadioButton(light_, 31366, "OFF");
  grid->Add(on_);
  grid->Add(off_);
  type_ = new wxChoice(light_, 31368);
  type_->Append("positional");
  type_->Append("spot");
  grid->Add(type_);
  shadows_ = new wxCheckBox(light_, 31378, "Show shadows");
  grid->Add(shadows_);
  auto label = [this, grid](const char* t) { grid->Add(new wxStaticText(light_, wxID_ANY, t), 0, wxALIGN_CENTER_VERTICAL); };
  label("Intensity");
  intensity_ = Field(light_, 31311, &LightEditor::SetIntensity);
  grid->Add(intensity_);
  label("Attenuation");
  attenuation_ = Field(light_, 31345, &LightEditor::SetAttenuation);
  grid->Add(attenuation_);
  const int pos_ids[3] = {31333, 31339, 31341}, target_ids[3] = {31346, 31347, 31348};
  const char* axes[3] = {"X", "Y", "Z"};
  for (int k = 0; k < 3; ++k) {
    label((std::string("Position ") + axes[k]).c_str());
    position_[k] = AxisField(light_, pos_ids[k], k, false);
    grid->Add(position_[k]);
    label((std::string("Target ") + axes[k]).c_str());
    target_[k] = AxisField(light_, target_ids[k], k, true);
    grid->Add(target_[k]);
  }
  label("Angle");
  angle_ = Field(light_, 31355, &LightEditor::SetAngle);
  grid->Add(angle_);
  label("Exponent");
  exponent_ = Field(light_, 31357, &LightEditor::SetExponent);
  grid->Add(exponent_);
  auto* colour = new wxButton(light_, 30125, "Color ...");
  grid->Add(colour);
  light_->SetSizerAndFit(grid);
  top->Add(light_, 0, wxALL, 4);

  auto* scene = new wxFlexGridSizer(2, 4, 4);
  scene->Add(new wxStaticText(this, wxID_ANY, "Global ambient"), 0, wxALIGN_CENTER_VERTICAL);
  ambient_ = Field(this, 31385, &LightEditor::SetAmbient);
  scene->Add(ambient_);
  scene->Add(new wxStaticText(this, wxID_ANY, "Total intensity"), 0, wxALIGN_CENTER_VERTICAL);
  total_ = Field(this, 31388, &LightEditor::SetTotal);
  scene->Add(total_);
  top->Add(scene, 0, wxALL, 4);
  SetSizerAndFit(top);

  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { ShowRow(static_cast<int>(e.GetIndex())); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { ShowRow(-1); });
  button(IDC_LIGHTNEW_BTN)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (editor_.NewLight()) FillList(), Changed();
  });
  button(IDC_LIGHTDELETE_BTN)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (editor_.DeleteLight()) FillList(), Changed();
  });
  button(IDC_LIGHTCOPY_BTN)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (editor_.CopyLight()) FillList(), Changed();
  });
  on_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { editor_.SetOn(1), ShowLight(), Changed(); });
  off_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { editor_.SetOn(0), ShowLight(), Changed(); });
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    editor_.SetType(type_->GetSelection() == 1);
    ShowLight();
    Changed();
  });
  shadows_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { editor_.SetShadows(e.IsChecked()); });
  colour->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    RenderLight* l = editor_.current();
    if (!l) return;
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(static_cast<unsigned char>(l->color[0] * 255), static_cast<unsigned char>(l->color[1] * 255),
                            static_cast<unsigned char>(l->color[2] * 255)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxColour c = dialog.GetColourData().GetColour();
    const double rgb[3] = {c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0};
    editor_.SetColour(rgb);
    Changed();
  });
}

CLightPage::~CLightPage() { clear_render_lights(); }

wxButton* CLightPage::button(int id) const { return dynamic_cast<wxButton*>(FindWindow(id)); }

wxTextCtrl* CLightPage::Field(wxWindow* parent, int id, std::string (LightEditor::*store)(double)) {
  auto* t = new wxTextCtrl(parent, id, "", wxDefaultPosition, wxSize(90, -1));
  t->SetMaxLength(20);
  t->Bind(wxEVT_TEXT, [this, t, store](wxCommandEvent&) {
    if (showing_) return;
    const std::string bound = (editor_.*store)(number_of(t->GetValue()));
    if (!bound.empty()) {
      t->SetValue(wxString::FromUTF8(bound));
      return;
    }
    if (t == total_ || t == intensity_) {
      showing_ = true;
      if (t == intensity_) total_->ChangeValue(text_of(editor_.total(), 4));
      if (t == total_ && editor_.current()) intensity_->ChangeValue(text_of(editor_.current()->intensity, 3));
      showing_ = false;
    }
    Changed();
  });
  return t;
}

wxTextCtrl* CLightPage::AxisField(wxWindow* parent, int id, int axis, bool target) {
  auto* t = new wxTextCtrl(parent, id, "", wxDefaultPosition, wxSize(90, -1));
  t->SetMaxLength(20);
  t->Bind(wxEVT_TEXT, [this, t, axis, target](wxCommandEvent&) {
    if (showing_) return;
    const double v = number_of(t->GetValue());
    const std::string bound = target ? editor_.SetTarget(axis, v) : editor_.SetPosition(axis, v);
    if (!bound.empty()) {
      t->SetValue(wxString::FromUTF8(bound));
      return;
    }
    if (!target && editor_.selected() >= 0)
      list_->SetItem(editor_.selected(), 3, wxString::FromUTF8(editor_.RowTexts(editor_.selected())[3]));
    Changed();
  });
  return t;
}

void CLightPage::OnInitDialog() {
  editor_.Open(model_is_empty() ? nullptr : model_buffer);
  FillList();
}

void CLightPage::FillList() {
  list_->DeleteAllItems();
  for (int row = 0; row < editor_.count(); ++row) {
    const std::vector<std::string> texts = editor_.RowTexts(row);
    const long item = list_->InsertItem(row, wxString::FromUTF8(texts[0]));
    for (int c = 1; c < 4; ++c) list_->SetItem(item, c, wxString::FromUTF8(texts[static_cast<std::size_t>(c)]));
  }
  showing_ = true;
  ambient_->ChangeValue(text_of(get_ambient_light(), 4));
  total_->ChangeValue(text_of(editor_.total(), 4));
  showing_ = false;
  ShowRow(-1);
}

void CLightPage::ShowRow(int row) {
  editor_.Select(row);
  const bool any = editor_.current() != nullptr;
  button(IDC_LIGHTDELETE_BTN)->Enable(any);
  button(IDC_LIGHTCOPY_BTN)->Enable(any);
  light_->Show(any);
  if (any) ShowLight();
  Layout();
}

void CLightPage::ShowLight() {
  const RenderLight* l = editor_.current();
  if (!l) return;
  const int row = editor_.selected();
  const std::vector<std::string> texts = editor_.RowTexts(row);
  for (int c = 1; c < 4; ++c) list_->SetItem(row, c, wxString::FromUTF8(texts[static_cast<std::size_t>(c)]));
  showing_ = true;
  on_->SetValue(l->on != 0);
  off_->SetValue(l->on == 0);
  type_->SetSelection(l->type ? 1 : 0);
  shadows_->SetValue(l->shadows != 0);
  intensity_->ChangeValue(text_of(l->intensity, 3));
  attenuation_->ChangeValue(text_of(l->attenuation, 3));
  angle_->ChangeValue(text_of(l->angle, 3));
  exponent_->ChangeValue(text_of(l->exponent, 3));
  for (int k = 0; k < 3; ++k) {
    position_[k]->ChangeValue(text_of(l->position[k], 3));
    target_[k]->ChangeValue(text_of(l->target[k], 3));
    target_[k]->Enable(l->type != 0);
  }
  angle_->Enable(l->type != 0);
  exponent_->Enable(l->type != 0);
  total_->ChangeValue(text_of(editor_.total(), 4));
  showing_ = false;
}

void CLightPage::Changed() {
  if (auto_apply_) redraw_all_views("CLightPage");
}

void CLightPage::OnOK() {
  if (editor_.modified())
    if (wxDocument* doc = get_active_document()) doc->Modify(true);
  editor_.Ok();
}

void CLightPage::OnCancel() {
  editor_.Cancel();
  redraw_all_views("CLightPage::OnCancel");
}
