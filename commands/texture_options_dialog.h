// The advanced options of the interactive texture commands: a small modeless
// window ("Advanced options" in the tools window) that shows and sets the
// projection (Straight or Cylinder), the straight projection's "Visible
// surfaces only", cutoff angle and "Tile", the cylinder's wrap and keep, and
// while a circle or arrow is painted its line width and arrowhead length
// with Apply. The options live in the texture application (texture_apply.h)
// and are reached through its accessors; the window keeps only its controls.
//
// The texts follow the program's language: those of the current language
// are applied when the window is made and again, after a language change,
// at the window's next event; the title stays the window's own.
//
// The state flags decide what shows: none, only "No options for current
// mode" and Close; kTxoMapping while a texture mapping runs (everything
// enabled); kTxoCircle or kTxoArrow while a form is painted. Flags add up
// until SetStateFlags(0). Closing only hides the window; its place is kept
// in the settings 1990 and 1991.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

constexpr int kTxoMapping = 1, kTxoArrow = 2, kTxoCircle = 4;

// Control ids.
enum TextureOptionsIds : int {
  IDC_TXO_PROJECTION_FRAME = 32781,
  IDC_TXO_PROJ_STATIC = 32703,
  IDC_TXO_PROJ_PLANE = 32704,
  IDC_TXO_PROJ_CYL = 32705,
  IDC_TXO_WRAP_NONE = 32706,
  IDC_TXO_WRAP_360 = 32707,
  IDC_TXO_WRAP_180 = 32708,
  IDC_TXO_WRAP_FIT = 32709,
  IDC_TXO_WRAP_KEEPHEIGHT = 32710,
  IDC_TXO_WRAP_KEEPPROPORTIONS = 32711,
  IDC_TXO_VISIBLEONLY = 32712,
  IDC_TXO_USE_CUTOFF = 32713,
  IDC_TXO_CUTOFF_ANGLE = 32714,
  IDC_TXO_TILE = 32715,
  IDC_TXO_STATIC_ANGLE = 32716,
  IDC_TXO_CYL_WRAPHDR = 32717,
  IDC_TXO_CYL_KEEPHDR = 32718,
  IDC_TXO_NONE_HEADER = 32764,
  IDC_TXO_FORM_FRAME = 32782,
  IDC_FORMOPT_LINEWID_HDR = 32626,
  IDC_FORMOPT_HEADLEN_HDR = 32627,
  IDC_FORMOPT_LINEWID = 32629,
  IDC_FORMOPT_HEADLEN = 32630,
  IDC_TXO_FORM_APPLY = 32783,
  IDC_TXO_CLOSE = 32748,
};

// The painted form's values: getters and setters (each setter returns the
// previous value) and their settings ids (kept for the caller).
struct TextureOptionsFormCallbacks {
  int (*line_width_get)() = nullptr;
  int (*line_width_set)(int) = nullptr;
  int (*head_length_get)() = nullptr;
  int (*head_length_set)(int) = nullptr;
  int line_width_setting = 0;
  int head_length_setting = 0;
};

class CTextureOptionsDlg : public wxDialog {
 public:
  CTextureOptionsDlg();
  ~CTextureOptionsDlg() override;

  void SetStateFlags(int flags);
  int StateFlags() const { return m_stateFlags; }
  // Shows and enables the controls for the flags, then writes the checked
  // projection's options.
  void UpdateControls();
  // The straight projection checked, the cylinder not (before a straight
  // projection is used).
  void CheckStraight();
  // The control of an id above (IDC_...).
  wxWindow* Item(int id) const;
  // The current language's texts, when they are not the ones applied last.
  void FollowLanguage();

  int (*m_lineWidthSet)(int) = nullptr;
  int (*m_headLengthSet)(int) = nullptr;
  int (*m_lineWidthGet)() = nullptr;
  int (*m_headLengthGet)() = nullptr;
  int m_lineWidthSettingId = 0;
  int m_headLengthSettingId = 0;

 private:
  void OnCutoffText();
  void OnFormText(int id);
  void OnApply();
  void Conceal();

  wxString m_title;
  int m_stateFlags = 0;
  int applied_language_ = -1;
  bool cutoff_pending_ = false;
  bool line_pending_ = false, head_pending_ = false;
};

// The dialog while its window exists, else null.
extern CTextureOptionsDlg* activeTextureOptionsDlg;

// Makes the window, hidden, unless it exists (no parent window).
void create_texture_options_dialog();
// Stores the window's place in the settings and destroys the window.
void destroy_texture_options_dialog();
// Makes the window when needed and shows it.
void show_texture_options_dialog();
// SetStateFlags on the dialog, when it exists.
void texture_options_set_state(int flags);
// A painted form's callbacks (all four cleared first), then its flag.
void texture_options_set_form(const TextureOptionsFormCallbacks& callbacks, int flag);
