// What the interactive transforms read of the 3D view and ask of it. The
// transforms sit below the view: the view installs these services at
// start-up. The panes' pixels are window pixels, x right and y down from the
// top of the window.
#pragma once

#include <array>
#include <cstddef>

// One pane: 0 the single view, 1-4 the panes of the four-pane layout.
struct TransformPane {
  // World to (x, y pixels, depth) and back; 3 x 4, rows of (x, y, z, 1).
  std::array<double, 12> world_to_pixel{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::array<double, 12> pixel_to_world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // Viewport left, top, right, bottom in pixels.
  std::array<double, 4> viewport{0, 0, 0, 0};
  std::array<double, 3> eye{0, 0, 1};
  std::array<double, 3> target{0, 0, 0};
  std::array<double, 3> up{0, 1, 0};
  // Half width and half height of what the pane shows, in model units.
  double half_width = 1.0, half_height = 1.0;
  // -1 free, 0 back (-X), 1 left (-Y), 2 bottom (-Z), 3 front (+X),
  // 4 right (+Y), 5 top (+Z).
  int view_kind = -1;
};

struct TransformPanes {
  int four_view = 0;
  int active_pane = 0;
  std::array<TransformPane, 5> pane{};
  // The active pane's index, 0 when it is out of range, and the pane.
  int active_index() const { return active_pane >= 0 && active_pane <= 4 ? active_pane : 0; }
  const TransformPane& active() const { return pane[static_cast<std::size_t>(active_index())]; }
  // The scene's box while no view reads it (the view answers scene_box):
  // minimum and maximum corner; valid when has_scene_box.
  std::array<float, 6> scene_box{0, 0, 0, 0, 0, 0};
  int has_scene_box = 0;
};

struct TransformViewServices {
  // Fills the panes from the live view.
  void (*read_panes)(TransformPanes& out) = nullptr;
  // The scene's box (minimum and maximum corner); 0 when there is none.
  int (*scene_box)(float box[6]) = nullptr;
  // Overlay lines over the kept scene: a line drawn twice is gone.
  void (*set_invert_mode)(int on) = nullptr;
  void (*draw_line)(int x0, int y0, int x1, int y1) = nullptr;
  // Clips the following lines to a rectangle (left, top, right, bottom in
  // pixels); on 0 removes the clip.
  void (*set_clip)(int on, int left, int top, int right, int bottom) = nullptr;
  // The view's interaction state stack (state ids; -1 Select).
  int (*set_view_state)(int state) = nullptr;
  int (*push_view_state)(int state) = nullptr;
  int (*pop_view_state)() = nullptr;
  void (*redraw_all_views)(const char* reason) = nullptr;
  // Lines in model coordinates, drawn into the scene of the pane being drawn:
  // count end points of three floats each, pairs making segments.
  void (*draw_world_lines)(const float colour[3], const float* points, int count) = nullptr;
  // The pick modes' modal bracket of the view: begin raises the pick
  // capture and disables the other input; end enables it again, pops the
  // Transform state and releases the mouse.
  void (*begin_interactive_operation)() = nullptr;
  void (*end_interactive_operation)() = nullptr;
  // The model point under a window point; 0 when nothing is there.
  int (*pick_point)(int x, int y, double out[3]) = nullptr;
  // The three corners of the triangle under a window point (a record that is
  // no triangle: its first point three times), highlighted until
  // tri_edit_reset; 0 when nothing is there.
  int (*pick_triangle)(int x, int y, double out[3][3]) = nullptr;
  void (*tri_edit_reset)() = nullptr;
};

TransformViewServices& transform_view_services();
void transform_view_services_reset();

// The panes as the view shows them now (read through read_panes; the last
// ones set when no view is installed).
const TransformPanes& transform_panes();
// Sets the panes used while no view reads them (headless runs, tests).
void set_transform_panes(const TransformPanes& panes);

// The panes the drawings loop over: 0 alone, or 1-4 in the four-pane layout.
int first_visible_pane(const TransformPanes& p);
int last_visible_pane(const TransformPanes& p);

// World point to pane pixels (x, y) and depth.
void world_to_pane(const TransformPane& pane, const double p[3], double out[3]);
