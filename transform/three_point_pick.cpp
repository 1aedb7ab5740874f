#include "transform/three_point_pick.h"

#include "transform/transform_geometry.h"
#include "transform/view_link.h"

namespace {

void marker(const ThreePointMarks& m, int i) { draw_point_squares(m.marker[i]); }
void segment(const ThreePointMarks& m, int i, int j) { draw_pane_segments(m.marker[i], m.marker[j]); }

// The rubber line from point i's marker to the last pointer position.
void rubber(const ThreePointMarks& m, int i) {
  const PanePixel& p = m.marker[i][static_cast<unsigned>(transform_panes().active_pane) % 5];
  draw_single_view_line(p[0], p[1], m.rubber_last_x, m.rubber_last_y);
}

int rubber_count(int step) { return step == 2 ? 1 : step == 3 ? 2 : 0; }

void erase_rubber(const ThreePointMarks& m, int step) {
  if (m.rubber_fresh) return;
  for (int i = 0; i < rubber_count(step); ++i) rubber(m, i);
}

int picked_count(int step) { return step == 4 ? 3 : step >= 1 && step <= 3 ? step - 1 : 0; }

// Everything drawn at the sub-step but the rubber lines (drawing it again
// erases it).
void draw_picked(const ThreePointMarks& m, int step) {
  const int picked = picked_count(step);
  for (int i = 0; i < picked; ++i) marker(m, i);
  if (picked >= 2) segment(m, 0, 1);
  if (picked == 3) {
    segment(m, 0, 2);
    segment(m, 1, 2);
  }
}

}  // namespace

int three_point_pick(ThreePointMarks& m, ThreePointStore point, int step, int x, int y) {
  if (step < 1 || step > 3) return 0;
  double p[3];
  auto pick = transform_view_services().pick_point;
  if (!pick || !pick(x, y, p)) return 0;
  const int i = step - 1;
  double* to = point(i);
  for (int k = 0; k < 3; ++k) to[k] = p[k];
  project_point_to_pane_pixels(to, m.marker[i]);
  marker(m, i);
  erase_rubber(m, step);
  if (i == 1) segment(m, 0, 1);
  if (i == 2) {
    segment(m, 0, 2);
    segment(m, 1, 2);
  }
  m.rubber_fresh = 1;
  return 1;
}

void three_point_back(ThreePointMarks& m, int step) {
  erase_rubber(m, step);
  if (step == 2) {
    marker(m, 0);
  } else if (step == 3) {
    marker(m, 1);
    segment(m, 0, 1);
  } else if (step == 4) {
    marker(m, 2);
    segment(m, 0, 2);
    segment(m, 1, 2);
  }
  m.rubber_fresh = 1;
}

void three_point_escape(ThreePointMarks& m, int step) {
  erase_rubber(m, step);
  draw_picked(m, step);
  m.rubber_fresh = 1;
}

void three_point_rubber(ThreePointMarks& m, int step, int x, int y) {
  if (rubber_count(step) == 0) return;
  if (!m.rubber_fresh) {
    if (x == m.rubber_last_x && y == m.rubber_last_y) return;
    erase_rubber(m, step);
  }
  m.rubber_last_x = x;
  m.rubber_last_y = y;
  for (int i = 0; i < rubber_count(step); ++i) rubber(m, i);
  m.rubber_fresh = 0;
}

void three_point_resume(ThreePointMarks& m, ThreePointStore point, int step) {
  const int picked = picked_count(step);
  for (int i = 0; i < picked; ++i) project_point_to_pane_pixels(point(i), m.marker[i]);
  draw_picked(m, step);
  m.rubber_fresh = 1;
}
