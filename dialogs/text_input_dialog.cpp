#include "dialogs/text_input_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fontdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>

#include "app/value_dialog_hooks.h"
#include "core/edition.h"
#include "core/shell.h"
#include "dialogs/parameter_pages.h"
#include "model/front_utils.h"
#include "model/io/file_input.h"
#include "model/io/model_walk.h"
#include "surfaces/font_outlines.h"
#include "surfaces/text_outlines.h"
#include "util/field_text.h"
#include "util/parse_number.h"
#include "view/scene.h"

namespace {

constexpr int kLeastPoints = 36;
constexpr int kMostPoints = 72;
constexpr const char* kNoFont = "<No font selected>";
constexpr const char* kDefaultFamily = "Arial";
constexpr const char* kNeedOutlines = "TrueType font required.";
constexpr const char* kNothing =
    "Your selections generate nothing, please select\neither curve, surface or triangle generation or allowed "
    "combination. ";

// Whether FreeType reads the family's font file as outlines.
bool family_has_outlines(const std::string& family) {
  const FontFile f = find_font_file(family);
  return !f.path.empty() && collect_text_outlines(f, U"", kLeastPoints) >= 0;
}

// The text the outlines are read for: the typed text, or codes 1 to 255.
std::u32string text_to_read(const TextInputValues& v) {
  if (!v.full_set) return utf8_to_chars(v.text);
  std::u32string all;
  for (int code = 1; code <= 255; ++code)
    if (const char32_t c = windows1252_char(code)) all += c;
  return all;
}

class CTrueTypeInput : public AcceptDialog {
 public:
  explicit CTrueTypeInput(const TextInputValues& v) : AcceptDialog(IDD_TRUETYPE_INPUT, "Text Input"), values(v) {
    const std::string unit = unit_name(model_units);
    auto* font_row = new wxBoxSizer(wxHORIZONTAL);
    font_row->Add(new wxStaticText(this, wxID_ANY, "Font :"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    font_name_ = new wxTextCtrl(this, IDC_TRUETYPE_FONTNAME, "", wxDefaultPosition, wxSize(220, -1), wxTE_READONLY);
    font_row->Add(font_name_, 1, wxALL, 2);
    font_row->Add(new wxButton(this, IDC_TRUETYPE_FONT, "Change Font"), 0, wxALL, 2);
    body_->Add(font_row, 0, wxEXPAND | wxALL, 2);

    auto* grid = new wxFlexGridSizer(3, 4, 6);
    size_ = add_field(grid, "Size :", IDC_TRUETYPE_SIZE, unit);
    height_ = add_field(grid, "Height :", IDC_TRUETYPE_HEIGHT, unit);
    point_label_ = new wxStaticText(this, wxID_ANY, "scale from");
    grid->Add(point_label_, 0, wxALIGN_CENTER_VERTICAL);
    points_ = new wxTextCtrl(this, IDC_TRUETYPE_POINTSIZE, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(points_);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "String :"), 0, wxALIGN_CENTER_VERTICAL);
    text_ = new wxTextCtrl(this, IDC_TRUETYPE_TEXT, "", wxDefaultPosition, wxSize(220, -1));
    grid->Add(text_, 1, wxEXPAND);
    grid->AddSpacer(0);
    body_->Add(grid, 0, wxALL, 6);

    full_ = new wxCheckBox(this, IDC_TRUETYPE_GEN_FULL, "Create full character set");
    body_->Add(full_, 0, wxALL, 4);
    show_position_ = new wxCheckBox(this, IDC_TRUETYPE_INTPOS, "Show position on surface");
    body_->Add(show_position_, 0, wxALL, 4);

    generate_ = new wxStaticBoxSizer(wxHORIZONTAL, this, "Generate");
    curves_ = new wxCheckBox(generate_->GetStaticBox(), IDC_TRUETYPE_GENCURVES, "Curves");
    surfaces_ = new wxCheckBox(generate_->GetStaticBox(), IDC_TRUETYPE_GENSURF, "Surfaces");
    triangles_ = new wxCheckBox(generate_->GetStaticBox(), IDC_TRUETYPE_TRIANGULATE, "Triangles");
    for (wxCheckBox* c : {curves_, surfaces_, triangles_}) generate_->Add(c, 0, wxALL, 4);
    groups_ = new wxStaticBoxSizer(wxHORIZONTAL, this, "Groups");
    separate_ = new wxRadioButton(groups_->GetStaticBox(), IDC_TRUETYPE_SEP_GRP, "separate", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
    one_ = new wxRadioButton(groups_->GetStaticBox(), IDC_TRUETYPE_ONE_GRP, "one");
    groups_->Add(separate_, 0, wxALL, 4);
    groups_->Add(one_, 0, wxALL, 4);
    auto* choices = new wxBoxSizer(wxHORIZONTAL);
    choices->Add(generate_, 0, wxALL, 4);
    choices->Add(groups_, 0, wxALL, 4);
    body_->Add(choices);
    ButtonRow(true);

    // Editions without the generation choices show neither them nor the
    // point size.
    if (edition_number() == 2 || IsMvpEdition()) {
      choices->ShowItems(false);
      full_->Hide();
      point_label_->Hide();
      points_->Hide();
    }
    EndLayout();

    // Without a chosen font the dialog opens on Arial (or what fontconfig
    // gives for it).
    if (values.family.empty() && family_has_outlines(kDefaultFamily)) values.family = kDefaultFamily;
    values.point_size = std::clamp(values.point_size, kLeastPoints, kMostPoints);
    points_->ChangeValue(std::to_string(values.point_size));
    size_->ChangeValue(fixed_text(1.0, 2));
    height_->ChangeValue(fixed_text(values.height, 2));
    text_->ChangeValue(wxString::FromUTF8(values.text));
    font_name_->ChangeValue(values.family.empty() ? wxString(kNoFont) : wxString::FromUTF8(values.family));
    show_position_->SetValue(scene_has_visible_objects() != 0);
    curves_->SetValue(values.curves != 0);
    surfaces_->SetValue(values.surfaces != 0);
    triangles_->SetValue(values.triangles != 0);
    (values.one_group ? one_ : separate_)->SetValue(true);
    full_->SetValue(values.full_set != 0);
    text_->Enable(!values.full_set);

    triangles_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      if (!triangles_->GetValue()) return;
      curves_->SetValue(false);
      surfaces_->SetValue(false);
      separate_->SetValue(true);
    });
    for (wxCheckBox* c : {curves_, surfaces_})
      c->Bind(wxEVT_CHECKBOX, [this, c](wxCommandEvent&) {
        if (c->GetValue() && triangles_->GetValue()) triangles_->SetValue(false);
      });
    one_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      if (!triangles_->GetValue()) return;
      triangles_->SetValue(false);
      surfaces_->SetValue(true);
    });
    full_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { text_->Enable(!full_->GetValue()); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChangeFont(); }, IDC_TRUETYPE_FONT);
  }
  TextInputValues values;

 protected:
  bool Accept() override {
    if (!curves_->GetValue() && !surfaces_->GetValue() && !triangles_->GetValue()) {
      MsgBoxOk(kNothing);
      return false;
    }
    float size = 0.0f, height = 0.0f;
    if (!dialog_number_read(edit_text(size_), &size)) return refuse(size_);
    if (!dialog_number_read(edit_text(height_), &height)) return refuse(height_);
    values.size = size;
    values.height = height;
    values.text = edit_text(text_);
    values.full_set = full_->GetValue() ? 1 : 0;
    values.curves = curves_->GetValue() ? 1 : 0;
    values.surfaces = surfaces_->GetValue() ? 1 : 0;
    values.triangles = triangles_->GetValue() ? 1 : 0;
    values.one_group = one_->GetValue() ? 1 : 0;
    values.show_position = show_position_->GetValue() ? 1 : 0;
    values.glyphs = 0;
    const std::u32string text = text_to_read(values);
    if (!text.empty() && !values.family.empty()) {
      const int n = collect_text_outlines(find_font_file(values.family), text, values.point_size);
      values.glyphs = std::max(n, 0);
    }
    return true;
  }

 private:
  wxTextCtrl* add_field(wxFlexGridSizer* grid, const char* label, int id, const std::string& unit) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(this, id, "");
    grid->Add(edit);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(unit)), 0, wxALIGN_CENTER_VERTICAL);
    return edit;
  }
  static bool refuse(wxTextCtrl* edit) {
    MsgBoxWarn("Please enter a number.");
    edit->SetFocus();
    return false;
  }
  // The toolkit's chooser limits neither fonts nor sizes: a face FreeType
  // cannot read as outlines is refused and the chooser opens again; the
  // size is clamped to 36 to 72 points.
  void ChangeFont() {
    wxFontData data;
    wxFont current(wxFontInfo(values.point_size).FaceName(wxString::FromUTF8(values.family)));
    data.SetInitialFont(current);
    data.SetRange(kLeastPoints, kMostPoints);
    for (;;) {
      wxFontDialog chooser(this, data);
      if (chooser.ShowModal() != wxID_OK) return;
      data = chooser.GetFontData();
      const wxFont chosen = data.GetChosenFont();
      const std::string family(chosen.GetFaceName().utf8_str());
      if (!family_has_outlines(family)) {
        MsgBoxWarn(kNeedOutlines);
        continue;
      }
      values.family = family;
      values.point_size = std::clamp(chosen.GetPointSize(), kLeastPoints, kMostPoints);
      font_name_->ChangeValue(wxString::FromUTF8(family));
      points_->ChangeValue(std::to_string(values.point_size));
      return;
    }
  }

  wxTextCtrl *font_name_, *size_, *height_, *points_, *text_;
  wxStaticText* point_label_;
  wxCheckBox *full_, *show_position_, *curves_, *surfaces_, *triangles_;
  wxStaticBoxSizer *generate_, *groups_;
  wxRadioButton *separate_, *one_;
};

}  // namespace

int text_input_dialog(TextInputValues* values) {
  CTrueTypeInput dialog(*values);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *values = dialog.values;
  return 1;
}
