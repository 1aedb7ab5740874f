#include "curveedit/input_host.h"

#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <array>
#include <cmath>
#include <numbers>

#include "curveedit/editor_input.h"
#include "curveedit/gl_painter.h"

namespace {

void capture(EditorWindow w) {
  wxWindow* win = curveedit_view_window(w);
  if (win && !win->HasCapture()) win->CaptureMouse();
}

void release(EditorWindow w) {
  wxWindow* win = curveedit_view_window(w);
  if (win && win->HasCapture()) win->ReleaseMouse();
}

void warp(EditorWindow w, int x, int y) {
  if (wxWindow* win = curveedit_view_window(w)) win->WarpPointer(x, y);
}

// The drag cursors' figures: 17 x 17 cells, the centre (8, 8) their hotspot,
// drawn with a rim of one cell around.
constexpr int kFigure = 17;
constexpr int kRim = 1;
constexpr int kCursorSize = kFigure + 2 * kRim;
using Figure = std::array<std::array<bool, kFigure>, kFigure>;

// A four-way arrow.
Figure move_figure() {
  Figure f{};
  constexpr int c = kFigure / 2;
  for (int i = 0; i < kFigure; ++i) f[c][i] = f[i][c] = true;
  // Heads: rows of 3 and 5 cells behind each tip.
  for (int d = 1; d <= 2; ++d)
    for (int s = -d; s <= d; ++s) {
      f[d][c + s] = f[kFigure - 1 - d][c + s] = true;
      f[c + s][d] = f[c + s][kFigure - 1 - d] = true;
    }
  return f;
}

// A diagonal two-way arrow through the corners of a box.
Figure scale_figure() {
  Figure f{};
  for (int i = 0; i < kFigure; ++i) f[i][i] = true;
  // Filled heads in the top left and bottom right corners.
  for (int y = 0; y < kFigure; ++y)
    for (int x = 0; x < kFigure; ++x)
      if (x + y <= 4 || x + y >= 2 * (kFigure - 1) - 4) f[y][x] = true;
  for (int i = 5; i <= 11; ++i) f[5][i] = f[11][i] = f[i][5] = f[i][11] = true;
  return f;
}

// Three quarters of a circle, open at the top right, with a head at the
// end of the arc on the right.
Figure rotate_figure() {
  Figure f{};
  constexpr double c = kFigure / 2;
  constexpr double r = 6.0;
  for (int y = 0; y < kFigure; ++y)
    for (int x = 0; x < kFigure; ++x) {
      const double dx = x - c, dy = c - y;
      const double angle = std::atan2(dy, dx);
      if (std::abs(std::hypot(dx, dy) - r) < 0.5 && !(angle > 0.0 && angle < std::numbers::pi / 2)) f[y][x] = true;
    }
  // The head: a triangle pointing up over the arc's end (c + r, c).
  constexpr int head_x = static_cast<int>(c + r), head_y = static_cast<int>(c) - 3;
  for (int d = 0; d <= 2; ++d)
    for (int s = -d; s <= d; ++s) f[head_y + d][head_x + s] = true;
  return f;
}

wxImage figure_image(const Figure& f) {
  wxImage img(kCursorSize, kCursorSize);
  img.SetAlpha();
  const auto inked = [&f](int x, int y) {
    x -= kRim;
    y -= kRim;
    return x >= 0 && y >= 0 && x < kFigure && y < kFigure && f[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  };
  for (int y = 0; y < kCursorSize; ++y)
    for (int x = 0; x < kCursorSize; ++x) {
      bool rim = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) rim = rim || inked(x + dx, y + dy);
      const unsigned char v = inked(x, y) ? 0 : 255;
      img.SetRGB(x, y, v, v, v);
      img.SetAlpha(x, y, rim ? 255 : 0);
    }
  img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kCursorSize / 2);
  img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kCursorSize / 2);
  return img;
}

// On the active view's window.
void set_cursor(int cursor) {
  const EditorBlock& b = ce_block();
  if (b.active_view < 0 || b.active_view >= view_count()) return;
  wxWindow* win = curveedit_view_window(b.views[static_cast<std::size_t>(b.active_view)].window);
  if (!win) return;
  const wxImage art = curveedit_cursor_image(cursor);
  if (art.IsOk())
    win->SetCursor(wxCursor(art));
  else
    win->SetCursor(wxCursor(cursor == kCursorCross  ? wxCURSOR_CROSS
                            : cursor == kCursorPick ? wxCURSOR_BULLSEYE
                                                    : wxCURSOR_ARROW));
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

wxImage curveedit_cursor_image(int cursor) {
  switch (cursor) {
    case kCursorMove: return figure_image(move_figure());
    case kCursorScale: return figure_image(scale_figure());
    case kCursorRotate: return figure_image(rotate_figure());
    default: return wxImage();
  }
}

void curveedit_install_input_host() {
  EditorInputHost& h = editor_input_host();
  h.capture_mouse = capture;
  h.release_mouse = release;
  h.warp_pointer = warp;
  h.set_cursor = set_cursor;
  h.key_state = keys;
}
