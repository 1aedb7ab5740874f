#include "drawing2d/sheet/section_lines.h"

#include <cmath>
#include <numbers>
#include <string>

#include "core/shell.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_generation.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/measures.h"
#include "drawing2d/sheet/sheet_hooks.h"
#include "drawing2d/sheet/view_layout.h"

namespace {

SectionState g_s;

constexpr double kSectionGap = 10.0;    // mm between a section view and its view
constexpr float kTitleDrop = 3.0f;      // record units from a section view to its title

void copy2(float* dst, const float* src) {
  dst[0] = src[0];
  dst[1] = src[1];
}

void append_line(const float a[2], const float b[2]) {
  append_to_measure_scratch(build_line(a, b).data());
}

// The current view's extent in record coordinates; false without a view.
bool current_extent(double* x0, double* x1, double* y0, double* y1) {
  const DrawingEntry* e = current_drawing_entry();
  if (!e) return false;
  double m[4] = {e->model_rect[0], e->model_rect[1], e->model_rect[2], e->model_rect[3]};
  if (e->scale != 1.0f && e->scale != 0.0f)
    for (double& v : m) v /= e->scale;
  *x0 = m[0];
  *x1 = m[1];
  *y0 = m[2];
  *y1 = m[3];
  return true;
}

char section_letter(int count) { return static_cast<char>('A' + (count > 0 ? count - 1 : 0)); }

}  // namespace

SectionState& section_state() { return g_s; }

void pick_section_point(int end, int x_px, int y_px) {
  float p[2];
  if (window_to_record(x_px, y_px, p)) pick_section_point_at(end, p);
}

void pick_section_point_at(int end, const float p[2]) {
  float* p1 = pick_point(1);
  if (end == 0) {
    copy2(p1, p);
    pick_mark(1) = PickMark::pick_point(1);
    return;
  }
  float* p2 = pick_point(2);
  if (std::fabs(p[1] - p1[1]) < std::fabs(p[0] - p1[0])) {
    p2[0] = p[0];
    p2[1] = p1[1];
    g_s.section_vertical = 0;
  } else {
    p2[0] = p1[0];
    p2[1] = p[1];
    g_s.section_vertical = 1;
  }
  pick_mark(2) = PickMark::pick_point(2);
}

int show_section_line() {
  reset_measure_scratch();
  copy2(g_s.section_start, pick_point(1));
  copy2(g_s.section_end, pick_point(2));
  append_line(g_s.section_start, g_s.section_end);
  return 1;
}

int move_section_line(int commit, int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 1;
  return move_section_line_at(commit, p);
}

int move_section_line_at(int commit, const float m[2]) {
  reset_measure_scratch();
  copy2(pick_point(2), m);
  float* s = g_s.section_start;
  float* e = g_s.section_end;
  const float* prev = pick_point(1);
  double nx = double(e[1]) - s[1], ny = double(s[0]) - e[0];
  const double len = std::hypot(nx, ny);
  if (len > 0.0) {
    nx /= len;
    ny /= len;
    double amount = 0.0;
    if (std::fabs(ny) < std::fabs(nx)) {
      amount = double(prev[0]) - m[0];
      if (s[1] < e[1]) amount = -amount;
    } else {
      amount = double(m[1]) - prev[1];
      if (s[0] < e[0]) amount = -amount;
    }
    for (float* q : {s, e}) {
      q[0] = static_cast<float>(q[0] + nx * amount);
      q[1] = static_cast<float>(q[1] + ny * amount);
    }
  }
  g_s.section_position_x = s[0];
  g_s.section_position_y = s[1];
  copy2(pick_point(1), m);
  append_line(s, e);
  if (!commit) return 1;
  const double dir[3] = {g_s.section_vertical ? 1.0 : 0.0, g_s.section_vertical ? 0.0 : 1.0, 0.0};
  const double point[3] = {s[0], s[1], 0.0};
  if (section_splits_view(dir, point)) return 1;
  if (MsgBoxYesNo(sheet_hooks().message_text(kMsgSectionNoSplit).c_str()) == 1) return 1;
  free_measure_scratch();
  return 0;
}

int get_section_position(int* vertical_out, double* dx_out, double* dy_out) {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  current_extent(&x0, &x1, &y0, &y1);
  if (vertical_out) *vertical_out = g_s.section_vertical;
  if (dx_out) *dx_out = g_s.section_position_x - x0;
  if (dy_out) *dy_out = g_s.section_position_y - y0;
  return 1;
}

int section_splits_view(const double direction[3], const double point[3]) {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!direction || !point || !current_extent(&x0, &x1, &y0, &y1)) return 0;
  if (std::fabs(direction[1]) > std::fabs(direction[0])) return y0 < point[1] && point[1] < y1;
  return x0 < point[0] && point[0] < x1;
}

int place_section_labels(int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return place_section_labels_at(p);
}

int place_section_labels_at(const float p[2]) {
  copy2(pick_point(3), p);
  const float* s = g_s.section_start;
  const float* e = g_s.section_end;
  double* d = g_s.section_direction;
  if (g_s.section_vertical == 0) {
    d[0] = 0.0;
    d[1] = s[1] <= p[1] ? 1.0 : -1.0;
  } else {
    d[0] = s[0] <= p[0] ? 1.0 : -1.0;
    d[1] = 0.0;
  }
  d[2] = 0.0;
  g_s.section_point[0] = s[0];
  g_s.section_point[1] = s[1];
  g_s.section_point[2] = 0.0;
  const float u[2] = {static_cast<float>(d[0]), static_cast<float>(d[1])};
  float a[2] = {s[0] - kSectionArrowLength * u[0], s[1] - kSectionArrowLength * u[1]};
  float b[2] = {e[0] - kSectionArrowLength * u[0], e[1] - kSectionArrowLength * u[1]};
  const float angle = static_cast<float>(std::atan2(d[1], d[0]) * 180.0 / std::numbers::pi);
  add_arrowhead(s[0], s[1], angle);
  append_line(s, a);
  add_arrowhead(e[0], e[1], angle);
  append_line(e, b);
  const float more = kSectionArrowLength / 10.0f;
  for (float* q : {a, b}) {
    q[0] -= more * u[0];
    q[1] -= more * u[1];
  }
  const char letter[2] = {static_cast<char>('A' + g_s.section_count), '\0'};
  add_drawing_text(a, 0.0f, letter, 0);
  add_drawing_text(b, 0.0f, letter, 0);
  g_s.section_count += 1;
  if (!commit_measure()) return 0;
  pick_mark(1) = PickMark{};
  pick_mark(2) = PickMark{};
  pick_mark(3) = PickMark::pick_point(3);
  return 1;
}

int make_section_view() { return add_section_view(g_s.section_direction, g_s.section_point); }

void place_section_view(const double direction[3]) {
  DrawingTable& t = drawing_table();
  const int index = t.current_drawing, cut = t.previous_drawing;
  if (!direction || index < 0 || index >= drawing_count() || cut < 0 || cut >= drawing_count())
    return;
  DrawingEntry& e = t.entries[static_cast<std::size_t>(index)];
  const double s = get_drawing_scale();
  e.scale = static_cast<float>(s);
  const double x0 = e.model_rect[0] / s, x1 = e.model_rect[1] / s;
  const double y0 = e.model_rect[2] / s, y1 = e.model_rect[3] / s;
  double ax = 0, ay = 0, bx = 0, by = 0;
  entry_record_to_sheet(cut, x0, y0, &ax, &ay);
  entry_record_to_sheet(cut, x1, y1, &bx, &by);
  e.sheet_rect = {ax, bx, ay, by};
  double c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  get_view_sheet_box(cut, &c0, &c1, &r0, &r1);
  double dx = 0, dy = 0;
  if (std::fabs(direction[1]) < std::fabs(direction[0]))
    dx = direction[0] > 0 ? c1 + kSectionGap - e.sheet_rect[0] : c0 - kSectionGap - e.sheet_rect[1];
  else
    dy = direction[1] > 0 ? r1 + kSectionGap - e.sheet_rect[2] : r0 - kSectionGap - e.sheet_rect[3];
  e.sheet_rect[0] += dx;
  e.sheet_rect[1] += dx;
  e.sheet_rect[2] += dy;
  e.sheet_rect[3] += dy;

  const char letter = section_letter(g_s.section_count);
  const std::string title = std::string(1, letter) + " -- " + std::string(1, letter);
  const float anchor[2] = {static_cast<float>((x0 + x1) / 2), static_cast<float>(y0 - kTitleDrop)};
  reset_measure_scratch();
  add_drawing_text(anchor, 0.0f, title.c_str(), 0);
  commit_measure_to(index);
}

void set_drawing_mode(int mode) { drawing_table().drawing_mode = mode == 1 ? 1 : 2; }
int get_drawing_mode() { return drawing_table().drawing_mode; }

void reset_section_count() { g_s.section_count = 0; }

void section_lines_reset() { g_s = SectionState{}; }
