#include "transform/fixpoint_draw.h"

#include "model/model_list.h"
#include "model/selection.h"
#include "transform/fixpoint.h"
#include "transform/preview_draw.h"
#include "transform/transform_geometry.h"
#include "transform/transform_values.h"
#include "transform/view_link.h"

const float fixpoint_marker_colour[3] = {1, 0, 0};
const float selection_box_colour[3] = {0, 1, 0};

namespace {

struct XorMarker {
  int shown = 0;
  PanePixel pixel[5] = {};
};
XorMarker g_marker;

}  // namespace

void draw_box_edges(const float colour[3], const float box[6]) {
  auto* draw = transform_view_services().draw_world_lines;
  if (!draw) return;
  float v[72];
  box_edge_vertices(box, v);
  draw(colour, v, 24);
}

void draw_selection_boxes() {
  if (!transform_view_services().draw_world_lines || !transform_values().show_selection_box) return;
  float box[6];
  if (transform_values().common_selection_box) {
    if (get_selection_box(box)) draw_box_edges(selection_box_colour, box);
    return;
  }
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (get_node_box(n, box)) draw_box_edges(selection_box_colour, box);
}

void draw_fixpoint_marker() {
  g_marker.shown = 0;  // a drawn scene holds no overlay figure
  auto* draw = transform_view_services().draw_world_lines;
  double p[3];
  if (!draw || !get_show_fixpoint() || !get_move_fixpoint(p)) return;
  set_current_fixpoint(p[0], p[1], p[2]);
  const TransformPanes& panes = transform_panes();
  const double s = 0.01 * 2 * panes.pane[panes.active_pane].half_width;
  float v[18];
  for (int axis = 0; axis < 3; ++axis)
    for (int end = 0; end < 2; ++end)
      for (int k = 0; k < 3; ++k)
        v[6 * axis + 3 * end + k] = static_cast<float>(p[k] + (k == axis ? (end ? s : -s) : 0));
  draw(fixpoint_marker_colour, v, 6);
}

void compute_fixpoint_marker() {
  double p[3];
  if (!get_move_fixpoint(p)) return;
  set_current_fixpoint(p[0], p[1], p[2]);
  project_point_to_pane_pixels(p, g_marker.pixel);
  draw_point_crosses(g_marker.pixel);
  g_marker.shown = 1;
}

void refresh_fixpoint_marker() {
  if (g_marker.shown) {
    draw_point_crosses(g_marker.pixel);
    g_marker.shown = 0;
  }
  compute_fixpoint_marker();
}

int fixpoint_marker_shown() { return g_marker.shown; }

void fixpoint_marker_reset() { g_marker = XorMarker{}; }
