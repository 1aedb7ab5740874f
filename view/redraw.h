// Redraw of all views: the one operation that brings the screen up to date.
// It draws every pane of every GL window, swaps, feeds the image block of
// embedded mode and the frame capture, runs the overlay pass, and never runs
// inside another redraw.
#pragma once

#include "view/scene.h"

class GlWindowTarget;

// 1 while redraw_all_views runs.
extern int redraw_running;
// 1 while a selection pick draws the scene.
extern int pick_pass;
// Set by the view's paint; cleared by camera changes and the background erase.
extern int view_painted_once;
// 1 at start; 0 while the view's first paint redraws.
extern int overlays_enabled;
// Set by the first paint of the view.
extern int first_paint_done;

// The interaction state id of Curve edit.
constexpr int kStateCurveEdit = 40222;

// What the redraw and the overlay pass call. The scene's own entries are
// the defaults; the services of other libraries are installed by them at
// start-up (defaults: nothing to do). Tests put doubles in their place.
struct RedrawHooks {
  int (*get_active_pane)();
  int (*select_pane)(int n);
  void (*remember_four_view_pane)(int n);
  int (*draw_scene)(int which);
  void (*draw_pane_frames)();
  void (*clear_skip_next_draw)();
  int (*four_view)();
  // Interaction states: current and previous (-1 Select).
  int (*get_view_state)();
  int (*get_previous_view_state)();
  // The curve editor's view of a pane (view number, window-to-world and
  // world-to-window transforms, viewport corners).
  int (*curveedit_set_view)(int view, const PaneTransform& to_world,
                            const PaneTransform& to_window, int x0, int y0, int x1, int y1);
  void (*begin_busy_cursor)();
  void (*end_busy_cursor)();
  // The document's wait-cursor flag.
  void (*set_document_wait_cursor)(int on);
  int (*is_embedded_mode)();
  int (*copy_view_to_frame_block)();
  int (*set_frame_block_status)(int code);
  void (*gl_capture_frame)(int kind);
  // Keeps the window's finished back buffer for the overlays (before the swap).
  void (*keep_finished_scene)(GlWindowTarget* window);
  void (*draw_view_overlays)();
  void (*forget_texture_markers)();
};

RedrawHooks& redraw_hooks();
// Every entry back to its default.
void redraw_hooks_reset();

// Redraws every GL window; the reason names the requester (for tracing).
void redraw_all_views(const char* reason);
// Outside a pick pass swaps the active view's buffers: non-zero on success,
// 0 in a pick pass, without an active view or on failure.
int swap_active_view_buffers();
