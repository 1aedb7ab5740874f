// Cutter curves: a closed outline drawn in the 3D view that cuts triangle
// models along the viewing direction, like a cookie cutter, optionally only
// within a depth range. The record (INTERSET3 list, object kind 45, the
// outline its one child) keeps the camera it was drawn under in header words
// 26-40 as floats: eye 26-28, target 29-31, up 32-34, the view window's
// corners 35-38, near and far depth 39 and 40. Depths run along the viewing
// direction (eye - target) in scene sizes from the outline's box centre; a
// near depth above the far one means no depth limit, read as -/+0.51020408.
// Also here: the scene's box and size, and the overlay pictures that show a
// cutter outline and its depth range over the kept frame.
#pragma once

#include <cstdint>
#include <vector>

#include "view/overlays.h"

constexpr int32_t kCutterCurveKind = 45;
constexpr float kCutterNoLimitDepth = 0.51020408163265f;

// The scene's bounding box (minimum, maximum corner): 1, or 0 without one.
int get_scene_box(float box[6]);
// The scene's size: the diagonal of its box; 1 without a box.
float get_scene_size();

// The depth (rotated z of the active pane's camera) of the point, or of the
// scene box's centre for null; it becomes the current cut depth.
float cutter_curve_depth(const float* point);
float current_cut_depth();
// Every point of the 3D curve moved along the viewing direction onto depth.
void cutter_curve_to_view(std::vector<int32_t>& curve, float depth);
// A new cutter record around a copy of the outline, the active pane's camera
// and window stored, near = the current cut depth, far = near - 1. Empty for
// an outline that is no 3D curve.
std::vector<int32_t> cutter_curve_record(const int32_t* outline);
// The stored depths: true when limited (near <= far); else false with the
// defaults -/+0.51020408.
bool get_cutter_depths(const int32_t* record, float* near_depth, float* far_depth);
// Without has_far the far depth becomes near - 1 (no limit).
void set_cutter_depths(int32_t* record, bool has_far, float near_depth, float far_depth);
// The depths (flag 4) and, with flag 2, their offsets: scene size x unit
// viewing direction x depth. 1.
int cutter_depth_offsets(const int32_t* record, int flags, float* near_depth, float* far_depth,
                         float near_offset[3], float far_offset[3]);
// The closed triangle tool of a cutter record: the flat outline swept along
// the viewing direction over the depth range, centred between the near and
// far points, a triangle model (kind 2, colour 2). Empty for an outline that
// is neither a 3D polyline of two points or more nor a 3D B-spline curve.
std::vector<int32_t> cutter_curve_prepare(const int32_t* record);
// The sketch's cutter: depth from the scene box centre, the curve moved onto
// it, its record made (wireframe, shown) and its tool prepared; null when it
// cannot be made. The tool lives until the next call.
const int32_t* make_cutter_polyline(const int32_t* curve);

// ---- Overlay pictures --------------------------------------------------------------

// What the cutter overlay draws: points in window pixels (x, y downwards).
struct CutterOverlay {
  std::vector<float> xy;          // the outline's control points
  std::vector<float> curve_xy;    // the sampled outline
  bool closed = false;
  int edit_mode = 1;
  std::vector<int> selected;      // 1-based point indices
  std::array<int, 4> viewport{};  // left, top, right, bottom
};
// The picture: point boxes of +/-2 (draw_points), the outline's segments
// (those with an end outside the 16-bit range left out, the rest clipped by
// the viewport), the highlighted segment before the first selected point in
// edit mode 1, and with draw_selected +/-3 boxes at the selected points and
// a +/-5 box at the first when more than one is selected.
OverlayPicture cutter_overlay_picture(const CutterOverlay& o, bool draw_points, bool draw_selected);
// The depth preview of a cutter record with limited depths: its outline
// moved by the near and by the far offset, as window points of the active
// pane (two chains); empty when the record has no depth limits.
std::vector<std::vector<float>> cutter_depth_preview(const int32_t* record);

// The program-wide overlay state of the cutter curve being edited.
struct CutterOverlayState {
  bool active = false;
  std::vector<int32_t> curve;  // the edited outline (a 3D point list or curve)
  bool closed = false;
  int edit_mode = 1;
  std::vector<int> selected;  // 1-based
};
CutterOverlayState& cutter_overlay_state();
// Nothing while inactive. restore_only takes the overlay away; else the
// edited outline is drawn as a keyed picture of the current window over the
// kept frame (the active pane's viewport clips it).
void draw_cutter_overlay(bool restore_only, bool draw_points, bool draw_selected);
// For a cutter record with depth limits: the overlay shows its outline at the
// near and at the far depth, without point boxes; the edited state is kept.
void preview_cutter_depth(const int32_t* record);

// Overlay keys of the pass's keyed pictures.
constexpr uint64_t kOverlayKeyCutter = 0x6375747465720001ull;
constexpr uint64_t kOverlayKeyStartMarker = 0x6375747465720002ull;
// The start-point marker: a +/-4 pixel box at the model point in the active
// pane over the kept frame. Showing it draws it now and raises its flag; the
// overlay pass draws a flagged marker once and lowers the flag, and takes an
// unflagged one away, so that it shows until the next redraw.
OverlayPicture start_marker_picture(const float point[3]);
void show_start_point_marker(const float point[3]);
void start_point_marker_pass();
