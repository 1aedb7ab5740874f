#include "curveedit/editor_host.h"

#include <GL/gl.h>

#include <cfloat>
#include <cmath>

#include "app/message_boxes.h"
#include "curveedit/editor_state.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"

namespace {

void titled_box(const char* text) { MsgBoxTitled(text, "Tavel Veltra", MB_OK); }

int set_view_from_pane(int view, const PaneTransform& to_world, const PaneTransform& to_window, int x0,
                       int y0, int x1, int y1) {
  float s2m[12], m2s[12];
  for (int i = 0; i < 12; ++i) {
    const double a = to_world[static_cast<std::size_t>(i)], b = to_window[static_cast<std::size_t>(i)];
    if (!(std::fabs(a) <= double{FLT_MAX}) || !(std::fabs(b) <= double{FLT_MAX})) return 0;
    s2m[i] = static_cast<float>(a);
    m2s[i] = static_cast<float>(b);
  }
  return curveedit_set_view(view, s2m, m2s, x0, y0, x1, y1);
}

}  // namespace

void curveedit_install_hooks() {
  set_ce_message_box(titled_box);
  redraw_hooks().curveedit_set_view = set_view_from_pane;
}
