// The overlay pass of the 3D view and the 2D overlay drawing.
//
// Interactive tools draw their temporary marks over the finished frame. The
// finished scene of each GL window is kept (copied into a texture before the
// swap); overlay figures are drawn on the back buffer over that copy and
// then shown with a swap, so they stay correct under compositing window
// managers. Drawing a figure twice in overlay mode still removes it.
#pragma once

class GlWindowTarget;

// Interaction state ids the pass tests.
constexpr int kStateAnnotate = 40220;
constexpr int kStateSceneEdit = 40230;

// The overlay providers of the interactive tools; each defaults to "nothing
// pending" until its tool installs it.
struct OverlayProviders {
  void (*annotation_draw_list)();
  void (*draw_scene_edit_handles)();
  // The curve editor: its view of the pane (view number, transforms,
  // viewport x, y, width, height) and a paint.
  void (*curveedit_paint)(int view, int x, int y, int width, int height);
  int (*texture_dialog_open)();
  void (*texture_dialog_draw_marks)();
  int (*transform_feedback_pending)();
  void (*draw_transform_feedback)();
  void (*reset_transform_feedback)();
  int (*curve_feedback_pending)();
  void (*draw_curve_feedback)();
  void (*clear_curve_feedback)();
  int (*overlay_list_pending)();
  void (*draw_overlay_list)();
  int (*fit_lines_pending)();
  void (*draw_fit_lines)();
  void (*clear_fit_lines)();
  int (*highlight_list_pending)();
  void (*draw_highlight_list)();
  int (*highlight_countdown_step)();
  void (*draw_highlight_countdown)();
  // Clips drawing to a window rectangle (x, y, width, height in GL rows);
  // on 0 removes the clip.
  void (*set_pane_clip)(int on, int x, int y, int width, int height);
};

OverlayProviders& overlay_providers();
void overlay_providers_reset();

// The pass: for each pane (the single pane, or panes 1-4) the pane is
// selected, clipped in the four-pane layout, and each pending overlay drawn;
// then the clip goes and the kept pane is selected again. Returns 1.
int draw_view_overlays();
// The annotation feedback when Annotate is the current or previous state.
void draw_annotation_overlay();

// Keeps the finished back buffer of the window (before its swap).
void overlay_keep_finished_scene(GlWindowTarget* window);
// Forgets every kept scene and overlay figure (the GL context is going).
void overlay_release();

// Overlay mode: on puts the kept scene back into the back buffer and starts
// collecting figures; off shows the kept scene with the figures over it (a
// figure drawn twice is gone) and swaps.
void set_overlay_invert_mode(int on);
// Between begin_overlay_2d and end_overlay_2d: a window rectangle's outline
// and a line, in window pixels with y downwards.
void draw_overlay_rect(int left, int top, int right, int bottom);
void draw_overlay_line(int x1, int y1, int x2, int y2);
// Clips the figures drawn after it to a window rectangle (left, top, right,
// bottom, y downwards; drawn with glScissor); on 0 removes the clip. A figure
// drawn twice with the same clip is gone.
void set_overlay_clip(int on, int left, int top, int right, int bottom);
// draw_overlay_line while the rubber-band line flag is set.
void draw_rubber_line(int x1, int y1, int x2, int y2);
extern int rubber_line_flag;
// Figures collected in overlay mode now (for tests).
int overlay_figure_count();
