// Picks of the triangle tools (editing, corner colours, painting, normal
// flips), kept across clicks, selections and undo steps. A pick never holds
// an address: the FACE record or ICSURF object is named by its word offset in
// the model buffer and checked before use, the triangle by its group's
// mesh-context handle and its running id, found again under its centroid. A
// pick whose record or triangle is gone resolves to null.
#pragma once

#include <cstddef>
#include <cstdint>

struct TriRecord;
struct TopoTriangle;

// A triangle of an ICKTXT group's mesh context.
struct TriHandle {
  int32_t context = 0;  // the group's mesh-context handle; 0 none
  int32_t id = 0;       // the triangle's running id in that context
  float at[3] = {0, 0, 0};  // the triangle's centroid when the handle was taken
};

// The handle of a triangle of the group's context (a new running id is given
// when it has none); an empty handle without a context or triangle.
TriHandle tri_handle_of(TriRecord* rec, const int32_t* group);
// The record, or null when the context is gone or no triangle of it with
// that id lies under the centroid.
TriRecord* tri_handle_record(const TriHandle& h);
// The records of many handles at once (one walk per context when there are
// many); null for each one that is gone.
void tri_handles_resolve(const TriHandle* handles, std::size_t n, TriRecord** out);

// Records of the model tree by word offset: the offset of a record of
// model_buffer (0 for null or the ROOT), and the record starting at an
// offset (null when none starts there now).
std::ptrdiff_t tree_record_offset(const int32_t* rec);
int32_t* tree_record_at(std::ptrdiff_t offset);

// Kinds of a pick.
inline constexpr int32_t kTriPickFace = 201;   // a FACE of a POLYHD object
inline constexpr int32_t kTriPickMesh = 210;   // a triangle of an ICSURF object
inline constexpr int32_t kTriPickFree = 9999;  // a point in space

// The pick record of the triangle tools: kind, corner, the FACE or ICSURF
// object, for kTriPickMesh the triangle, for kTriPickFree the point.
struct TriEditPick {
  int32_t kind = 0;             // kTriPickFace, kTriPickMesh, kTriPickFree, 0 none
  int32_t corner = 0;           // picked corner 0..2
  std::ptrdiff_t record = -1;   // word offset of the record in model_buffer; -1 none
  TriHandle tri;                // kTriPickMesh
  float point[3] = {0, 0, 0};   // kTriPickFree
};

// The pick of a FACE (201) or an ICSURF object with its triangle (210); an
// empty pick (kind 0) for anything else.
TriEditPick tri_pick_of(int32_t kind, int32_t* record, TriRecord* tri);
// The record when the offset still starts a record of the model tree of the
// pick's kind (a FACE for 201, an ICSURF object for 210); else null.
int32_t* tri_pick_record(const TriEditPick& p);
// The triangle record of a 210 pick; null for other kinds or when it is gone.
TriRecord* tri_pick_tri(const TriEditPick& p);
// Its topology triangle; null when gone.
TopoTriangle* tri_pick_triangle(const TriEditPick& p);
// Whether two picks name the same FACE or triangle.
bool tri_pick_same(const TriEditPick& a, const TriEditPick& b);
// The object to stamp and redraw: the POLYHD holding the FACE, the ICSURF
// object; null when gone.
int32_t* tri_pick_object(const TriEditPick& p);
// The corner points of the picked triangle; 0 when it is gone.
int tri_pick_corners(const TriEditPick& p, double corners[3][3]);

// The pick under a window point through the view's surface pick installed
// in tri_edit_services() (nothing without one): the kind and the pick, its
// corner 0.
int32_t tri_surface_pick(int x, int y, TriEditPick* out, double point[3]);

// The corner whose window position in the active pane lies nearest to
// (x, y); a later corner wins only when strictly nearer.
int nearest_screen_corner(const double corners[3][3], int x, int y);

// A new modification stamp for the record and every record below it, and its
// display lists freed so that the next draw builds them again.
void refresh_painted_entity(int32_t* rec);
// All views redrawn with the reason (nothing without a view).
void redraw_painted(const char* reason);
