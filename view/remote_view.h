// The view's side of remote control: the remote program works in a screen
// of its own pixel size (remote_screen_size, 224 x 168 unless -xr gives
// another) and its points are mapped onto the view window. Rotate, zoom and
// pan map with the rows flipped (remote (0, 0) is the window's bottom left);
// the measurements map without (the top left), and locate the model's
// surface under each point.
#pragma once

#include "view/view_mouse.h"

struct RemoteScreenSize {
  int width = 224;
  int height = 168;
};
extern RemoteScreenSize remote_screen_size;
// The first spin sets the auto-rotation step to 0.25.
extern int first_spin;
// Set while the ray tracer renders the view for the remote program.
extern int raytracer_running;

// A remote point on a window of ww x wh pixels: fx = x / remote width, fy =
// (remote height - y) / remote height with flip, y / remote height without;
// the point is (int)(ww * fx), (int)(wh * fy).
ViewPoint remote_to_view_point(int x, int y, bool flip, int ww, int wh);
// SPEED's step: n clamped to 1..10 gives 0.05, 0.1, 0.25, 0.5, 0.75, 1, 2, 4,
// 8 or 16.
double remote_spin_step(int n);

// The circle through three points: 1 with its radius and centre, 0 when
// they lie on a line. The angle at b between a and c in degrees: 1, or 0
// when b meets a or c.
int circle_through_points(const double a[3], const double b[3], const double c[3], double& radius,
                          double centre[3]);
int angle_at_point(const double a[3], const double b[3], const double c[3], double& degrees);
