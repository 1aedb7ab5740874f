#include "transform/rotate_double.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/mesh_ops.h"
#include "model/model_list.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"

namespace {

constexpr double kPi = 3.141592654;

// An elementary rotation about axis 1 X, 2 Y or 3 Z; the identity for
// another axis.
DoubleMatrix3x4 elementary_rotation(double angle, int axis) {
  DoubleMatrix3x4 r;
  set_identity_3x4d(r);
  const double c = std::cos(angle), s = std::sin(angle);
  switch (axis) {
    case 1: r = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0}; break;
    case 2: r = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0}; break;
    case 3: r = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0}; break;
    default: break;
  }
  return r;
}

bool is_3d_point_list(const int32_t* rec) { return rec_listtype(rec) / 10 == 3; }

// The normal of the work plane, unit length.
void work_plane_normal(double t[3]) {
  switch (get_work_plane()) {
    case 2: t[0] = 0, t[1] = 1, t[2] = 0; return;
    case 3: t[0] = 1, t[1] = 0, t[2] = 0; return;
    case 4: {
      const TransformPanes& panes = transform_panes();
      const TransformPane& pane = panes.pane[static_cast<unsigned>(panes.active_pane) % 5];
      for (int k = 0; k < 3; ++k) t[k] = pane.eye[static_cast<unsigned>(k)] - pane.target[static_cast<unsigned>(k)];
      normalize3d_or_z(t);
      return;
    }
    case 5: {
      const UserPlane& u = user_plane();
      for (int k = 0; k < 3; ++k) t[k] = u.n[k];
      normalize3d_or_z(t);
      return;
    }
    default: t[0] = 0, t[1] = 0, t[2] = 1; return;  // XY, and any kind outside 1-5
  }
}

}  // namespace

void set_identity_3x4d(DoubleMatrix3x4& m) { m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; }

void translate_matrix_3x4d(DoubleMatrix3x4& m, double dx, double dy, double dz) {
  m[3] += dx;
  m[7] += dy;
  m[11] += dz;
}

void matrix_3x4d_to_float(const DoubleMatrix3x4& m, float out[12]) {
  for (std::size_t i = 0; i < 12; ++i) out[i] = static_cast<float>(m[i]);
}

void compose_matrix_3x4d(DoubleMatrix3x4& m, const DoubleMatrix3x4& r) {
  DoubleMatrix3x4 out;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      double v = 0;
      for (std::size_t k = 0; k < 3; ++k) v += r[4 * i + k] * m[4 * k + j];
      out[4 * i + j] = v;
    }
    out[4 * i + 3] += r[4 * i + 3];
  }
  m = out;
}

void rotate_matrix_3x4d(DoubleMatrix3x4& m, double angle, int axis) {
  if (axis < 1 || axis > 3) return;
  compose_matrix_3x4d(m, elementary_rotation(angle, axis));
}

void rotate_matrix_about_axis_d(DoubleMatrix3x4& m, double angle, const double axis[3]) {
  double a[3] = {axis[0], axis[1], axis[2]};
  normalize3d_or_z(a);
  const double rad = deg_to_rad_d(angle);
  if (std::fabs(a[0]) < 1e-11 && std::fabs(a[1]) < 1e-11) {
    // Along -Z the same turn is the opposite one about +Z.
    rotate_matrix_3x4d(m, a[2] < 0 ? -rad : rad, 3);
    return;
  }
  double b[3] = {a[0], a[1], 0};
  normalize3d_or_z(b);
  // Cosines of unit vectors, kept within [-1, 1]; a tighter limit would tilt
  // an axis along X by some 4e-6 radians.
  const double c1 = std::clamp(b[0], -1.0, 1.0);
  const double c2 = std::clamp(dot3d(b, a), -1.0, 1.0);
  double e = std::acos(c1), f = std::acos(c2);
  if (a[1] > 0) e = -e;
  if (a[2] < 0) f = -f;
  rotate_matrix_3x4d(m, e, 3);
  rotate_matrix_3x4d(m, f, 2);
  rotate_matrix_3x4d(m, rad, 1);
  rotate_matrix_3x4d(m, -f, 2);
  rotate_matrix_3x4d(m, -e, 3);
}

void cross3d(const double a[3], const double b[3], double out[3]) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
}

double dot3d(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalize3d_or_z(double v[3]) {
  const double len = std::sqrt(dot3d(v, v));
  if (!(len > 0) || !std::isfinite(len)) {
    v[0] = 0, v[1] = 0, v[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) v[k] /= len;
}

double deg_to_rad_d(double deg) { return deg * kPi / 180.0; }
double rad_to_deg_d(double rad) { return rad * 180.0 / kPi; }
double angle_of_cosine_d(double c) { return rad_to_deg_d(std::acos(std::clamp(c, -1.0, 1.0))); }

void transform_point_d(float p[3], const DoubleMatrix3x4& m) {
  const double x = p[0], y = p[1], z = p[2];
  p[0] = static_cast<float>(m[0] * x + m[1] * y + m[2] * z + m[3]);
  p[1] = static_cast<float>(m[4] * x + m[5] * y + m[6] * z + m[7]);
  p[2] = static_cast<float>(m[8] * x + m[9] * y + m[10] * z + m[11]);
}

void transform_record_d(int32_t* rec, const DoubleMatrix3x4& m) {
  if (!rec) return;
  invalidate_record_bbox(rec);
  // A triangle model without its mesh falls through to its records.
  if (rec_subtype(rec) == ICKTXT && transform_mesh_group_d(rec, m.data())) return;
  if (rec_subtype(rec) == ICSURF) {
    transform_mesh_object_d(rec, m.data());
    return;
  }
  if (rec_listtype(rec) == NODE) {
    rec_for_each_child(rec, [&m](int32_t* c) {
      transform_record_d(c, m);
      return true;
    });
    return;
  }
  if (!is_3d_point_list(rec)) return;
  int32_t* d = rec_data(rec);
  for (int32_t i = 0; i + 2 < rec_datalen(rec); i += 3) {
    float p[3] = {word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])};
    transform_point_d(p, m);
    for (int k = 0; k < 3; ++k) d[i + k] = float_word(p[k]);
  }
}

int plane_rotation_to_work_axis(const double points[3][3], double axis[3], double* angle) {
  double a[3], b[3], n[3], t[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = points[1][k] - points[0][k];
    b[k] = points[2][k] - points[0][k];
  }
  cross3d(a, b, n);
  // Collinear (or coincident) points: no plane to turn.
  const double scale = std::sqrt(dot3d(a, a) * dot3d(b, b));
  if (!(std::sqrt(dot3d(n, n)) > 1e-12 * scale)) {
    axis[0] = 0, axis[1] = 0, axis[2] = 1;
    *angle = 0;
    return 0;
  }
  normalize3d_or_z(n);
  work_plane_normal(t);
  cross3d(n, t, axis);
  normalize3d_or_z(axis);
  // Opposite normals give no axis, and +Z is taken; when the half turn about
  // Z would not bring the plane parallel (t neither along Z nor across it),
  // it is made about an axis across t.
  const double z[3] = {0, 0, 1};
  if (axis[0] == 0 && axis[1] == 0 && dot3d(n, t) < 0 && t[2] != 0 && (t[0] != 0 || t[1] != 0)) {
    cross3d(t, z, axis);
    normalize3d_or_z(axis);
  }
  // Rounding may push the dot product of two unit vectors past 1.
  *angle = angle_of_cosine_d(dot3d(n, t));
  return 1;
}

int rotate_selection_about_axis(double angle, int axis_kind, const double axis[3]) {
  if (angle == 0 || !std::isfinite(angle)) return 0;
  if (!current_node || entity_nothing_to_draw(model_node_entity(current_node))) return 0;
  double f[3];
  if (!get_rotate_fixpoint(f)) return 0;
  DoubleMatrix3x4 m;
  set_identity_3x4d(m);
  translate_matrix_3x4d(m, -f[0], -f[1], -f[2]);
  if (axis_kind >= 1 && axis_kind <= 3) {
    rotate_matrix_3x4d(m, deg_to_rad_d(angle), axis_kind);
  } else {
    const double z[3] = {0, 0, 1};
    rotate_matrix_about_axis_d(m, angle, axis ? axis : z);
  }
  translate_matrix_3x4d(m, f[0], f[1], f[2]);
  float mf[12];
  matrix_3x4d_to_float(m, mf);
  // The mesh transforms clear their vertex marks themselves.
  for (ModelNode* n : transform_target_nodes()) {
    int32_t* rec = model_node_entity(n);
    transform_record_d(rec, m);
    refresh_cached_boxes(rec);
    finish_node_transform(n, mf);
  }
  finish_selection_transform();
  return 1;
}
