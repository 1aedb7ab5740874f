#include "surfaces/view_projection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/transform.h"
#include "core/tree_edit.h"

namespace {

constexpr double kAxisTol = 0.001;

bool along(float a, float b) { return std::fabs(a) < kAxisTol && std::fabs(b) < kAxisTol; }

// The 2D box of a 3D tree seen along a direction; false when it has none.
bool view_box(const int32_t* tree, float x, float y, float z, float box[4]) {
  std::vector<int32_t> seen(static_cast<std::size_t>(rec_totlen(tree)), 0);
  record_to_view(tree, seen.data(), x, y, z);
  std::vector<int32_t> flat(seen.size(), 0);
  convert_record_3d_to_2d(seen.data(), flat.data());
  return get_record_bbox2d(flat.data(), box);
}

void append_polyline(std::vector<int32_t>& out, const std::vector<float>& xyz) {
  int32_t head[16];
  init_record(head, POLYL3, PDATA);
  head[W_DATALEN] = static_cast<int32_t>(xyz.size());
  out.insert(out.end(), head, head + rec_headlen(head));
  for (float f : xyz) out.push_back(float_word(f));
  out[W_DATALEN] += rec_headlen(head) + static_cast<int32_t>(xyz.size());
}

// Window of a target seen along dir, size w wide and w times the viewport's
// height / width high.
void window_about(const float target[3], const float dir[3], double w, const float viewport[4],
                  float window[4]) {
  float m[12];
  view_matrix_from_direction(dir[0], dir[1], dir[2], m);
  float t[3] = {target[0], target[1], target[2]};
  transform_point3d(t, m);
  const double vw = double{viewport[2]} - viewport[0], vh = double{viewport[3]} - viewport[1];
  const double a = vw != 0 ? vh / vw : 1.0;
  window[0] = static_cast<float>(t[0] - w / 2);
  window[1] = static_cast<float>(t[1] - a * w / 2);
  window[2] = static_cast<float>(t[0] + w / 2);
  window[3] = static_cast<float>(t[1] + a * w / 2);
}

}  // namespace

void view_matrix_from_direction(float x, float y, float z, float m[12]) {
  set_identity_3x4(m);
  if (x == 0 && y == 0) {
    if (z < 0) scale_matrix_3x4(m, 1, -1, -1);
    return;
  }
  float v[3] = {x, y, z};
  normalize3d(v);
  float u[3] = {-v[2] * v[0], -v[2] * v[1], 1 - v[2] * v[2]};
  normalize3d(u);
  float r[3];
  cross3(r, u, v);
  for (int k = 0; k < 3; ++k) {
    m[k] = r[k];
    m[4 + k] = u[k];
    m[8 + k] = v[k];
  }
  if (core_view_state().mirror) scale_matrix_3x4(m, -1, -1, 1);
}

void mat3_to_mat4(const float src[12], float dst[12]) {
  float t[12];
  set_identity_3x4(t);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[4 * i + j] = src[4 * j + i];
  std::memcpy(dst, t, sizeof t);
}

void record_to_view(const int32_t* src, int32_t* dst, float x, float y, float z) {
  if (!src || !dst) return;
  copy_record(dst, src);
  if (x == 0 && y == 0 && z > 0) return;
  if (x == 0 && y < 0 && z == 0) {
    permute_record_axes(dst, 1, 3, 2);
  } else if (x > 0 && y == 0 && z == 0) {
    permute_record_axes(dst, 2, 3, 1);
  } else {
    float m[12];
    view_matrix_from_direction(x, y, z, m);
    transform_record_3d(dst, m);
  }
}

float* point_to_view_window(float p[3], float x, float y, float z, const float window[4],
                            const float viewport[4]) {
  float m[12];
  view_matrix_from_direction(x, y, z, m);
  transform_point3d(p, m);
  map_point2d_between_boxes(p, window[0], window[1], window[2], window[3], viewport[0], viewport[1],
                            viewport[2], viewport[3]);
  return p;
}

float* map_point2d_between_boxes(float p[2], float sx0, float sy0, float sx1, float sy1, float tx0,
                                 float ty0, float tx1, float ty1) {
  const auto map = [](double v, double s0, double s1, double t0, double t1) {
    return static_cast<float>(s1 != s0 ? t0 + (v - s0) * (t1 - t0) / (s1 - s0) : t0);
  };
  p[0] = map(p[0], sx0, sx1, tx0, tx1);
  p[1] = map(p[1], sy0, sy1, ty0, ty1);
  return p;
}

void map_record2d_between_boxes(int32_t* tree, const float from[4], const float to[4]) {
  if (!tree) return;
  if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [&](int32_t* c) {
      map_record2d_between_boxes(c, from, to);
      return true;
    });
    return;
  }
  if (rec_listtype(tree) / 10 != 2) return;
  int32_t* d = rec_data(tree);
  for (int i = 0; i + 1 < rec_datalen(tree); i += 2) {
    float p[2] = {word_float(d[i]), word_float(d[i + 1])};
    map_point2d_between_boxes(p, from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3]);
    d[i] = float_word(p[0]);
    d[i + 1] = float_word(p[1]);
  }
}

void project_record_to_viewport(const int32_t* src, std::vector<int32_t>& out, float x, float y,
                                float z, const float window[4], const float viewport[4]) {
  out.clear();
  if (!src) return;
  std::vector<int32_t> seen(src, rec_end(src));
  float m[12];
  view_matrix_from_direction(x, y, z, m);
  transform_record_3d(seen.data(), m);
  out.assign(seen.size(), 0);
  convert_record_3d_to_2d(seen.data(), out.data());
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  map_record2d_between_boxes(out.data(), window, viewport);
  if (!core_view_state().depth_cue || rec_listtype(out.data()) != NODE) return;
  float box[6];
  if (!get_record_bbox3d(seen.data(), box, 0)) return;
  const double range = std::max(double{box[5]} - box[2], 0.001);
  std::vector<int32_t*> flat_children;
  rec_for_each_child(out.data(), [&](int32_t* c) {
    flat_children.push_back(c);
    return true;
  });
  std::size_t k = 0;
  rec_for_each_child(seen.data(), [&](const int32_t* c) {
    if (k >= flat_children.size()) return false;
    int32_t* target = flat_children[k++];
    if (rec_datalen(c) < 3 || rec_listtype(c) == NODE) return true;
    const double z1 = word_float(c[rec_headlen(c) + 2]);
    const int d = static_cast<int>((box[5] - z1) / range * 100);
    set_record_display_state(target, std::clamp(d, 1, 100));
    return true;
  });
}

int fit_view_window(int32_t* entity, float window[4], float x, float y, float z) {
  CoreViewState& vs = core_view_state();
  if (!vs.fit_enabled || !entity) return 0;
  if (rec_datalen(entity) == 0 && rec_subtype(entity) != LIGHTOBJ) return 0;
  const int dim = get_record_dimension(entity);
  float b[4];
  std::vector<int32_t> wire;
  if (dim == 2) {
    if (!get_record_bbox2d(entity, b)) return 0;
  } else {
    float box[6];
    const bool scene = rec_subtype(entity) == SCENE || rec_subtype(entity) == LIGHTOBJ;
    if (scene ? !get_scene_bbox(model_buffer, box) : !get_record_bbox3d(entity, box, 0)) return 0;
    box_wireframe_record(box[0], box[1], box[2], box[3], box[4], box[5], wire, x, y, z);
    if (!view_box(wire.data(), x, y, z, b)) return 0;
  }
  if (b[2] - 1e-8f <= b[0] && b[3] - 1e-8f <= b[1]) return 0;
  if (vs.scene_layout && !vs.scene_layout_busy && dim != 2) {
    vs.scene_layout_busy = 1;
    const int current = vs.current_pane;
    for (int pane = 1; pane <= 4; ++pane) {
      if (vs.pane_filter != 0 && vs.pane_filter != pane) continue;
      vs.current_pane = pane;
      const float* d = vs.pane_direction[pane];
      fit_view_window(wire.data(), core_pane_world_window[pane], d[0], d[1], d[2]);
    }
    vs.current_pane = current;
    vs.scene_layout_busy = 0;
  }
  b[2] = std::max(b[2], b[0] + 0.001f);
  b[3] = std::max(b[3], b[1] + 0.001f);
  if (vs.half_window && vs.current_pane != 0) {
    const float half = (b[2] - b[0]) / 2;
    if (vs.current_pane == 2 || vs.current_pane == 4) {
      b[2] += half;
    } else {
      b[0] -= half;
    }
  }
  const double W = double{window[2]} - window[0], H = double{window[3]} - window[1];
  const double w = double{b[2]} - b[0], h = double{b[3]} - b[1];
  if (W > 0 && H > 0) {
    if (W / H > w / h) {
      const double cx = (double{b[0]} + b[2]) / 2, half = W * h / (2 * H);
      b[0] = static_cast<float>(cx - half);
      b[2] = static_cast<float>(cx + half);
    } else {
      const double cy = (double{b[1]} + b[3]) / 2, half = H * w / (2 * W);
      b[1] = static_cast<float>(cy - half);
      b[3] = static_cast<float>(cy + half);
    }
  }
  const float mx = (b[2] - b[0]) / 16, my = (b[3] - b[1]) / 16;
  window[0] = b[0] - mx;
  window[1] = b[1] - my;
  window[2] = b[2] + mx;
  window[3] = b[3] + my;
  if (!vs.scene_layout && dim != 2) {
    vs.last_fit[0][0] = window[0];
    vs.last_fit[0][1] = window[1];
    vs.last_fit[1][0] = window[2];
    vs.last_fit[1][1] = window[3];
  }
  return 1;
}

void box_wireframe_record(float x0, float y0, float z0, float x1, float y1, float z1,
                          std::vector<int32_t>& out, float dx, float dy, float dz) {
  out.assign(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
  init_record(out.data(), NODE, POLYHD);
  for (float zz : {z0, z1})
    append_polyline(out, {x0, y0, zz, x0, y1, zz, x1, y1, zz, x1, y0, zz, x0, y0, zz});
  const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  for (const auto& c : corners) append_polyline(out, {c[0], c[1], z0, c[0], c[1], z1});
  const bool all = core_view_state().box_mid_lines != 0;
  const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2, zm = (z0 + z1) / 2;
  if (all || along(dy, dz) || std::fabs(x1 - x0) < kAxisTol)
    append_polyline(out, {xm, y0, z0, xm, y1, z0, xm, y1, z1, xm, y0, z1, xm, y0, z0});
  if (all || along(dx, dz) || std::fabs(y1 - y0) < kAxisTol)
    append_polyline(out, {x0, ym, z0, x1, ym, z0, x1, ym, z1, x0, ym, z1, x0, ym, z0});
  if (all || along(dx, dy) || std::fabs(z1 - z0) < kAxisTol)
    append_polyline(out, {x0, y0, zm, x1, y0, zm, x1, y1, zm, x0, y1, zm, x0, y0, zm});
}

float* zoom_window_in(float window[4]) {
  std::memcpy(core_view_state().zoom_window, window, 4 * sizeof(float));
  const float cx = (window[0] + window[2]) / 2, cy = (window[1] + window[3]) / 2;
  const float hw = (window[2] - window[0]) / 3, hh = (window[3] - window[1]) / 3;
  window[0] = cx - hw;
  window[1] = cy - hh;
  window[2] = cx + hw;
  window[3] = cy + hh;
  return window;
}

float* restore_zoom_window(float window[4]) {
  std::memcpy(window, core_view_state().zoom_window, 4 * sizeof(float));
  return window;
}

void light_view_window(const float viewport[4], float window[4], float direction[3], int light) {
  float eye[3] = {0, 0, 0}, target[3] = {0, 0, 0}, degrees = 0;
  get_light_position(model_buffer, light, eye);
  get_light_target(model_buffer, light, target);
  get_light_spot_angle(model_buffer, light, &degrees);
  const double w = std::tan(deg_to_rad(degrees) / 2.0) * 2 * distance3d(eye, target);
  for (int k = 0; k < 3; ++k) direction[k] = eye[k] - target[k];
  window_about(target, direction, w, viewport, window);
}

void camera_view_window(const float viewport[4], float window[4], float direction[3]) {
  float eye[3] = {0, 0, 0}, target[3] = {0, 0, 0}, size = 0;
  get_scene_eye(model_buffer, eye);
  get_scene_target(model_buffer, target);
  get_scene_view_size(model_buffer, &size);
  for (int k = 0; k < 3; ++k) direction[k] = eye[k] - target[k];
  window_about(target, direction, size, viewport, window);
}

void copy_pane_views(float viewports[4][4], float windows[4][4], float directions[4][3]) {
  const CoreViewState& vs = core_view_state();
  for (int p = 1; p <= 4; ++p) {
    std::memcpy(viewports[p - 1], core_pane_device_window[p], 4 * sizeof(float));
    std::memcpy(windows[p - 1], core_pane_world_window[p], 4 * sizeof(float));
    std::memcpy(directions[p - 1], vs.pane_direction[p], 3 * sizeof(float));
  }
}

int direction_axis(float x, float y, float z) {
  if (along(y, z)) return 1;
  if (along(x, z)) return 2;
  if (along(x, y)) return 3;
  return 0;
}

int boxes_overlap_2d(const float a[4], const float b[4]) {
  return b[0] < a[2] && b[2] > a[0] && b[1] < a[3] && b[3] > a[1] ? 1 : 0;
}

int box_relation_2d(const float a[4], const float b[4]) {
  if (b[0] > a[2] || b[2] < a[0] || b[1] > a[3] || b[3] < a[1]) return 1;
  if (b[0] < a[0] && a[2] < b[2] && b[1] < a[1] && a[3] < b[3]) return 0;
  return -1;
}

int32_t* rectangle_polygon_2d(float x0, float y0, float x1, float y1, int32_t* out) {
  init_record(out, POLYG2, PDATA);
  int32_t* d = rec_data(out);
  const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  for (int i = 0; i < 8; ++i) d[i] = float_word(xy[i]);
  out[W_DATALEN] = 8;
  return d + 6;
}
