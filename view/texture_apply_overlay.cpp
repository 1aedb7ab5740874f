#include "view/texture_apply_overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_ops.h"
#include "mesh/triangles.h"
#include "model/io/object_triangles.h"
#include "texture/mesh_projection.h"
#include "texture/stl_texture_mapping.h"
#include "texture/texture_apply.h"
#include "texture/texture_forms.h"
#include "view/gl_windows.h"
#include "view/picking.h"
#include "view/scene.h"
#include "view/texture_gl.h"

namespace {

void copy_transform(const PaneTransform& t, float m[12]) {
  for (int k = 0; k < 12; ++k) m[k] = static_cast<float>(t[static_cast<std::size_t>(k)]);
}
int pane() { return view_panes().active_pane; }
void hook_world_to_view(float m[12]) { copy_transform(view_panes().world_to_window[static_cast<std::size_t>(pane())], m); }
void hook_view_to_world(float m[12]) { copy_transform(view_panes().window_to_world[static_cast<std::size_t>(pane())], m); }
void hook_eye(double out[3]) {
  const auto& c = view_panes().camera[static_cast<std::size_t>(pane())];
  for (int k = 0; k < 3; ++k) out[k] = c.eye[static_cast<std::size_t>(k)];
}
void hook_target(double out[3]) {
  const auto& c = view_panes().camera[static_cast<std::size_t>(pane())];
  for (int k = 0; k < 3; ++k) out[k] = c.target[static_cast<std::size_t>(k)];
}

// A small step toward the camera: the pane's visible width / (10 factor)
// along the line of sight.
void toward_camera(double factor, double (&d)[3]) {
  const auto& cam = view_panes().camera[static_cast<std::size_t>(pane())];
  double len = 0;
  for (int k = 0; k < 3; ++k) {
    d[k] = cam.eye[static_cast<std::size_t>(k)] - cam.target[static_cast<std::size_t>(k)];
    len += d[k] * d[k];
  }
  len = std::sqrt(len);
  const double step =
      len > 0 ? 2.0 * view_panes().half_extent[static_cast<std::size_t>(pane())][0] / (10.0 * factor) / len : 0;
  for (double& x : d) x *= step;
}

struct PickDraw {
  const double* offset;
  int32_t triangle;  // the Triangle level's id, else 0
};

void draw_picked_triangle(const ObjectTriangle& t, void* user) {
  const auto* p = static_cast<const PickDraw*>(user);
  if (p->triangle != 0 && (!t.record || !t.record->topo || t.record->topo->id != p->triangle)) return;
  glBegin(p->triangle != 0 ? GL_POLYGON : GL_LINE_LOOP);
  for (const auto& c : t.corner) glVertex3d(c[0] + p->offset[0], c[1] + p->offset[1], c[2] + p->offset[2]);
  glEnd();
}

}  // namespace

int texture_frame_pending() {
  const TextureApplyState& s = texture_apply_state();
  return s.mode_on && s.image && s.results.empty() ? 1 : 0;
}

void draw_texture_frame() {
  TextureApplyState& s = texture_apply_state();
  if (!texture_frame_pending()) return;
  float c[4][3];
  frame_corners_from_picks(4, s.frame, c);
  begin_overlay_2d();
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), lighting = glIsEnabled(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const bool textured = make_gl_texture(s.image, 0) != 0;
  if (textured) {
    enable_texturing();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glColor4f(1, 1, 1, s.frame_alpha);
  // Corner 0 at the image's lower left, 1 upper left, 2 upper right, 3 lower right.
  static const float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  glBegin(GL_TRIANGLES);
  for (int i : {0, 1, 2, 2, 3, 0}) {
    glTexCoord2f(kUv[i][0], kUv[i][1]);
    glVertex2f(c[i][0], c[i][1]);
  }
  glEnd();
  if (textured) disable_texturing();
  glDisable(GL_BLEND);
  glColor4f(1, 1, 0, 1);
  glBegin(GL_LINE_LOOP);
  for (const auto& p : c) glVertex2f(p[0], p[1]);
  glEnd();
  if (depth) glEnable(GL_DEPTH_TEST);
  if (lighting) glEnable(GL_LIGHTING);
  end_overlay_2d();
}

void draw_texture_picks() {
  const TextureApplyState& s = texture_apply_state();
  if (!s.mode_on || !s.image || !s.results.empty() || s.pick_level == kPickNone) return;
  const std::vector<const TexturePickItem*> picks = live_surface_picks();
  if (picks.empty()) return;
  double d[3];
  toward_camera(35, d);
  const GLboolean lighting = glIsEnabled(GL_LIGHTING), texturing = glIsEnabled(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 0);
  glLineWidth(3);
  // A one-pixel checkerboard.
  GLubyte stipple[128];
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 4; ++b) stipple[4 * row + b] = row % 2 == 0 ? 0xAA : 0x55;
  glPolygonStipple(stipple);
  for (const TexturePickItem* item : picks) {
    PickDraw draw{d, item->level == kPickTriangle ? item->triangle : 0};
    if (draw.triangle != 0) glEnable(GL_POLYGON_STIPPLE);
    for (int32_t* surface : picked_surfaces(*item)) {
      // The walk needs the surface's box.
      float box[6];
      if (!get_record_cached_bbox(surface, box) && mesh_subobject_bounds(surface, box, box + 3))
        set_record_cached_bbox(surface, box);
      for_each_object_triangle(surface, draw_picked_triangle, &draw);
    }
    if (draw.triangle != 0) glDisable(GL_POLYGON_STIPPLE);
  }
  glLineWidth(1);
  if (texturing) glEnable(GL_TEXTURE_2D);
  if (lighting) glEnable(GL_LIGHTING);
}

void draw_texture_form_drag() {
  const TextureFormState& f = texture_form_state();
  if (!f.dragging || (f.start[0] == f.end[0] && f.start[1] == f.end[1])) return;
  int w = 0, h = 0;
  if (GlWindowNode* n = gl_window_current(); n && n->window) n->window->ClientSize(w, h);
  const auto gl_y = [h](double y) { return static_cast<double>(h) - y; };
  begin_overlay_2d();
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), lighting = glIsEnabled(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glColor3f(f.colour[0], f.colour[1], f.colour[2]);
  glLineWidth(static_cast<float>(std::max(1, f.pen_width)));
  if (f.kind == kFormArrow) {
    int p[7][2];
    if (arrow_polygon(f.start[0], f.start[1], f.end[0], f.end[1], p)) {
      // The shaft and the head, each convex.
      glBegin(GL_QUADS);
      for (int i : {0, 1, 2, 6}) glVertex2d(p[i][0], gl_y(p[i][1]));
      glEnd();
      glBegin(GL_TRIANGLES);
      for (int i : {3, 4, 5}) glVertex2d(p[i][0], gl_y(p[i][1]));
      glEnd();
    }
  } else {
    const double cx = (f.start[0] + f.end[0]) / 2.0, cy = (f.start[1] + f.end[1]) / 2.0;
    const double rx = std::abs(f.end[0] - f.start[0]) / 2.0, ry = std::abs(f.end[1] - f.start[1]) / 2.0;
    glBegin(GL_LINE_LOOP);
    if (f.kind == kFormSquare || f.kind == kFormRectangle) {
      glVertex2d(cx - rx, gl_y(cy - ry));
      glVertex2d(cx + rx, gl_y(cy - ry));
      glVertex2d(cx + rx, gl_y(cy + ry));
      glVertex2d(cx - rx, gl_y(cy + ry));
    } else {
      for (int i = 0; i < 96; ++i) {
        const double a = 2 * 3.14159265358979 * i / 96;
        glVertex2d(cx + rx * std::cos(a), gl_y(cy + ry * std::sin(a)));
      }
    }
    glEnd();
  }
  glLineWidth(1);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (lighting) glEnable(GL_LIGHTING);
  end_overlay_2d();
}

void draw_texture_results() {
  TextureApplyState& s = texture_apply_state();
  if (!s.mode_on || !s.image || s.results.empty()) return;
  double d[3];
  toward_camera(40, d);
  if (!make_gl_texture(s.image, 0)) return;
  const GLboolean lighting = glIsEnabled(GL_LIGHTING), blend = glIsEnabled(GL_BLEND);
  glDisable(GL_LIGHTING);
  // A form's transparent background shows the surface under the result.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  enable_texturing();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBegin(GL_TRIANGLES);
  for (const TextureApplyResult& r : s.results)
    for (const TexturedVertex& v : r.textured) {
      glColor4f(1, 1, 1, 1);
      glTexCoord2d(v.uv[0], v.uv[1]);
      glVertex3d(v.position[0] + d[0], v.position[1] + d[1], v.position[2] + d[2]);
    }
  glEnd();
  disable_texturing();
  if (!blend) glDisable(GL_BLEND);
  if (lighting) glEnable(GL_LIGHTING);
}

bool texture_pick_surface(int x, int y, int32_t** record, int32_t* triangle) {
  const SurfaceHit hit = pick_nearest_surface_point(x, y);
  if (hit.kind == 0 || !hit.record) return false;
  *record = hit.record;
  *triangle = hit.tri && hit.tri->topo ? hit.tri->topo->id : 0;
  // A triangle without id still names its surface.
  if (hit.kind == 210 && *triangle == 0) *triangle = -1;
  return true;
}

bool screen_point_on_plane(int x, int y, double a, double b, double c, double d, float out[3]) {
  const PaneTransform& m = view_panes().window_to_world[static_cast<std::size_t>(pane())];
  const auto map = [&m](double wx, double wy, double wz, double p[3]) {
    for (int r = 0; r < 3; ++r) {
      const auto at = [&m, r](int k) { return m[static_cast<std::size_t>(4 * r + k)]; };
      p[r] = at(0) * wx + at(1) * wy + at(2) * wz + at(3);
    }
  };
  double p0[3], p1[3];
  map(x, y, 0, p0);
  map(x, y, 10, p1);
  const double plane[4] = {a, b, c, d};
  return line_on_plane(p0, p1, plane, out);
}

void install_texture_apply_view() {
  TextureViewHooks& h = texture_view_hooks();
  h.world_to_view = hook_world_to_view;
  h.view_to_world = hook_view_to_world;
  h.camera_eye = hook_eye;
  h.camera_target = hook_target;
}
