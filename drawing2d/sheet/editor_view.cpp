#include "drawing2d/sheet/editor_view.h"

#include <algorithm>
#include <cmath>

#include "drawing2d/sheet/drawing2d_values.h"

namespace {

EditorView g_view;

// The truncated client size, at least one pixel.
int view_width() { return std::max(static_cast<int>(g_view.viewport_extent.x1), 1); }
int view_height() { return std::max(static_cast<int>(g_view.viewport_extent.y1), 1); }

SheetRect centred(double cx, double cy, double w, double h) {
  return {cx - w / 2, cx + w / 2, cy - h / 2, cy + h / 2};
}

double centre_x(const SheetRect& r) { return (r.x0 + r.x1) / 2; }
double centre_y(const SheetRect& r) { return (r.y0 + r.y1) / 2; }

}  // namespace

EditorView& editor_view() { return g_view; }
void editor_view_reset() { g_view = EditorView{}; }

void set_viewport_size(int width, int height) {
  g_view.viewport_extent = {0.0, static_cast<double>(width), 0.0, static_cast<double>(height)};
}

void pixel_to_sheet(int px, int py, double* x, double* y) {
  const SheetRect& v = g_view.view_window;
  const double w = view_width(), h = view_height();
  if (x) *x = v.x0 + px / w * (v.x1 - v.x0);
  if (y) *y = v.y0 + (h - py) / h * (v.y1 - v.y0);
}

void sheet_to_pixels(double x, double y, double* px, double* py) {
  const SheetRect& v = g_view.view_window;
  if (px) *px = (x - v.x0) / (v.x1 - v.x0) * view_width();
  if (py) *py = (y - v.y0) / (v.y1 - v.y0) * view_height();
}

void zoom_view(double factor, bool in) {
  SheetRect& v = g_view.view_window;
  if (in && factor < 1e-6) return;
  const double w0 = v.x1 - v.x0, h0 = v.y1 - v.y0;
  const double w = in ? w0 / factor : w0 * factor;
  v = centred(centre_x(v), centre_y(v), w, w * h0 / w0);
}

void wheel_zoom(int delta) { zoom_view(1.05, delta <= 0); }

void fit_box(double x0, double x1, double y0, double y1) {
  const double w = x1 - x0, h = y1 - y0, m = std::max(w, h) / 5;
  const double W = view_width(), H = view_height();
  double nw = 0.0, nh = 0.0;
  if ((h + m) / H >= (w + m) / W) {
    nh = h + m;
    nw = W * (h + m) / H;
  } else {
    nw = w + m;
    nh = H * (w + m) / W;
  }
  g_view.view_window = centred((x0 + x1) / 2, (y0 + y1) / 2, nw, nh);
}

void fit_paper() {
  double l = 0.0, r = 0.0, b = 0.0, t = 0.0;
  get_sheet_edges(&l, &r, &b, &t);
  fit_box(l, r, b, t);
}

void resize_view(int w0, int h0, int w1, int h1) {
  if (w0 <= 0 || h0 <= 0 || w1 <= 0 || h1 <= 0) return;
  SheetRect& v = g_view.view_window;
  v = centred(centre_x(v), centre_y(v), (v.x1 - v.x0) * w1 / w0, (v.y1 - v.y0) * h1 / h0);
}

void continuous_pan(int start_x, int start_y, int x, int y) {
  double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
  pixel_to_sheet(x, y, &bx, &by);
  pixel_to_sheet(start_x, start_y, &ax, &ay);
  const SheetRect& s = g_view.saved_view_window;
  const double dx = bx - ax, dy = by - ay;
  g_view.view_window = {s.x0 - dx, s.x1 - dx, s.y0 - dy, s.y1 - dy};
}

void continuous_zoom(int start_x, int start_y, int x, int y) {
  if (x == start_x || y == start_y) return;
  double ay = 0.0, by = 0.0;
  pixel_to_sheet(x, y, nullptr, &by);
  pixel_to_sheet(start_x, start_y, nullptr, &ay);
  const SheetRect& s = g_view.saved_view_window;
  const double w0 = s.x1 - s.x0, h0 = s.y1 - s.y0;
  const double w = std::max(w0 + 2 * (by - ay), kMinViewWidth);
  g_view.view_window = centred(centre_x(s), centre_y(s), w, w * h0 / w0);
}

void drawline_pan(int start_x, int start_y, int x, int y) {
  double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
  pixel_to_sheet(x, y, &bx, &by);
  pixel_to_sheet(start_x, start_y, &ax, &ay);
  SheetRect& v = g_view.view_window;
  v = {v.x0 - (bx - ax), v.x1 - (bx - ax), v.y0 - (by - ay), v.y1 - (by - ay)};
}

bool rubber_band_zoom(int start_x, int start_y, int x, int y) {
  if (x == start_x || y == start_y) return false;
  double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
  pixel_to_sheet(start_x, start_y, &ax, &ay);
  pixel_to_sheet(x, y, &bx, &by);
  const double dx = std::abs(bx - ax), dy = std::abs(by - ay);
  const double cx = (ax + bx) / 2, cy = (ay + by) / 2;
  const SheetRect& v = g_view.view_window;
  const double w = v.x1 - v.x0, h = v.y1 - v.y0, r = w / h;
  g_view.view_window = dy / h < dx / w ? centred(cx, cy, dx, dx / r) : centred(cx, cy, dy * r, dy);
  return true;
}
