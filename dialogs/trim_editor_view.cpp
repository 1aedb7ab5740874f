#include "dialogs/trim_editor_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

TrimEditorView g_view;

void set_view(TrimEditorView& t, double cu, double cv, double w, double h) {
  w = std::max(w, t.min_extent);
  h = std::max(h, t.min_extent);
  t.view[0] = cu - w / 2;
  t.view[1] = cu + w / 2;
  t.view[2] = cv - h / 2;
  t.view[3] = cv + h / 2;
  t.last_zoom = 0;
}

double centre_u(const double* v) { return (v[0] + v[1]) / 2; }
double centre_v(const double* v) { return (v[2] + v[3]) / 2; }

bool same(const double* a, const double* b) { return std::memcmp(a, b, 4 * sizeof(double)) == 0; }

// A zoom step by factor about the centre; its opposite right after it gives
// the view before it back exactly.
void zoom(TrimEditorView& t, int direction, double factor) {
  if (t.last_zoom == -direction && same(t.view, t.after_zoom)) {
    std::memcpy(t.view, t.before_zoom, sizeof t.view);
    t.last_zoom = 0;
    return;
  }
  double before[4];
  std::memcpy(before, t.view, sizeof before);
  set_view(t, centre_u(t.view), centre_v(t.view), (t.view[1] - t.view[0]) * factor,
           (t.view[3] - t.view[2]) * factor);
  std::memcpy(t.before_zoom, before, sizeof before);
  std::memcpy(t.after_zoom, t.view, sizeof t.view);
  t.last_zoom = direction;
}

}  // namespace

TrimEditorView& trim_editor_view() { return g_view; }
void trim_editor_view_reset() { g_view = TrimEditorView{}; }

int tev_w(const TrimEditorView& t) { return std::max(1, static_cast<int>(t.width)); }
int tev_h(const TrimEditorView& t) { return std::max(1, static_cast<int>(t.height)); }

double tev_min_extent(double domain_w, double domain_h) {
  const double d = std::max(std::fabs(domain_w), std::fabs(domain_h));
  return std::isfinite(d) ? std::max(1e-6 * d, 1e-9) : 1e-9;
}

void tev_pixel_to_uv(const TrimEditorView& t, double x, double y, double* u, double* v) {
  const double w = tev_w(t), h = tev_h(t);
  *u = t.view[0] + x / w * (t.view[1] - t.view[0]);
  *v = t.view[2] + (h - y) / h * (t.view[3] - t.view[2]);
}

void tev_uv_to_pixel(const TrimEditorView& t, double u, double v, double* x, double* y) {
  *x = (u - t.view[0]) / (t.view[1] - t.view[0]) * tev_w(t);
  *y = (v - t.view[2]) / (t.view[3] - t.view[2]) * tev_h(t);
}

void tev_fit_to_box(TrimEditorView& t, double umin, double umax, double vmin, double vmax) {
  const double bw = std::max(umax - umin, t.min_extent), bh = std::max(vmax - vmin, t.min_extent);
  const double m = std::max(bw, bh) / 5;
  const double w = tev_w(t), h = tev_h(t);
  double nw = 0, nh = 0;
  if ((bh + m) / h >= (bw + m) / w) {
    nh = bh + m;
    nw = w * (bh + m) / h;
  } else {
    nw = bw + m;
    nh = h * (bw + m) / w;
  }
  set_view(t, (umin + umax) / 2, (vmin + vmax) / 2, nw, nh);
}

void tev_zoom_in(TrimEditorView& t) { zoom(t, 1, 0.5); }
void tev_zoom_out(TrimEditorView& t) { zoom(t, -1, 2.0); }

void tev_resize(TrimEditorView& t, int old_w, int old_h, int new_w, int new_h) {
  if (old_w <= 0 || old_h <= 0 || new_w <= 0 || new_h <= 0) return;
  t.width = new_w;
  t.height = new_h;
  if (old_w == new_w && old_h == new_h) return;
  set_view(t, centre_u(t.view), centre_v(t.view),
           (t.view[1] - t.view[0]) * (static_cast<double>(new_w) / old_w),
           (t.view[3] - t.view[2]) * (static_cast<double>(new_h) / old_h));
}

void tev_begin_drag(TrimEditorView& t) { std::memcpy(t.saved, t.view, sizeof t.saved); }

void tev_continuous_pan(TrimEditorView& t, int px, int py, int x, int y) {
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  tev_pixel_to_uv(t, px, py, &u0, &v0);
  tev_pixel_to_uv(t, x, y, &u1, &v1);
  const double du = u1 - u0, dv = v1 - v0;
  t.view[0] = t.saved[0] - du;
  t.view[1] = t.saved[1] - du;
  t.view[2] = t.saved[2] - dv;
  t.view[3] = t.saved[3] - dv;
  t.last_zoom = 0;
}

void tev_continuous_zoom(TrimEditorView& t, int px, int py, int x, int y) {
  if (x == px || y == py) return;
  double u = 0, v0 = 0, v1 = 0;
  tev_pixel_to_uv(t, px, py, &u, &v0);
  tev_pixel_to_uv(t, x, y, &u, &v1);
  const double sw = t.saved[1] - t.saved[0], sh = t.saved[3] - t.saved[2];
  const double nw = std::max(sw + 2 * (v1 - v0), t.min_extent);
  set_view(t, centre_u(t.saved), centre_v(t.saved), nw, nw * sh / sw);
}

void tev_drawline_pan(TrimEditorView& t, int px, int py, int x, int y) {
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  tev_pixel_to_uv(t, px, py, &u0, &v0);
  tev_pixel_to_uv(t, x, y, &u1, &v1);
  t.view[0] -= u1 - u0;
  t.view[1] -= u1 - u0;
  t.view[2] -= v1 - v0;
  t.view[3] -= v1 - v0;
  t.last_zoom = 0;
}

void tev_rubber_band_zoom(TrimEditorView& t, int px, int py, int x, int y) {
  if (x == px || y == py) return;
  double ua = 0, va = 0, ub = 0, vb = 0;
  tev_pixel_to_uv(t, px, py, &ua, &va);
  tev_pixel_to_uv(t, x, y, &ub, &vb);
  double rw = std::fabs(ub - ua), rh = std::fabs(vb - va);
  const double vw = t.view[1] - t.view[0], vh = t.view[3] - t.view[2];
  if (rh / vh < rw / vw)
    rh = rw * vh / vw;
  else
    rw = rh * vw / vh;
  set_view(t, (ua + ub) / 2, (va + vb) / 2, rw, rh);
}
