// The hidable message box: a modal box with a "Don't show this anymore"
// check box that sets the box's hide setting (HidableMsgBox of
// app/message_boxes.h). It lays itself out in pixels around its text.
#pragma once

#include <wx/dialog.h>

#include "app/message_boxes.h"

class wxButton;
class wxCheckBox;
class wxStaticText;

// Control ids (wx window ids stay below 32767).
constexpr int IDC_HIDABLE_MSGBOX_TEXT = 2915;
constexpr int IDC_HIDE_MSGBOX_CHECK = 2916;

// Pixel layout of the box, all in client coordinates.
struct HidableBoxRect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool operator==(const HidableBoxRect&) const = default;
};

struct HidableBoxMetrics {
  int text_width = 0, text_height = 0;      // the text control as made
  int extent_width = 0, extent_height = 0;  // the message measured
  int check_width = 0, check_height = 0;
  int first_width = 0, first_height = 0;
  int second_width = 0, second_height = 0;
  int frame_width = 0, frame_height = 0;  // window size less client size
  int work_width = 0, work_height = 0;    // the work area; 0 when unknown
};

struct HidableBoxLayout {
  HidableBoxRect text, check, first, second;
  int client_width = 0, client_height = 0;
  int window_width = 0, window_height = 0;
  int left = 0, top = 0;  // the window's place on the screen
};

// Icon at (10, 10), text at (65, 15) and as large as the message needs; the
// check box under it on the left, the first button right-aligned under the
// text and the second button left of it; the box fitted to the first button
// and centred on the work area (each coordinate 0 when it would be negative).
HidableBoxLayout layout_hidable_box(const HidableBoxMetrics& m);

// A work-area width or height as the box accepts it: 101 to 99,999 pixels,
// else 0.
int accepted_work_extent(int pixels);

class CHidableMsgboxDlg : public wxDialog {
 public:
  // A box without parent window for the given setup, which it keeps by
  // reference: the check box writes the hide setting through it.
  explicit CHidableMsgboxDlg(HidableBoxSetup& setup);

  // The layout the box was given.
  const HidableBoxLayout& layout() const { return layout_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnHideCheck(wxCommandEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);

  HidableBoxSetup& setup_;
  wxStaticText* text_ = nullptr;
  wxCheckBox* check_ = nullptr;
  wxButton* first_ = nullptr;
  wxButton* second_ = nullptr;
  HidableBoxLayout layout_;
};
