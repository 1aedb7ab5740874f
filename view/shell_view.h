// The document template's view. Until the OpenGL view exists it shows a
// plain window in the frame's centre.
#pragma once

#include <wx/docview.h>

class CShellView : public wxView {
 public:
  CShellView() = default;
  // Makes the view's window as a child of the program's top window.
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC* dc) override;
  bool OnClose(bool delete_window) override;

  // The view's window (null before OnCreate).
  wxWindow* window() const { return window_; }
  // Whether the window is shown on screen (the window and all its parents).
  bool IsWindowVisible() const;

 private:
  wxWindow* window_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(CShellView);
};

// The active 3D view, or null.
CShellView* get_active_view();
