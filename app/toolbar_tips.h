// Toolbars with their own tips: after the pointer rests a second on a
// button its tip shows 21 pixels below the pointer for five seconds; within
// five seconds of a tip the next button's tip shows at once. A button with
// a second command (fired by the right mouse button) shows a two-line tip,
// a mouse picture with its left or right button dark before each line, and
// the status line reads "Left: ..., Right: ...". A press of any mouse button
// on the bar cancels the tip.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

class wxStaticText;
class wxStaticBitmap;

// A command text split into its status part and its tip part: at the first
// backslash-n pair when there is one, else at the first newline; without
// either the tip is "No tip string found". An empty text gives "No status
// string found" and that tip, and 0.
int split_command_text(const std::string& text, std::string& status, std::string& tip);
// The status line of a button: its text, or "Left: A, Right: B".
std::string tip_status_line(const std::string& left, const std::string& right);
// Where a tip of w x h requested at (x, y) stands on a screen of sw x sh:
// moved left or up so that it is whole on the screen.
wxPoint tip_window_origin(int x, int y, int w, int h, int sw, int sh);
// The tip's size for one line (mode 1) or two (mode 2) of the text sizes.
wxSize tip_window_size(int mode, wxSize first, wxSize second, int* line_height = nullptr);

class CRVToolTip : public wxPopupWindow {
 public:
  explicit CRVToolTip(wxWindow* owner);
  // mode 1: first only; mode 2: first (left button) and second (right).
  void SetTexts(int mode, const std::string& first, const std::string& second);
  void MoveTo(int x, int y);
  void Resize(int w, int h);
  void ShowAtCursor();
  int mode() const { return mode_; }
  std::string first_text() const;

 private:
  int mode_ = -1;
  int x_ = 0, y_ = 0, width_ = 100, height_ = 15;
  wxStaticText* first_ = nullptr;
  wxStaticText* second_ = nullptr;
  wxStaticBitmap* left_mouse_ = nullptr;
  wxStaticBitmap* right_mouse_ = nullptr;
};

class CRVToolBar : public wxAuiToolBar {
 public:
  CRVToolBar(wxWindow* parent, int id, long style);
  ~CRVToolBar() override;

  // One entry per item in bar order: a command id above 0, -1 none, -2 a
  // separator; at most 100 are kept. The count kept.
  int SetRightButtonCommands(const std::vector<int>& list);
  // The right command of the item at index, -1 outside the list.
  int RightCommandAt(int index) const;
  // The status and tip texts of a command from its language text; 1 when
  // it has one.
  static int GetCommandTexts(int command, std::string& status, std::string& tip);
  // Where the status line goes (the frame's message pane), and what ends a
  // tip's status line (unset: "For Help, press F1").
  std::function<void(const std::string&)> status_sink;
  std::function<void()> status_restore;

  // The hover steps (events call them; tests too).
  void HoverItem(int index);
  void EndButtonTip();
  void CancelTip();
  int tip_state() const { return state_; }
  CRVToolTip* tip() const { return tip_; }

 private:
  void BeginButtonTip(int index);
  void ShowTipNow();
  void OnTimer(int which);
  void Status(const std::string& text);
  int ItemIndexAt(const wxPoint& p) const;

  int recent_ = 0;
  int state_ = 1;  // 1 idle, 2 waiting, 3 shown, 4 cancelled
  wxTimer show_timer_, hide_timer_, recent_timer_;
  CRVToolTip* tip_ = nullptr;
  std::vector<int> right_;
  int hover_ = -1;
};
