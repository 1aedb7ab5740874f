#include "app/tri_edit_link.h"

#include "select/tri_edit.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/texture_gl.h"
#include "view/tri_edit_overlay.h"
#include "view/view_camera.h"

#include "mesh/triangles.h"

namespace {

int pick_surface(int x, int y, int32_t** record, TriRecord** tri, double point[3]) {
  const SurfaceHit h = pick_nearest_surface_point(x, y);
  *record = h.record;
  *tri = h.tri;
  for (int k = 0; k < 3; ++k) point[k] = h.point[k];
  return h.kind;
}

// y from the bottom of the view.
int point_from_buffer(int x, int y, double point[3]) {
  return model_point_at_window_point(x, view_panes().height - y, point);
}

int overlay_source(TriEditOverlayData* out) {
  const TriEditOverlay* o = tri_edit_overlay();
  if (!o) return 0;
  out->triangles = o->triangles.data();
  out->triangle_vertices = static_cast<int>(o->triangles.size() / 6);
  out->pending = o->pending.data();
  out->pending_count = o->pending_count;
  return out->triangle_vertices > 0 || out->pending_count > 0 ? 1 : 0;
}

// The transform modes' triangle: through the click selection, so that it
// shows in the overlay until the mode resets it.
int transform_triangle(int x, int y, double out[3][3]) {
  int kind = 0;
  TriRecord* tri = nullptr;
  if (!tri_edit_pick_triangle(x, y, &kind, &tri)) return 0;
  const std::vector<TriEditPick>& click = tri_edit_click_selection();
  float c[3][3];
  if (click.empty() || !tri_edit_entry_corners(click.back(), c)) return 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) out[i][k] = c[i][k];
  return 1;
}

}  // namespace

void install_tri_edit_link() {
  TriEditServices& s = tri_edit_services();
  s.pick_surface = pick_surface;
  s.pick_point_from_buffer = point_from_buffer;
  s.view_height = [] { return view_panes().height; };
  s.point_is_clipped = point_is_clipped;
  s.object_drawable = [](const int32_t* rec) { return record_drawn(rec) ? 1 : 0; };
  s.reset_texture_binding = reset_bound_texture;
  s.front_colour = [](float rgb[3]) {
    const RgbColour& c = display_values().front();
    rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
  };
  set_tri_edit_overlay_source(overlay_source);
  set_transform_triangle_pick(transform_triangle);
  interaction_state_hooks().tri_edit_reset = [] {
    tri_edit_reset();
    redraw_all_views("tri_edit_reset");
  };
}
