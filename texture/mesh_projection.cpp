#include "texture/mesh_projection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/transform.h"
#include "texture/textured_triangles.h"

namespace {

void identity(float m[12]) { set_identity_3x4(m); }
void eye_on_z(double out[3]) { out[0] = 0, out[1] = 0, out[2] = 1; }
void origin(double out[3]) { out[0] = out[1] = out[2] = 0; }

// The view state of the cylindrical projection, computed at each setup.
struct CylinderState {
  bool setup = true;
  float axis_view[3] = {};
  int32_t wrap = 0, keep = 0;
  double length = 0, angle_scale = 0, height_scale = 0;
  double view_dir[3] = {0, 0, 1};
  bool usable = false;
};

CylinderState& cylinder() {
  static CylinderState c;
  return c;
}

void to_view(float p[3]) {
  float m[12];
  texture_view_hooks().world_to_view(m);
  transform_point3d(p, m);
}

void to_world(float p[3]) {
  float m[12];
  texture_view_hooks().view_to_world(m);
  transform_point3d(p, m);
}

double dot3d(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3d(double out[3], const double a[3], const double b[3]) {
  const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2],
               z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
}

// A zero vector becomes (0, 0, 1).
void normalize(double v[3]) {
  const double l = std::sqrt(dot3d(v, v));
  if (l == 0) {
    v[0] = v[1] = 0, v[2] = 1;
    return;
  }
  v[0] /= l, v[1] /= l, v[2] /= l;
}

void frame_point(const TextureProjection& p, const double v[3], double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = dot3d(p.mesh.rows[r], v);
}

float block_float(const int32_t* b, int at) { return word_float(b[at]); }

void setup_cylinder(const MeshProjection& m) {
  CylinderState& c = cylinder();
  c.usable = false;
  for (int k = 0; k < 3; ++k) c.axis_view[k] = static_cast<float>(m.axis_point[k]);
  to_view(c.axis_view);
  c.wrap = m.wrap, c.keep = m.keep;
  const double a = m.radius;
  if (c.wrap == 1) {
    c.length = a * 6.283185308;
  } else if (c.wrap == 2) {
    c.length = a * 3.141592654;
  } else if (c.wrap == 3) {
    c.length = a * 6.283185308;
    c.keep = 2;
  } else {
    float pa[3], pb[3];
    for (int k = 0; k < 3; ++k) pa[k] = static_cast<float>(m.frame[0][k]);
    pb[0] = static_cast<float>(m.frame[2][0]), pb[1] = pa[1], pb[2] = pa[2];
    to_world(pa);
    to_world(pb);
    const double d[3] = {double{pa[0]} - pb[0], double{pa[1]} - pb[1], double{pa[2]} - pb[2]};
    c.length = 2 * std::sqrt(dot3d(d, d));
    c.keep = 1;
  }
  c.angle_scale = a * 1.570796327 / c.length;
  c.height_scale = c.wrap == 3 ? m.height
                               : (m.frame[3][1] - m.frame[1][1]) / (m.frame[2][0] - m.frame[0][0]) * c.length;
  double eye[3], target[3];
  texture_view_hooks().camera_eye(eye);
  texture_view_hooks().camera_target(target);
  for (int k = 0; k < 3; ++k) c.view_dir[k] = eye[k] - target[k];
  normalize(c.view_dir);
  c.usable = std::isfinite(c.angle_scale) && std::isfinite(c.height_scale) && c.height_scale != 0 &&
             m.frame[3][1] != m.frame[1][1];
  const double unit[4] = {0, 0, 1, 1};
  build_texture_split_lines(unit, 0);
  c.setup = false;
}

int project_planar(TextureProjection& p, const double pos[3][3], const double nrm[3][3],
                   double uv[3][2], double box[4]) {
  const MeshProjection& m = p.mesh;
  double d[3];
  for (int k = 0; k < 3; ++k)
    d[k] = m.plane[0] * nrm[k][0] + m.plane[1] * nrm[k][1] + m.plane[2] * nrm[k][2];
  if (m.visible_only) {
    const bool inverted = m.type == 1 && m.invert_or_tile;
    for (double x : d)
      if (inverted ? x < 0 : x > 0) return 0;
  }
  if (m.perpendicular) {
    const double most = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
    if (most < m.cutoff) return 0;
  }
  double depth[3];
  for (int k = 0; k < 3; ++k) {
    double v[3];
    frame_point(p, pos[k], v);
    uv[k][0] = (v[0] - m.c0[0]) / m.u_scale;
    uv[k][1] = (v[1] - m.c0[1]) / m.v_scale;
    depth[k] = v[2] - m.c0[2];
  }
  std::copy(m.local_box, m.local_box + 4, box);
  if (m.type == 2 && m.invert_or_tile) {
    for (int k = 0; k < 3; ++k) {
      box[0] = std::min(box[0], uv[k][0]), box[2] = std::max(box[2], uv[k][0]);
      box[1] = std::min(box[1], uv[k][1]), box[3] = std::max(box[3], uv[k][1]);
    }
    const double u0 = std::floor(box[0]), v0 = std::floor(box[1]);
    const double u1 = std::ceil(box[2]), v1 = std::ceil(box[3]);
    for (int k = 0; k < 3; ++k) uv[k][0] -= u0, uv[k][1] -= v0;
    box[0] = 0, box[1] = 0, box[2] = u1 - u0, box[3] = v1 - v0;
  }
  if (m.restrict_depth)
    for (double x : depth)
      if (x < m.depth_lo || x > m.depth_hi) return 0;
  return 1;
}

int project_cylinder(TextureProjection& p, const double pos[3][3], double uv[3][2],
                     double box[4]) {
  CylinderState& c = cylinder();
  if (c.setup) setup_cylinder(p.mesh);
  if (!c.usable) return 0;
  const MeshProjection& m = p.mesh;
  float pw[3][3], pv[3][3];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) pw[k][i] = pv[k][i] = static_cast<float>(pos[k][i]);
  double a[3];
  for (int k = 0; k < 3; ++k) {
    to_view(pv[k]);
    float axis[3] = {c.axis_view[0], pv[k][1], c.axis_view[2]};
    to_world(axis);
    float r[3] = {pw[k][0] - axis[0], pw[k][1] - axis[1], pw[k][2] - axis[2]};
    if (std::fabs(r[0]) < 1e-5f && std::fabs(r[1]) < 1e-5f && std::fabs(r[2]) < 1e-5f) {
      const float* p1 = pw[(k + 1) % 3];
      const float* p2 = pw[(k + 2) % 3];
      for (int i = 0; i < 3; ++i) r[i] = (p2[i] - pw[k][i]) + (p1[i] - pw[k][i]);
    }
    normalize3d(r);
    const double rd[3] = {r[0], r[1], r[2]};
    const double cosine = dot3d(c.view_dir, rd);
    if (cosine < -0.99999) {
      a[k] = -3.1415927;
    } else if (cosine > 0.99999) {
      a[k] = 0;
    } else {
      a[k] = std::acos(cosine);
      double x[3];
      cross3d(x, c.view_dir, rd);
      int most = 0;
      for (int i = 1; i < 3; ++i)
        if (std::fabs(x[i]) > std::fabs(x[most])) most = i;
      if (x[most] < 0) a[k] = -a[k];
    }
  }
  bool seam[3];
  for (int k = 0; k < 3; ++k)
    seam[k] = std::fabs(a[(k + 1) % 3] - a[k]) > 3.141592654 &&
              std::fabs(a[(k + 2) % 3] - a[k]) > 3.141592654;
  for (int k = 0; k < 3; ++k) {
    if (!seam[k]) continue;
    if (a[k] >= 0) {
      a[(k + 1) % 3] += 6.283185308;
      a[(k + 2) % 3] += 6.283185308;
    } else {
      a[k] += 6.283185308;
    }
  }
  box[0] = 0, box[1] = 0, box[2] = 1, box[3] = 1;
  const double f1y = m.frame[1][1], f3y = m.frame[3][1], ymid = (f3y + f1y) / 2;
  for (int k = 0; k < 3; ++k) {
    const double s = a[k] * c.angle_scale / 1.570796327 + 0.5;
    if ((c.wrap == 1 || c.wrap == 3) && s > box[2]) {
      box[0] += s - box[2];
      box[2] = s;
    }
    double t;
    if (c.keep == 2) {
      float q[3] = {pv[k][0], static_cast<float>(ymid), pv[k][2]};
      to_world(q);
      const double d[3] = {double{q[0]} - pw[k][0], double{q[1]} - pw[k][1], double{q[2]} - pw[k][2]};
      const double dist = std::sqrt(dot3d(d, d));
      t = pv[k][1] > ymid ? 0.5 - dist / c.height_scale : 0.5 + dist / c.height_scale;
    } else {
      t = 1 - (pv[k][1] - f1y) / (f3y - f1y);
    }
    uv[k][0] = s, uv[k][1] = t;
  }
  return 1;
}

}  // namespace

TextureViewHooks& texture_view_hooks() {
  static TextureViewHooks hooks{identity, identity, eye_on_z, origin};
  return hooks;
}

void prepare_mesh_projection(TextureProjection& p, const int32_t* record) {
  MeshProjection& m = p.mesh;
  m = MeshProjection{};
  if (!record || get_record_word14(record) != -1 || get_record_word17(record) != 7) return;
  const int n = rec_datalen(record) - 18;
  if (n < 2) return;
  const int32_t* b = record + rec_headlen(record) + 18;
  const int32_t type = b[1];
  if (type == 10) {
    if (n < 37) return;
    for (int k = 0; k < 3; ++k) m.axis_point[k] = block_float(b, 5 + k);
    m.wrap = b[16], m.keep = b[20];
    m.radius = block_float(b, 22), m.height = block_float(b, 24);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) m.frame[i][k] = block_float(b, 25 + 3 * i + k);
    m.type = 10;
    return;
  }
  if ((type != 1 && type != 2) || n < 38) return;
  for (int k = 0; k < 4; ++k) m.plane[k] = block_float(b, 3 + k);
  m.restrict_depth = b[8];
  m.depth_lo = std::min(block_float(b, 10), block_float(b, 11));
  m.depth_hi = std::max(block_float(b, 10), block_float(b, 11));
  m.perpendicular = b[19];
  m.cutoff = std::fabs(std::cos(block_float(b, 21) * 3.141592654 / 180.0));
  m.visible_only = b[23];
  m.invert_or_tile = b[25];
  // The frame points by position: a type-2 block stores no count at word 17.
  double f[4][3];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) f[i][k] = block_float(b, 26 + 3 * i + k);
  double* nrm = m.rows[2];
  double* e = m.rows[1];
  double* x = m.rows[0];
  for (int k = 0; k < 3; ++k) nrm[k] = m.plane[k], e[k] = f[1][k] - f[0][k];
  normalize(nrm);
  normalize(e);
  cross3d(x, e, nrm);
  double c[4][3];
  for (int i = 0; i < 4; ++i) frame_point(p, f[i], c[i]);
  std::copy(c[0], c[0] + 3, m.c0);
  m.u_scale = c[3][0] - c[0][0];
  m.v_scale = c[1][1] - c[0][1];
  // A degenerate frame gives no finite u or v: the record concerns no triangle.
  if (!(std::isfinite(m.u_scale) && std::isfinite(m.v_scale)) || m.u_scale == 0 || m.v_scale == 0)
    return;
  m.local_box[0] = m.local_box[1] = 100000000.0;
  m.local_box[2] = m.local_box[3] = -100000000.0;
  for (int i = 0; i < 4; ++i) {
    const double u = (c[i][0] - m.c0[0]) / m.u_scale, v = (c[i][1] - m.c0[1]) / m.v_scale;
    m.local_box[0] = std::min(m.local_box[0], u), m.local_box[2] = std::max(m.local_box[2], u);
    m.local_box[1] = std::min(m.local_box[1], v), m.local_box[3] = std::max(m.local_box[3], v);
  }
  m.local_box[0] = std::max(m.local_box[0], 0.0), m.local_box[1] = std::max(m.local_box[1], 0.0);
  m.local_box[2] = std::min(m.local_box[2], 1.0), m.local_box[3] = std::min(m.local_box[3], 1.0);
  m.type = type;
}

void set_cylinder_setup_flag() { cylinder().setup = true; }

void prepare_texture_projections() {
  for (int i = 0; i <= get_current_projection(); ++i) {
    TextureProjection* p = texture_projection_at(i);
    if (p && p->projection_method == 7 && p->mesh.type == 10 && cylinder().setup)
      setup_cylinder(p->mesh);
  }
}

int project_mesh_triangle(TextureProjection& p, const double position[3][3],
                          const double normal[3][3], double uv[3][2], double box[4]) {
  if (p.mesh.type == 1 || p.mesh.type == 2) return project_planar(p, position, normal, uv, box);
  if (p.mesh.type == 10) return project_cylinder(p, position, uv, box);
  return 0;
}
