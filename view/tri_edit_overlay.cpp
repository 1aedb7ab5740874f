#include "view/tri_edit_overlay.h"

#include <GL/gl.h>

#include <cmath>

#include "view/overlays.h"
#include "view/scene.h"

namespace {

TriEditOverlaySource g_source = nullptr;

constexpr uint8_t row(int r) { return r % 2 == 0 ? 0xAA : 0x55; }

void draw_array(GLenum mode, const float* v, int n) {
  if (!v || n <= 0) return;
  glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), v);
  glColorPointer(3, GL_FLOAT, 6 * sizeof(float), v + 3);
  glDrawArrays(mode, 0, n);
}

}  // namespace

const uint8_t kTriEditStipple[128] = {
#define R4(r) row(r), row(r), row(r), row(r)
    R4(0),  R4(1),  R4(2),  R4(3),  R4(4),  R4(5),  R4(6),  R4(7),  R4(8),  R4(9),  R4(10),
    R4(11), R4(12), R4(13), R4(14), R4(15), R4(16), R4(17), R4(18), R4(19), R4(20), R4(21),
    R4(22), R4(23), R4(24), R4(25), R4(26), R4(27), R4(28), R4(29), R4(30), R4(31)
#undef R4
};

void set_tri_edit_overlay_source(TriEditOverlaySource source) { g_source = source; }

int tri_edit_overlay_pending() {
  TriEditOverlayData d;
  return g_source && g_source(&d) ? 1 : 0;
}

void tri_edit_draw_overlay(const TriEditOverlayData& d) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnable(GL_POLYGON_STIPPLE);
  glPolygonStipple(kTriEditStipple);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  draw_array(GL_TRIANGLES, d.triangles, d.triangle_vertices);
  if (d.pending_count > 0) {
    const GLfloat size = gl_setup_values().point_size;
    glPointSize(5 * size);
    draw_array(GL_POINTS, d.pending, d.pending_count);
    glPointSize(size);
    if (d.pending_count == 2) draw_array(GL_LINES, d.pending, 2);
    if (d.pending_count == 3) draw_array(GL_TRIANGLES, d.pending, 3);
  }
  glDisable(GL_POLYGON_STIPPLE);
  glPopClientAttrib();
  glPopAttrib();
}

void tri_edit_paint_overlay_pane(int pane) {
  TriEditOverlayData d;
  if (!g_source || !g_source(&d)) return;
  // The pane's matrices and viewport, as select_pane set them.
  GLdouble projection[16], modelview[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[static_cast<std::size_t>(pane)];
  const int h = v.height;
  overlay_paint_begin(static_cast<int>(vp[0]), h - static_cast<int>(vp[3]), static_cast<int>(vp[2]),
                      h - static_cast<int>(vp[1]), 1);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixd(projection);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixd(modelview);
  // Towards the eye by two depth-buffer steps.
  double shift[3];
  pane_offset_towards_eye(pane, 2.0, shift);
  glTranslated(shift[0], shift[1], shift[2]);
  tri_edit_draw_overlay(d);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  overlay_paint_end();
  overlay_present();
}
