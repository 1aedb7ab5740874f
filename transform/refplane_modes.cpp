#include "transform/refplane_modes.h"

#include "core/shell.h"
#include "transform/transform_geometry.h"
#include "transform/transform_state.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"

namespace {

RefPlaneMarks g_marks;

double* plane_point(int i) {
  UserPlane& u = user_plane();
  return i == 0 ? u.p1 : i == 1 ? u.p2 : u.p3;
}

void redraw(const char* reason) {
  if (auto f = transform_view_services().redraw_all_views) f(reason);
}

void tri_edit_reset() {
  if (auto f = transform_view_services().tri_edit_reset) f();
}

void marker(int i) { draw_point_squares(g_marks.marker[i]); }
void segment(int i, int j) { draw_pane_segments(g_marks.marker[i], g_marks.marker[j]); }

// The rubber line from point i's marker to the last pointer position.
void rubber(int i) {
  const PanePixel& m = g_marks.marker[i][transform_panes().active_pane];
  draw_single_view_line(m[0], m[1], g_marks.rubber_last_x, g_marks.rubber_last_y);
}

// Rubber lines run from the points picked so far: one at sub-step 2, two at 3.
int rubber_count(int step) { return step == 2 ? 1 : step == 3 ? 2 : 0; }

void erase_rubber(int step) {
  if (g_marks.rubber_fresh) return;
  for (int i = 0; i < rubber_count(step); ++i) rubber(i);
}

// Everything drawn at the sub-step: the markers of the picked points and
// the lines between them (drawing it again erases it).
void draw_picked(int step) {
  const int picked = step == 4 ? 3 : step - 1;
  for (int i = 0; i < picked; ++i) marker(i);
  if (picked >= 2) segment(0, 1);
  if (picked == 3) {
    segment(0, 2);
    segment(1, 2);
  }
}

int pick_hook(int state, int step, int x, int y) {
  if (state == XF_REFPL_POINTS) return setrefplane_pick(step, x, y);
  if (state == XF_REFPL_TRIANGLE) return setrefptr_pick(step, x, y);
  return 1;
}

void back_hook(int state, int step) {
  if (state == XF_REFPL_POINTS) setrefplane_back(step);
  if (state == XF_REFPL_TRIANGLE) setrefptr_back(step);
}

void escape_hook(int state) {
  if (state == XF_REFPL_POINTS) setrefplane_escape(get_setrefplane_step());
  if (state == XF_REFPL_TRIANGLE) setrefptr_escape(get_setrefptr_step());
}

void motion_hook(int state, int, int, int x, int y) {
  if (state == XF_REFPL_POINTS) setrefplane_rubber(get_setrefplane_step(), x, y);
}

void resume_hook(int state) {
  if (state == XF_REFPL_POINTS) setrefplane_resume(get_setrefplane_step());
}

}  // namespace

const RefPlaneMarks& refplane_marks() { return g_marks; }
void refplane_modes_reset() { g_marks = RefPlaneMarks{}; }

int setrefplane_pick(int step, int x, int y) {
  if (step == 4) {
    set_user_plane_from(5);
    redraw("end_setrefplane");
    SetStatusText("");
    return 1;
  }
  if (step < 1 || step > 3) return 0;
  double p[3];
  auto pick = transform_view_services().pick_point;
  if (!pick || !pick(x, y, p)) return 0;
  const int i = step - 1;
  double* to = plane_point(i);
  for (int k = 0; k < 3; ++k) to[k] = p[k];
  project_point_to_pane_pixels(to, g_marks.marker[i]);
  marker(i);
  erase_rubber(step);
  if (i == 1) segment(0, 1);
  if (i == 2) {
    segment(0, 2);
    segment(1, 2);
  }
  g_marks.rubber_fresh = 1;
  return 1;
}

void setrefplane_back(int step) {
  erase_rubber(step);
  if (step == 2) {
    marker(0);
  } else if (step == 3) {
    marker(1);
    segment(0, 1);
  } else if (step == 4) {
    marker(2);
    segment(0, 2);
    segment(1, 2);
  }
  g_marks.rubber_fresh = 1;
}

void setrefplane_escape(int step) {
  erase_rubber(step);
  draw_picked(step);
  g_marks.rubber_fresh = 1;
}

void setrefplane_rubber(int step, int x, int y) {
  if (rubber_count(step) == 0) return;
  if (!g_marks.rubber_fresh) {
    if (x == g_marks.rubber_last_x && y == g_marks.rubber_last_y) return;
    erase_rubber(step);
  }
  g_marks.rubber_last_x = x;
  g_marks.rubber_last_y = y;
  for (int i = 0; i < rubber_count(step); ++i) rubber(i);
  g_marks.rubber_fresh = 0;
}

void setrefplane_resume(int step) {
  // The camera may have changed: the points are projected again.
  const int picked = step == 4 ? 3 : step - 1;
  for (int i = 0; i < picked; ++i) project_point_to_pane_pixels(plane_point(i), g_marks.marker[i]);
  draw_picked(step);
  g_marks.rubber_fresh = 1;
}

int setrefptr_pick(int step, int x, int y) {
  if (step == 4) {
    tri_edit_reset();
    set_user_plane_from(5);
    redraw("end_setrefplanetr");
    SetStatusText("");
    return 1;
  }
  double t[3][3];
  auto pick = transform_view_services().pick_triangle;
  if (step != 1 || !pick || !pick(x, y, t)) return 0;
  set_user_plane_points(t[0], t[1], t[2]);
  redraw("setrefptr_firstpt");
  return 1;
}

void setrefptr_back(int step) {
  if (step != 4) return;
  tri_edit_reset();
  redraw("setrefptr_pt1cancel");
}

void setrefptr_escape(int step) {
  if (step != 4) return;
  tri_edit_reset();
  redraw("setrefptr_end");
}

void install_refplane_modes() {
  TransformModeHooks& h = transform_mode_hooks();
  h.pick = pick_hook;
  h.back = back_hook;
  h.escape = escape_hook;
  h.motion = motion_hook;
  h.resume = resume_hook;
}
