// Pending state of interactive triangle editing: corners picked for new
// triangles, triangles added but not inserted, triangles selected by click
// or by a drawn polygon with a step-wise undo, and the overlay showing them.
//
// Picks (TriEditPick, select/tri_pick.h) hold the model offset of their
// record and the triangle's handle, never addresses; the state is emptied by
// tri_edit_reset, which the document calls whenever the
// model is read, undone or rebuilt.
//
// The view is reached through TriEditServices (installed by the program;
// headless and in tests the entries may be doubles or null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "select/tri_pick.h"

struct TriRecord;

struct SelectionStep {
  int kind = 0;        // 0 click pick, 1 polygon
  int polygon_count = 0;  // polygon selection count before the step
};

struct TriEditServices {
  // The view's surface pick, used by all triangle tools: the nearest
  // triangle-model hit under a window position (y from the top): the kind
  // (201, 210, 0 nothing), the FACE or ICSURF object, the triangle (210) and
  // the model point.
  int (*pick_surface)(int x, int y, int32_t** record, TriRecord** tri, double point[3]) = nullptr;
  // The model point under a window position, y counted from the bottom of
  // the view; 0 when nothing is there.
  int (*pick_point_from_buffer)(int x, int y, double point[3]) = nullptr;
  int (*view_height)() = nullptr;
  // The view's clip test (1 clipped).
  int (*point_is_clipped)(const float point[3], int whole, const int32_t* rec) = nullptr;
  // Whether the view draws the object (besides its display flag).
  int (*object_drawable)(const int32_t* rec) = nullptr;
  // Messages; null shows them through MsgBoxOk and MsgBoxWarn.
  void (*message_ok)(const char* text) = nullptr;
  void (*message_warn)(const char* text) = nullptr;
  // Drops the view's bound texture after a texture space was added.
  void (*reset_texture_binding)() = nullptr;
  // The front-face display colour; null gives 1, 0.5, 1.
  void (*front_colour)(float rgb[3]) = nullptr;
};
TriEditServices& tri_edit_services();
void tri_edit_services_reset();

// The texts shown.
inline constexpr const char* kTriEditPointSelected = "This point is already selected!";
inline constexpr const char* kTriEditReallocFailed = "realloc of temp triangle storage failed";

// Mode 1: the corner of the hit triangle nearest the hit (or the free point
// under the cursor) as the next corner. The pending count (1..3); 0 when the
// click committed three pending corners; -1 when that failed; a refused
// click gives the unchanged count.
int tri_edit_add_corner(int x, int y);
int tri_edit_undo_corner();
int tri_edit_pending_corners();
int tri_edit_added_count();
int tri_edit_selection_steps();

// Mode 2: adds the triangle under the position to the click selection. The
// FACE or ICSURF object; null when nothing was added.
int32_t* tri_edit_pick_triangle(int x, int y, int* kind, TriRecord** tri);
// Selects the triangles of the shown triangle models whose corners (at
// least the threshold of them) lie in the closed polygon of count model
// points, as the active pane shows them.
const std::vector<TriEditPick>& tri_edit_select_in_polygon(int count, const float* points);
void tri_edit_undo_selection();
void tri_edit_reset();

// How many corners must lie in a polygon: 1, 2 or 3 (the default).
void tri_edit_set_corner_threshold(int n);
int tri_edit_corner_threshold();

// Read by the apply step and the overlay.
const TriEditPick* tri_edit_pending(int* count);
const std::vector<TriEditPick>& tri_edit_added();
const std::vector<TriEditPick>& tri_edit_click_selection();
const std::vector<TriEditPick>& tri_edit_polygon_selection();
void tri_edit_set_applying(int on);
int tri_edit_applying();

// A pick's record and point.
int32_t* tri_edit_pick_record(const TriEditPick& p);
// The corner point of a corner pick (free points: the stored point).
void tri_edit_pick_point(const TriEditPick& p, float out[3]);
// The three corners of a selection entry's triangle; 0 when it has none.
int tri_edit_entry_corners(const TriEditPick& p, float out[3][3]);

// ---- Overlay -------------------------------------------------------------------
//
// Vertices of six floats (x, y, z, r, g, b), rebuilt only when the state
// changed: the selected and the added triangles as filled triangles (three
// vertices each), and the pending corners. The view draws them moved towards
// the eye, stippled with kTriEditStipple.
struct TriEditOverlay {
  std::vector<float> triangles;
  std::vector<float> pending;
  int pending_count = 0;
  uint64_t version = 0;
};
// Null when nothing is to be drawn (applying, or no state at all).
const TriEditOverlay* tri_edit_overlay();
// The view's overlay pass draws it (view/tri_edit_overlay.h).
