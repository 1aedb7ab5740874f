#include "curveedit/editor_host.h"

#include <cfloat>
#include <cmath>

#include "app/message_boxes.h"
#include "curveedit/editor_state.h"
#include "curveedit/gl_painter.h"
#include "curveedit/input_host.h"
#include "view/redraw.h"
#include "view/scene.h"

namespace {

void titled_box(const char* text) { MsgBoxTitled(text, "Tavel Veltra", MB_OK); }

// The pane's transforms are of GL window coordinates (y up, pixel centres
// at halves) and its corners GL's; the editor's pixels are the window's
// (y down, pixel centres at integers), read back at the depth of the model
// origin, and its depth row a unit vector.
int set_view_from_pane(int view, const PaneTransform& to_world, const PaneTransform& to_window, int x0,
                       int y0, int x1, int y1) {
  const double h = view_panes().height;
  // Pixels are read at the depth of the model origin.
  const double z0 = to_window[11];
  PaneTransform s2m = to_world, m2s = to_window;
  for (int i = 0; i < 3; ++i) {
    double* r = &s2m[static_cast<std::size_t>(4 * i)];
    r[3] += 0.5 * r[0] + (h - 0.5) * r[1] + z0 * r[2];
    r[1] = -r[1];
  }
  m2s[3] -= 0.5;
  for (int j = 4; j < 8; ++j) m2s[static_cast<std::size_t>(j)] = -m2s[static_cast<std::size_t>(j)];
  m2s[7] += h - 0.5;
  const double depth = std::sqrt(m2s[8] * m2s[8] + m2s[9] * m2s[9] + m2s[10] * m2s[10]);
  if (depth > 0.0) {
    for (int j = 8; j < 12; ++j) m2s[static_cast<std::size_t>(j)] /= depth;
    for (int i = 0; i < 3; ++i) s2m[static_cast<std::size_t>(4 * i + 2)] *= depth;
  }
  float a[12], b[12];
  for (std::size_t i = 0; i < 12; ++i) {
    if (!(std::fabs(s2m[i]) <= double{FLT_MAX}) || !(std::fabs(m2s[i]) <= double{FLT_MAX})) return 0;
    a[i] = static_cast<float>(s2m[i]);
    b[i] = static_cast<float>(m2s[i]);
  }
  const int top = static_cast<int>(h) - y1, bottom = static_cast<int>(h) - y0;
  return curveedit_set_view(view, a, b, x0, top, x1, bottom);
}

}  // namespace

void curveedit_install_hooks() {
  set_ce_message_box(titled_box);
  redraw_hooks().curveedit_set_view = set_view_from_pane;
  curveedit_install_painter();
  curveedit_install_input_host();
}
