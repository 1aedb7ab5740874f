// Records of the trimmed-patch triangulation engine ("patchmesh").
//
// The engine triangulates one trimmed region of a surface of n x m bicubic
// Bezier patches. Its parameter plane has one unit per patch: u in [0, n]
// (patch rows), v in [0, m] (patches per row). The point grid holds 4n rows of
// 4m points (x, y, z doubles), row after row; patch (i, j) owns rows 4i..4i+3
// and points 4j..4j+3 of them.
//
// All state of one call lives in a PatchRun2, so calls may run on separate
// threads. Grid records come from a GridPool2 (a run owns one; parallel work
// may fill pools of its own and hand them to the run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "surfaces/patch_triangulation.h"
#include "triangulate/trimkernel/trim_types.h"
#include "triangulate/vdamesh/vdamesh_types.h"

namespace pmesh {

// ---- loops ---------------------------------------------------------------------------

// The caller's loops: (column, row) = (v, u) pairs, each loop closed by
// repeating its first point. Read only; the run keeps a swapped copy.
using TrimLoopSet2 = PatchLoops;

// A parameter point (u, v).
using UV2 = trimk::TrimUV;
// One loop of the run, (u, v) points, the last repeating the first.
using Loop2 = std::vector<UV2>;
// min u, min v, max u, max v of a loop.
using LoopBox2 = vdm::LoopBox;

// ---- grid ----------------------------------------------------------------------------

// Node types (as the first engine's).
inline constexpr int32_t kNodeCrossU2 = vdm::kNodeCrossU;          // 7: a loop crosses a u-line
inline constexpr int32_t kNodeCrossV2 = vdm::kNodeCrossV;          // 8: a loop crosses a v-line
inline constexpr int32_t kNodeCrossBoth2 = vdm::kNodeCrossBoth;    // 9: a loop through a grid corner
inline constexpr int32_t kNodeTrimInner2 = vdm::kNodeTrimInner;    // 10: loop point inside a cell
inline constexpr int32_t kNodeTrimOnLine2 = vdm::kNodeTrimOnLine;  // 11: loop along a grid line
inline constexpr int32_t kNodeOutside2 = vdm::kNodeOutside;        // 12
inline constexpr int32_t kNodeInside2 = vdm::kNodeInside;          // 13

// Stamps: new and pooled markers; a gathering counter stays below both.
inline constexpr uint32_t kStampNew2 = vdm::kStampNew;
inline constexpr uint32_t kStampPooled2 = vdm::kStampPooled;
inline constexpr uint32_t kStampWalkLimit2 = vdm::kStampWalkLimit;

struct VertexList2;

struct GridNode2 {
  double u = 0, v = 0;
  double x = 0, y = 0, z = 0;  // surface point
  int32_t type = 0;
  uint32_t stamp = 0;
  VertexList2* u_line_end = nullptr;  // the u-line it starts or ends, else null
  VertexList2* v_line_end = nullptr;
  GridNode2* v_prev = nullptr;  // along its u-line (ring, by v)
  GridNode2* v_next = nullptr;  // also the pool link
  GridNode2* u_prev = nullptr;  // along its v-line (ring, by u)
  GridNode2* u_next = nullptr;
  GridNode2* trim_prev = nullptr;
  GridNode2* trim_next = nullptr;
  int32_t loop = 0;     // 1-based loop number; 0 for plain grid nodes
  int32_t segment = 0;  // loop point at or after which the node lies
  // A loop node moved off a line it only touches stands for the loop's own
  // point there: its triangles take their corner at that place.
  bool held = false;
  double held_u = 0, held_v = 0;
};

// A grid line: a u-line (constant u, nodes by v) or a v-line.
struct VertexList2 {
  double coordinate = 0;
  double low = 0, high = 0;
  GridNode2* first = nullptr;
  GridNode2* last = nullptr;
  VertexList2* prev = nullptr;  // ring of lines of one family
  VertexList2* next = nullptr;  // also the pool link
};

struct GridNodeBlock2;
struct VertexListBlock2;

// Free lists of nodes and lines and the blocks they come from; freeing the
// pool (drain) frees every record it ever handed out.
struct GridPool2 {
  GridNode2* nodes = nullptr;  // linked through v_next
  size_t pooled_nodes = 0;
  VertexList2* lists = nullptr;  // linked through next
  size_t pooled_lists = 0;
  GridNodeBlock2* node_blocks = nullptr;
  VertexListBlock2* list_blocks = nullptr;
  bool memory_exhausted = false;  // an allocation of this pool failed
  // Where its "ERROR, memory exhausted\n" goes (null: stderr); set with the
  // run's log by patch_set_log2.
  void (*log)(void* data, const char* text) = nullptr;
  void* log_data = nullptr;
  GridPool2() = default;
  GridPool2(const GridPool2&) = delete;
  GridPool2& operator=(const GridPool2&) = delete;
  GridPool2(GridPool2&& other) noexcept;
  GridPool2& operator=(GridPool2&& other) noexcept;
  ~GridPool2();  // frees its blocks
};

// A sub-grid: its corner node (lowest u and v) and its two rings of lines.
struct SubGrid2 {
  GridNode2* corner = nullptr;
  VertexList2* u_lines = nullptr;
  VertexList2* v_lines = nullptr;
};

// ---- polygons of a trimmed cell ----------------------------------------------------------

struct PolygonEntry2 {
  int32_t number = 0;  // 1..count along the polygon
  GridNode2* node = nullptr;
  int32_t rank = 0;  // set by the polygon sort
};

using CellPolygon2 = std::vector<PolygonEntry2>;

// The polygons of the cell at hand: the first `count` of `polygons`; reused
// from cell to cell.
struct PolygonSet2 {
  std::vector<CellPolygon2> polygons;
  size_t count = 0;
};

// The sweep's records are the first engine's.
using SweepItem2 = vdm::SweepItem;
using SweepState2 = vdm::SweepState;

// ---- output ----------------------------------------------------------------------------

// Output arrays of a run: 9 doubles a triangle (three corners x, y, z) and,
// when normals are wanted, 9 doubles of unit corner normals. C allocator
// (free with free_triangles). The capacity travels with the arrays.
struct TriangleArrays2 {
  double* triangles = nullptr;
  double* normals = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;  // triangles both arrays can hold
};

// The triangle callback: triangle, its normals, the (u, v) of corners 0, 1, 2
// and the user data. Installed per thread by ScopedTriangleCallback2.
using TriangleCallback2 = void (*)(const double triangle[9], const double normals[9], const double params[6],
                                   void* data);

// Where the engine's messages go, one text at a time (null: stderr).
using PatchLogFn2 = void (*)(void* data, const char* text);

// Allocator of the output arrays (tests put a failing one in): as realloc,
// with the old and new sizes in bytes; null on failure, the block unchanged.
using PatchReallocFn2 = void* (*)(void* block, size_t old_size, size_t new_size);

// ---- error codes ---------------------------------------------------------------------------

inline constexpr int32_t kErrMemory2 = 1;
inline constexpr int32_t kErrSubdivision2 = 5;
inline constexpr int32_t kErrPolygonTriangulation2 = 6;
inline constexpr int32_t kErrNodeCopy2 = 7;
inline constexpr int32_t kErrIntersectingTrims2 = 9;
inline constexpr int32_t kErrCornerNode2 = 10;
inline constexpr int32_t kErrPolygonGathering2 = 11;
inline constexpr int32_t kErrNonStandardTrims2 = 12;
inline constexpr int32_t kErrBadTrim2 = 14;
inline constexpr int32_t kErrSelfIntersectingTrim2 = 15;
inline constexpr int32_t kErrUnknown2 = 20;
inline constexpr int32_t kErrCodes2 = 20;

// Catalogue message shown when a leaf cell gets no grid records.
inline constexpr int32_t kMsgGridMemory2 = 343;

// ---- the run ---------------------------------------------------------------------------------

struct PatchRun2 {
  // Surface.
  const double* grid = nullptr;  // 4n rows of 4m points
  int32_t n = 0;                 // patch rows (u)
  int32_t m = 0;                 // patches per row (v)
  bool closed_u = false;         // first and last row equal
  bool closed_v = false;         // every row starts and ends at one point

  // Tolerances and their switches (on above 1e-5).
  double chord_tol = 0;
  double edge_tol = 0;
  bool chord_on = false;
  bool edge_on = false;

  // Errors.
  int32_t error = 0;           // 0 or a code of the table
  bool memory_exhausted = false;  // some allocation failed
  size_t cells_cut_short = 0;  // cells whose polygons could not be gathered whole

  // Loops (swapped to (u, v)) and their boxes; empty: no trimming.
  std::vector<Loop2> loops;
  std::vector<LoopBox2> boxes;

  // Grid records.
  GridPool2 pool;

  // Per patch (row-major, i x m + j): smooth across its first corner.
  std::vector<int32_t> patch_smooth_flags;

  // Trimmed cells.
  uint32_t polygon_stamp = 0;
  PolygonSet2 polygons;
  SweepItem2* sweep_pool = nullptr;  // linked through next; mm_malloc'd items
  size_t pooled_sweep_items = 0;
  SweepState2 sweep;

  // Output.
  TriangleArrays2* out = nullptr;  // its count also counts callback triangles
  bool want_normals = false;
  TriangleCallback2 callback = nullptr;  // set: triangles go there, not to out
  void* callback_data = nullptr;
  double reference_normal[3] = {0, 0, 1};  // winding of the cell at hand
  PatchReallocFn2 grow = nullptr;          // null: mm_realloc

  // Messages.
  PatchLogFn2 log = nullptr;
  void* log_data = nullptr;

  PatchRun2() = default;
  PatchRun2(const PatchRun2&) = delete;
  PatchRun2& operator=(const PatchRun2&) = delete;
  ~PatchRun2();  // frees the sweep pool (mm_free); the grid pool frees itself
};

}  // namespace pmesh
