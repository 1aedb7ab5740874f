#include "view/transform_link.h"

#include <GL/gl.h>

#include "core/alloc.h"
#include "core/geometry.h"
#include "model/model_list.h"
#include "transform/drag_modes.h"
#include "transform/drag_preview.h"
#include "transform/model_utils.h"
#include "transform/pick_modes.h"
#include "transform/transform_state.h"
#include "transform/view_link.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_mouse.h"

namespace {

// World to GL window rows, turned into pixels from the top of the window.
void read_panes(TransformPanes& out) {
  const ViewPanes& v = view_panes();
  const double h = v.height;
  out.four_view = v.four_view;
  out.active_pane = v.active_pane;
  for (int p = 0; p < 5; ++p) {
    TransformPane& t = out.pane[p];
    const PaneTransform& w = v.world_to_window[p];
    const PaneTransform& b = v.window_to_world[p];
    t.world_to_pixel = w;
    for (int k = 0; k < 4; ++k) t.world_to_pixel[4 + k] = -w[4 + k];
    t.world_to_pixel[7] += h;
    t.pixel_to_world = b;
    for (int r = 0; r < 3; ++r) {
      t.pixel_to_world[4 * r + 3] = b[4 * r + 3] + b[4 * r + 1] * h;
      t.pixel_to_world[4 * r + 1] = -b[4 * r + 1];
    }
    const auto& vp = v.viewport[p];
    t.viewport = {vp[0], h - vp[3], vp[2], h - vp[1]};
    t.eye = v.camera[p].eye;
    t.target = v.camera[p].target;
    t.up = v.camera[p].up;
    t.half_width = v.half_extent[p][0];
    t.half_height = v.half_extent[p][1];
    if (p == 0)
      t.view_kind = current_view_kind;
    else
      t.view_kind = p == free_pane() ? -1 : v.view_kind[p];
  }
}

void draw_world_lines(const float colour[3], const float* points, int count) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3fv(colour);
  glBegin(GL_LINES);
  for (int i = 0; i < count; ++i) glVertex3fv(points + 3 * i);
  glEnd();
  glPopAttrib();
}

int scene_box(float box[6]) { return model_buffer && get_record_bbox3d(model_buffer, box, 0) ? 1 : 0; }

template <class Fn, class... Args>
void call(Fn* f, Args... args) {
  if (f) f(args...);
}

}  // namespace

void begin_interactive_operation() {
  InteractionStateHooks& h = interaction_state_hooks();
  if (is_transform_pick_state(transform_runtime().state)) {
    view_interaction().pick_capture = 1;
    call(h.update_cursor);
  }
  call(h.enable_user_input, 0);
  call(h.set_unfinished_text, "Sorry, transformation operation unfinished");
  call(h.suspend_accelerators);
}

void end_interactive_input() {
  InteractionStateHooks& h = interaction_state_hooks();
  call(h.enable_user_input, 1);
  view_interaction().pick_capture = 0;
  call(h.resume_accelerators);
  if (CShellView* v = get_active_view())
    if (ViewWindowPort* port = v->window_port(); port && port->HasCapture()) port->ReleaseMouse();
}

void end_interactive_operation() {
  end_interactive_input();
  pop_view_state();
}

void transform_link_install() {
  TransformViewServices& s = transform_view_services();
  s.read_panes = read_panes;
  s.scene_box = scene_box;
  s.set_invert_mode = set_overlay_invert_mode;
  s.draw_line = draw_overlay_line;
  s.set_clip = set_overlay_clip;
  s.set_view_state = set_view_state;
  s.push_view_state = push_view_state;
  s.pop_view_state = pop_view_state;
  s.redraw_all_views = redraw_all_views;
  s.draw_world_lines = draw_world_lines;
  s.begin_interactive_operation = begin_interactive_operation;
  s.end_interactive_operation = end_interactive_operation;
  s.pick_point = model_point_at_window_point;
  s.pick_triangle = transform_triangle_pick;
  s.tri_edit_reset = [] { call(interaction_state_hooks().tri_edit_reset); };
  install_pick_modes();
  install_drag_modes();
  drag_preview_services().pin_size = [] { return double{pin_size_for_model(current_node)}; };
  InteractionStateHooks& h = interaction_state_hooks();
  h.transform_start = enter_transform_state;
  h.transform_set_inactive = suspend_transform_state;
  h.resume_transform_state = resume_transform_state;
}
