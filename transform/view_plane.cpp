#include "transform/view_plane.h"

#include <cmath>

#include "core/geometry.h"
#include "core/transform.h"
#include "model/model_list.h"
#include "surfaces/view_projection.h"
#include "transform/view_link.h"

namespace {

bool valid_pane(int pane) { return pane >= 0 && pane <= 4; }

const TransformPane& active(const TransformPanes& p) {
  return p.pane[valid_pane(p.active_pane) ? static_cast<unsigned>(p.active_pane) : 0u];
}

// Rows right, up and towards the eye, in single precision.
void look_at_rows(const TransformPane& c, float m[12]) {
  float f[3], up[3], s[3], u[3];
  for (int k = 0; k < 3; ++k) {
    f[k] = static_cast<float>(c.eye[static_cast<unsigned>(k)] - c.target[static_cast<unsigned>(k)]);
    up[k] = static_cast<float>(c.up[static_cast<unsigned>(k)]);
  }
  normalize3d(f);
  cross3(s, up, f);
  if (is_zero_vector3d(s)) {
    const float y[3] = {0, 1, 0};
    cross3(s, y, f);
  }
  normalize3d(s);
  cross3(u, f, s);
  set_identity_3x4(m);
  for (int k = 0; k < 3; ++k) {
    m[k] = s[k];
    m[4 + k] = u[k];
    m[8 + k] = f[k];
  }
}

void window_rect(const TransformPane& c, float out[4]) {
  float m[12];
  look_at_rows(c, m);
  float t[3] = {static_cast<float>(c.target[0]), static_cast<float>(c.target[1]),
                static_cast<float>(c.target[2])};
  transform_point3d(t, m);
  const float hw = static_cast<float>(c.half_width), hh = static_cast<float>(c.half_height);
  out[0] = t[0] - hw;
  out[1] = t[1] - hh;
  out[2] = t[0] + hw;
  out[3] = t[1] + hh;
}

// The active pane with its window and viewport rectangles.
const TransformPane& active_rects(float w[4], float v[4]) {
  const TransformPane& c = active(transform_panes());
  window_rect(c, w);
  for (int k = 0; k < 4; ++k) v[k] = static_cast<float>(c.viewport[static_cast<unsigned>(k)]);
  return c;
}

void box_corner(const float b[6], int i, double out[3]) {
  out[0] = b[(i & 1) ? 3 : 0];
  out[1] = b[(i & 2) ? 4 : 1];
  out[2] = b[(i & 4) ? 5 : 2];
}

}  // namespace

void pane_look_at_matrix(float m[12], int pane) {
  if (!valid_pane(pane)) {
    set_identity_3x4(m);
    return;
  }
  look_at_rows(transform_panes().pane[static_cast<unsigned>(pane)], m);
}

void pane_window_rect(int pane, float out[4]) {
  if (!valid_pane(pane)) {
    for (int k = 0; k < 4; ++k) out[k] = 0;
    return;
  }
  window_rect(transform_panes().pane[static_cast<unsigned>(pane)], out);
}

void map_record_to_view_plane(float m[12]) {
  float w[4], v[4];
  const TransformPane& c = active_rects(w, v);
  look_at_rows(c, m);
  translate_matrix_3x4(m, -w[0], -w[3], 0);
  const float ww = w[2] - w[0], wh = w[3] - w[1];
  scale_matrix_3x4(m, ww != 0 ? (v[2] - v[0]) / ww : 1.0f, wh != 0 ? -std::fabs(v[3] - v[1]) / wh : 1.0f,
                   1);
  translate_matrix_3x4(m, v[0], v[1], 0);
}

int view_plane_matrix(float m[12]) {
  float w[4], v[4];
  const TransformPane& c = active_rects(w, v);
  set_identity_3x4(m);
  translate_matrix_3x4(m, -v[0], -v[1], 0);
  const float vw = v[2] - v[0], vh = std::fabs(v[3] - v[1]);
  scale_matrix_3x4(m, vw != 0 ? (w[2] - w[0]) / vw : 1.0f, vh != 0 ? -(w[3] - w[1]) / vh : 1.0f, 1);
  translate_matrix_3x4(m, w[0], w[3], 0);
  float r[12], back[12];
  look_at_rows(c, r);
  mat3_to_mat4(r, back);
  multiply_matrix_3x4(m, back);
  return 1;
}

void init_pick_plane(float x, float y, float out[3], int kind) {
  const TransformPanes& p = transform_panes();
  const TransformPane& c = active(p);
  float box[6] = {0, 0, 0, 0, 0, 0};
  bool have = false;
  if (kind == 1 || kind == 3 || kind == 4) {
    if (auto f = transform_view_services().scene_box) {
      have = f(box) != 0;
    } else {
      have = p.has_scene_box != 0;
      for (int k = 0; k < 6; ++k) box[k] = p.scene_box[static_cast<unsigned>(k)];
    }
  } else if (kind == 2 && current_node) {
    int32_t* rec = model_node_entity(current_node);
    have = rec && get_record_bbox3d(rec, box, 0);
  }
  double depth = 0;
  if (have) {
    double sum = 0, hi = -1000000.0, lo = 1000000.0;
    for (int i = 0; i < 8; ++i) {
      double corner[3], w[3];
      box_corner(box, i, corner);
      world_to_pane(c, corner, w);
      sum += w[2];
      if (w[2] > hi) hi = w[2];
      if (w[2] < lo) lo = w[2];
    }
    depth = kind == 3 ? hi : kind == 4 ? lo : sum / 8.0;
  }
  const auto& m = c.pixel_to_world;
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<float>(m[4 * static_cast<unsigned>(i)] * x + m[4 * static_cast<unsigned>(i) + 1] * y +
                                m[4 * static_cast<unsigned>(i) + 2] * depth + m[4 * static_cast<unsigned>(i) + 3]);
}

float* point_to_view_coords(float p[3]) {
  const TransformPane& c = active(transform_panes());
  const double in[3] = {p[0], p[1], p[2]};
  double w[3];
  world_to_pane(c, in, w);
  for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(w[k]);
  return p;
}
