#include "view/view_cursors.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <array>
#include <cmath>

#include "view/view_mouse.h"

namespace {

constexpr int kCount = 25;
constexpr int kSize = 32;

// Draws a cursor image: black figures with a white edge on a transparent
// ground, hot spot in the centre unless given.
template <typename Fn>
wxCursor drawn_cursor(Fn&& draw, int hot_x = kSize / 2, int hot_y = kSize / 2) {
  wxBitmap bmp(kSize, kSize, 24);
  {
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The white edge, then the black figure over it.
    dc.SetPen(wxPen(wxColour(254, 254, 254), 4));
    draw(dc);
    dc.SetPen(wxPen(*wxBLACK, 2));
    draw(dc);
  }
  wxImage img = bmp.ConvertToImage();
  // Pure white is the transparent ground.
  img.SetMaskColour(255, 255, 255);
  img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hot_x);
  img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hot_y);
  return wxCursor(img);
}

void arrow_head(wxDC& dc, double x, double y, double angle) {
  const double a1 = angle + 2.6, a2 = angle - 2.6;
  dc.DrawLine(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + 6 * std::cos(a1)),
              static_cast<int>(y + 6 * std::sin(a1)));
  dc.DrawLine(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + 6 * std::cos(a2)),
              static_cast<int>(y + 6 * std::sin(a2)));
}

wxCursor rotate_cursor() {
  return drawn_cursor([](wxDC& dc) {
    dc.DrawEllipticArc(6, 9, 20, 14, 30, 330);
    arrow_head(dc, 25, 16, -1.2);
    dc.DrawLine(16, 14, 16, 18);
  });
}

wxCursor light_cursor() {
  return drawn_cursor([](wxDC& dc) {
    dc.DrawCircle(16, 16, 5);
    for (int i = 0; i < 8; ++i) {
      const double a = i * 3.14159265 / 4;
      dc.DrawLine(static_cast<int>(16 + 8 * std::cos(a)), static_cast<int>(16 + 8 * std::sin(a)),
                  static_cast<int>(16 + 13 * std::cos(a)), static_cast<int>(16 + 13 * std::sin(a)));
    }
  });
}

// A pick cross with one to four dots beside it for the pick step.
wxCursor pick_cursor(int step) {
  return drawn_cursor([step](wxDC& dc) {
    dc.DrawLine(16, 4, 16, 13);
    dc.DrawLine(16, 19, 16, 28);
    dc.DrawLine(4, 16, 13, 16);
    dc.DrawLine(19, 16, 28, 16);
    for (int i = 0; i < step; ++i) dc.DrawRectangle(21 + 3 * i, 21, 2, 2);
  });
}

wxCursor make(int index) {
  switch (index) {
    case 1: return wxCursor(wxCURSOR_MAGNIFIER);
    case 2: return wxCursor(wxCURSOR_HAND);
    case 3:
    case 13: return rotate_cursor();
    case 8: return light_cursor();
    case 10: return wxCursor(wxCURSOR_SIZEWE);
    case 11: return wxCursor(wxCURSOR_SIZENS);
    case 15: return pick_cursor(1);
    case 16: return pick_cursor(2);
    case 17: return pick_cursor(3);
    case 18: return pick_cursor(4);
    case 19: return wxCursor(wxCURSOR_IBEAM);
    case 20: return wxCursor(wxCURSOR_SIZING);
    case 21: return wxCursor(wxCURSOR_SIZENWSE);
    case 22: return wxCursor(wxCURSOR_SIZEWE);
    case 24: return wxCursor(wxCURSOR_ARROWWAIT);
    default: return wxCursor(wxCURSOR_ARROW);
  }
}

}  // namespace

const wxCursor& view_cursor(int index) {
  static std::array<wxCursor, kCount> table;
  static std::array<bool, kCount> made{};
  static const wxCursor hidden(wxCURSOR_BLANK);
  static const wxCursor wait(wxCURSOR_WAIT);
  if (index == kCursorHidden) return hidden;
  if (index == kCursorWait) return wait;
  if (index < 0 || index >= kCount) index = 0;
  if (!made[index]) {
    table[index] = make(index);
    made[index] = true;
  }
  return table[index];
}

const wxCursor& range_slider_cursor(int id) {
  static const std::array<wxCursor, 3> cursors = {
      drawn_cursor([](wxDC& dc) {
        dc.DrawLine(9, 8, 9, 24);
        dc.DrawLine(11, 16, 25, 16);
        arrow_head(dc, 25, 16, 0);
      }),
      drawn_cursor([](wxDC& dc) {
        dc.DrawLine(23, 8, 23, 24);
        dc.DrawLine(21, 16, 7, 16);
        arrow_head(dc, 7, 16, 3.14159265);
      }),
      drawn_cursor([](wxDC& dc) {
        dc.DrawLine(6, 16, 26, 16);
        arrow_head(dc, 26, 16, 0);
        arrow_head(dc, 6, 16, 3.14159265);
      }),
  };
  static const wxCursor arrow(wxCURSOR_ARROW);
  if (id < 30010 || id > 30012) return arrow;
  return cursors[static_cast<std::size_t>(id - 30010)];
}
