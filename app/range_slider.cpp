#include "app/range_slider.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "view/view_cursors.h"

int last_slider_x = 0;

namespace {

constexpr int kMargin = 8;  // channel ends from the window's sides
constexpr int kEndMarker = 2;  // half the width of an end's marker
constexpr int kCursorLeft = 30010, kCursorRight = 30011, kCursorBoth = 30012;

int cursor_of_part(SliderPart part) {
  return part == 1 ? kCursorLeft : part == 2 ? kCursorRight : kCursorBoth;
}

}  // namespace

// ---- The rules --------------------------------------------------------------

void SliderRange::SetRange(int lo, int hi) {
  minimum = lo;
  maximum = std::max(hi, lo + 1);
}

void SliderRange::InitSelection(int lo, int hi) {
  drag_part = -1;
  if (range_mode) thumb = (lo + hi) / 2;
  low = lo;
  high = std::max(hi, lo + 1);
}

int SliderRange::HitPart(bool shift, int v) {
  const int t = (maximum - minimum) / 25;
  anchor = v;
  if (shift) {
    drag_part = 0;
    cursor = kCursorBoth;
  } else if (v <= low + t) {
    drag_part = last_part = 1;
    cursor = kCursorLeft;
  } else if (v >= high - t) {
    drag_part = last_part = 2;
    cursor = kCursorRight;
  } else {
    drag_part = last_part = 0;
    cursor = kCursorBoth;
  }
  return 1;
}

void SliderRange::SetPosition(int value) {
  if (!range_mode) {
    thumb = value;
    return;
  }
  if (drag_part == 1) {
    low = std::min(value, high - 1);
  } else if (drag_part == 2) {
    high = std::max(value, low + 1);
  } else if (drag_part == 0) {
    low += value - anchor;
    high += value - anchor;
    anchor = value;
  }
  if (low < minimum) {
    low = minimum;
    if (high <= low) high = minimum + 1;
  }
  if (high > maximum) {
    high = maximum;
    if (low >= high) low = maximum - 1;
  }
  const int shown_low = std::max(low, minimum);
  const int shown_high = std::max(std::min(high, maximum), minimum);
  thumb = (shown_low + shown_high) / 2;
}

void SliderRange::DragTo(int v, int x, int last_x) {
  const SliderPart end = drag_part;
  const bool one_wide = high == low + 1;
  if (one_wide && ((end == 2 && x <= last_x) || (end == 1 && x >= last_x))) {
    // The end cannot pass the other: the whole selection moves one unit.
    const int before = anchor;
    drag_part = 0;
    anchor = end == 2 ? v + 1 : v - 1;
    SetPosition(v);
    anchor = end == 2 ? before + 1 : before - 1;
    drag_part = end;
    return;
  }
  SetPosition(v);
}

int SliderRange::KeyDown(int key) {
  if (!range_mode) {
    if (key == 'L') thumb = std::max(minimum, thumb - 1);
    else if (key == 'R') thumb = std::min(maximum, thumb + 1);
    else if (key == 'H') thumb = minimum;
    else if (key == 'E') thumb = maximum;
    else return 0;
    return 1;
  }
  if (drag_part == -1) drag_part = 0;
  const SliderPart saved = drag_part;
  SliderPart part = drag_part;
  switch (key) {
    case 'S':
      cursor = kCursorBoth;
      shift_held = 1;
      return 0;
    case 'H':
    case 'E':
      if (part == 1 || part == 0) low = minimum;
      if (part == 2 || part == 0) high = maximum;
      break;
    case 'L':
    case 'R': {
      const int step = key == 'L' ? -1 : 1;
      last_part = part;
      if (shift_held) part = 0;
      if (part == 0 || part == 1) low += step;
      if (part == 0 || part == 2) high += step;
      break;
    }
    default:
      return 0;
  }
  drag_part = part;
  int value = part == 1 ? low : high;
  if (part == 0) {
    anchor = thumb;
    value = (low + high) / 2;
  }
  SetPosition(value);
  drag_part = saved;
  return 1;
}

void SliderRange::KeyUp(int key) {
  if (drag_part == -1) drag_part = 0;
  if (key != 'S') return;
  drag_part = last_part;
  shift_held = 0;
  cursor = cursor_of_part(drag_part);
}

// ---- The control ----------------------------------------------------------------

CMySliderCtrl::CMySliderCtrl(wxWindow* parent, int id, bool range)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS) {
  r_.range_mode = range ? 1 : 0;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    SetFocus();
    OnLButtonDown(e.GetX(), e.ShiftDown());
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { OnMouseMove(e.GetX(), e.ShiftDown(), e.LeftIsDown()); });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnLButtonUp(e.GetX(), e.ShiftDown()); });
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    pressed_ = false;
    r_.drag_part = -1;
  });
  // The pointer over the slider gives it the keys.
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
    SetFocus();
    e.Skip();
  });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Ctrl+Tab and Ctrl+Page keys switch the sheet's pages.
    if (e.ControlDown()) {
      e.Skip();
      return;
    }
    OnKeyDown(e.GetKeyCode(), e.ShiftDown());
  });
  Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { OnKeyUp(e.GetKeyCode()); });
}

wxSize CMySliderCtrl::DoGetBestSize() const { return FromDIP(wxSize(220, 24)); }

void CMySliderCtrl::SetRange(int minimum, int maximum) {
  r_.SetRange(minimum, maximum);
  Refresh();
}

void CMySliderCtrl::InitSelection(int low, int high) {
  r_.InitSelection(low, high);
  Refresh();
}

int CMySliderCtrl::GetRangeSelection(int& low, int& high) const {
  if (!r_.range_mode) return 0;
  low = r_.low;
  high = r_.high;
  return 1;
}

void CMySliderCtrl::SetPosition(int value) {
  r_.SetPosition(value);
  Refresh();
}

int CMySliderCtrl::ChannelLeft() const { return kMargin; }
int CMySliderCtrl::ChannelRight() const { return std::max(GetClientSize().x - kMargin, kMargin + 1); }

int CMySliderCtrl::ValueAtPoint(int x) const {
  const double w = ChannelRight() - ChannelLeft();
  return r_.minimum + static_cast<int>((r_.maximum - r_.minimum) * ((x - ChannelLeft()) / w));
}

int CMySliderCtrl::PointOfValue(int value) const {
  const double w = ChannelRight() - ChannelLeft();
  // The middle of the value's pixels, so that ValueAtPoint gives it back.
  return ChannelLeft() +
         static_cast<int>((value - r_.minimum + 0.5) * w / (r_.maximum - r_.minimum));
}

void CMySliderCtrl::ShowCursor() {
  if (r_.range_mode) SetCursor(range_slider_cursor(r_.cursor));
}

void CMySliderCtrl::Changed(const char* reason) {
  Refresh();
  if (on_change) on_change(reason);
}

void CMySliderCtrl::OnLButtonDown(int x, bool shift) {
  if (!r_.range_mode) {
    r_.drag_part = 0;
    pressed_ = true;
  } else if (x >= ChannelLeft() - kEndMarker && x <= ChannelRight() + kEndMarker) {
    // A press on an end's marker just past the channel takes that end.
    r_.HitPart(shift, std::clamp(ValueAtPoint(x), r_.minimum, r_.maximum));
    ShowCursor();
    pressed_ = true;
  }
  if (pressed_ && !HasCapture()) CaptureMouse();
  r_.moved = 0;
}

void CMySliderCtrl::OnMouseMove(int x, bool shift, bool dragging) {
  if (pressed_ && dragging && r_.drag_part != -1) {
    r_.moved = 1;
    const int v = ValueAtPoint(x);
    if (r_.range_mode)
      r_.DragTo(v, x, last_slider_x);
    else
      r_.SetPosition(std::clamp(v, r_.minimum, r_.maximum));
    Changed("slider move");
  } else if (r_.range_mode && !pressed_ && x >= ChannelLeft() && x <= ChannelRight()) {
    // The cursor of the part under the pointer; the drag part stays.
    SliderRange probe = r_;
    probe.HitPart(shift, ValueAtPoint(x));
    r_.cursor = probe.cursor;
    ShowCursor();
  }
  last_slider_x = x;
}

void CMySliderCtrl::OnLButtonUp(int x, bool shift) {
  if (!pressed_) return;
  // A click without a move leaves the selection as it was.
  if (r_.moved) OnMouseMove(x, shift, true);
  pressed_ = false;
  r_.drag_part = -1;
  if (HasCapture()) ReleaseMouse();
}

void CMySliderCtrl::OnKeyDown(int key_code, bool shift) {
  int key = 0;
  switch (key_code) {
    case WXK_LEFT:
    case WXK_DOWN:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_DOWN: key = 'L'; break;
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_UP: key = 'R'; break;
    case WXK_HOME: key = 'H'; break;
    case WXK_END: key = 'E'; break;
    case WXK_SHIFT: key = 'S'; break;
    default: return;  // every other key is dropped
  }
  if (shift && key != 'S' && !r_.shift_held && r_.range_mode) r_.KeyDown('S');
  if (r_.KeyDown(key)) Changed("slider key");
  ShowCursor();
}

void CMySliderCtrl::OnKeyUp(int key_code) {
  r_.KeyUp(key_code == WXK_SHIFT ? 'S' : 0);
  ShowCursor();
}

void CMySliderCtrl::OnPaint() {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  const int mid = size.y / 2;
  const int left = ChannelLeft(), right = ChannelRight();
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(left, mid - 3, right - left, 6);
  auto x_of = [&](int v) {
    return left + static_cast<int>(static_cast<double>(v - r_.minimum) * (right - left) /
                                   (r_.maximum - r_.minimum));
  };
  const wxColour mark = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  dc.SetPen(wxPen(mark));
  dc.SetBrush(wxBrush(mark));
  if (r_.range_mode) {
    const int a = x_of(std::max(r_.low, r_.minimum)), b = x_of(std::min(r_.high, r_.maximum));
    dc.DrawRectangle(a, mid - 3, std::max(b - a, 1), 6);
    dc.DrawRectangle(a - kEndMarker + 1, mid - 8, 2 * kEndMarker - 1, 16);
    dc.DrawRectangle(b - kEndMarker + 1, mid - 8, 2 * kEndMarker - 1, 16);
  } else {
    const int t = x_of(r_.thumb);
    dc.DrawRectangle(t - 4, mid - 8, 8, 16);
  }
  if (HasFocus()) {
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
  }
}
