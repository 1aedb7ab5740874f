// The range slider of the clipping controls: a selection between two ends
// instead of a thumb. A press near an end (within a 25th of the range)
// drags that end, elsewhere the whole range; Shift makes a press and the
// arrow keys move the whole range. The low end always stays below the high
// end. SliderRange holds the rules without a window; CMySliderCtrl is the
// drawn control over it. Without range mode the control is a plain slider
// that takes only Home, End and the arrow keys.
#pragma once

#include <wx/control.h>

#include <functional>

// -1 none, 0 the whole range, 1 the left end, 2 the right end.
using SliderPart = int;

struct SliderRange {
  int shift_held = 0;
  SliderPart last_part = 0;
  int moved = 0;
  int anchor = 0;
  int thumb = 50;
  int minimum = 0, maximum = 100;
  int low = 0, high = 100;
  SliderPart drag_part = -1;
  int range_mode = 1;
  // The cursor the last hit test chose: 30010, 30011 or 30012.
  int cursor = 30012;

  void SetRange(int lo, int hi);
  void InitSelection(int lo, int hi);
  // The part under the value (Shift: the whole range), with the anchor
  // there. 1.
  int HitPart(bool shift, int value);
  // Moves the dragged part to the value and clamps the selection.
  void SetPosition(int value);
  // One drag step to value v; x and the previous x tell the direction.
  void DragTo(int v, int x, int last_x);
  // A key: 1 when it changed the selection (apply the clipping), 0 when the
  // key was dropped. keys: 'L' left/down, 'R' right/up, 'H' home, 'E' end,
  // 'S' shift.
  int KeyDown(int key);
  void KeyUp(int key);
};

class CMySliderCtrl : public wxControl {
 public:
  // range: the selection-range style (else a plain slider).
  CMySliderCtrl(wxWindow* parent, int id, bool range = true);

  void SetRange(int minimum, int maximum);
  void InitSelection(int low, int high);
  // 1 and the selection in range mode, else 0.
  int GetRangeSelection(int& low, int& high) const;
  void SetPosition(int value);
  int GetPosition() const { return r_.thumb; }
  const SliderRange& state() const { return r_; }

  // The value under a window x.
  int ValueAtPoint(int x) const;
  // The window x of a value (tests press there).
  int PointOfValue(int value) const;

  // After each drag step and key, with the redraw reason ("slider move",
  // "slider key").
  std::function<void(const char* reason)> on_change;

  // The mouse and key handlers (events call them; tests too).
  void OnLButtonDown(int x, bool shift);
  void OnMouseMove(int x, bool shift, bool dragging);
  void OnLButtonUp(int x, bool shift);
  void OnKeyDown(int key_code, bool shift);
  void OnKeyUp(int key_code);

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint();
  void Changed(const char* reason);
  void ShowCursor();
  // The channel's left and right x.
  int ChannelLeft() const;
  int ChannelRight() const;

  SliderRange r_;
  bool pressed_ = false;
};

// The x of the last mouse move over any range slider.
extern int last_slider_x;
