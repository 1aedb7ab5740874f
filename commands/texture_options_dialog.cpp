#include "commands/texture_options_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/language.h"
#include "app/window_texts.h"
#include "app/settings_store.h"
#include "commands/texture_form_commands.h"
#include "texture/texture_apply.h"
#include "util/field_text.h"

CTextureOptionsDlg* activeTextureOptionsDlg = nullptr;

namespace {

constexpr int kPosX = 1990, kPosY = 1991;
constexpr int kTemplate = 10856;
const char* const kTitle = "Advanced Texture Mapping Options";

// A control of the template: id, kind, text, place and size in dialog units.
enum class Kind { kBox, kLabel, kRadio, kRadioFirst, kCheck, kEdit, kButton };
struct Control {
  int id;
  Kind kind;
  const char* text;
  int x, y, w, h;
  const char* tip;
};
// Radio groups start at their first button, in this order.
constexpr Control kControls[] = {
    {IDC_TXO_PROJECTION_FRAME, Kind::kBox, "Texture mapping options", 4, 2, 150, 74, nullptr},
    {IDC_TXO_PROJ_STATIC, Kind::kLabel, "Projection:", 10, 16, 40, 9, nullptr},
    {IDC_TXO_PROJ_PLANE, Kind::kRadioFirst, "Straight", 52, 14, 44, 12, "Straight image projection on object"},
    {IDC_TXO_PROJ_CYL, Kind::kRadio, "Cylinder", 98, 14, 50, 12, "Cylindrical image projection around object"},
    {IDC_TXO_WRAP_NONE, Kind::kRadioFirst, "No", 36, 30, 26, 12, "No wrapping, image size rules"},
    {IDC_TXO_WRAP_360, Kind::kRadio, "360\u00b0", 64, 30, 28, 12, "Wrap around whole object"},
    {IDC_TXO_WRAP_180, Kind::kRadio, "180\u00b0", 94, 30, 28, 12, "Wrap around half of object"},
    {IDC_TXO_WRAP_FIT, Kind::kRadio, "Fit", 124, 30, 26, 12, "Wrap around whole object and fit bounding box height"},
    {IDC_TXO_WRAP_KEEPHEIGHT, Kind::kRadioFirst, "Height", 36, 46, 40, 12,
     "Keep height while wrapped (image will be resized)"},
    {IDC_TXO_WRAP_KEEPPROPORTIONS, Kind::kRadio, "Proportions", 78, 46, 60, 12,
     "Keep image proportions while wrapped (possible image crop or untextured areas)"},
    {IDC_TXO_CYL_WRAPHDR, Kind::kLabel, "Wrap:", 10, 32, 24, 9, nullptr},
    {IDC_TXO_CYL_KEEPHDR, Kind::kLabel, "Keep:", 10, 48, 24, 9, nullptr},
    {IDC_TXO_VISIBLEONLY, Kind::kCheck, "Visible surfaces only", 10, 30, 120, 12,
     "Apply texture on visible surfaces only (if checked)"},
    {IDC_TXO_USE_CUTOFF, Kind::kCheck, "Cutoff angle:", 10, 45, 60, 12, "Use perpendicular cutoff angle or not"},
    {IDC_TXO_CUTOFF_ANGLE, Kind::kEdit, "", 72, 44, 44, 13,
     "Surfaces which have angle > this with the texture will not be mapped"},
    {IDC_TXO_STATIC_ANGLE, Kind::kLabel, "deg", 120, 46, 20, 9, "degrees"},
    {IDC_TXO_TILE, Kind::kCheck, "Tile", 10, 60, 60, 12, "Tile texture image on surface"},
    {IDC_TXO_NONE_HEADER, Kind::kLabel, "No options for current mode", 10, 36, 140, 9, nullptr},
    {IDC_TXO_FORM_FRAME, Kind::kBox, "Circle / Arrow options", 4, 78, 150, 44, nullptr},
    {IDC_FORMOPT_LINEWID_HDR, Kind::kLabel, "Line width:", 10, 92, 46, 9, "Line width"},
    {IDC_FORMOPT_LINEWID, Kind::kEdit, "", 58, 90, 30, 13, "Line width"},
    {IDC_FORMOPT_HEADLEN_HDR, Kind::kLabel, "Head length:", 10, 107, 46, 9, "Arrowhead length"},
    {IDC_FORMOPT_HEADLEN, Kind::kEdit, "", 58, 105, 30, 13, "Arrowhead length"},
    {IDC_TXO_FORM_APPLY, Kind::kButton, "Apply", 100, 97, 48, 15, nullptr},
    {IDC_TXO_CLOSE, Kind::kButton, "Close", 104, 126, 50, 15, nullptr},
};

constexpr int kFormIds[] = {IDC_FORMOPT_LINEWID_HDR, IDC_FORMOPT_LINEWID, IDC_TXO_FORM_APPLY,
                            IDC_TXO_FORM_FRAME, IDC_FORMOPT_HEADLEN_HDR, IDC_FORMOPT_HEADLEN};
constexpr int kProjectionIds[] = {IDC_TXO_PROJ_STATIC, IDC_TXO_PROJ_PLANE, IDC_TXO_PROJ_CYL,
                                  IDC_TXO_PROJECTION_FRAME};
constexpr int kStraightIds[] = {IDC_TXO_VISIBLEONLY, IDC_TXO_USE_CUTOFF, IDC_TXO_CUTOFF_ANGLE,
                                IDC_TXO_STATIC_ANGLE, IDC_TXO_TILE};
constexpr int kCylinderIds[] = {IDC_TXO_WRAP_NONE,         IDC_TXO_WRAP_360,           IDC_TXO_WRAP_180,
                                IDC_TXO_WRAP_FIT,          IDC_TXO_WRAP_KEEPHEIGHT,   IDC_TXO_WRAP_KEEPPROPORTIONS,
                                IDC_TXO_CYL_WRAPHDR,       IDC_TXO_CYL_KEEPHDR};

// The toolkit takes ids below 32767: the three above it move down.
int window_id(int id) { return id < 32767 ? id : id - 20000; }

std::string int_text(int v) { return std::to_string(v); }

std::string angle_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

int setting_or(int id, int fallback) {
  int v = fallback;
  return settings_get_int(id, v) ? v : fallback;
}

// The window's texts, its controls found by their moved ids.
class OptionsTexts : public WindowTexts {
 public:
  using WindowTexts::WindowTexts;
  void SetItemText(int32_t id, const std::string& text) override { WindowTexts::SetItemText(window_id(id), text); }
};

}  // namespace

CTextureOptionsDlg::CTextureOptionsDlg()
    : wxDialog(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  for (const Control& c : kControls) {
    const wxPoint at = ConvertDialogToPixels(wxPoint(c.x, c.y));
    const wxSize size = ConvertDialogToPixels(wxSize(c.w, c.h));
    wxWindow* w = nullptr;
    switch (c.kind) {
      case Kind::kBox: w = new wxStaticBox(this, window_id(c.id), c.text, at, size); break;
      case Kind::kLabel: w = new wxStaticText(this, window_id(c.id), wxString::FromUTF8(c.text), at, size); break;
      case Kind::kRadioFirst:
        w = new wxRadioButton(this, window_id(c.id), wxString::FromUTF8(c.text), at, size, wxRB_GROUP);
        break;
      case Kind::kRadio: w = new wxRadioButton(this, window_id(c.id), wxString::FromUTF8(c.text), at, size); break;
      case Kind::kCheck: w = new wxCheckBox(this, window_id(c.id), c.text, at, size); break;
      case Kind::kEdit: w = new wxTextCtrl(this, window_id(c.id), c.text, at, size); break;
      case Kind::kButton: w = new wxButton(this, window_id(c.id), c.text, at, size); break;
    }
    if (c.tip) w->SetToolTip(c.tip);
  }
  SetClientSize(ConvertDialogToPixels(wxSize(158, 145)));
  m_title = kTitle;
  activeTextureOptionsDlg = this;
  FollowLanguage();

  const auto check = [this](int id, int on) { static_cast<wxCheckBox*>(Item(id))->SetValue(on != 0); };
  static_cast<wxTextCtrl*>(Item(IDC_TXO_CUTOFF_ANGLE))->ChangeValue(angle_text(get_texmap_cutoff_angle()));
  check(IDC_TXO_USE_CUTOFF, get_texmap_use_cutoff());
  check(IDC_TXO_VISIBLEONLY, get_texmap_visible_only());
  check(IDC_TXO_TILE, get_texmap_tile());
  // The radio buttons start as in the template, whatever the options are.
  for (const int id : {IDC_TXO_PROJ_PLANE, IDC_TXO_WRAP_NONE, IDC_TXO_WRAP_KEEPPROPORTIONS})
    static_cast<wxRadioButton*>(Item(id))->SetValue(true);
  UpdateControls();
  Move(setting_or(kPosX, 800), setting_or(kPosY, 200));

  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); });
  // GTK may report a typed replacement as a removal and an insertion: the
  // text is read once both have happened.
  Bind(
      wxEVT_TEXT,
      [this](wxCommandEvent&) {
        if (!IsShown() || cutoff_pending_) return;
        cutoff_pending_ = true;
        CallAfter([this] { OnCutoffText(); });
      },
      window_id(IDC_TXO_CUTOFF_ANGLE));
  for (const int id : {IDC_FORMOPT_LINEWID, IDC_FORMOPT_HEADLEN}) {
    Bind(
        wxEVT_TEXT,
        [this, id](wxCommandEvent&) {
          bool& pending = id == IDC_FORMOPT_LINEWID ? line_pending_ : head_pending_;
          if (pending) return;
          pending = true;
          CallAfter([this, id] { OnFormText(id); });
        },
        window_id(id));
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); }, window_id(IDC_TXO_FORM_APPLY));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Conceal(); }, window_id(IDC_TXO_CLOSE));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Conceal(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Conceal(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Conceal(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE || e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
      Conceal();
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    if (e.IsShown()) {
      FollowLanguage();
      SetTitle(m_title);
    }
    e.Skip();
  });
  // A language changed while the window was open shows at its next event.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    if (IsShown()) FollowLanguage();
    e.Skip();
  });
}

CTextureOptionsDlg::~CTextureOptionsDlg() {
  if (activeTextureOptionsDlg == this) activeTextureOptionsDlg = nullptr;
}

void CTextureOptionsDlg::Conceal() { Hide(); }

wxWindow* CTextureOptionsDlg::Item(int id) const { return FindWindow(window_id(id)); }

void CTextureOptionsDlg::FollowLanguage() {
  const int language = language_strings().GetLanguage();
  if (language == applied_language_) return;
  applied_language_ = language;
  OptionsTexts texts(this);
  ApplyDialogLangTexts(kTemplate, texts);
  SetTitle(m_title);
}

void CTextureOptionsDlg::SetStateFlags(int flags) {
  m_stateFlags = flags == 0 ? 0 : (m_stateFlags | flags);
  UpdateControls();
}

void CTextureOptionsDlg::CheckStraight() {
  static_cast<wxRadioButton*>(Item(IDC_TXO_PROJ_PLANE))->SetValue(true);
  static_cast<wxRadioButton*>(Item(IDC_TXO_PROJ_CYL))->SetValue(false);
}

void CTextureOptionsDlg::UpdateControls() {
  const auto win = [this](int id) { return Item(id); };
  const auto radio = [this](int id) { return static_cast<wxRadioButton*>(Item(id))->GetValue(); };
  const auto check = [this](int id) { return static_cast<wxCheckBox*>(Item(id))->GetValue() ? 1 : 0; };
  const auto set_check = [this](int id, int on) { static_cast<wxCheckBox*>(Item(id))->SetValue(on != 0); };
  const auto edit = [this](int id) { return static_cast<wxTextCtrl*>(Item(id)); };
  const bool enabled = (m_stateFlags & kTxoMapping) != 0;
  for (const Control& c : kControls)
    if (c.id != IDC_TXO_CLOSE) win(c.id)->Enable(enabled);
  bool shown = true;
  if (m_stateFlags == 0) {
    for (const Control& c : kControls)
      if (c.id != IDC_TXO_CLOSE) win(c.id)->Hide();
    win(IDC_TXO_NONE_HEADER)->Show();
    win(IDC_TXO_NONE_HEADER)->Enable();
    shown = false;
  } else {
    win(IDC_TXO_NONE_HEADER)->Hide();
  }
  if (m_stateFlags & (kTxoArrow | kTxoCircle)) {
    for (const int id : {IDC_FORMOPT_LINEWID_HDR, IDC_FORMOPT_LINEWID, IDC_TXO_FORM_APPLY, IDC_TXO_FORM_FRAME})
      win(id)->Show();
    for (const int id : {IDC_FORMOPT_LINEWID_HDR, IDC_FORMOPT_LINEWID, IDC_TXO_FORM_FRAME}) win(id)->Enable();
    win(IDC_TXO_FORM_APPLY)->Disable();
    edit(IDC_FORMOPT_LINEWID)->ChangeValue(int_text(m_lineWidthGet ? m_lineWidthGet() : 1));
    const bool arrow = (m_stateFlags & kTxoArrow) != 0;
    for (const int id : {IDC_FORMOPT_HEADLEN_HDR, IDC_FORMOPT_HEADLEN}) {
      win(id)->Show(arrow);
      if (arrow) win(id)->Enable();
    }
    if (arrow) edit(IDC_FORMOPT_HEADLEN)->ChangeValue(int_text(m_headLengthGet ? m_headLengthGet() : 1));
  } else {
    for (const int id : kFormIds) win(id)->Hide();
  }
  const bool straight = radio(IDC_TXO_PROJ_PLANE), cylinder = radio(IDC_TXO_PROJ_CYL);
  for (const int id : kProjectionIds) win(id)->Show(shown);
  for (const int id : kStraightIds) win(id)->Show(shown && straight);
  for (const int id : kCylinderIds) win(id)->Show(shown && cylinder);
  const bool keep_free = !radio(IDC_TXO_WRAP_NONE) && !radio(IDC_TXO_WRAP_FIT);
  for (const int id : {IDC_TXO_WRAP_KEEPHEIGHT, IDC_TXO_WRAP_KEEPPROPORTIONS, IDC_TXO_CYL_KEEPHDR})
    win(id)->Enable(keep_free && enabled);
  if (straight) {
    set_texmap_projection(kProjectStraight);
    set_texmap_tile(check(IDC_TXO_TILE));
    set_check(IDC_TXO_TILE, get_texmap_tile());
    set_texmap_use_cutoff(check(IDC_TXO_USE_CUTOFF));
    set_check(IDC_TXO_USE_CUTOFF, get_texmap_use_cutoff());
    set_texmap_visible_only(check(IDC_TXO_VISIBLEONLY));
    set_check(IDC_TXO_VISIBLEONLY, get_texmap_visible_only());
  } else if (cylinder) {
    int wrap = 0;
    const int wraps[] = {IDC_TXO_WRAP_NONE, IDC_TXO_WRAP_360, IDC_TXO_WRAP_180, IDC_TXO_WRAP_FIT};
    for (int i = 0; i < 4; ++i)
      if (radio(wraps[i])) {
        wrap = i;
        break;
      }
    const int keep = radio(IDC_TXO_WRAP_KEEPHEIGHT) ? 1 : radio(IDC_TXO_WRAP_KEEPPROPORTIONS) ? 2 : 0;
    set_texmap_projection(kProjectCylinder);
    set_texmap_wrap(wrap, 360.0);
    set_texmap_keep(keep);
  }
}

void CTextureOptionsDlg::OnCutoffText() {
  cutoff_pending_ = false;
  auto* e = static_cast<wxTextCtrl*>(Item(IDC_TXO_CUTOFF_ANGLE));
  const std::string digits = filter_number_text(e->GetValue().utf8_string());
  set_texmap_cutoff_angle(std::atof(digits.c_str()));
  long from = 0, to = 0;
  e->GetSelection(&from, &to);
  const std::string text = angle_text(get_texmap_cutoff_angle());
  e->ChangeValue(text);
  const long n = static_cast<long>(text.size());
  e->SetSelection(std::min(from, n), std::min(to, n));
}

void CTextureOptionsDlg::OnFormText(int id) {
  (id == IDC_FORMOPT_LINEWID ? line_pending_ : head_pending_) = false;
  int (*get)() = id == IDC_FORMOPT_LINEWID ? m_lineWidthGet : m_headLengthGet;
  int (*set)(int) = id == IDC_FORMOPT_LINEWID ? m_lineWidthSet : m_headLengthSet;
  if (!get) return;
  auto* e = static_cast<wxTextCtrl*>(Item(id));
  const int old = get(), value = std::atoi(e->GetValue().utf8_string().c_str());
  if (value <= 0)
    e->ChangeValue(int_text(old));
  else if (set && value != old)
    Item(IDC_TXO_FORM_APPLY)->Enable();
}

void CTextureOptionsDlg::OnApply() {
  bool changed = false;
  const auto take = [this, &changed](int id, int (*get)(), int (*set)(int)) {
    auto* e = static_cast<wxTextCtrl*>(Item(id));
    if (!e->IsShown() || !get || !set) return;
    const int value = std::atoi(e->GetValue().utf8_string().c_str());
    if (value != get()) {
      set(value);
      changed = true;
    }
  };
  take(IDC_FORMOPT_LINEWID, m_lineWidthGet, m_lineWidthSet);
  take(IDC_FORMOPT_HEADLEN, m_headLengthGet, m_headLengthSet);
  if (changed) MVP_reget_form_texture();
  Item(IDC_TXO_FORM_APPLY)->Disable();
}

void create_texture_options_dialog() {
  if (!activeTextureOptionsDlg) new CTextureOptionsDlg();
}

void destroy_texture_options_dialog() {
  // The window itself goes at the next idle time.
  if (CTextureOptionsDlg* d = activeTextureOptionsDlg) {
    const wxPoint p = d->GetPosition();
    settings_set_int(kPosX, p.x);
    settings_set_int(kPosY, p.y);
    activeTextureOptionsDlg = nullptr;
    d->Destroy();
  }
}

void show_texture_options_dialog() {
  create_texture_options_dialog();
  if (activeTextureOptionsDlg) {
    activeTextureOptionsDlg->Show();
    activeTextureOptionsDlg->Raise();
  }
}

void texture_options_set_state(int flags) {
  if (activeTextureOptionsDlg) activeTextureOptionsDlg->SetStateFlags(flags);
}

void texture_options_set_form(const TextureOptionsFormCallbacks& cb, int flag) {
  CTextureOptionsDlg* d = activeTextureOptionsDlg;
  if (!d) return;
  d->m_lineWidthGet = nullptr, d->m_lineWidthSet = nullptr;
  d->m_headLengthGet = nullptr, d->m_headLengthSet = nullptr;
  d->m_lineWidthGet = cb.line_width_get, d->m_lineWidthSet = cb.line_width_set;
  d->m_headLengthGet = cb.head_length_get, d->m_headLengthSet = cb.head_length_set;
  d->m_lineWidthSettingId = cb.line_width_setting;
  d->m_headLengthSettingId = cb.head_length_setting;
  d->SetStateFlags(flag);
}
