#include "transform/refplane_modes.h"

#include "core/shell.h"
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
  return three_point_pick(g_marks, plane_point, step, x, y);
}

void setrefplane_back(int step) { three_point_back(g_marks, step); }
void setrefplane_escape(int step) { three_point_escape(g_marks, step); }
void setrefplane_rubber(int step, int x, int y) { three_point_rubber(g_marks, step, x, y); }
void setrefplane_resume(int step) { three_point_resume(g_marks, plane_point, step); }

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
