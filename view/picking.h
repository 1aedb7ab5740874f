// Picking in the 3D view: what lies under a window point. Triangle models are
// found on the CPU (their triangles clipped to the pick window, through their
// mesh trees), everything else by an OpenGL selection pass in the same
// window; both give one hit list, nearest first, depths as GL's (0 near,
// 0xffffffff far), ties in draw order (record order). Records are held as buffer offsets with the
// model's generation and checked before use; a model change forgets them.
#pragma once

#include <cstdint>
#include <vector>

struct ModelNode;

struct PickHit {
  uint32_t name;  // record_gl_name of the record
  uint32_t zmin, zmax;
};

// A record remembered across picks: null when the model changed since or the
// offset is no record of the model tree.
struct PickTag {
  uint32_t name = 0;
  uint32_t generation = 0;
};
PickTag pick_tag(const int32_t* rec);
int32_t* pick_tag_record(const PickTag& tag);

// The number of hits of the last pass, -1 when the select buffer could not
// hold them even grown.
extern int last_pick_hit_count;
// The context menu's position in the hit list.
extern int popup_hit_index;
// Half the side of the square pick window in pixels (4: 8 x 8).
constexpr int kPickHalfWindow = 4;

// Sets pick_pass for selection passes run elsewhere.
void set_pick_pass(int flag);

// The pass at a window point (y from the top) in the active pane: the hits,
// nearest first. The GL part needs the active view's context; without one
// only triangle models are found. Returns the hit count, -1 on overflow.
int pick_at_window_point(int x, int y);
const std::vector<PickHit>& pick_hits();
// The corners of the nearest drawn triangle of a triangle model under a
// window point (y from the top) in the active pane; 0 when none lies there.
int pick_triangle_vertices(int x, int y, double out[3][3]);
// Words of the select buffer the last GL pass used (grows on overflow).
int pick_select_buffer_words();
// Steps through the hits: direction 1 deeper, -1 nearer; the first call
// after a pass gives the nearest. On the deepest hit a deeper step gives it
// again and forgets the position. Null without hits.
int32_t* pick_next_hit(int direction);

// The record of a name when it starts a record of the model tree, else null.
int32_t* checked_pick_record(uint32_t name);
// Forgets hits and every remembered record (the model changed).
void forget_picks();

// The record and node the view's context menu acts on.
int32_t* picked_object();
ModelNode* picked_node();
void set_picked(const int32_t* rec);
void clear_picks();

// The record at the level the selection mode selects (never above a group).
int32_t* lift_pick_to_selection_level(int32_t* rec);
bool is_at_selection_level(const int32_t* rec);
bool is_dimensioning_record(const int32_t* rec);
// Whether a pick keeps the record: lights, the camera, surfaces, curves,
// point and curve lists, dimensioning and any group.
bool pickable_record(const int32_t* rec);

// The nearest hit on the shown, drawable triangle models (POLYHD faces and
// ICSURF triangles) under a window position; hits in clipped-away space are
// ignored.
struct TriRecord;
struct SurfaceHit {
  int kind = 0;                // 201 FACE record, 210 ICSURF triangle, 0 nothing hit
  int32_t* record = nullptr;   // the FACE record or the ICSURF object
  TriRecord* tri = nullptr;    // 210: the triangle
  double point[3] = {};        // the hit point, model coordinates
};
SurfaceHit pick_nearest_surface_point(int x, int y);
// Whether the view's clip settings remove a point (1) or not (0). With whole
// set, every point of the point-list record is tested (depth through the
// active pane); else point is in window coordinates (GL rows, depth) and the
// axis sides test where the view ray through it meets the plane of the
// record's first three points.
int point_is_clipped(const float point[3], int whole, const int32_t* rec);
// Replaces the pick (tests, tools); null restores the view's own.
using SurfacePickFn = SurfaceHit (*)(int x, int y);
void set_surface_pick_override(SurfacePickFn fn);

// The triangle pick of the transform modes (the corners of the triangle under
// a window point); the program routes it through the triangle editing so
// that the picked triangle shows. Unset: pick_triangle_vertices.
using TrianglePickFn = int (*)(int x, int y, double out[3][3]);
void set_transform_triangle_pick(TrianglePickFn fn);
int transform_triangle_pick(int x, int y, double out[3][3]);
