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

GLboolean g_depth_was = GL_FALSE;
GLboolean g_lighting_was = GL_FALSE;

}  // namespace

void curveedit_install_hooks() {
  set_ce_message_box(titled_box);
  redraw_hooks().curveedit_set_view = set_view_from_pane;
}

void overlay_drawing(int begin, int v) {
  if (begin) {
    g_depth_was = glIsEnabled(GL_DEPTH_TEST);
    g_lighting_was = glIsEnabled(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    begin_overlay_2d();
    if (v >= 0 && v < view_count()) {
      const EditorView& view = ce_block().views[static_cast<std::size_t>(v)];
      set_overlay_clip(1, view.left, view.top, view.right, view.bottom);
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    return;
  }
  set_overlay_clip(0, 0, 0, 0, 0);
  end_overlay_2d();
  if (g_depth_was) glEnable(GL_DEPTH_TEST);
  if (g_lighting_was) glEnable(GL_LIGHTING);
}

void xor_drawing(int on) { set_overlay_invert_mode(on ? 1 : 0); }
