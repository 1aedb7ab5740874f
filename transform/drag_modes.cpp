#include "transform/drag_modes.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "core/shell.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/rotate_double.h"
#include "transform/transform_geometry.h"
#include "transform/transform_state.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"

namespace {

constexpr int kNoUserPlane = 40571;     // IDS_NO_UREF_PLANE
constexpr int kPlaneEdgeOn = 40572;     // IDS_UREF_PREPEND
constexpr float kLeastFactor = 0.00001f;

DragModeState g_state;
DragModeServices g_services;

int active_index() { return transform_panes().active_index(); }

const TransformPane& active_pane() { return transform_panes().active(); }

// The active pane's images of the world axes (drag_preview_state).
const PanePoint (&active_axis_images())[4] { return drag_preview_state().axis_images[active_index()]; }

int view_kind() { return active_pane().view_kind; }

void redraw(const char* reason) {
  if (auto f = transform_view_services().redraw_all_views) f(reason);
}

// The drag modes 2, 4, 8, 10 and 13 end with the view's state popped unless
// the sticky mode keeps it.
void pop_unless_sticky() {
  if (transform_values().sticky_transform) return;
  if (auto f = transform_view_services().pop_view_state) f();
}

void normalize(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

// The screen's right (R) and down-to-up (S) directions of the free view: E
// towards the eye, W up, R = E x W, S = R x E, both normalised.
void free_view_axes(double r[3], double s[3]) {
  const TransformPane& p = active_pane();
  double e[3], w[3];
  for (int k = 0; k < 3; ++k) {
    e[k] = p.eye[k] - p.target[k];
    w[k] = p.up[k];
  }
  normalize(e);
  normalize(w);
  cross3d(e, w, r);
  normalize(r);
  cross3d(r, e, s);
  normalize(s);
}

void set3(float t[3], double x, double y, double z) {
  t[0] = static_cast<float>(x);
  t[1] = static_cast<float>(y);
  t[2] = static_cast<float>(z);
}

void set3(float t[3], const double v[3], double f) { set3(t, v[0] * f, v[1] * f, v[2] * f); }

// The lock rule: beyond 5 pixels an undecided lock takes the axis whose
// amount is strictly the largest (else 3). True for the deciding event.
bool decide_lock(int& lock, int dx, int dy, double a, double b, double c) {
  if (lock != 0 || (std::abs(dx) <= 5 && std::abs(dy) <= 5)) return false;
  a = std::fabs(a);
  b = std::fabs(b);
  c = std::fabs(c);
  lock = (a > b && a > c) ? 1 : (b > a && b > c) ? 2 : 3;
  return true;
}

// The scale fix point in the active pane's pixels.
void scale_fixpoint_pixel(double out[3]) {
  double f[3] = {0, 0, 0};
  get_scale_fixpoint(f);
  world_to_pane(active_pane(), f, out);
}

// Per axis: the way from the drag start to the fix point's image along the
// axis image scaled by the axis's amount (negative: the drag runs away).
void project_fixpoint_on_axes(int x0, int y0, const double amount[3], double out[3]) {
  const auto& img = active_axis_images();
  double f[3];
  scale_fixpoint_pixel(f);
  const double vx = f[0] - x0, vy = f[1] - y0;
  for (int a = 0; a < 3; ++a) {
    const double sx = (img[a + 1][0] - img[0][0]) * amount[a], sy = (img[a + 1][1] - img[0][1]) * amount[a];
    const bool none = std::fabs(sx) <= 0.00001 && std::fabs(sy) <= 0.00001;
    out[a] = none ? 0.0 : (vx * sx + vy * sy) / std::sqrt(sx * sx + sy * sy);
  }
}

// The drag's length along the screen direction from its start to the scale
// fix point's image.
double project_drag_to_fixpoint(int x0, int y0, int x1, int y1) {
  double f[3];
  scale_fixpoint_pixel(f);
  const double ux = f[0] - x0, uy = f[1] - y0;
  if (std::fabs(ux) <= 0.00001 && std::fabs(uy) <= 0.00001) return 0;
  return ((x1 - x0) * ux + (y1 - y0) * uy) / std::sqrt(ux * ux + uy * uy);
}

// Towards the fix point shrinks down to 1e-5 at half the pane's height;
// away grows up to 4 there.
float scale_factor(double amount, double sign) {
  const double h = drag_half_height();
  if (!(h > 0)) return 1.0f;
  if (sign < 0) return static_cast<float>(1 + 3 * std::fabs(amount) / h);
  const float f = static_cast<float>(1 - std::fabs(amount) / h);
  return f < kLeastFactor ? kLeastFactor : f;
}

TransformPreview& request() { return g_state.request; }

void begin_request(int mode) {
  init_transform_preview(&g_state.request);
  g_state.request.mode = mode;
}

void axis_guides(bool z) {
  TransformPreview& r = request();
  r.show_axis_lines = 1;
  r.axis_line_x = r.axis_line_y = 1;
  r.axis_line_z = z ? 1 : 0;
}

void store_start(int x, int y) {
  TransformRuntime& rt = transform_runtime();
  rt.drag_start_x = x;
  rt.drag_start_y = y;
}

int start_x() { return transform_runtime().drag_start_x; }
int start_y() { return transform_runtime().drag_start_y; }

// Motion: the last frame off, the new one computed and drawn.
template <class Compute>
void drag_step(int prev_x, int prev_y, int x, int y, Compute&& compute) {
  if (x == prev_x && y == prev_y) return;
  run_transform_preview(PREVIEW_UPDATE, 1, request());
  compute(request());
  run_transform_preview(PREVIEW_UPDATE, 0, request());
}

void move_into(TransformPreview& r, const float t[3]) {
  r.dx = t[0];
  r.dy = t[1];
  r.dz = t[2];
}

// The end of a move drag: preview ended, the selection moved.
void end_move(int x, int y, void (*compute)(int, int, int, int, float*), const char* reason) {
  float t[3];
  compute(start_x(), start_y(), x, y, t);
  move_into(request(), t);
  run_transform_preview(PREVIEW_END, 0, request());
  BeginBusyCursor();
  move_selection(t[0], t[1], t[2], 1, 1);
  redraw(reason);
  EndBusyCursor();
}

// Leaves the pin placement: the view's bracket ended, the mode off.
void leave_pin_mode() {
  if (auto f = transform_view_services().end_interactive_operation) f();
  SetStatusText("");
  TransformRuntime& rt = transform_runtime();
  rt.active = 0;
  rt.state = XF_NONE;
}

void begin_move_like(int x, int y, int mode) {
  store_start(x, y);
  g_state.rotate_preview_active = false;
  begin_request(mode);
}

void scale_end(int x, int y, void (*compute)(int, int, int, int, float*)) {
  float s[3];
  compute(start_x(), start_y(), x, y, s);
  TransformPreview& r = request();
  r.sx = s[0];
  r.sy = s[1];
  r.sz = s[2];
  run_transform_preview(PREVIEW_END, 0, r);
  BeginBusyCursor();
  const int record = any_sizing_flag() ? 0 : 1;
  scale_selection(s[0], s[1], s[2], record, record);
  redraw("end_scaleinter");
  EndBusyCursor();
  if (g_state.sizing_volume_support) {
    if (g_services.volume_support_continue) g_services.volume_support_continue();
  } else if (g_state.sizing_pin) {
    if (g_services.pin_continue) g_services.pin_continue();
  } else if (g_state.sizing_drain_hole) {
    if (g_services.drain_hole_continue) g_services.drain_hole_continue();
  }
  pop_unless_sticky();
}

void scale_begin(int x, int y, int kind) {
  begin_move_like(x, y, 2);
  g_state.scale_kind = kind;
  g_state.scale_axis_lock = 0;
  axis_guides(!any_sizing_flag());
  run_transform_preview(PREVIEW_BEGIN, 0, request());
}

// A motion of a move drag: the translation computed from the drag start.
void move_drag(int prev_x, int prev_y, int x, int y, void (*compute)(int, int, int, int, float*)) {
  drag_step(prev_x, prev_y, x, y, [x, y, compute](TransformPreview& r) {
    float t[3];
    compute(start_x(), start_y(), x, y, t);
    move_into(r, t);
  });
}

// A motion of a scale drag: the factors computed from the drag start.
void scale_drag(int prev_x, int prev_y, int x, int y, void (*compute)(int, int, int, int, float*)) {
  drag_step(prev_x, prev_y, x, y, [x, y, compute](TransformPreview& r) {
    float s[3];
    compute(start_x(), start_y(), x, y, s);
    r.sx = s[0];
    r.sy = s[1];
    r.sz = s[2];
  });
}

// ---- The state machine's hooks --------------------------------------------

void hook_begin(int state, int alt, int x, int y) {
  switch (state) {
    case XF_MOVE_XYZ: moveXYZ_button_down(x, y); break;
    case XF_MOVE_USERPLANE: moveUVN_button_down(x, y); break;
    case XF_MOVE_PLANE: moveplane_button_down(x, y); break;
    case XF_MOVE_AXIS: moveaxis_button_down(x, y); break;
    case XF_SCALE:
      if (alt)
        scaleinter_button_down(x, y);
      else
        scaleinter_uniform_button_down(x, y);
      break;
    case XF_ROTATE: rotateXYZ_button_down(x, y); break;
    case XF_MIRROR: mirroring_button_down(x, y); break;
    case XF_PIN: pin_button_down(x, y); break;
    default: break;
  }
}

void hook_move(int state, int prev_x, int prev_y, int x, int y) {
  switch (state) {
    case XF_MOVE_XYZ: moveXYZ_drag(prev_x, prev_y, x, y); break;
    case XF_MOVE_USERPLANE: moveUVN_drag(prev_x, prev_y, x, y); break;
    case XF_MOVE_PLANE: moveplane_drag(prev_x, prev_y, x, y); break;
    case XF_MOVE_AXIS: moveaxis_drag(prev_x, prev_y, x, y); break;
    case XF_SCALE:
      if (transform_runtime().alt_scale)
        scaleinter_drag(prev_x, prev_y, x, y);
      else
        scaleinter_uniform_drag(prev_x, prev_y, x, y);
      break;
    case XF_ROTATE: rotateXYZ_drag(prev_x, prev_y, x, y); break;
    case XF_MIRROR: mirroring_drag(prev_x, prev_y, x, y); break;
    case XF_PIN: pin_drag(prev_x, prev_y, x, y); break;
    default: break;
  }
}

void hook_end(int state, int alt, int x, int y) {
  switch (state) {
    case XF_MOVE_XYZ: end_moveXYZ(x, y); break;
    case XF_MOVE_USERPLANE: end_moveUVN(x, y); break;
    case XF_MOVE_PLANE: end_moveplane(x, y); break;
    case XF_MOVE_AXIS: end_moveplane_state6(x, y); break;
    case XF_SCALE:
      if (alt)
        end_scaleinter(x, y);
      else
        end_scaleinter_uniform(x, y);
      break;
    case XF_ROTATE: end_rotateXYZ(x, y); break;
    case XF_MIRROR: end_mirroring(x, y); break;
    case XF_PIN: end_pin_placement(x, y); break;
    default: break;
  }
}

}  // namespace

DragModeState& drag_mode_state() { return g_state; }
void drag_modes_reset() {
  g_state = DragModeState{};
  g_services = DragModeServices{};
}
DragModeServices& drag_mode_services() { return g_services; }

void set_sizing_volume_support(bool on) { g_state.sizing_volume_support = on; }
void set_sizing_pin(bool on) { g_state.sizing_pin = on; }
void set_sizing_drain_hole(bool on) { g_state.sizing_drain_hole = on; }
bool get_sizing_volume_support() { return g_state.sizing_volume_support; }
bool get_sizing_pin() { return g_state.sizing_pin; }
bool get_sizing_drain_hole() { return g_state.sizing_drain_hole; }
bool any_sizing_flag() { return g_state.sizing_volume_support || g_state.sizing_pin || g_state.sizing_drain_hole; }

void drag_modes_view_kind_changed(int kind) {
  if (kind == 0 || kind == 3) {
    g_state.move_plane_kind = 3;
    g_state.move_axis_kind = 2;
    g_state.rotate_axis_kind = 1;
  } else if (kind == 1 || kind == 4) {
    g_state.move_plane_kind = 2;
    g_state.move_axis_kind = 1;
    g_state.rotate_axis_kind = 2;
  } else {
    g_state.move_plane_kind = 1;
    g_state.move_axis_kind = 2;
    g_state.rotate_axis_kind = 3;
  }
}

double drag_units_per_pixel() {
  const TransformPane& p = active_pane();
  const double w = p.viewport[2] - p.viewport[0];
  return w > 0 ? 2.0 * p.half_width / w : 0.0;
}

double drag_half_height() {
  const TransformPane& p = active_pane();
  return (p.viewport[3] - p.viewport[1]) / 2.0;
}

void project_drag_on_axes(int x0, int y0, int x1, int y1, double* px, double* py, double* pz) {
  const auto& img = active_axis_images();
  const int dx = x1 - x0, dy = y1 - y0;
  double out[3];
  for (int a = 0; a < 3; ++a) {
    const double ex = img[a + 1][0] - img[0][0], ey = img[a + 1][1] - img[0][1];
    out[a] = (std::fabs(ex) > 0.01 || std::fabs(ey) > 0.01) ? (ex * dx + ey * dy) / std::sqrt(ex * ex + ey * ey) : 0.0;
  }
  switch (view_kind()) {
    case 0:
    case 3: out[0] = 0; break;
    case 1:
    case 4: out[1] = 0; break;
    case 2:
    case 5: out[2] = 0; break;
    default: break;
  }
  *px = out[0];
  *py = out[1];
  *pz = out[2];
}

void compute_moveXYZ(int x0, int y0, int x1, int y1, float t[3]) {
  double p[3];
  project_drag_on_axes(x0, y0, x1, y1, &p[0], &p[1], &p[2]);
  set3(t, 0, 0, 0);
  if (decide_lock(g_state.move_axis_lock, x1 - x0, y1 - y0, p[0], p[1], p[2])) return;
  const double k = drag_units_per_pixel();
  switch (g_state.move_axis_lock) {
    case 1: set3(t, p[0] * k, 0, 0); break;
    case 2: set3(t, 0, p[1] * k, 0); break;
    default: set3(t, 0, 0, p[2] * k); break;  // also within the first 5 pixels
  }
}

void compute_moveUVN(int x0, int y0, int x1, int y1, float t[3]) {
  double u = 0, v = 0, n = 0;
  drag_along_plane_axes(x0, y0, x1, y1, &u, &v, &n);
  set3(t, 0, 0, 0);
  if (decide_lock(g_state.uvn_axis_lock, x1 - x0, y1 - y0, u, v, n)) return;
  const double k = drag_units_per_pixel();
  const UserPlane& up = user_plane();
  switch (g_state.uvn_axis_lock) {
    case 1: set3(t, up.u, u * k); break;
    case 2: set3(t, up.v, v * k); break;
    case 3: set3(t, up.n, n * k); break;
    default: break;
  }
}

void compute_moveplane(int x0, int y0, int x1, int y1, float t[3]) {
  double p[3];
  project_drag_on_axes(x0, y0, x1, y1, &p[0], &p[1], &p[2]);
  const double k = drag_units_per_pixel();
  const double dx = x1 - x0, dy = y1 - y0;
  set3(t, 0, 0, 0);
  switch (g_state.move_plane_kind) {
    case 1: set3(t, p[0] * k, p[1] * k, 0); break;
    case 2: set3(t, p[0] * k, 0, p[2] * k); break;
    case 3: set3(t, 0, p[1] * k, p[2] * k); break;
    case 4:
      switch (view_kind()) {
        case 0: set3(t, 0, -dx * k, -dy * k); break;
        case 1: set3(t, dx * k, 0, -dy * k); break;
        case 2: set3(t, -dy * k, dx * k, 0); break;
        case 3: set3(t, 0, dx * k, -dy * k); break;
        case 4: set3(t, -dx * k, 0, -dy * k); break;
        case 5: set3(t, dy * k, dx * k, 0); break;
        default: {
          double r[3], s[3];
          free_view_axes(r, s);
          set3(t, -dx * k * r[0] - dy * k * s[0], -dx * k * r[1] - dy * k * s[1], -dx * k * r[2] - dy * k * s[2]);
          break;
        }
      }
      break;
    case 5: {
      double u = 0, v = 0, n = 0;
      drag_along_plane_axes(x0, y0, x1, y1, &u, &v, &n);
      const UserPlane& up = user_plane();
      set3(t, up.u[0] * u * k + up.v[0] * v * k, up.u[1] * u * k + up.v[1] * v * k,
           up.u[2] * u * k + up.v[2] * v * k);
      break;
    }
    default: break;
  }
}

void compute_moveaxis(int x0, int y0, int x1, int y1, float t[3]) {
  double p[3];
  project_drag_on_axes(x0, y0, x1, y1, &p[0], &p[1], &p[2]);
  const double k = drag_units_per_pixel();
  const double dx = x1 - x0, dy = y1 - y0;
  set3(t, 0, 0, 0);
  double r[3], s[3];
  free_view_axes(r, s);
  switch (g_state.move_axis_kind) {
    case 1: set3(t, p[0] * k, 0, 0); break;
    case 2: set3(t, 0, p[1] * k, 0); break;
    case 3: set3(t, 0, 0, p[2] * k); break;
    case 4:
      switch (view_kind()) {
        case 0: set3(t, 0, -dx * k, 0); break;
        case 1: set3(t, dx * k, 0, 0); break;
        case 2:
        case 3:
        case 5: set3(t, 0, dx * k, 0); break;
        case 4: set3(t, -dx * k, 0, 0); break;
        default: set3(t, r, -dx * k); break;
      }
      break;
    case 5:
      switch (view_kind()) {
        case 0:
        case 1:
        case 3:
        case 4: set3(t, 0, 0, -dy * k); break;
        case 2: set3(t, -dy * k, 0, 0); break;
        case 5: set3(t, dy * k, 0, 0); break;
        default: set3(t, s, -dy * k); break;
      }
      break;
    case 6: {
      double u = 0, v = 0, n = 0;
      drag_along_plane_axes(x0, y0, x1, y1, &u, &v, &n);
      set3(t, user_plane().n, n * k);
      break;
    }
    default: break;
  }
}

void compute_scaleinter(int x0, int y0, int x1, int y1, float s[3]) {
  set3(s, 1, 1, 1);
  double p[3];
  project_drag_on_axes(x0, y0, x1, y1, &p[0], &p[1], &p[2]);
  if (decide_lock(g_state.scale_axis_lock, x1 - x0, y1 - y0, p[0], p[1], p[2])) return;
  const int lock = g_state.scale_axis_lock;
  if (lock >= 1 && lock <= 3) {
    double sign[3];
    project_fixpoint_on_axes(x0, y0, p, sign);
    s[lock - 1] = scale_factor(p[lock - 1], sign[lock - 1]);
  }
  if (any_sizing_flag()) s[2] = 1;
}

void compute_scaleinter_uniform(int x0, int y0, int x1, int y1, float s[3]) {
  const double f = project_drag_to_fixpoint(x0, y0, x1, y1);
  const float factor = scale_factor(f, f < 0 ? -1 : 1);
  set3(s, factor, factor, any_sizing_flag() ? 1.0f : factor);
}

void compute_rotateXYZ(int x0, int y0, int x1, int y1, int* axis_kind, float axis[3], float* angle) {
  *angle = 0;
  set3(axis, 1, 0, 0);
  double p[3];
  project_drag_on_axes(x0, y0, x1, y1, &p[0], &p[1], &p[2]);
  const int g = view_kind();
  const bool axis_view = g >= 0 && g <= 5;
  const int dx = x1 - x0, dy = y1 - y0;
  int& lock = g_state.rotate_axis_lock;
  int& second = g_state.rotate_second_axis;
  const double ax = std::fabs(p[0]), ay = std::fabs(p[1]), az = std::fabs(p[2]);
  bool deciding = false;
  if (lock == 0 && (std::abs(dx) > 5 || std::abs(dy) > 5)) {
    deciding = true;
    if (axis_view) {
      lock = (g == 0 || g == 3) ? 1 : (g == 1 || g == 4) ? 2 : 3;
    } else if (ax < ay && ax < az) {
      lock = 1;
      second = az < ay ? 2 : 3;
    } else if (ay < ax && ay < az) {
      lock = 2;
      second = az < ax ? 1 : 3;
    } else {
      lock = 3;
      second = ay < ax ? 1 : 2;
    }
  }
  const int kind = lock ? lock : 3;
  g_state.rotate_axis_kind = kind;
  *axis_kind = kind;
  set3(axis, kind == 1 ? 1 : 0, kind == 2 ? 1 : 0, kind == 3 ? 1 : 0);
  if (deciding) return;
  double degrees = 0;
  if (!axis_view) {
    double f = 0;
    switch (lock) {
      case 1: f = second == 2 ? p[1] : p[2]; break;
      case 2: f = second == 1 ? p[0] : p[2]; break;
      default: f = second == 1 ? p[0] : p[1]; break;
    }
    const double h = drag_half_height();
    degrees = h > 0 ? -360.0 * f / h : 0.0;
  } else {
    const int pane = transform_panes().active_pane;
    const PanePoint& c = drag_preview_state().fixpoint[pane >= 0 && pane <= 4 ? pane : 0];
    const double a0 = std::atan2(x0 - c[0], y0 - c[1]), a1 = std::atan2(x1 - c[0], y1 - c[1]);
    degrees = (g >= 3 ? a1 - a0 : a0 - a1) * 180.0 / std::numbers::pi;
    if (degrees > 180)
      degrees -= 360;
    else if (degrees < -180)
      degrees += 360;
  }
  *angle = static_cast<float>(degrees);
}

void compute_mirroring(int x0, int y0, int x1, int y1, int* direction, float* offset) {
  double p[3];
  project_drag_on_axes(x0, y0, x1, y1, &p[0], &p[1], &p[2]);
  const double ax = std::fabs(p[0]), ay = std::fabs(p[1]), az = std::fabs(p[2]);
  int a = 2;
  if (ay <= ax && az <= ax)
    a = 0;
  else if (ax <= ay && az <= ay)
    a = 1;
  *direction = p[a] > 0 ? a + 4 : a + 1;
  *offset = static_cast<float>(g_state.mirror_offset);
}

void compute_pin_move(int x0, int y0, int x1, int y1, float t[3]) {
  double u = 0, v = 0, n = 0;
  drag_along_plane_axes(x0, y0, x1, y1, &u, &v, &n);
  const double k = drag_units_per_pixel();
  const UserPlane& up = user_plane();
  set3(t, up.u[0] * u * k + up.v[0] * v * k, up.u[1] * u * k + up.v[1] * v * k, up.u[2] * u * k + up.v[2] * v * k);
}

// ---- Move in X, Y, Z (state 2) ------------------------------------------------

void moveXYZ_button_down(int x, int y) {
  begin_move_like(x, y, 1);
  g_state.move_axis_lock = 0;
  axis_guides(true);
  run_transform_preview(PREVIEW_BEGIN, 0, request());
}

void moveXYZ_drag(int prev_x, int prev_y, int x, int y) { move_drag(prev_x, prev_y, x, y, compute_moveXYZ); }

void end_moveXYZ(int x, int y) {
  end_move(x, y, compute_moveXYZ, "end_moveXYZ");
  pop_unless_sticky();
}

// ---- Move in the user plane (state 4) -----------------------------------------

void moveUVN_button_down(int x, int y) {
  begin_move_like(x, y, 1);
  g_state.uvn_axis_lock = 0;
  TransformPreview& r = request();
  r.show_plane_gizmo = 1;
  r.gizmo_line_u = r.gizmo_line_v = 1;
  run_transform_preview(PREVIEW_BEGIN, 0, r);
}

void moveUVN_drag(int prev_x, int prev_y, int x, int y) { move_drag(prev_x, prev_y, x, y, compute_moveUVN); }

void end_moveUVN(int x, int y) {
  end_move(x, y, compute_moveUVN, "end_moveUVN");
  pop_unless_sticky();
}

// ---- Move on a plane (state 5) and along an axis (state 6) ----------------------

namespace {
// The drags along the user plane's axes measure on its images about the
// selection's centre.
void project_user_plane_units() {
  float c[3] = {0, 0, 0};
  if (!get_selection_box_center(c)) c[0] = c[1] = c[2] = 0;
  const double cd[3] = {c[0], c[1], c[2]};
  project_gizmo_units(cd);
}
}  // namespace

void moveplane_button_down(int x, int y) {
  begin_move_like(x, y, 1);
  if (g_state.move_plane_kind == 5) project_user_plane_units();
  run_transform_preview(PREVIEW_BEGIN, 0, request());
}

void moveplane_drag(int prev_x, int prev_y, int x, int y) { move_drag(prev_x, prev_y, x, y, compute_moveplane); }

void end_moveplane(int x, int y) { end_move(x, y, compute_moveplane, "end_moveplane"); }

void moveaxis_button_down(int x, int y) {
  begin_move_like(x, y, 1);
  if (g_state.move_axis_kind == 6) project_user_plane_units();
  run_transform_preview(PREVIEW_BEGIN, 0, request());
}

void moveaxis_drag(int prev_x, int prev_y, int x, int y) { move_drag(prev_x, prev_y, x, y, compute_moveaxis); }

void end_moveplane_state6(int x, int y) { end_move(x, y, compute_moveaxis, "end_moveplane"); }

void cancel_moveplane() {
  TransformRuntime& rt = transform_runtime();
  rt.state = XF_NONE;
  rt.active = 0;
}

void cancel_moveaxis() { cancel_moveplane(); }

// ---- Scale (state 8) ----------------------------------------------------------

void scaleinter_button_down(int x, int y) { scale_begin(x, y, 2); }

void scaleinter_drag(int prev_x, int prev_y, int x, int y) { scale_drag(prev_x, prev_y, x, y, compute_scaleinter); }

void end_scaleinter(int x, int y) { scale_end(x, y, compute_scaleinter); }

void scaleinter_uniform_button_down(int x, int y) { scale_begin(x, y, 1); }

void scaleinter_uniform_drag(int prev_x, int prev_y, int x, int y) { scale_drag(prev_x, prev_y, x, y, compute_scaleinter_uniform); }

void end_scaleinter_uniform(int x, int y) { scale_end(x, y, compute_scaleinter_uniform); }

// ---- Rotate (state 10) --------------------------------------------------------

void rotateXYZ_button_down(int x, int y) {
  store_start(x, y);
  g_state.rotate_preview_active = true;
  g_state.rotate_axis_kind = 1;
  g_state.rotate_axis_lock = g_state.rotate_second_axis = 0;
  begin_request(3);
  axis_guides(true);
  run_transform_preview(PREVIEW_BEGIN, 0, request());
}

void rotateXYZ_drag(int prev_x, int prev_y, int x, int y) {
  drag_step(prev_x, prev_y, x, y, [x, y](TransformPreview& r) {
    compute_rotateXYZ(start_x(), start_y(), x, y, &r.axis_kind, r.axis, &r.angle);
  });
}

void end_rotateXYZ(int x, int y) {
  TransformPreview& r = request();
  compute_rotateXYZ(start_x(), start_y(), x, y, &r.axis_kind, r.axis, &r.angle);
  run_transform_preview(PREVIEW_END, 0, r);
  BeginBusyCursor();
  rotate_selection(r.angle, g_state.rotate_axis_kind, r.axis, 1, 1, 0);
  redraw("end_rotateXYZ");
  EndBusyCursor();
  g_state.rotate_preview_active = false;
  pop_unless_sticky();
}

// ---- Mirroring (state 13) -----------------------------------------------------

void mirroring_button_down(int x, int y) {
  begin_move_like(x, y, 4);
  g_state.mirror_first_move = true;
  request().mirror_direction = 4;
  request().mirror_offset = static_cast<float>(g_state.mirror_offset);
  run_transform_preview(PREVIEW_BEGIN, 0, request());
}

void mirroring_drag(int prev_x, int prev_y, int x, int y) {
  int direction = 4;
  float offset = 0;
  compute_mirroring(start_x(), start_y(), x, y, &direction, &offset);
  if (g_state.mirror_first_move) g_state.mirror_last_direction = direction;
  if (x == prev_x && y == prev_y) return;
  TransformPreview& r = request();
  const bool changed = direction != g_state.mirror_last_direction;
  r.redraw_arrow = changed ? 1 : 0;
  run_transform_preview(PREVIEW_UPDATE, 1, r);
  r.mirror_direction = direction;
  r.mirror_offset = offset;
  r.redraw_arrow = (g_state.mirror_first_move || changed) ? 1 : 0;
  run_transform_preview(PREVIEW_UPDATE, 0, r);
  if (r.redraw_arrow) {
    g_state.mirror_first_move = false;
    g_state.mirror_last_direction = direction;
  }
}

void end_mirroring(int x, int y) {
  TransformPreview& r = request();
  int direction = 4;
  float offset = 0;
  compute_mirroring(start_x(), start_y(), x, y, &direction, &offset);
  r.mirror_direction = direction;
  r.mirror_offset = offset;
  r.redraw_arrow = 1;  // the arrow on the screen goes too
  run_transform_preview(PREVIEW_END, 0, r);
  BeginBusyCursor();
  mirror_selection(direction, offset, g_state.mirror_pivot_mode, 1, 1);
  redraw("end_mirroring");
  EndBusyCursor();
  pop_unless_sticky();
}

// ---- Pin placement (state 17) ---------------------------------------------------

int start_pin_placement() {
  const char* refusal = nullptr;
  std::string text;
  if (!is_user_plane_defined()) {
    text = GetLangTextOr(kNoUserPlane, "User reference plane not defined.");
    refusal = text.c_str();
  } else if (!view_line_on_user_plane(g_state.pin_position)) {
    text = GetLangTextOr(kPlaneEdgeOn, "User defined plane is perpendicular to viewing plane.");
    refusal = text.c_str();
  }
  if (refusal) {
    MsgBoxWarn(refusal);
    // The command has not entered the Transform state yet: nothing of the
    // view's to end.
    SetStatusText("");
    TransformRuntime& rt = transform_runtime();
    rt.active = 0;
    rt.state = XF_NONE;
    return 0;
  }
  begin_request(5);
  TransformPreview& r = request();
  r.show_plane_gizmo = 1;
  r.gizmo_line_u = r.gizmo_line_v = 1;
  run_transform_preview(PREVIEW_SHOW_GIZMO, 0, r);
  return 1;
}

void pin_button_down(int x, int y) {
  g_state.rotate_preview_active = false;
  run_transform_preview(PREVIEW_HIDE_GIZMO, 0, request());
  store_start(x, y);
  double base[3];
  if (!screen_point_on_user_plane(x, y, base)) {
    leave_pin_mode();
    return;
  }
  for (int k = 0; k < 3; ++k) g_state.pin_base[k] = base[k];
  double angle = 0, axis[3] = {1, 0, 0};
  angle_from_z_to_plane_normal(&angle, axis);
  TransformPreview& r = request();
  r.dx = r.dy = r.dz = 0;
  r.angle = static_cast<float>(angle);
  for (int k = 0; k < 3; ++k) {
    r.axis[k] = static_cast<float>(axis[k]);
    r.point[k] = static_cast<float>(base[k]);
  }
  run_transform_preview(PREVIEW_BEGIN, 0, r);
}

void pin_drag(int prev_x, int prev_y, int x, int y) { move_drag(prev_x, prev_y, x, y, compute_pin_move); }

void end_pin_placement(int x, int y) {
  float t[3];
  compute_pin_move(start_x(), start_y(), x, y, t);
  move_into(request(), t);
  run_transform_preview(PREVIEW_END, 0, request());
  BeginBusyCursor();
  const double at[3] = {g_state.pin_base[0] + t[0], g_state.pin_base[1] + t[1], g_state.pin_base[2] + t[2]};
  if (g_services.add_pin_to_model) g_services.add_pin_to_model(at);
  EndBusyCursor();
}

void cancel_pin_placement() {
  run_transform_preview(PREVIEW_HIDE_GIZMO, 0, request());
  leave_pin_mode();
}

void install_drag_modes() {
  TransformModeHooks& h = transform_mode_hooks();
  h.drag_begin = hook_begin;
  h.drag_move = hook_move;
  h.drag_end = hook_end;
  h.pin_start = start_pin_placement;
  h.pin_cancel = cancel_pin_placement;
  // The mirror operations take the drag modes' mirror type.
  transform_services().mirror_type = [] { return g_state.mirror_type; };
}
