#include "app/toolbar_tips.h"

#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/language.h"
#include "app/toolbar_art.h"

namespace {

constexpr const char* kNoTip = "No tip string found";
constexpr const char* kNoStatus = "No status string found";
constexpr int kShowMs = 1000, kHideMs = 5000, kRecentMs = 5000;
constexpr std::size_t kMaxRightCommands = 100;
const wxColour kTipBackground(255, 255, 204);

// The 10 x 12 mouse of the tips, its left (10159) or right (10160) button
// black.
wxBitmap mouse_picture(bool right) {
  wxBitmap bmp(10, 12, 24);
  wxMemoryDC dc(bmp);
  dc.SetBackground(wxBrush(kTipBackground));
  dc.Clear();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRoundedRectangle(0, 0, 10, 12, 3);
  dc.DrawLine(0, 5, 10, 5);
  dc.DrawLine(5, 0, 5, 5);
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawRectangle(right ? 5 : 1, 1, 4, 4);
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

wxStaticText* tip_label(wxWindow* parent) {
  auto* t = new wxStaticText(parent, wxID_ANY, wxString());
  t->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  t->SetBackgroundColour(kTipBackground);
  t->SetForegroundColour(*wxBLACK);
  return t;
}

}  // namespace

int split_command_text(const std::string& text, std::string& status, std::string& tip) {
  if (text.empty()) {
    status = kNoStatus;
    tip = kNoTip;
    return 0;
  }
  if (const std::size_t bn = text.find("\\n"); bn != std::string::npos) {
    status = text.substr(0, bn);
    tip = text.substr(bn + 2);
    return 1;
  }
  if (const std::size_t nl = text.find('\n'); nl != std::string::npos) {
    status = text.substr(0, nl);
    tip = text.substr(nl + 1);
    return 1;
  }
  status = text;
  tip = kNoTip;
  return 1;
}

std::string tip_status_line(const std::string& left, const std::string& right) {
  if (right.empty()) return left;
  return "Left: " + left + ", Right: " + right;
}

wxPoint tip_window_origin(int x, int y, int w, int h, int sw, int sh) {
  return wxPoint(x + w > sw ? sw - w : x, y + h > sh ? sh - h : y);
}

wxSize tip_window_size(int mode, wxSize first, wxSize second, int* line_height) {
  if (mode != 2) return wxSize(first.x + 6, first.y + 6);
  const int h = std::max(first.y, second.y);
  const int line = h <= 12 ? 12 : h;
  if (line_height) *line_height = line;
  return wxSize(std::max(first.x, second.x) + 21, 2 * line + 11);
}

// ---- The tip window --------------------------------------------------------------

CRVToolTip::CRVToolTip(wxWindow* owner) : wxPopupWindow(owner, wxBORDER_SIMPLE) {
  SetBackgroundColour(kTipBackground);
  first_ = tip_label(this);
  left_mouse_ = new wxStaticBitmap(this, wxID_ANY, mouse_picture(false));
  right_mouse_ = new wxStaticBitmap(this, wxID_ANY, mouse_picture(true));
}

std::string CRVToolTip::first_text() const { return first_->GetLabel().utf8_string(); }

void CRVToolTip::SetTexts(int mode, const std::string& first, const std::string& second) {
  mode_ = mode == 2 ? 2 : 1;
  first_->SetLabel(wxString::FromUTF8(first));
  // The second line exists only in two-line mode.
  if (mode_ == 2 && !second_) second_ = tip_label(this);
  if (mode_ != 2 && second_) {
    second_->Destroy();
    second_ = nullptr;
  }
  if (second_) second_->SetLabel(wxString::FromUTF8(second));
  const wxSize a = first_->GetBestSize(), b = second_ ? second_->GetBestSize() : wxSize();
  int line = 12;
  const wxSize size = tip_window_size(mode_, a, b, &line);
  left_mouse_->Show(mode_ == 2);
  right_mouse_->Show(mode_ == 2);
  if (mode_ == 2) {
    left_mouse_->SetPosition(wxPoint(3, 3));
    right_mouse_->SetPosition(wxPoint(3, line + 6));
    first_->SetPosition(wxPoint(16, 3));
    second_->SetPosition(wxPoint(16, line + 6));
  } else {
    first_->SetPosition(wxPoint(3, 3));
  }
  Resize(size.x, size.y);
}

void CRVToolTip::Resize(int w, int h) {
  width_ = w;
  height_ = h;
  const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(GetParent()) == wxNOT_FOUND
                                      ? 0u
                                      : static_cast<unsigned>(wxDisplay::GetFromWindow(GetParent())))
                            .GetGeometry();
  SetSize(wxRect(tip_window_origin(x_, y_, w, h, screen.GetRight() + 1, screen.GetBottom() + 1),
                 wxSize(w, h)));
}

void CRVToolTip::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  Resize(width_, height_);
}

void CRVToolTip::ShowAtCursor() {
  const wxPoint p = wxGetMousePosition();
  MoveTo(p.x, p.y + 21);
  Show();
  Raise();
}

// ---- The toolbar --------------------------------------------------------------------

CRVToolBar::CRVToolBar(wxWindow* parent, int id, long style)
    : wxAuiToolBar(parent, id, wxDefaultPosition, wxDefaultSize, style) {
  tip_ = new CRVToolTip(this);
  show_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(1); });
  hide_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(2); });
  recent_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(3); });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    HoverItem(ItemIndexAt(e.GetPosition()));
    e.Skip();
    // The bar's own tooltip stays away: the tip window shows instead.
    CallAfter([this] { UnsetToolTip(); });
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
    recent_ = 0;
    HoverItem(-1);
    e.Skip();
  });
  const auto cancel = [this](wxMouseEvent& e) {
    CancelTip();
    e.Skip();
  };
  Bind(wxEVT_LEFT_DOWN, cancel);
  Bind(wxEVT_MIDDLE_DOWN, cancel);
  Bind(wxEVT_RIGHT_DOWN, cancel);
  // The right button fires the item's second command at the frame.
  Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this](wxAuiToolBarEvent& e) {
    const int index = GetToolIndex(e.GetId());
    const int command = RightCommandAt(index);
    if (command <= 0 || !GetToolEnabled(e.GetId())) return;
    wxCommandEvent menu(wxEVT_MENU, command);
    menu.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(menu);
  });
}

CRVToolBar::~CRVToolBar() {
  show_timer_.Stop();
  hide_timer_.Stop();
  recent_timer_.Stop();
}

int CRVToolBar::SetRightButtonCommands(const std::vector<int>& list) {
  right_.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kMaxRightCommands)));
  return static_cast<int>(right_.size());
}

int CRVToolBar::RightCommandAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= right_.size()) return -1;
  return right_[static_cast<std::size_t>(index)];
}

int CRVToolBar::GetCommandTexts(int command, std::string& status, std::string& tip) {
  const int found = split_command_text(GetLangString(command, 0), status, tip);
  // Without a tip of its own the button's tip and prompt are the program's.
  if (tip == kNoTip) tip = toolbar_tip(command);
  if (status == kNoStatus || status.empty()) status = toolbar_prompt(command);
  return found;
}

int CRVToolBar::ItemIndexAt(const wxPoint& p) const {
  wxAuiToolBarItem* item = FindToolByPosition(p.x, p.y);
  if (!item) return -1;
  if (item->GetKind() == wxITEM_SEPARATOR) return -2;
  return GetToolIndex(item->GetId());
}

void CRVToolBar::Status(const std::string& text) {
  if (status_sink) status_sink(text);
}

void CRVToolBar::HoverItem(int index) {
  if (index == hover_ && index >= 0) return;
  if (index < 0) {
    if (hover_ >= 0) {
      hover_ = -1;
      EndButtonTip();
    }
    return;
  }
  if (hover_ >= 0) EndButtonTip();
  hover_ = index;
  BeginButtonTip(index);
}

void CRVToolBar::BeginButtonTip(int index) {
  wxAuiToolBarItem* item = FindToolByIndex(index);
  if (!item) return;
  const int command = item->GetId();
  const int right = RightCommandAt(index);
  std::string status, tip;
  GetCommandTexts(command, status, tip);
  if (right < 1) {
    tip_->SetTexts(1, tip, std::string());
    Status(status);
  } else {
    std::string rstatus, rtip;
    GetCommandTexts(right, rstatus, rtip);
    tip_->SetTexts(2, tip, rtip);
    Status(tip_status_line(status, rstatus));
  }
  if (recent_) {
    ShowTipNow();
    state_ = 3;
    hide_timer_.StartOnce(kHideMs);
  } else {
    show_timer_.StartOnce(kShowMs);
    state_ = 2;
  }
}

void CRVToolBar::EndButtonTip() {
  if (state_ == 2) show_timer_.Stop();
  if (state_ == 3) {
    hide_timer_.Stop();
    tip_->Hide();
  }
  state_ = 1;
  if (status_restore)
    status_restore();
  else
    Status("For Help, press F1");
}

void CRVToolBar::CancelTip() {
  if (state_ == 2) show_timer_.Stop();
  if (state_ == 3) {
    hide_timer_.Stop();
    tip_->Hide();
  }
  recent_timer_.Stop();
  recent_ = 0;
  state_ = 4;
}

void CRVToolBar::ShowTipNow() {
  tip_->ShowAtCursor();
  recent_timer_.Stop();
  recent_timer_.StartOnce(kRecentMs);
}

void CRVToolBar::OnTimer(int which) {
  switch (which) {
    case 1:
      ShowTipNow();
      state_ = 3;
      hide_timer_.StartOnce(kHideMs);
      recent_ = 1;
      break;
    case 2:
      tip_->Hide();
      state_ = 4;
      break;
    case 3:
      recent_ = 0;
      break;
    default:
      break;
  }
}
