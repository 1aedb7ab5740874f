// Triangle skin through sections.
//
// The skin lofts a triangle mesh through a stack of planar section contours:
// each layer record (INTERSET3) of a group is one section, its point lists of
// more than 2 points are the contours, and every pair of consecutive sections
// is joined by strips of triangles whose corners are contour points. Strips
// start where the contours of the two sections match best: a vote over the
// nearby points of the upper section (within R = sqrt(2) |dz| x range in x and
// y) for each index offset, scored by 1 / (distance + 0.1); from each good
// match's closest pair a forward and a backward zipper walk both contours,
// always taking the shorter diagonal, as far as the rungs stay acceptable and
// no strip is crossed. Where no strip forms, the holes between the two
// sections are walked along the contours and across the strips' last rungs
// and filled (mesh/slice/poly_fill.h); the bottom and top contours of the stack are
// capped, and contours that no strip touched are filled.
//
// Contour points are SkinPoints: besides the position they carry their
// partner (the point of the other section a strip or a hole ties them to;
// null while unconnected), the best partner the matching found, the first and
// last partner markers the zippers keep and the hole walks follow, and the
// walk stamp. A point is connected once the contour segment from it to the
// next point is covered by a triangle. The last record of a contour closes
// it (a copy of the first point for a closed curve) and never becomes the
// current point of a walk.
//
// Strip triangles run lower contour forward, upper contour backward when the
// stack rises (corner order reversed when it falls); holes, caps and filled
// contours are turned to agree with them. Every strip triangle carries the
// corner colour value 123 (as a float). Ties in the sorts break by point and
// contour order, so a skin repeats exactly.
//
// One skin runs at a time on the UI thread; the skin reports progress in the
// file progress window, and Stop ends the pair loop with failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "util/boxtree.h"
#include "mesh/mesh_context.h"
#include "mesh/polygon.h"

struct StlStream;
struct SkinContour;

struct SkinPoint {
  float pos[3] = {0, 0, 0};
  SkinPoint* partner = nullptr;       // tie of a strip or the hole marker; null: unconnected
  SkinPoint* best = nullptr;          // closest upper point found by matching
  SkinPoint* first_marker = nullptr;  // lowest-placed partner a zipper tied to the point
  SkinPoint* last_marker = nullptr;   // highest-placed one
  uint32_t stamp = 0;                 // hole walk that took the point
  int32_t index = 0;                  // place in its contour
  SkinContour* contour = nullptr;
};

struct SkinContour {
  std::vector<SkinPoint> points;  // never resized once loaded: points keep their addresses
  int32_t connected = 0;          // points with a partner
  int32_t ordinal = 0;            // place in its section
  int32_t section = 0;
  int32_t count() const { return static_cast<int32_t>(points.size()); }
  bool full() const { return connected == count() - 1; }
};

struct SkinSection {
  float z = -3.4028235e38f;  // z of the first point of the last contour loaded
  int32_t curve_count = 0;   // usable curves of the layer
  bool loaded = false;
  std::vector<std::unique_ptr<SkinContour>> contours;
  TriCell* triangles = nullptr;  // strip triangles to the next section
  int32_t triangle_count = 0;
  PolygonNode* holes = nullptr;       // hole outlines walked towards the next section
  TriCell* fill_triangles = nullptr;  // holes and caps
  int32_t fill_count = 0;
  const int32_t* layer = nullptr;  // the source layer record
};

struct SkinParams {
  float resample_step = 0.3f;  // sections resampled at this spacing (make_triangle_skin)
  float search_range = 1.0f;   // factor of R
  int32_t min_votes = 4;       // fewer votes start no strip
  float min_score = 10.0f;     // a lower score starts no strip
  float rung_factor = 2.0f;    // a rung longer than this x R is refused
  float cos_limit = 0.1f;      // segments match at this cosine of their xy directions
  bool zip_forward = true;
  bool zip_backward = true;
  bool fill_holes = true;   // holes, caps and untouched contours
  bool upper_walks = true;  // hole walks that start on the upper section
};

// Owns its sections' triangles and holes: they go with it.
struct SkinContext {
  SkinContext() = default;
  SkinContext(const SkinContext&) = delete;
  SkinContext& operator=(const SkinContext&) = delete;
  ~SkinContext();

  SkinParams params;
  std::vector<SkinSection> sections;
  MeshContext mesh{};     // the triangles' records
  SkinPoint hole_marker;  // partner of every point a hole closes
  uint32_t walk_stamp = 0;
  int pass = 0;  // lets one walk pass a point already taken
  int stl_mode = 0;
  int call_kind = 0;
  int last_percent = -1;
  BoxTree segments{};  // the upper section's segments during a pair
  std::vector<BoxItem> segment_items;
};

// Call kinds of the STL mode.
enum : int { SKIN_CALL_FIRST = 0, SKIN_CALL_NEXT = 1, SKIN_CALL_LAST = 2 };

// The skin context of a group (or layer) record whose children with data and
// subtype INTERSET3 are the sections, with the first section loaded. The
// records must stay in place until skin_free. Opens the progress window.
// Null after showing message 9003 when there are fewer than
// two sections or the first has no usable curve; null when memory ran out.
std::unique_ptr<SkinContext> skin_start(const int32_t* input, const SkinParams& params);
// The pair loop. kind (SKIN_CALL_*) matters only in STL mode, where a
// continuation call makes no end caps. 1 with *tri_count the triangles made;
// 0 with *failure = 1 when memory ran out, 0 when the user stopped.
int skin_build(int stl_mode, int kind, int32_t* tri_count, SkinContext* ctx, int* failure);
// The skin as records: for each section two ICSURF records (strips, then
// fills; object kind 4, a fresh stamp in word 34 that becomes the set_id of
// their triangles, the triangles' box) and, when it has hole outlines, a set
// of them; then the group (whose header *group holds, with its children
// appended) becomes a triangle model: cached box, a new mesh context holding
// every triangle (its handle in word 26), subtype ICKTXT, word 70 = 1. 1; 0
// with *failure = 1 when memory ran out.
int skin_to_records(std::vector<int32_t>* group, int32_t tri_count, int* failure, SkinContext* ctx);
// Writes every section's strip triangles, then its fills. 1; 0 with
// *failure = 4 when a write failed.
int skin_write_stl(StlStream* stream, int* failure, SkinContext* ctx);
// Frees the sections, their triangles and holes and closes the progress window.
void skin_free(std::unique_ptr<SkinContext>* ctx);

// ---- STL output -----------------------------------------------------------------------

// An STL file written under a temporary name beside its target and renamed
// over it when closed: the target is the path, plus "-e<part>" when part is
// not 0, plus ".astl" (format 1, text) or ".stl" (binary) unless it ends so.
struct SkinStlFile {
  std::string target;
  std::string tmp;
  std::FILE* file = nullptr;
  StlStream* stream = nullptr;
  bool failed = false;
};
// 1, or 0 with *failure = 4 when the file could not be made.
int skin_open_stl(int format, const std::string& path, const char* solid, int part,
                  SkinStlFile* out, int* failure);
// Finishes the solid and renames the file over its target; 1, or 0 (the
// target left as it was) when anything failed. Nothing happens to a file
// that is not open (answer 1).
int skin_close_stl(SkinStlFile* out);
// Drops an open file without keeping it.
void skin_drop_stl(SkinStlFile* out);

// ---- Driver ---------------------------------------------------------------------------

// The triangle-skin operation on a group or layer record. Without an STL path
// the skin becomes a new group "triangle skin" at the start of the work
// buffer (answered). In STL mode (a path) call kind 0 first opens the binary
// file <path>.stl (solid "Tarvolund"), kind 1 appends to it and kind 2 only
// closes it; the input is answered. Before skinning, the point tolerance is
// set from the input's size and, when it is below the resampling step, the
// sections are resampled at that step. Null after message 2758
// for another record, after 9003 for too few sections, or
// on failure (nothing written then).
int32_t* make_triangle_skin(int32_t* input, const char* stl_path, int call_kind);

// Tests: closes (drops) an STL output left open and resets the driver.
void skin_driver_reset();

// ---- Holes and caps (skin_holes.cpp) --------------------------------------------------

// Walks and fills every hole of the pair (j, j + 1). 1, or 0 with *failure = 1.
int skin_fill_holes(int32_t* tri_count, int j, SkinContext* ctx, int* failure);
// Fills every contour of the section with more than 3 points: the bottom
// cap (top 0) or the top cap (top 1) of the stack.
int skin_cap_section(int top, int32_t* tri_count, int section, SkinContext* ctx, int* failure);
// Fills every contour of the section that no strip of the current pair
// touched; the section is the pair's upper one (upper 1) or its lower one.
int skin_fill_untouched(int upper, int32_t* tri_count, int section, SkinContext* ctx, int* failure);
// Fills one closed polygon into the section's fill list; reverse turns the
// triangles against the polygon's way round. 1, or 0 with *failure = 1.
int skin_fill_polygon(int reverse, const IntersectionPolygon* plg, int section, int32_t* tri_count,
                      SkinContext* ctx, int* failure);
// 1 when section j + 1 lies below section j (the pair's strips are turned over).
int skin_pair_falls(const SkinContext* ctx, int j);
