// Records of the trimming-loop kernel.
//
// The kernel holds the trim loops of many surfaces: polygons in the (u, v)
// plane of their surface whose vertices also carry 3D points. A context owns
// everything: its options, the slot table of loops, the point accounting and
// the pool of segment records. Loops are reached by id (1-based slot number);
// a TrimLoop* is valid only until the slot table grows (the next loop added).
//
// Vertex lists: entry i starts segment i (entries i to i + 1). A closed loop
// of n points has n + 1 entries, the last repeating the first point record
// with flags 0xc0; an open loop has its last entry flagged 0x40.
//
// Parameter points of different loops that meet in 3D share one TrimXYZPoint,
// which lists its users (loop id, TrimUVPoint).
//
// Callbacks are typed function pointers taking their user data first.
// Memory comes from mm_malloc/mm_realloc (zero-filled) and goes back with
// mm_free.
#pragma once

#include <cfloat>
#include <cstdint>
#include <variant>

#include "util/boxtree.h"

struct SurfaceDomain;

namespace trimk {

inline constexpr uint32_t kTrimMagic = 0xbeefbeefu;

// ---- plain geometry values -------------------------------------------------

struct TrimUV {
  double u = 0, v = 0;
};

struct TrimVec {
  double x = 0, y = 0, z = 0;
};

struct TrimUVSegment {
  TrimUV a, b;  // start, end
};

struct TrimSegment {
  TrimVec a, b;
};

// xmin, xmax, ymin, ymax, zmin, zmax; empty: every min +DBL_MAX, every max
// -DBL_MAX. A parameter box holds u in x and v in y.
struct TrimBox {
  double xmin = DBL_MAX, xmax = -DBL_MAX;
  double ymin = DBL_MAX, ymax = -DBL_MAX;
  double zmin = DBL_MAX, zmax = -DBL_MAX;
};

// The box form of the box tree: xmin, ymin, zmin, xmax, ymax, zmax.
struct TrimFloatBox {
  float v[6] = {};
};

// ---- callbacks ---------------------------------------------------------------

struct TrimUVPoint;
struct TrimVertex;

// The 3D point of (u, v) on the surface into out; kind is always 1. Non-zero
// on success.
using TrimEvaluateFn = int (*)(void* data, int32_t surface, int32_t kind, double u, double v,
                               double out[3]);
// The parameter domain of the surface: its degrees, patch counts and u and v
// ranges (the fields the kernel reads). Non-zero on success.
using TrimDomainFn = int (*)(void* data, int32_t surface, const SurfaceDomain** out);
// A vertex point carrying a seam mark is being freed.
using TrimReleaseFn = void (*)(void* data, TrimUVPoint* point);
// A vertex was inserted after entry index of the loop; 0 refuses.
using TrimInsertedFn = int (*)(void* data, int32_t loop, TrimVertex* entries, int32_t index);
// Progress in percent; 0 stops the operation that called it.
using TrimProgressFn = int (*)(void* data, int percent);
// A fault found by the verification: duplicate flag, code, text and the two
// loops concerned (the same id twice for a fault of one loop). 0 stops the
// check that sent it.
using TrimMessageFn = int (*)(void* data, int duplicate, int code, const char* text,
                              int32_t loop_a, int32_t loop_b);
// One line of text for the kernel's listings (C locale).
using TrimLogFn = void (*)(void* data, const char* text);

// ---- options -----------------------------------------------------------------

inline constexpr uint8_t kTrimSimplify = 0x01;         // code 11
inline constexpr uint8_t kTrimNoXYZ = 0x02;            // code 12
inline constexpr uint8_t kTrimStopOnCrossing = 0x04;   // whole block only
inline constexpr uint8_t kTrimSkipCleanup = 0x08;      // code 15
inline constexpr uint8_t kTrimStopOnOverlap = 0x10;    // whole block only

struct TrimOptions {
  TrimReleaseFn release = nullptr;     // 3
  TrimEvaluateFn evaluate = nullptr;   // 1
  TrimInsertedFn inserted = nullptr;   // 2
  TrimDomainFn domain = nullptr;       // 13
  void* evaluate_data = nullptr;       // 4
  void* inserted_data = nullptr;       // 5
  void* release_data = nullptr;        // 6 (also into domain_data)
  void* domain_data = nullptr;         // 14
  uint8_t flags = 0;                   // 11, 12, 15
  float point_tol2 = 0;                // 7
  float point_tol = 0;                 // 7
  float second_tol2 = 0;               // 8
  float second_tol = 0;                // 8
  double simplify_tol = 0;             // 16
  double projection_tol = 0;           // 9
  float short_tol2 = 0;                // 10 (squared only)
};

// A value for trim_set_option: a callback, a pointer, a double or an int.
// The kind must suit the code (an int is also taken where a double is asked).
struct TrimOptionValue {
  enum Kind { kEvaluate, kInserted, kRelease, kDomain, kPointer, kDouble, kInt };
  Kind kind;
  TrimEvaluateFn evaluate = nullptr;
  TrimInsertedFn inserted = nullptr;
  TrimReleaseFn release = nullptr;
  TrimDomainFn domain = nullptr;
  void* pointer = nullptr;
  double number = 0;
  int flag = 0;

  TrimOptionValue(TrimEvaluateFn f) : kind(kEvaluate), evaluate(f) {}
  TrimOptionValue(TrimInsertedFn f) : kind(kInserted), inserted(f) {}
  TrimOptionValue(TrimReleaseFn f) : kind(kRelease), release(f) {}
  TrimOptionValue(TrimDomainFn f) : kind(kDomain), domain(f) {}
  TrimOptionValue(void* p) : kind(kPointer), pointer(p) {}
  TrimOptionValue(double d) : kind(kDouble), number(d) {}
  TrimOptionValue(int i) : kind(kInt), flag(i) {}
};

// ---- points --------------------------------------------------------------------

struct TrimXYZPoint;

// The seam-mark record of the triangulation engine that owns the context;
// the kernel only carries it.
struct SeamMark;
// A point's seam mark: 0 (none), a small value of the engine (3, 4), or a
// mark record.
using SeamSlot = std::variant<int32_t, SeamMark*>;

inline bool seam_marked(const SeamSlot& slot) {
  if (const auto* mark = std::get_if<SeamMark*>(&slot)) return *mark != nullptr;
  return std::get<int32_t>(slot) != 0;
}

struct TrimUVPoint {
  TrimUV uv;
  int32_t loop = 0;             // owning loop id
  SeamSlot seam = 0;            // seam mark (the engine's)
  TrimXYZPoint* xyz = nullptr;  // null when the context keeps no 3D points
};

struct TrimXYZUser {
  int32_t loop = 0;  // 0: empty slot
  TrimUVPoint* point = nullptr;
};

struct TrimXYZPoint {
  TrimVec pos;
  int32_t output = 0;  // vertex number of the engine's streaming output
  int32_t user_count = 0;
  int32_t user_capacity = 0;
  TrimXYZUser* users = nullptr;
};

// ---- segments ------------------------------------------------------------------

// A loop segment during the boundary matching, pooled in the context.
struct TrimEdge {
  int32_t loop = 0;
  TrimUVPoint* start = nullptr;
  TrimUVPoint* end = nullptr;
  BoxItem* item = nullptr;  // its search-tree item (user: this edge), or null
  TrimEdge* next = nullptr; // free-list link while pooled
};

// ---- vertex lists and loops ------------------------------------------------------

inline constexpr uint8_t kVertexInserted = 0x10;  // inserted by the matching
inline constexpr uint8_t kVertexMatched = 0x20;   // the segment starting here is matched
inline constexpr uint8_t kVertexLast = 0x40;      // last entry of the list
inline constexpr uint8_t kVertexClosing = 0x80;   // closing entry (repeats entry 0)

struct TrimVertex {
  TrimUVPoint* point = nullptr;
  TrimEdge* partner = nullptr;  // with kVertexMatched: the partner segment's edge
  BoxItem* item = nullptr;      // during a matching run: this segment's tree item
  uint8_t flags = 0;
};

struct TrimVertexList {
  TrimVertex* entries = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t unmatched = 0;  // unmatched segments, set by the matching
  uint8_t closed = 0;     // bit 0: closed loop
};

inline constexpr uint8_t kLoopSimplified = 0x01;  // outside a matching run
inline constexpr uint8_t kLoopDone = 0x01;        // during a matching run
inline constexpr uint8_t kLoopQueued = 0x02;      // during a matching run

struct TrimLoop {
  uint32_t magic = kTrimMagic;
  int32_t link = 0;     // -1 while live; free slot: next free id (0 = end)
  int32_t id = 0;       // 1-based slot number
  int32_t surface = 0;
  TrimBox box;          // of the 3D points
  uint8_t flags = 0;
  TrimVertexList list;
  TrimBox uvbox;        // u and v; the z pair stays empty
  int32_t group = 0;
  BoxItem* item = nullptr;  // loop-tree item during a matching run
};

// ---- context -------------------------------------------------------------------

// Counts of the live point records of a context.
struct TrimPointPool {
  int64_t uv_points = 0;
  int64_t xyz_points = 0;
};

// Free TrimEdge records, linked through next.
struct TrimEdgePool {
  TrimEdge* head = nullptr;
  int64_t pooled = 0;
};

struct TrimSlotTable {
  int32_t capacity = 0;
  int32_t used = 0;       // highest loop id handed out
  int32_t free_head = 0;  // first free loop id, 0 = none
  int32_t live = 0;
  TrimLoop* loops = nullptr;  // loop id i at loops[i - 1]
};

struct TrimContext {
  uint32_t magic = kTrimMagic;
  TrimOptions options;
  int32_t surface_counter = 0;
  TrimPointPool points;
  TrimBox box;                     // of all live loops; not computed while xmin is +DBL_MAX
  int32_t projections = 0;
  int32_t projections_at_limit = 0;
  TrimSlotTable slots;
  TrimEdgePool edges;
  TrimLogFn log = nullptr;         // null: stderr
  void* log_data = nullptr;
};

// ---- input point lists -------------------------------------------------------------

struct TrimPointList {
  int32_t count = 0;
  int32_t capacity = 0;
  TrimUV* items = nullptr;
};

// ---- boundary matching -----------------------------------------------------------

// A box tree of loops or of segments with its root box and item count.
struct TrimTree {
  BoxTree tree{};
  TrimBox box;
  int32_t count = 0;
  int32_t max_count = 0;
};

inline constexpr uint8_t kEventCandidateEnd = 0x01;  // the candidate's end, not its start
inline constexpr uint8_t kEventOwnVertex = 0x02;     // the segment's own vertex on the candidate
inline constexpr uint8_t kEventAllowed = 0x04;
inline constexpr uint8_t kEventUsed = 0x08;

// A vertex projected onto a segment: the projected point, its squared
// distance (FLT_MAX: none) and the vertex's 3D point.
struct TrimProjection {
  TrimVec point;
  float dist2 = FLT_MAX;
  TrimXYZPoint* vertex = nullptr;
};

struct TrimEvent {
  uint8_t flags = 0;
  TrimEdge* candidate = nullptr;
  TrimProjection projection;
};

struct TrimEventList {
  int32_t count = 0;
  int32_t capacity = 0;
  TrimEvent* items = nullptr;
};

// Loops to work on next (ids), then the live loops in slot order.
struct TrimLoopQueue {
  int32_t* loops = nullptr;
  int32_t capacity = 0;
  int32_t read = 0;
  int32_t fill = 0;
  int32_t cursor = 0;  // next loop id of the slot-order walk
};

// State of one boundary-matching run.
struct TrimMatch {
  TrimContext* context = nullptr;
  TrimTree loops;     // count: number of loops
  TrimTree segments;  // count: segments in the tree
  double umin = 0, umax = 0, vmin = 0, vmax = 0;  // domain of the current loop
  TrimEventList candidates;
  TrimEventList start_events;
  TrimEventList end_events;
  TrimEventList candidate_events;
  TrimLoopQueue queue;
  int32_t result = 0;
  bool releasing_segments = false;  // the segment tree is being released
};

// A run of unmatched segments of one loop as its 3D points.
struct TrimGapRun {
  int32_t loop = 0;
  TrimXYZPoint** points = nullptr;
  int32_t count = 0;
  int32_t coverage = 0;  // 2: at least entries - 2 points; 1: at least half; else 0
};

struct TrimGapRunList {
  int32_t count = 0;
  int32_t capacity = 0;
  TrimGapRun* items = nullptr;
};

}  // namespace trimk
