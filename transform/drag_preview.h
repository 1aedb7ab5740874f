// The preview of an interactive transform drag: a wire box of the selection
// (the pin cube for pin placement) drawn over the view in invert mode and
// moved, scaled, rotated or mirrored with the drag, the fix-point axis lines
// and the user-plane gizmo as guides, and the drag's values in the status
// line. The objects change only when the drag ends (transform/operations.h).
#pragma once

#include <string>

#include "transform/preview_draw.h"

// The request a drag mode passes on every call.
struct TransformPreview {
  int mode = 0;  // 1 move, 2 scale, 3 rotate, 4 mirror, 5 pin placement
  int show_axis_lines = 0;
  int axis_line_x = 0, axis_line_y = 0, axis_line_z = 0;
  int show_plane_gizmo = 0;
  int gizmo_line_u = 0, gizmo_line_v = 0, gizmo_line_n = 0;
  float dx = 0, dy = 0, dz = 0;  // move and pin placement
  float sx = 1, sy = 1, sz = 1;
  int axis_kind = 1;  // 1 X, 2 Y, 3 Z, 4 viewing axis, other: `axis`
  float angle = 0;    // degrees
  float axis[3] = {1, 0, 0};
  int redraw_arrow = 0;       // mirror: draw (or remove) the direction arrow
  int mirror_direction = 4;   // 1-3 -X, -Y, -Z, 4-6 +X, +Y, +Z
  float mirror_offset = 0;
  float point[3] = {0, 0, 0};  // centre of the pin cube
};

// The defaults above; 0 for a null pointer.
int init_transform_preview(TransformPreview* p);

enum : int {
  PREVIEW_SHOW_GIZMO = 0,
  PREVIEW_BEGIN = 1,
  PREVIEW_UPDATE = 2,
  PREVIEW_END = 3,
  PREVIEW_HIDE_GIZMO = 4,
};

// The engine. A drag is one begin, pairs of updates (erase 1 removes the last
// frame from what was stored, erase 0 computes and draws the new one) and one
// end; show and hide bracket the gizmo outside a drag (begin with erase 1
// hides it too).
void run_transform_preview(int phase, int erase, const TransformPreview& request);

// What the engine keeps between calls (the drawn geometry itself lives in
// preview_shapes and preview_pixels).
struct DragPreviewState {
  float extents[3] = {0, 0, 0};  // of the reference box, for the scale report
  int has_box = 0;               // the reference box could be had
  int arrow_shown = 0;           // the mirror arrow is on the screen
  int gizmo_shown = 0;           // the user-plane gizmo is on the screen
  // Per pane: the pixels of the world origin and of (1, 0, 0), (0, 1, 0),
  // (0, 0, 1), as the last begin projected them.
  PanePoint axis_images[5][4] = {};
  // Per pane: the pixels of the fix point of the drag.
  PanePoint fixpoint[5] = {};
  std::string last_report;
};
DragPreviewState& drag_preview_state();
// The engine's state and the drawn geometry back to their start values.
void drag_preview_reset();

// Stores the pane images of the world axes (drag_preview_state).
void project_world_axes();

// What the preview asks of the libraries above; null entries use defaults.
struct DragPreviewServices {
  // The pin radius of the current model (null: 1).
  double (*pin_size)() = nullptr;
  // A name text of the reports by its catalogue key, or the fallback.
  std::string (*name_text)(const char* key, const char* fallback) = nullptr;
};
DragPreviewServices& drag_preview_services();

// The pin cube (minimum and maximum corner) of half-size pin_size around the
// point; 0 (nothing written) when no user plane is defined.
int pin_cube_around_point(const float point[3], float out[6]);

// The reports: each shown in the status line and returned.
std::string report_preview_extents();
std::string report_scale_factors(double sx, double sy, double sz, double ex, double ey, double ez);
std::string report_rotation(int axis_kind, double angle);
std::string report_mirroring(int direction, int type, double offset);
