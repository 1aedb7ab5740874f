#include "dialogs/corner_rule_dialog.h"

#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include <algorithm>

#include "app/language.h"
#include "app/main_frame.h"
#include "app/tri_edit_bar_hooks.h"
#include "app/window_texts.h"

int run_corner_rule_dialog(wxWindow* parent, int current) {
  wxDialog dlg(parent, IDD_NOF_TRCORNERS, "Polygon selection");
  auto* top = new wxBoxSizer(wxVERTICAL);
  static constexpr const char* kRules[] = {"One or more corners inside the polygon",
                                           "Two or more corners inside the polygon",
                                           "All corners inside the polygon"};
  wxRadioButton* radios[3];
  for (int i = 0; i < 3; ++i) {
    radios[i] = new wxRadioButton(&dlg, 30900 + i, kRules[i], wxDefaultPosition, wxDefaultSize,
                                  i == 0 ? wxRB_GROUP : 0);
    top->Add(radios[i], 0, wxALL, 6);
  }
  radios[std::clamp(current, 1, 3) - 1]->SetValue(true);
  top->Add(dlg.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  dlg.SetSizerAndFit(top);
  WindowTexts texts(&dlg);
  ApplyDialogLangTexts(IDD_NOF_TRCORNERS, texts);
  if (dlg.ShowModal() != wxID_OK) return 0;
  for (int i = 0; i < 3; ++i)
    if (radios[i]->GetValue()) return i + 1;
  return 0;
}

void install_corner_rule_dialog() {
  tri_edit_bar_hooks().ask_corner_rule = [](int current) { return run_corner_rule_dialog(g_main_frame, current); };
}
