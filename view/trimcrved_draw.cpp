// The trim-curve editing core's drawing into the editor window.
#include <GL/gl.h>

#include <algorithm>

#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/trimcrved.h"

namespace {

TrimDrawHooks g_draw;

template <class Fn>
void call(Fn* f) {
  if (f) f();
}

// A 2D point list as one line strip, or loop when closed.
void draw_polyline(const int32_t* rec) {
  const float* p = reinterpret_cast<const float*>(get_record_data(rec));
  glBegin(rec_listtype(rec) == POLYG2 ? GL_LINE_LOOP : GL_LINE_STRIP);
  for (int i = 0; i < rec_datalen(rec) / 2; ++i) glVertex2f(p[2 * i], p[2 * i + 1]);
  glEnd();
}

bool pixel(const float* uv, double out[2]) {
  return g_draw.uv_to_pixel && g_draw.uv_to_pixel(uv[0], uv[1], &out[0], &out[1]);
}

enum Shape { kPlus, kCross, kSquare };

// A marker of the given side in pixels about the point.
void marker(const float* uv, Shape shape, int size, const double colour[3]) {
  double c[2];
  if (!pixel(uv, c)) return;
  const double h = size / 2.0;
  glColor3dv(colour);
  if (shape == kSquare) {
    glBegin(GL_LINE_LOOP);
    glVertex2d(c[0] - h, c[1] - h);
    glVertex2d(c[0] + h, c[1] - h);
    glVertex2d(c[0] + h, c[1] + h);
    glVertex2d(c[0] - h, c[1] + h);
    glEnd();
    return;
  }
  glBegin(GL_LINES);
  if (shape == kPlus) {
    glVertex2d(c[0] - h, c[1]);
    glVertex2d(c[0] + h, c[1]);
    glVertex2d(c[0], c[1] - h);
    glVertex2d(c[0], c[1] + h);
  } else {
    glVertex2d(c[0] - h, c[1] - h);
    glVertex2d(c[0] + h, c[1] + h);
    glVertex2d(c[0] - h, c[1] + h);
    glVertex2d(c[0] + h, c[1] - h);
  }
  glEnd();
}

void draw_markers(const int32_t* work) {
  const TrimEditState& s = trim_edit_state();
  const int n = rec_datalen(work) / 2;
  const float* p = reinterpret_cast<const float*>(get_record_data(work));
  if (n == 0) return;
  const auto at = [p](int i) { return p + 2 * (i - 1); };
  if (s.show_fixpoint) {
    float f[2];
    trimcrved_get_fixpoint(&f[0], &f[1]);
    marker(f, kPlus, s.fixpoint_size, s.fixpoint_colour);
  }
  if (s.show_knots) {
    for (int i = 1; i <= n; ++i) marker(at(i), kCross, s.knot_size, s.knot_colour);
    marker(at(n), kCross, s.knot_size, s.last_colour);
    marker(at(1), kCross, s.knot_size, s.first_colour);
  }
  const int current = std::clamp(s.current, 1, n);
  if (s.range) {
    const int end = std::clamp(s.range_end, 1, n);
    for (int i = current; i <= end; ++i) marker(at(i), kSquare, s.current_size, s.range_colour);
  }
  marker(at(current), kSquare, s.current_size, s.current_colour);
  const int picks = g_draw.shown_picks ? std::clamp(g_draw.shown_picks(), 0, 2) : 0;
  for (int k = 0; k < picks; ++k)
    if (s.pick[k] >= 1 && s.pick[k] <= n) marker(at(s.pick[k]), kSquare, s.pick_size, s.picked_colour);
}

}  // namespace

TrimDrawHooks& trim_draw_hooks() { return g_draw; }

void trimcrved_draw_frames() {
  int32_t* set = trimcrved_surface_set();
  if (!set) return;
  rec_for_each_child(set, [](int32_t* r) {
    if (rec_subtype(r) == FRAME && get_record_curve_form(r) == LINEAR) draw_polyline(r);
    return true;
  });
}

void trimcrved_draw_trims() {
  int32_t* set = trimcrved_surface_set();
  if (!set) return;
  const TrimEditState& s = trim_edit_state();
  const int32_t* work = trimcrved_working_copy();
  call(g_draw.ortho_uv);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  rec_for_each_child(set, [&](int32_t* r) {
    if (rec_subtype(r) != INTER || (rec_listtype(r) != POLYL2 && rec_listtype(r) != POLYG2)) return true;
    const bool edited = work && trimcrved_is_edited_trim(r);
    const ModelNode* node = edited ? nullptr : model_node_find(r);
    glColor3dv(node && selection_contains(node) ? s.selected_colour : s.trim_colour);
    draw_polyline(edited ? work : r);
    return true;
  });
  if (work) {
    call(g_draw.ortho_pixels);
    draw_markers(work);
  }
  glPopAttrib();
}
