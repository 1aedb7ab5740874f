// Docking dialog bars: a hosted window as a pane of the frame's pane manager
// that docks left or right (or floats), with the sizes of a dialog bar:
// floating at the window's size; docked at the left or right its width plus
// the sizing edge (6) and the border (3); docked at the top or bottom its
// height plus the same; never below 32 x 32. Also the small modeless
// "Interactive draft generation" window.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxAuiManager;
class wxComboBox;
class wxWindow;

struct CoolBarSizes {
  wxSize floating;
  wxSize vertical;    // docked left or right: its width is used
  wxSize horizontal;  // docked top or bottom: its height is used
  wxSize minimum{32, 32};
};
CoolBarSizes cool_bar_sizes(const wxSize& dialog, int edge_width = 6, int border_width = 3);
// The size after the sizing edge was dragged by delta (already signed for
// the side): at most size + the frame's extent, at least the minimum.
int tracked_bar_size(int size, int delta, int frame_extent, int minimum = 32);

class CCoolDialogBar {
 public:
  // Adds the hosted window as a pane (docked left, or right) of the manager;
  // false when the manager refuses it.
  bool Create(wxAuiManager& manager, wxWindow* dialog, const wxString& title, const wxString& name,
              bool left, const wxSize& dialog_size);
  const CoolBarSizes& sizes() const { return sizes_; }

 private:
  CoolBarSizes sizes_;
};

// "Interactive draft generation": the draft angle and the parting level, and
// five buttons that do nothing yet.
class CCmsDraftDlgBar : public wxDialog {
 public:
  explicit CCmsDraftDlgBar(wxWindow* parent);
  wxString draft_angle() const;
  wxString parting_level() const;

 private:
  wxComboBox* angle_ = nullptr;
  wxComboBox* level_ = nullptr;
};
