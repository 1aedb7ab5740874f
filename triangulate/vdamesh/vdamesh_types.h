// Records of the first triangulation engine ("vdamesh").
//
// The engine triangulates spline surfaces restricted by trim loops. It owns a
// trimming-loop kernel context that holds the loops, a table of surfaces and
// one run object: the state of the triangulation run in progress (pools,
// counters, buffers, tolerances, error code, memory flag). One run at a time;
// a second start is refused.
//
// Inside a run the parameter plane has one unit per patch; the run's first
// parameter (u) is the surface's second one and the other way round.
//
// Memory comes from mm_malloc/mm_realloc (zero-filled) and goes back with
// mm_free. Counts and byte sizes outside records are size_t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "triangulate/trimkernel/trim_types.h"
#include "util/surfdomain.h"

struct UtilHandle;
struct BreakpointVector;

namespace trimk {

// A seam mark on a loop point (the slot of TrimUVPoint::seam).
struct SeamMark {
  int32_t kind = 0;      // kSeamApex or kSeamEar
  int32_t reserved0 = 0;
  int32_t count = 0;     // apex: points holding the mark; ear: kEarFirst or kEarMiddle
  int32_t reserved1 = 0;
  TrimVec apex;          // apex mark: the third corner of the edge's triangle
};

}  // namespace trimk

namespace vdm {

using trimk::SeamMark;
using trimk::SeamSlot;

// ---- seam marks ------------------------------------------------------------------

inline constexpr int32_t kSeamApex = 1;  // triangle (p, successor, apex)
inline constexpr int32_t kSeamEar = 2;   // ear value in count
inline constexpr int32_t kEarFirst = 1;
inline constexpr int32_t kEarMiddle = 2;
// Small values of the slot.
inline constexpr int32_t kSeamTriangleLoop = 3;  // a three-point loop that is one triangle
inline constexpr int32_t kSeamStreamed = 4;      // written by the streaming output

// ---- triangles -------------------------------------------------------------------

// Three corners x, y, z.
struct OutputTriangle {
  double p[9] = {};
};

// A growable triangle array (owned by a surface; freed by
// vdamesh_free_triangles or vdamesh_free).
struct TriangleArray {
  OutputTriangle* items = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

// ---- engine and surfaces ---------------------------------------------------------

inline constexpr uint8_t kEngineSecondOutput = 0x01;  // option 4
inline constexpr uint8_t kEngineStreaming = 0x02;     // option 6
inline constexpr uint8_t kEngineStreamVariant = 0x04; // option 9
inline constexpr uint8_t kEngineRefine = 0x08;        // option 11

// Per-surface option block, copied from the engine when a surface is added.
struct VdameshOptions {
  double chord_tol = -1.0;        // option 2, model units
  double edge_length_tol = -1.0;  // option 3
  double refine_tol = -1.0;       // option 5; not above 0: the chord tolerance
  int32_t subdivision_limit = 0;  // option 10; 0: no limit
  int32_t reserved = 0;
};

inline constexpr uint8_t kSurfaceDefinitionOnly = 0;
inline constexpr uint8_t kSurfaceSpline = 2;
inline constexpr uint8_t kSurfaceReleased = 255;

struct VdameshSurface {
  // Degrees, patch counts, u and v ranges, pole sides, closed direction and
  // the definition; the kernel's domain callback hands out its address.
  SurfaceDomain domain;
  UtilHandle* definition = nullptr;  // spline context (kind 1), owned; domain.surface is the same
  uint8_t kind = kSurfaceDefinitionOnly;
  BreakpointVector* u_breaks = nullptr;
  BreakpointVector* v_breaks = nullptr;
  VdameshOptions options;
  TriangleArray triangles;
  TriangleArray second;  // only under kEngineSecondOutput
  uint32_t key = 0;      // identity key of the definition
};

// One bucket of the key table.
struct VdameshKeyPair {
  uint32_t key = 0;
  int32_t surface = 0;
};

struct VdameshKeyBucket {
  size_t capacity = 0;
  size_t count = 0;
  VdameshKeyPair* pairs = nullptr;
};

inline constexpr int32_t kKeyBuckets = 29;

// Where the engine's messages go: one text at a time (C locale).
using VdameshLogFn = void (*)(void* data, const char* text);
using VdameshOutputFn = int (*)(void* data, const OutputTriangle* triangle);

struct GridNode;
struct VertexList;
struct GridNodeBlock;
struct VertexListBlock;
struct SweepItem;
struct LoopBox;

// ---- grid ------------------------------------------------------------------------

// Node types.
inline constexpr int32_t kNodeCrossU = 7;      // trim crossing on a u-line
inline constexpr int32_t kNodeCrossV = 8;      // trim crossing on a v-line
inline constexpr int32_t kNodeCrossBoth = 9;   // trim crossing through a node on both lines
inline constexpr int32_t kNodeTrimInner = 10;  // trim point inside a cell
inline constexpr int32_t kNodeTrimOnLine = 11; // trim point on a line / node along a trim segment
inline constexpr int32_t kNodeOutside = 12;
inline constexpr int32_t kNodeInside = 13;

// Node stamps: a walk counter runs from 0 below kStampWalkLimit, so it never
// reaches the two markers.
inline constexpr uint32_t kStampNew = 0xfffffffeu;
inline constexpr uint32_t kStampPooled = 0xffffffffu;
inline constexpr uint32_t kStampWalkLimit = 0xfffffffeu;

struct GridNode {
  double u = 0, v = 0;
  int32_t type = 0;
  uint32_t stamp = 0;
  VertexList* u_line_end = nullptr;  // the u-line it starts or ends
  VertexList* v_line_end = nullptr;
  GridNode* v_prev = nullptr;  // along its u-line (ring)
  GridNode* v_next = nullptr;  // also the node pool's link
  GridNode* u_prev = nullptr;  // along its v-line (ring)
  GridNode* u_next = nullptr;
  GridNode* trim_prev = nullptr;
  GridNode* trim_next = nullptr;
  int32_t loop = 0;   // 1-based loop number; 0 for grid nodes
  int32_t point = 0;  // 1-based index into the loop's vertex list
};

// One grid line (a vertex list).
struct VertexList {
  double coordinate = 0;  // constant u of a u-line, v of a v-line
  double low = 0, high = 0;
  GridNode* first = nullptr;
  GridNode* last = nullptr;
  VertexList* prev = nullptr;  // ring of lines
  VertexList* next = nullptr;  // also the list pool's link
};

// ---- polygons of a cell ------------------------------------------------------------

// A vertex of a cell polygon: its number (1..n in boundary order), its node
// and, once sorted, the sorted position of vertex number (index + 1).
struct PolygonEntry {
  int32_t number = 0;
  GridNode* node = nullptr;
  int32_t rank = 0;
};

// One polygon, closed from its last entry back to its first.
using CellPolygon = std::vector<PolygonEntry>;

// The polygons of the cell at hand: the first `count` of `polygons`. The
// set is reused from cell to cell and keeps its memory.
struct PolygonSet {
  std::vector<CellPolygon> polygons;
  size_t count = 0;
};

// ---- loops --------------------------------------------------------------------------

struct LoopBox {
  double umin = 0, vmin = 0, umax = 0, vmax = 0;
};

// ---- the run -------------------------------------------------------------------------

// ---- the polygon sweep ---------------------------------------------------------------

// A status edge (kSweepEdge) or a chain vertex (kSweepChain) of the sweep.
inline constexpr int32_t kSweepEdge = 0;
inline constexpr int32_t kSweepChain = 1;

struct SweepItem {
  int32_t kind = kSweepEdge;
  int32_t vertex = 0;  // edge: start vertex number (0: a sentinel); chain: the polygon vertex
  int32_t end = 0;     // edge: end vertex number
  int32_t side = 0;    // edge: 1 the interior lies below it (upper boundary), 0 above
  SweepItem* last = nullptr;  // edge: the chain vertex added last
  SweepItem* head = nullptr;  // edge: its reflex chain (the head's prev and the
  SweepItem* tail = nullptr;  // tail's next lead back to the edge)
  SweepItem* next = nullptr;  // edge: the edge below; chain: towards the tail; pool link
  SweepItem* prev = nullptr;  // edge: the edge above; chain: towards the head
};

struct SweepState {
  SweepItem* head = nullptr;  // status list sentinels, top and bottom
  SweepItem* tail = nullptr;
  double u = -1e30;           // the sweep line
  int32_t same_u = 0;         // vertical-run state 0 to 4
  bool first_vertex = false;
  trimk::TrimUV sentinel[2] = {{-1e30, 0}, {-1e30, 0}};  // vertical segment, top then bottom
};

struct VdameshEngine;

inline constexpr double kTinyParameter = 2.220446049250313e-15;

struct VdameshRun {
  bool active = false;

  // Current surface (set by the surface run).
  VdameshEngine* engine = nullptr;
  trimk::TrimContext* kernel = nullptr;
  UtilHandle* definition = nullptr;
  const double* v_breaks = nullptr;  // breakpoint values, 1-based as the vector holds them
  const double* u_breaks = nullptr;
  int32_t rows = 0;     // patches in v
  int32_t columns = 0;  // patches in u

  // Tolerances.
  double chord_tol = 0;
  double edge_length_tol = 0;
  bool chord_in_use = false;
  bool edge_length_in_use = false;
  double parameter_tol = 0;  // outlives a run
  double parameter_spacing = 0;
  double tiny = kTinyParameter;
  int32_t subdivision_limit = 0;
  bool collapsed_done = false;  // one-shot flag for collapsed patch boundaries

  // Error report; outlives a run.
  int32_t error = 0;
  bool memory_exhausted = false;
  uint8_t output_mode = 0;  // kEngineStreaming, kEngineStreamVariant; never cleared

  // Where the triangles go.
  TriangleArray* triangles = nullptr;
  TriangleArray* second = nullptr;

  // Working buffers.
  int32_t* patch_words = nullptr;  // rows x columns
  size_t patch_word_count = 0;
  PolygonSet polygons;
  trimk::TrimVec* points = nullptr;  // shared control-net buffer
  size_t point_capacity = 0;

  // Loops of the group and their boxes.
  trimk::TrimLoop** loops = nullptr;  // null-terminated
  LoopBox* loop_boxes = nullptr;

  // Pools. Nodes and lines come from blocks that the drains free.
  GridNode* node_pool = nullptr;  // linked through v_next
  size_t pooled_nodes = 0;
  VertexList* list_pool = nullptr;  // linked through next
  size_t pooled_lists = 0;
  GridNodeBlock* node_blocks = nullptr;
  VertexListBlock* list_blocks = nullptr;
  SweepItem* sweep_pool = nullptr;  // linked through next
  size_t pooled_sweep_items = 0;

  // The polygon sweep of one cell polygon.
  SweepState sweep;

  // Counters.
  uint32_t walk_stamp = 0;
  size_t inserted_points = 0;

  // Messages.
  VdameshLogFn log = nullptr;  // null: stderr
  void* log_data = nullptr;
};

struct VdameshEngine {
  uint8_t flags = 0;
  VdameshOptions options;
  void* output_data = nullptr;        // option 8
  VdameshOutputFn output = nullptr;   // code 7
  VdameshSurface* surfaces = nullptr;
  size_t surface_capacity = 0;
  size_t surface_count = 0;
  VdameshKeyBucket buckets[kKeyBuckets];
  trimk::TrimContext* kernel = nullptr;
  void* alloc_context[2] = {};  // passed to the seam-mark allocations, never read
  VdameshRun run;
};

}  // namespace vdm
