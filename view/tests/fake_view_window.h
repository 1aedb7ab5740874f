// A view window without a screen for the view's tests: the mouse capture,
// the cursor and the pointer are plain members.
#pragma once

#include "view/shell_view.h"

class FakeViewWindow : public ViewWindowPort {
 public:
  void CaptureMouse() override { captured = true; }
  void ReleaseMouse() override { captured = false; }
  bool HasCapture() const override { return captured; }
  void ShowCursor(int index) override { cursor = index; }
  void WarpPointer(int x, int y) override { pointer = {x, y}; }
  ViewPoint PointerPosition() const override { return pointer; }

  bool captured = false;
  int cursor = -100;
  ViewPoint pointer{400, 300};
};
