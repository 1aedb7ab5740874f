#include "curveedit/input_host.h"

#include <wx/cursor.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "curveedit/editor_input.h"

namespace {

// The view hands its wxWindow as the window's identity.
wxWindow* window_of(EditorWindow w) { return static_cast<wxWindow*>(const_cast<void*>(w)); }

void capture(EditorWindow w) {
  wxWindow* win = window_of(w);
  if (win && !win->HasCapture()) win->CaptureMouse();
}

void release(EditorWindow w) {
  wxWindow* win = window_of(w);
  if (win && win->HasCapture()) win->ReleaseMouse();
}

void warp(EditorWindow w, int x, int y) {
  if (wxWindow* win = window_of(w)) win->WarpPointer(x, y);
}

wxStockCursor stock_cursor(int cursor) {
  switch (cursor) {
    case kCursorCross: return wxCURSOR_CROSS;
    case kCursorMove: return wxCURSOR_SIZING;
    case kCursorRotate: return wxCURSOR_POINT_RIGHT;
    case kCursorScale: return wxCURSOR_SIZENWSE;
    default: return wxCURSOR_ARROW;
  }
}

// On the active view's window.
void set_cursor(int cursor) {
  const EditorBlock& b = ce_block();
  if (b.active_view < 0 || b.active_view >= view_count()) return;
  if (wxWindow* win = window_of(b.views[static_cast<std::size_t>(b.active_view)].window))
    win->SetCursor(wxCursor(stock_cursor(cursor)));
}

uint32_t keys() {
  uint32_t k = 0;
  if (wxGetKeyState(WXK_CONTROL)) k |= kEditorCtrl;
  if (wxGetKeyState(WXK_SHIFT)) k |= kEditorShift;
  if (wxGetKeyState(WXK_ALT)) k |= kEditorAlt;
  if (wxGetKeyState(WXK_WINDOWS_LEFT) || wxGetKeyState(WXK_WINDOWS_RIGHT)) k |= kEditorSuper;
  return k;
}

}  // namespace

void curveedit_install_input_host() {
  EditorInputHost& h = editor_input_host();
  h.capture_mouse = capture;
  h.release_mouse = release;
  h.warp_pointer = warp;
  h.set_cursor = set_cursor;
  h.key_state = keys;
}
