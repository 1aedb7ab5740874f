#include "view/view_camera.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "view/gl_windows.h"
#include "view/scene.h"

int current_view_kind = -1;
int scene_fast_drawing = 0;

void set_fast_drawing(int on) { scene_fast_drawing = on ? 1 : 0; }

namespace {

using Vec3 = std::array<double, 3>;

constexpr double kTurnPerExtent = 1.570795 * 3;  // radians per viewport width or height
constexpr double kLightTurnPerExtent = 1.570795;

struct FixPoint {
  std::array<Vec3, 5> point{};
  int enabled = 0;
  Vec3 saved{};
  int saved_enabled = 0;
  int saved_pane = -1;
};
FixPoint g_fix;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scale(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalised(const Vec3& a) {
  const double n = std::sqrt(dot(a, a));
  return n > 0.0 ? scale(a, 1.0 / n) : Vec3{0.0, 0.0, 0.0};
}

// Rodrigues' rotation of v about the unit axis.
Vec3 rotate(const Vec3& v, const Vec3& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return add(add(scale(v, c), scale(cross(axis, v), s)), scale(axis, dot(axis, v) * (1.0 - c)));
}

bool valid_pane(int pane) { return pane >= 0 && pane <= 4; }

// The world point of a window point (at the target's depth for a pane whose
// projection is parallel: only differences are used).
Vec3 window_to_world(int pane, double x, double y, double z) {
  const ViewPanes& v = view_panes();
  const auto& m = v.window_to_world[pane];
  const double gy = v.height - y;
  return {m[0] * x + m[1] * gy + m[2] * z + m[3], m[4] * x + m[5] * gy + m[6] * z + m[7],
          m[8] * x + m[9] * gy + m[10] * z + m[11]};
}

void viewport_size(int pane, double& w, double& h) {
  const auto& vp = view_panes().viewport[pane];
  w = vp[2] - vp[0];
  h = vp[3] - vp[1];
}

}  // namespace

int free_pane() {
  const ViewPanes& v = view_panes();
  for (int p = 1; p <= 4; ++p)
    if (v.view_kind[p] == 4) return p;
  return 3;
}

double get_pane_zoom(int pane) { return valid_pane(pane) ? view_panes().half_extent[pane][1] : 0.0; }

void set_pane_zoom(int pane, double zoom, const int* rect) {
  if (!valid_pane(pane) || !(zoom > 0.0) || !std::isfinite(zoom)) return;
  ViewPanes& v = view_panes();
  if (rect) {
    const auto& vp = v.viewport[pane];
    const int cx = static_cast<int>((vp[0] + vp[2]) / 2);
    const int cy = static_cast<int>(v.height - (vp[1] + vp[3]) / 2);
    pan_pane(pane, (rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, cx, cy);
  }
  v.half_extent[pane][1] = zoom;
  pane_camera_changed(pane);
}

void pan_pane(int pane, int from_x, int from_y, int to_x, int to_y) {
  if (!valid_pane(pane)) return;
  const Vec3 a = window_to_world(pane, from_x, from_y, 0.5);
  const Vec3 b = window_to_world(pane, to_x, to_y, 0.5);
  const Vec3 d = sub(a, b);
  PaneCamera& c = view_panes().camera[pane];
  c.eye = add(c.eye, d);
  c.target = add(c.target, d);
  if (g_fix.enabled) g_fix.point[pane] = add(g_fix.point[pane], d);
  pane_camera_changed(pane);
}

void rotate_pane_camera(int pane, int from_x, int from_y, int to_x, int to_y) {
  if (!valid_pane(pane)) return;
  ViewPanes& v = view_panes();
  if (v.four_view ? pane != free_pane() : pane != 0) return;
  double w, h;
  viewport_size(pane, w, h);
  if (w < 1 || h < 1) return;
  double dx = to_x - from_x, dy = to_y - from_y;
  if (std::abs(dx) * 5 < std::abs(dy)) dx = 0;
  if (std::abs(dy) * 5 < std::abs(dx)) dy = 0;
  if (dx == 0 && dy == 0) return;
  PaneCamera& c = v.camera[pane];
  const Vec3 f = normalised(sub(c.target, c.eye));
  Vec3 up = normalised(c.up);
  Vec3 side = normalised(cross(f, up));
  if (dot(side, side) == 0.0) side = normalised(cross(f, Vec3{0.0, 1.0, 0.0}));
  up = normalised(cross(side, f));
  const Vec3 pivot = g_fix.enabled ? g_fix.point[pane] : c.target;
  auto turn = [&](const Vec3& axis, double angle) {
    c.eye = add(pivot, rotate(sub(c.eye, pivot), axis, angle));
    c.target = add(pivot, rotate(sub(c.target, pivot), axis, angle));
    c.up = rotate(c.up, axis, angle);
    side = rotate(side, axis, angle);
  };
  // Right turns the model right, down tips its top towards the viewer.
  if (dx != 0) turn(up, -dx / w * kTurnPerExtent);
  if (dy != 0) turn(side, -dy / h * kTurnPerExtent);
  pane_camera_changed(pane);
}

void view_turn_camera(int pane, double degrees, int axis, const double direction[3]) {
  if (!valid_pane(pane) || !std::isfinite(degrees)) return;
  Vec3 a{0.0, 0.0, 0.0};
  if (axis >= 1 && axis <= 3)
    a[static_cast<std::size_t>(axis - 1)] = 1.0;
  else if (direction)
    a = normalised(Vec3{direction[0], direction[1], direction[2]});
  if (dot(a, a) == 0.0) return;
  PaneCamera& c = view_panes().camera[pane];
  const double angle = degrees * 3.14159265358979323846 / 180.0;
  c.eye = add(c.target, rotate(sub(c.eye, c.target), a, angle));
  c.up = rotate(c.up, a, angle);
  pane_camera_changed(pane);
}

void turn_pane_light(int pane, int from_x, int from_y, int to_x, int to_y) {
  if (!valid_pane(pane)) return;
  double w, h;
  viewport_size(pane, w, h);
  if (w < 1 || h < 1) return;
  auto& e = view_panes().eye_light[pane];
  Vec3 light = normalised(Vec3{e[0], e[1], e[2]});
  // Right turns the light right, down turns it down (eye axes).
  light = rotate(light, Vec3{0.0, 1.0, 0.0}, (to_x - from_x) / w * kLightTurnPerExtent);
  light = rotate(light, Vec3{1.0, 0.0, 0.0}, (to_y - from_y) / h * kLightTurnPerExtent);
  e = {static_cast<float>(light[0]), static_cast<float>(light[1]), static_cast<float>(light[2])};
}

void view_set_standard_direction(int pane, int kind, int keep) {
  if (!valid_pane(pane)) return;
  ViewPanes& v = view_panes();
  v.view_kind[pane] = kind;
  if (kind == -1 && !keep) return;
  static const Vec3 kDirs[6] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  PaneCamera& c = v.camera[pane];
  const Vec3 d = sub(c.eye, c.target);
  double dist = std::sqrt(dot(d, d));
  if (!(dist > 0.0)) dist = 1.0;
  Vec3 dir = kind >= 0 && kind <= 5 ? kDirs[kind] : normalised(Vec3{0.6, -1.0, 0.8});
  c.eye = add(c.target, scale(dir, dist));
  c.up = (kind == 2 || kind == 5) ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0};
  pane_camera_changed(pane);
}

namespace {

// Pane `to` shows what pane `from` shows: camera, extent, depth and light.
void copy_pane_camera(ViewPanes& v, int from, int to) {
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  v.camera[t] = v.camera[f];
  v.half_extent[t] = v.half_extent[f];
  v.depth_radius[t] = v.depth_radius[f];
  v.eye_light[t] = v.eye_light[f];
}

}  // namespace

int set_quad_view(int on) {
  ViewPanes& v = view_panes();
  const int was = v.four_view;
  if ((on ? 1 : 0) == was) return was;
  if (on) {
    for (int p = 1; p <= 4; ++p) copy_pane_camera(v, 0, p);
    v.four_view = 1;
    set_pane_viewports(v.width, v.height);
    const int free = free_pane();
    for (int p = 1; p <= 4; ++p) {
      if (p == free)
        pane_camera_changed(p);
      else
        view_set_standard_direction(p, v.view_kind[static_cast<std::size_t>(p)], 1);
    }
    select_pane(free);
  } else {
    const int active = v.active_pane >= 1 && v.active_pane <= 4 ? v.active_pane : free_pane();
    remember_four_view_pane(active);
    copy_pane_camera(v, active, 0);
    v.four_view = 0;
    set_pane_viewports(v.width, v.height);
    pane_camera_changed(0);
    select_pane(0);
  }
  return was;
}

int unify_quad_view() {
  ViewPanes& v = view_panes();
  if (!v.four_view) return 0;
  const int active = v.active_pane >= 1 && v.active_pane <= 4 ? v.active_pane : free_pane();
  for (int p = 1; p <= 4; ++p) {
    if (p == active) continue;
    copy_pane_camera(v, active, p);
    pane_camera_changed(p);
  }
  return 1;
}

int is_fixpoint_enabled() { return g_fix.enabled; }
void set_fixpoint_enabled(int on) { g_fix.enabled = on ? 1 : 0; }

int model_point_at_window_point(int x, int y, double out[3]) {
  const ViewPanes& v = view_panes();
  if (!gl_window_current() || x < 0 || y < 0 || x >= v.width || y >= v.height) return 0;
  float depth = 1.0f;
  glReadPixels(x, v.height - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  if (!(depth < 1.0f)) return 0;
  const Vec3 p = window_to_world(get_active_pane(), x + 0.5, y + 0.5, depth);
  for (int k = 0; k < 3; ++k) out[k] = p[k];
  return 1;
}

int set_fixpoint_at_window_point(int x, int y) {
  double p[3];
  if (!model_point_at_window_point(x, y, p)) return 0;
  g_fix.point[get_active_pane()] = {p[0], p[1], p[2]};
  g_fix.enabled = 1;
  return 1;
}

void save_fixpoint() {
  const int pane = get_active_pane();
  g_fix.saved_pane = pane;
  g_fix.saved = g_fix.point[pane];
  g_fix.saved_enabled = g_fix.enabled;
}

void restore_fixpoint() {
  if (g_fix.saved_pane < 0) return;
  g_fix.point[g_fix.saved_pane] = g_fix.saved;
  g_fix.enabled = g_fix.saved_enabled;
  g_fix.saved_pane = -1;
}

void view_camera_reset() {
  g_fix = FixPoint{};
  current_view_kind = -1;
  scene_fast_drawing = 0;
}
