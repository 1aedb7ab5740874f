#include "view/redraw.h"

#include "core/shell.h"
#include "view/display_lists.h"
#include "view/gl_windows.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/texture_pick_markers.h"

int redraw_running = 0;
int pick_pass = 0;
int view_painted_once = 0;
int overlays_enabled = 1;
int first_paint_done = 0;

namespace {

int no_curve_view(int, const PaneTransform&, const PaneTransform&, int, int, int, int) { return 1; }
void no_wait_flag(int) {}
int not_embedded() { return 0; }
int no_copy() { return 0; }
int no_status(int) { return 0; }
void capture(int kind) { gl_capture_frame(kind); }
void nothing() {}
int four_view_flag() { return view_panes().four_view; }
void draw_view_overlays_hook() { draw_view_overlays(); }

RedrawHooks default_hooks() {
  RedrawHooks h{};
  h.get_active_pane = get_active_pane;
  h.select_pane = select_pane;
  h.remember_four_view_pane = remember_four_view_pane;
  h.draw_scene = draw_scene;
  h.draw_pane_frames = draw_pane_frames;
  h.clear_skip_next_draw = clear_skip_next_draw;
  h.four_view = four_view_flag;
  h.get_view_state = get_view_state;
  h.get_previous_view_state = get_previous_view_state;
  h.curveedit_set_view = no_curve_view;
  h.begin_busy_cursor = BeginBusyCursor;
  h.end_busy_cursor = EndBusyCursor;
  h.set_document_wait_cursor = no_wait_flag;
  h.is_embedded_mode = not_embedded;
  h.copy_view_to_frame_block = no_copy;
  h.set_frame_block_status = no_status;
  h.gl_capture_frame = capture;
  h.keep_finished_scene = overlay_keep_finished_scene;
  h.draw_view_overlays = draw_view_overlays_hook;
  h.forget_texture_markers = nothing;
  return h;
}

RedrawHooks g_hooks = default_hooks();

int trunc_int(float v) { return static_cast<int>(v); }

}  // namespace

RedrawHooks& redraw_hooks() { return g_hooks; }

void redraw_hooks_reset() { g_hooks = default_hooks(); }

void redraw_all_views(const char* /*reason*/) {
  // The views are painted anew: the texture pick markers are gone.
  reset_texture_pick_markers();
  RedrawHooks& h = g_hooks;
  GlWindowNode* active = gl_window_current();
  if (!active || !active->window || redraw_running) return;
  h.clear_skip_next_draw();
  const int pane = h.get_active_pane();
  const int four = h.four_view();
  const int state = h.get_view_state();
  const int previous = h.get_previous_view_state();
  if ((state == kStateCurveEdit || previous == kStateCurveEdit) && view_painted_once &&
      overlays_enabled) {
    const ViewPanes& v = view_panes();
    const auto& vp = v.viewport[pane];
    h.curveedit_set_view(four ? pane - 1 : pane, v.window_to_world[pane], v.world_to_window[pane],
                         trunc_int(vp[0]), trunc_int(vp[1]), trunc_int(vp[2]), trunc_int(vp[3]));
  }
  redraw_running = 1;
  const bool pick = pick_pass != 0;
  if (!pick) {
    h.begin_busy_cursor();
    h.set_document_wait_cursor(1);
  }
  for (GlWindowNode* node = gl_window_head(); node; node = node->next) {
    // A window whose context cannot be made current (not yet on screen) is
    // not drawn.
    if (!pick && !node->window->MakeCurrent()) continue;
    int result = 0;
    if (four && !pick) {
      h.remember_four_view_pane(pane);
      for (int p = 1; p <= 4; ++p) {
        h.select_pane(p);
        result = h.draw_scene(0);
      }
      h.select_pane(pane);
      h.draw_pane_frames();
    } else {
      if (!pick) h.select_pane(0);
      result = h.draw_scene(0);
    }
    if (result == 1 && !pick) {
      if (h.is_embedded_mode()) {
        // A frame that could not be copied is not announced.
        if (h.copy_view_to_frame_block()) h.set_frame_block_status(1);
      }
      h.keep_finished_scene(node->window);
      node->window->SwapBuffers();  // a failed swap does not stop the others
    }
  }
  if (!pick) {
    h.gl_capture_frame(0);
    if (overlays_enabled) h.draw_view_overlays();
    h.end_busy_cursor();
    h.set_document_wait_cursor(0);
  }
  h.forget_texture_markers();
  redraw_running = 0;
}

int swap_active_view_buffers() {
  if (pick_pass) return 0;
  GlWindowNode* node = gl_window_current();
  if (!node || !node->window) return 0;
  return node->window->SwapBuffers() ? 1 : 0;
}
