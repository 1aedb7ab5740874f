#include "transform/pick_modes.h"

#include "core/shell.h"
#include "model/selection.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/refplane_modes.h"
#include "transform/rotate_double.h"
#include "transform/transform_geometry.h"
#include "transform/transform_state.h"
#include "transform/view_link.h"

namespace {

PickModePoints g_points;
PickModeMarks g_marks;
// The handles of mode 21 were drawn for the present selection box.
bool g_handles_shown = false;

void redraw(const char* reason) {
  if (auto f = transform_view_services().redraw_all_views) f(reason);
}

void tri_edit_reset() {
  if (auto f = transform_view_services().tri_edit_reset) f();
}

void hide_bar(int state) {
  if (auto f = transform_mode_hooks().hide_bar) f(state);
}

struct WaitCursor {
  WaitCursor() { BeginBusyCursor(); }
  ~WaitCursor() { EndBusyCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

double* rotate_point(int i) { return g_points.rotate_plane_points[i]; }

int pick_model_point(int x, int y, double out[3]) {
  auto pick = transform_view_services().pick_point;
  return pick && pick(x, y, out) ? 1 : 0;
}

// The plane of the picked points turned parallel to the work plane about
// the rotate fix point (read now: the bar may have changed it meanwhile).
void rotate_picked_plane(const char* reason) {
  {
    WaitCursor wait;
    double axis[3], angle = 0;
    if (plane_rotation_to_work_axis(g_points.rotate_plane_points, axis, &angle))
      rotate_selection_about_axis(angle, 0, axis);
  }
  redraw(reason);
  SetStatusText("");
}

int pick_hook(int state, int step, int x, int y) {
  switch (state) {
    case XF_MOVE_PTTOPT: return movepttopt_pick(step, x, y);
    case XF_ROTATE_TRIANG: return rotateontr_pick(step, x, y);
    case XF_REFPL_POINTS: return setrefplane_pick(step, x, y);
    case XF_REFPL_TRIANGLE: return setrefptr_pick(step, x, y);
    case XF_ROTATE_FACET: return rotonfa_pick(step, x, y);
    case XF_FIXP_SELECT: return selectfixp_pick(step, x, y);
    case XF_FIXP_INTER: return fixpinter_pick(step, x, y);
    default: return 1;
  }
}

void back_hook(int state, int step) {
  switch (state) {
    case XF_MOVE_PTTOPT: movepttopt_back(step); break;
    case XF_ROTATE_TRIANG: rotateontr_back(step); break;
    case XF_REFPL_POINTS: setrefplane_back(step); break;
    case XF_REFPL_TRIANGLE: setrefptr_back(step); break;
    case XF_ROTATE_FACET: rotonfa_back(step); break;
    default: break;
  }
}

void escape_hook(int state) {
  switch (state) {
    case XF_MOVE_PTTOPT: movepttopt_escape(get_pttopt_step()); break;
    case XF_ROTATE_TRIANG: rotateontr_escape(get_rotateontr_step()); break;
    case XF_REFPL_POINTS: setrefplane_escape(get_setrefplane_step()); break;
    case XF_REFPL_TRIANGLE: setrefptr_escape(get_setrefptr_step()); break;
    case XF_ROTATE_FACET: rotonfa_escape(get_rotonfa_step()); break;
    case XF_FIXP_INTER: fixpinter_escape(); break;
    default: break;
  }
}

void motion_hook(int state, int, int, int x, int y) {
  if (state == XF_ROTATE_TRIANG) rotateontr_rubber(get_rotateontr_step(), x, y);
  if (state == XF_REFPL_POINTS) setrefplane_rubber(get_setrefplane_step(), x, y);
}

void resume_hook(int state) {
  switch (state) {
    case XF_MOVE_PTTOPT: movepttopt_resume(get_pttopt_step()); break;
    case XF_ROTATE_TRIANG: rotateontr_resume(get_rotateontr_step()); break;
    case XF_REFPL_POINTS: setrefplane_resume(get_setrefplane_step()); break;
    case XF_FIXP_INTER: fixpinter_show_handles(); break;
    default: break;
  }
}

}  // namespace

const PickModePoints& pick_mode_points() { return g_points; }
const PickModeMarks& pick_mode_marks() { return g_marks; }

void pick_modes_reset() {
  g_points = PickModePoints{};
  g_marks = PickModeMarks{};
  g_handles_shown = false;
}

// ---- Point to point --------------------------------------------------------

int movepttopt_pick(int step, int x, int y) {
  if (step == 4) {
    const double* a = g_points.pttopt_from;
    const double* b = g_points.pttopt_to;
    {
      WaitCursor wait;
      move_selection(static_cast<float>(b[0] - a[0]), static_cast<float>(b[1] - a[1]),
                     static_cast<float>(b[2] - a[2]), 1, 1);
    }
    redraw("end_movepttopt");
    SetStatusText("");
    return 1;
  }
  if (step != 1 && step != 2) return 0;
  double p[3];
  if (!pick_model_point(x, y, p)) return 0;
  double* to = step == 1 ? g_points.pttopt_from : g_points.pttopt_to;
  PanePixel* marker = step == 1 ? g_marks.from : g_marks.to;
  for (int k = 0; k < 3; ++k) to[k] = p[k];
  project_point_to_pane_pixels(to, marker);
  draw_point_squares(marker);
  return 1;
}

void movepttopt_back(int step) {
  if (step == 2) draw_point_squares(g_marks.from);
  if (step == 4) draw_point_squares(g_marks.to);
}

void movepttopt_escape(int step) {
  if (step == 2 || step == 4) draw_point_squares(g_marks.from);
  if (step == 4) draw_point_squares(g_marks.to);
}

void movepttopt_resume(int step) {
  // The camera may have changed: the points are projected again.
  if (step == 2 || step == 4) {
    project_point_to_pane_pixels(g_points.pttopt_from, g_marks.from);
    draw_point_squares(g_marks.from);
  }
  if (step == 4) {
    project_point_to_pane_pixels(g_points.pttopt_to, g_marks.to);
    draw_point_squares(g_marks.to);
  }
}

// ---- Plane to plane ----------------------------------------------------------

int rotateontr_pick(int step, int x, int y) {
  if (step == 4) {
    hide_bar(XF_ROTATE_TRIANG);
    rotate_picked_plane("end_rotateontr");
    return 1;
  }
  return three_point_pick(g_marks.rotate, rotate_point, step, x, y);
}

void rotateontr_back(int step) { three_point_back(g_marks.rotate, step); }
void rotateontr_escape(int step) { three_point_escape(g_marks.rotate, step); }
void rotateontr_rubber(int step, int x, int y) { three_point_rubber(g_marks.rotate, step, x, y); }
void rotateontr_resume(int step) { three_point_resume(g_marks.rotate, rotate_point, step); }

void rotateontr_cancel_command() {
  if (transform_runtime().state == XF_ROTATE_TRIANG) transform_pick_key(27, 0, 0);
}

// ---- Triangle to plane -------------------------------------------------------

int rotonfa_pick(int step, int x, int y) {
  if (step == 4) {
    hide_bar(XF_ROTATE_FACET);
    tri_edit_reset();
    rotate_picked_plane("rotonfa_confirm");
    return 1;
  }
  double t[3][3];
  auto pick = transform_view_services().pick_triangle;
  if (step != 1 || !pick || !pick(x, y, t)) return 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) g_points.rotate_plane_points[i][k] = t[i][k];
  redraw("rotonfa_firstpt");
  return 1;
}

void rotonfa_back(int step) {
  if (step != 4) return;
  tri_edit_reset();
  redraw("rotonfa_pt1cancel");
}

void rotonfa_escape(int step) {
  if (step != 4) return;
  tri_edit_reset();
  redraw("rotonfa_end");
}

void rotonfa_end_command() {
  if (transform_runtime().state == XF_ROTATE_FACET) transform_pick_key(27, 0, 0);
}

// ---- Fix points --------------------------------------------------------------

int selectfixp_pick(int step, int x, int y) {
  double p[3];
  if (step != 1 || !pick_model_point(x, y, p)) return 0;
  for (int k = 0; k < 3; ++k) g_points.selected_fixpoint[k] = p[k];
  set_fixpoint_mode_all(4);
  set_current_fixpoint(p[0], p[1], p[2]);
  redraw("selectfixp_confirm");
  SetStatusText("");
  return 1;
}

void fixpinter_show_handles() {
  float b[6];
  g_handles_shown = get_selection_box(b) && is_box_valid(b);
  if (!g_handles_shown) return;
  set_fixpoint_handles(b[0], b[1], b[2], b[3], b[4], b[5]);
  project_fixpoint_handles();
  draw_fixpoint_handle_box();
}

int fixpinter_pick(int step, int x, int y) {
  double p[3], distance = 0;
  // Without handles on the screen their last pixels would pick a stale point.
  if (step != 1 || !g_handles_shown || !nearest_fixpoint_handle(x, y, &p[0], &p[1], &p[2], &distance)) return 0;
  if (selection_is_multiple())
    set_multiselect_fixpoint(p[0], p[1], p[2], 1);
  else
    set_object_fixpoint(p[0], p[1], p[2], 1);
  g_handles_shown = false;
  redraw("fixpinter_confirm");
  return 1;
}

void fixpinter_escape() {
  g_handles_shown = false;
  redraw("fixpinter_end");
}

void install_pick_modes() {
  TransformModeHooks& h = transform_mode_hooks();
  h.pick = pick_hook;
  h.back = back_hook;
  h.escape = escape_hook;
  h.motion = motion_hook;
  h.resume = resume_hook;
}
