#include "transform/user_plane.h"

#include "core/geometry.h"
#include "transform/view_link.h"

namespace {

UserPlane g_plane;
int g_work_plane = 1;

void set3(double d[3], const float s[3]) {
  for (int k = 0; k < 3; ++k) d[k] = s[k];
}

void set_frame(UserPlane& p, const float u[3], const float v[3], const float n[3]) {
  set3(p.u, u);
  set3(p.v, v);
  set3(p.n, n);
}

// out = normalise(a x b).
void unit_cross(float out[3], const float a[3], const float b[3]) {
  cross3(out, a, b);
  normalize3d(out);
}

void diff_normalised(float out[3], const double a[3], const double b[3]) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(a[k] - b[k]);
  normalize3d(out);
}

constexpr float kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

}  // namespace

int get_work_plane() { return g_work_plane; }
void set_work_plane(int kind) { g_work_plane = kind; }

UserPlane& user_plane() { return g_plane; }

void user_plane_reset() {
  g_plane = UserPlane{};
  g_work_plane = 1;
}

void set_user_plane_from(int kind) {
  g_plane.kind = kind;
  compute_user_plane();
}

void compute_user_plane() {
  UserPlane& p = g_plane;
  switch (p.kind) {
    case 2: set_frame(p, kZ, kX, kY); break;
    case 3: set_frame(p, kY, kZ, kX); break;
    case 4: {
      // The viewing plane: E the eye direction, W the up vector; V first.
      const TransformPanes& panes = transform_panes();
      const TransformPane& pane = panes.pane[static_cast<unsigned>(panes.active_pane) % 5];
      float e[3], w[3], v[3], u[3];
      diff_normalised(e, pane.eye.data(), pane.target.data());
      for (int k = 0; k < 3; ++k) w[k] = static_cast<float>(pane.up[static_cast<unsigned>(k)]);
      normalize3d(w);
      unit_cross(v, e, w);
      unit_cross(u, v, e);
      set_frame(p, u, v, e);
      break;
    }
    case 5: {
      // Through P1, P2, P3: a = P1 - P2, b = P3 - P2; N before V.
      float a[3], b[3], n[3], v[3];
      diff_normalised(a, p.p1, p.p2);
      diff_normalised(b, p.p3, p.p2);
      unit_cross(n, a, b);
      unit_cross(v, a, n);
      set_frame(p, a, v, n);
      break;
    }
    default: set_frame(p, kX, kY, kZ); break;
  }
  p.defined = 1;
}

int is_user_plane_defined() { return g_plane.defined; }

void set_user_plane_points(const double p1[3], const double p2[3], const double p3[3]) {
  for (int k = 0; k < 3; ++k) {
    g_plane.p1[k] = p1[k];
    g_plane.p2[k] = p2[k];
    g_plane.p3[k] = p3[k];
  }
}

void user_plane_origin(double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = g_plane.kind == 5 ? g_plane.p2[k] : 0.0;
}
