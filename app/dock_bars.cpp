#include "app/dock_bars.h"

#include <wx/aui/framemanager.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

CoolBarSizes cool_bar_sizes(const wxSize& dialog, int edge_width, int border_width) {
  CoolBarSizes s;
  s.floating = dialog;
  s.vertical = dialog;
  s.horizontal = dialog;
  s.horizontal.y += edge_width + border_width;
  s.vertical.x += edge_width + border_width;
  return s;
}

int tracked_bar_size(int size, int delta, int frame_extent, int minimum) {
  const int upper = size + frame_extent;
  return std::max(std::min(size + delta, upper), minimum);
}

bool CCoolDialogBar::Create(wxAuiManager& manager, wxWindow* dialog, const wxString& title,
                            const wxString& name, bool left, const wxSize& dialog_size) {
  if (!dialog) return false;
  sizes_ = cool_bar_sizes(dialog_size);
  wxAuiPaneInfo info;
  info.Name(name)
      .Caption(title)
      .BestSize(sizes_.vertical)
      .FloatingSize(sizes_.floating)
      .MinSize(std::max(sizes_.minimum.x, dialog_size.x * 3 / 4), std::max(sizes_.minimum.y, 100))
      .TopDockable(false)
      .BottomDockable(false)
      .LeftDockable(true)
      .RightDockable(true)
      .CloseButton(true)
      .Floatable(true);
  if (left)
    info.Left();
  else
    info.Right();
  return manager.AddPane(dialog, info);
}

CCmsDraftDlgBar::CCmsDraftDlgBar(wxWindow* parent)
    : wxDialog(parent, 10221, "Interactive draft generation") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, 2, 4);
  angle_ = new wxComboBox(this, 30897);
  level_ = new wxComboBox(this, 30898);
  fields->Add(new wxStaticText(this, wxID_ANY, "Draft angle"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(angle_, 1, wxEXPAND);
  fields->Add(new wxStaticText(this, wxID_ANY, "Parting level (1-0)"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(level_, 1, wxEXPAND);
  top->Add(fields, 0, wxEXPAND | wxALL, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<int, const char*> buttons[] = {
      {30076, "<< Previous"}, {30037, "Next >>"}, {30896, "OK"}, {30892, "Help"}, {30895, "Cancel"}};
  for (const auto& [id, label] : buttons) {
    auto* b = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    // What the buttons are to do is not settled: they do nothing.
    b->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
    row->Add(b, 0, wxRIGHT, 2);
  }
  top->Add(row, 0, wxALL, 6);
  SetSizerAndFit(top);
}

wxString CCmsDraftDlgBar::draft_angle() const { return angle_->GetValue(); }
wxString CCmsDraftDlgBar::parting_level() const { return level_->GetValue(); }
