// The Viewing and Colors pages of the Display Options sheet. Every change
// is applied at once: the program-wide display value, its setting where the
// page writes one, and a redraw. The Preferences dialog shows the same values
// and applies them at OK with the same stores (display_store_*). The pages
// join the sheet's page table at start-up (install_display_pages).
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <span>
#include <string>

class COwnerDrawButton;
class wxCheckBox;
class wxComboBox;
class wxRadioButton;

constexpr int IDD_DISPLAYDIALOG = 10083;
constexpr int IDD_COLORSDIALOG = 10084;

// A check box of the Viewing page: its value, its setting (written at once
// when `write`), and the redraw reason.
struct DisplayCheck {
  int id;
  const char* text;
  int (*get)();
  void (*set)(int);
  int32_t setting;
  bool write;
  const char* reason;
};
std::span<const DisplayCheck> display_checks();
// The value stored as the page's handler stores it.
void store_display_check(const DisplayCheck& c, int v);

// ---- Values the Viewing page edits ----------------------------------------------------
// The "Highlight selected" text: "default", "not restricted" and "All" (any
// case) give -1, anything else is read as a number (no number reads 0).
float highlight_value_from_text(const std::string& text);
// The value as the field shows it: "%f" without trailing zeros, "default"
// for -1.
std::string highlight_text(float percent);
// Takes a typed text: the program-wide value set, a number put first in the
// recent list; the factor applied. 1 when the list grew.
int take_highlight_text(const std::string& text);
// Fills the "Highlight selected" list ("default", then the recent values)
// and shows the current value.
void show_highlight_list(wxComboBox* box);
// Shading accuracy 0..2: the value and its setting stored, the displays
// rebuilt; 1 when anything was rebuilt.
int display_store_shading_accuracy(int accuracy);
// Display mode radio 0 shaded, 1 wireframe, 2 both.
void display_store_mode_radio(int radio);
int display_mode_radio();

// ---- Values the Colors page edits ------------------------------------------------------
// A palette entry changed by its button: its setting written and the views
// refreshed as the entry needs.
void color_entry_changed(int entry);
// "Restore defaults": the built-in palette stored and shown.
void color_restore_defaults();

class CDisplayPage : public wxPanel {
 public:
  explicit CDisplayPage(wxWindow* parent);
  ~CDisplayPage() override;
  // Shows the core's values.
  void ShowValues();
  wxCheckBox* check(int id) const;

 private:
  wxComboBox* highlight_ = nullptr;
  wxRadioButton* mode_[3] = {};
  wxRadioButton* accuracy_[3] = {};
};

class CColorPage : public wxPanel {
 public:
  explicit CColorPage(wxWindow* parent);
  ~CColorPage() override;
  void ShowValues();
  // Back faces greyed while environment mapping is on.
  void OnSetActive();
  int radio() const { return radio_; }
  void SetRadio(int index);

 private:
  COwnerDrawButton* buttons_[8] = {};
  wxRadioButton* modes_[3] = {};
  wxCheckBox* slide_ = nullptr;
  wxCheckBox* markers_ = nullptr;
  wxCheckBox* images_ = nullptr;
  int radio_ = 1;
};

// The open pages, or null.
CDisplayPage* display_page();
CColorPage* color_page();

// Puts the Viewing and Colors pages before the Clipping page.
void install_display_pages();
