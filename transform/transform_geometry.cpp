#include "transform/transform_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/transform.h"
#include "transform/fixpoint.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"
#include "transform/view_plane.h"

namespace {

struct GizmoUnits {
  PanePoint at[5][4] = {};  // C, C + U, C + V, C + N
};
GizmoUnits g_gizmo;

struct HandleBox {
  double point[27][3] = {};
  PanePoint projected[5][27] = {};
  PanePixel pixel[5][27] = {};
};
HandleBox g_handles;

struct PlaceMarker {
  double point[3] = {};
  PanePixel pixel[5] = {};
  int shown = 0;
};
PlaceMarker g_marker;

void to_float(const double d[3], float f[3]) {
  for (int k = 0; k < 3; ++k) f[k] = static_cast<float>(d[k]);
}

double axis_amount(const PanePoint& c, const PanePoint& e, int dx, int dy) {
  const double sx = e[0] - c[0], sy = e[1] - c[1];
  if (std::fabs(sx) <= 0.00001 && std::fabs(sy) <= 0.00001) return 0;
  return (dx * sx + dy * sy) / std::sqrt(sx * sx + sy * sy);
}

int meet_user_plane(const double l0[3], const double l1[3], double out[3]) {
  if (!is_user_plane_defined()) return 0;
  double origin[3];
  user_plane_origin(origin);
  return intersect_line_with_plane(user_plane().n, origin, l0, l1, out);
}

bool handle_candidate(int index, int kind) {
  const int ix = index % 3, iz = (index / 3) % 3, iy = index / 9;
  switch (kind) {
    case 0:
    case 3: return ix == 1;
    case 1:
    case 4: return iy == 1;
    case 2:
    case 5: return iz == 1;
    default: return true;
  }
}

void line(int a, int b, const PanePixel* px) {
  if (auto f = transform_view_services().draw_line) f(px[a][0], px[a][1], px[b][0], px[b][1]);
}

void invert(int on) {
  if (auto f = transform_view_services().set_invert_mode) f(on);
}

}  // namespace

void build_mirror_matrix_about(float m[12], int direction, int type, float offset, const double pivot[3]) {
  if (direction < 1 || direction > 6) return;
  const int axis = (direction - 1) % 3;
  const float sign = direction <= 3 ? -1.0f : 1.0f;
  const float px = static_cast<float>(pivot[0]), py = static_cast<float>(pivot[1]),
              pz = static_cast<float>(pivot[2]);
  translate_matrix_3x4(m, -px, -py, -pz);
  float s[3] = {1, 1, 1};
  if (type == 3) {
    s[0] = s[1] = s[2] = -1;
  } else if (type == 2) {
    s[0] = axis == 1 ? 1.0f : -1.0f;
    s[1] = axis == 1 ? -1.0f : 1.0f;
    s[2] = -1;
  } else {
    s[axis] = -1;
  }
  scale_matrix_3x4(m, s[0], s[1], s[2]);
  translate_matrix_3x4(m, px, py, pz);
  if (offset != 0) {
    float t[3] = {0, 0, 0};
    t[axis] = sign * offset;
    translate_matrix_3x4(m, t[0], t[1], t[2]);
  }
}

void build_mirror_matrix(float m[12], int direction, int type, float offset, int pivot) {
  if (direction < 1 || direction > 6) return;
  double p[3] = {0, 0, 0};
  if (pivot == 2) {
    get_mirror_fixpoint(p);
  } else {
    float box[6] = {0, 0, 0, 0, 0, 0};
    get_selection_box(box);
    const int axis = (direction - 1) % 3;
    for (int k = 0; k < 3; ++k) p[k] = (static_cast<double>(box[k]) + box[k + 3]) / 2;
    p[axis] = direction <= 3 ? box[axis] : box[axis + 3];
  }
  build_mirror_matrix_about(m, direction, type, offset, p);
}

void project_gizmo_units(const double c[3]) {
  const UserPlane& up = user_plane();
  double pts[4][3];
  for (int k = 0; k < 3; ++k) {
    pts[0][k] = c[k];
    pts[1][k] = c[k] + up.u[k];
    pts[2][k] = c[k] + up.v[k];
    pts[3][k] = c[k] + up.n[k];
  }
  const TransformPanes& p = transform_panes();
  for (int pane = 0; pane < 5; ++pane)
    for (int i = 0; i < 4; ++i) world_to_pane(p.pane[pane], pts[i], g_gizmo.at[pane][i].data());
}

void drag_along_plane_axes(int x0, int y0, int x1, int y1, double* u, double* v, double* n) {
  *u = *v = *n = 0;
  const TransformPanes& p = transform_panes();
  const int pane = p.active_index();
  const PanePoint* g = g_gizmo.at[pane];
  const int dx = x1 - x0, dy = y1 - y0;
  *u = axis_amount(g[0], g[1], dx, dy);
  *v = axis_amount(g[0], g[2], dx, dy);
  *n = axis_amount(g[0], g[3], dx, dy);
}

int view_line_on_user_plane(double out[3]) {
  if (!is_user_plane_defined()) return 0;
  const TransformPane& c = transform_panes().active();
  return meet_user_plane(c.eye.data(), c.target.data(), out);
}

int screen_point_on_user_plane(int x, int y, double out[3]) {
  if (!is_user_plane_defined()) return 0;
  const TransformPane& c = transform_panes().active();
  float w[3];
  init_pick_plane(static_cast<float>(x), static_cast<float>(y), w, 0);
  double l0[3], l1[3];
  for (int k = 0; k < 3; ++k) {
    l0[k] = w[k];
    l1[k] = w[k] + (c.eye[k] - c.target[k]);
  }
  return meet_user_plane(l0, l1, out);
}

int angle_to_plane_normal(const double vec[3], double* angle, double axis[3]) {
  if (!is_user_plane_defined()) return 0;
  float v[3], n[3], a[3];
  to_float(vec, v);
  to_float(user_plane().n, n);
  cross3(a, v, n);
  normalize3d(a);
  const float cosine = std::clamp(dot3(v, n), -1.0f, 1.0f);
  *angle = rad_to_deg(std::acos(cosine));
  for (int k = 0; k < 3; ++k) axis[k] = a[k];
  return 1;
}

int angle_from_z_to_plane_normal(double* angle, double axis[3]) {
  const double z[3] = {0, 0, 1};
  return angle_to_plane_normal(z, angle, axis);
}

void project_point_to_panes(const double p[3], PanePoint out[5]) {
  const TransformPanes& panes = transform_panes();
  for (int pane = 0; pane < 5; ++pane) world_to_pane(panes.pane[pane], p, out[pane].data());
}

void project_point_to_pane_pixels(const double p[3], PanePixel out[5]) {
  PanePoint at[5];
  project_point_to_panes(p, at);
  for (int pane = 0; pane < 5; ++pane) out[pane] = {static_cast<int>(at[pane][0]), static_cast<int>(at[pane][1])};
}

void set_fixpoint_handles(double x0, double y0, double z0, double x2, double y2, double z2) {
  const double xs[3] = {x0, static_cast<float>((static_cast<float>(x0) + static_cast<float>(x2)) / 2), x2};
  const double ys[3] = {y0, static_cast<float>((static_cast<float>(y0) + static_cast<float>(y2)) / 2), y2};
  const double zs[3] = {z0, static_cast<float>((static_cast<float>(z0) + static_cast<float>(z2)) / 2), z2};
  for (int i = 0; i < 27; ++i) {
    g_handles.point[i][0] = xs[i % 3];
    g_handles.point[i][1] = ys[i / 9];
    g_handles.point[i][2] = zs[(i / 3) % 3];
  }
}

void fixpoint_handle_point(int index, double out[3]) {
  const int i = std::clamp(index, 0, 26);
  for (int k = 0; k < 3; ++k) out[k] = g_handles.point[i][k];
}

void project_fixpoint_handles() {
  const TransformPanes& p = transform_panes();
  for (int pane = 0; pane < 5; ++pane)
    for (int i = 0; i < 27; ++i) world_to_pane(p.pane[pane], g_handles.point[i], g_handles.projected[pane][i].data());
}

void draw_fixpoint_handle_box() {
  static constexpr int kFree[][2] = {{0, 2},  {2, 8},   {8, 6},   {6, 0},   {18, 20}, {20, 26},
                                     {26, 24}, {24, 18}, {0, 18},  {2, 20},  {8, 26},  {6, 24},
                                     {4, 22}, {10, 16}, {12, 14}};
  static constexpr int kAlongY[][2] = {{9, 11}, {11, 17}, {17, 15}, {15, 9}, {10, 16}, {12, 14}};
  static constexpr int kAlongZ[][2] = {{3, 5}, {5, 23}, {23, 21}, {21, 3}, {4, 22}, {12, 14}};
  static constexpr int kAlongX[][2] = {{1, 7}, {7, 25}, {25, 19}, {19, 1}, {4, 22}, {10, 16}};
  const TransformPanes& p = transform_panes();
  invert(1);
  for (int pane = first_visible_pane(p); pane <= last_visible_pane(p); ++pane) {
    PanePixel* px = g_handles.pixel[pane];
    for (int i = 0; i < 27; ++i)
      px[i] = {static_cast<int>(g_handles.projected[pane][i][0]), static_cast<int>(g_handles.projected[pane][i][1])};
    switch (p.pane[pane].view_kind) {
      case 1:
      case 4:
        for (const auto& e : kAlongY) line(e[0], e[1], px);
        break;
      case 2:
      case 5:
        for (const auto& e : kAlongZ) line(e[0], e[1], px);
        break;
      case 0:
      case 3:
        for (const auto& e : kAlongX) line(e[0], e[1], px);
        break;
      default:
        for (const auto& e : kFree) line(e[0], e[1], px);
        break;
    }
  }
  invert(0);
}

int nearest_fixpoint_handle(int mx, int my, double* x, double* y, double* z, double* distance) {
  const TransformPanes& p = transform_panes();
  const int pane = p.active_index();
  const int kind = p.pane[pane].view_kind;
  double best = 50000;
  int found = -1;
  for (int i = 0; i < 27; ++i) {
    if (!handle_candidate(i, kind)) continue;
    const double dx = g_handles.pixel[pane][i][0] - mx, dy = g_handles.pixel[pane][i][1] - my;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  *distance = best;
  if (found < 0) {
    *x = *y = *z = 0;
    return 0;
  }
  *x = g_handles.point[found][0];
  *y = g_handles.point[found][1];
  *z = g_handles.point[found][2];
  return 1;
}

void set_place_marker_point(const double p[3]) {
  for (int k = 0; k < 3; ++k) g_marker.point[k] = p[k];
}

void move_place_marker() {
  if (g_marker.shown) draw_point_squares(g_marker.pixel);
  redraw_place_marker();
}

void redraw_place_marker() {
  project_point_to_pane_pixels(g_marker.point, g_marker.pixel);
  draw_point_squares(g_marker.pixel);
  g_marker.shown = 1;
}

void set_place_marker_shown(int flag) { g_marker.shown = flag; }
int place_marker_shown() { return g_marker.shown; }

void transform_geometry_reset() {
  g_gizmo = GizmoUnits{};
  g_handles = HandleBox{};
  g_marker = PlaceMarker{};
}
