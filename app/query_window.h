// The query window: the core's prepared questions (core/shell.h's
// que_prepare_* and que_wait_answer) shown as one modal window of labelled
// fields, centred on the main window.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "core/shell.h"

class wxRadioBox;
class wxSlider;
class wxTextCtrl;

// The field's first value as its edit shows it: "%d" for integers, "%.3f"
// for numbers (C locale), the text for a text field.
std::string query_field_text(const QueryField& f);

// Reads an edit's text into the field: false when a number field's text is
// not a whole number (leading and trailing blanks allowed, C locale).
bool query_field_from_text(QueryField& f, const std::string& text);

// The slider's position 0..kQuerySliderSteps for a value in [low, high]
// given as texts, and back.
constexpr int kQuerySliderSteps = 1000;
int query_slider_position(const QueryField& f);
double query_slider_value(const QueryField& f, int position);

class CQueryWindow : public wxDialog {
 public:
  CQueryWindow(wxWindow* parent, std::vector<QueryField>& fields, bool with_cancel);

  // The edit, choice or slider of field k (null when k has none of that kind).
  wxTextCtrl* Edit(std::size_t k) const;
  wxRadioBox* Choice(std::size_t k) const;
  wxSlider* Slider(std::size_t k) const;

  // Writes the controls into the fields; a number that is not one refuses OK
  // with "Please enter a number." and the field focused.
  bool TransferDataFromWindow() override;

 private:
  struct Row {
    wxTextCtrl* edit = nullptr;
    wxRadioBox* choice = nullptr;
    wxSlider* slider = nullptr;
  };
  std::vector<QueryField>& fields_;
  std::vector<Row> rows_;
};

// The shell service: shows the window unless the program is quiet or a
// macro plays without "Ask parameters" (the presets are taken then).
int run_query_window(std::vector<QueryField>& fields, bool with_cancel);

// Installs run_query_window as the shell's query window.
void install_query_window_service();
