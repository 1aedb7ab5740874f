// The user plane and the work plane of the interactive transforms.
//
// The user plane is a frame of unit axes U, V and N: a coordinate plane, the
// viewing plane of the active pane, or the plane through three picked points
// P1, P2, P3. The work plane is what the plane-to-plane and
// triangle-to-plane rotations turn the picked plane parallel to.
#pragma once

// Work plane kinds: 1 XY, 2 ZX, 3 YZ, 4 the viewing plane, 5 the user plane.
int get_work_plane();
void set_work_plane(int kind);

struct UserPlane {
  int kind = 1;  // 1 XY, 2 ZX, 3 YZ, 4 viewing plane, 5 through P1, P2, P3
  int defined = 0;
  double u[3] = {1, 0, 0};
  double v[3] = {0, 1, 0};
  double n[3] = {0, 0, 1};
  // Written only by the reference-plane pick modes.
  double p1[3] = {0, 0, 0};
  double p2[3] = {0, 0, 0};
  double p3[3] = {0, 0, 0};
};

UserPlane& user_plane();
// Undefined, kind 1, XY axes, zero points; work plane 1.
void user_plane_reset();

// Writes the kind and computes the axes.
void set_user_plane_from(int kind);
// U, V and N from the kind (any kind outside 2-5 as 1); the plane is then
// defined. Kind 4 reads the active pane's camera; kind 5 the points.
void compute_user_plane();
int is_user_plane_defined();
// Sets P1, P2, P3 (the reference-plane pick modes).
void set_user_plane_points(const double p1[3], const double p2[3], const double p3[3]);
// A point of the current plane: the origin for kinds 1-4, P2 for kind 5.
void user_plane_origin(double out[3]);
