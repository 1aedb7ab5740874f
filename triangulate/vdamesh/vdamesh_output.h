// The run object, the error report and the triangle output of the engine.
//
// Results: 1 for success, 0 for failure.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Error codes of the report (texts in vdamesh_error_text).
inline constexpr int32_t kErrMemory = 1;
inline constexpr int32_t kErrPatchConversion = 4;
inline constexpr int32_t kErrSubdivision = 5;
inline constexpr int32_t kErrPolygonTriangulation = 6;
inline constexpr int32_t kErrNodeCopy = 7;
inline constexpr int32_t kErrSegmentSplit = 8;
inline constexpr int32_t kErrIntersectingTrims = 9;
inline constexpr int32_t kErrCornerNode = 10;
inline constexpr int32_t kErrPolygonGathering = 11;
inline constexpr int32_t kErrNonStandardTrims = 12;
inline constexpr int32_t kErrTinyTrim = 13;
inline constexpr int32_t kErrBadTrim = 14;
inline constexpr int32_t kErrSelfIntersectingTrim = 15;
inline constexpr int32_t kErrUnknown = 20;
inline constexpr int32_t kErrCodes = 20;

// Starts a run: clears the pools, counters, buffers and the memory flag
// (the error code, output mode and parameter tolerance stay). 0 when a run
// (of any engine) is already active.
int vdamesh_run_begin(VdameshRun& run);
// Ends the run: frees the working buffers, the loop boxes, the grid's node
// and line memory and the sweep's item pool.
void vdamesh_run_end(VdameshRun& run);
// The run in progress (from vdamesh_run_begin to vdamesh_run_end), reached
// by the grid operations, whose arguments carry no run; an idle run object
// while none is in progress.
VdameshRun& vdamesh_current_run();

// Working buffers of a run: one int per patch and the point buffer (room for `points` 3D points). 1, or 0 with the memory flag set.
int vdamesh_alloc_buffers(VdameshRun& run, size_t patches, size_t points);
// Grows the point buffer to hold at least n points (never shrinks). 1, or 0
// with the memory flag set.
int vdamesh_reserve_points(VdameshRun& run, size_t n);

// Where the engine's messages go (null: stderr).
void vdamesh_set_log(VdameshRun& run, VdameshLogFn fn, void* data);
void vdamesh_log(const VdameshRun& run, const char* text);
// "ERROR, memory exhausted\n" to the log and the memory flag set.
void vdamesh_report_memory(VdameshRun& run);

// The table text of an error code ("%1d, ...\n"), null outside 1..20.
const char* vdamesh_error_text(int32_t code);
// Writes the pending error: the memory line when the memory flag is set
// (code 1 is then cleared and not repeated), then the code's line.
void vdamesh_print_error(VdameshRun& run);

// The surface point of (u, v) (the run's parameters: v is the surface's
// first) into out. 1 when the definition evaluated it.
int evaluate_patch_point(UtilHandle* definition, double u, double v, double out[3]);
// Evaluates a, b, c into one triangle and appends it. 0 with error code 4
// when an evaluation fails (nothing appended), 0 when the growth fails.
int emit_uv_triangle(VdameshRun& run, UtilHandle* definition, const trimk::TrimUV& a,
                     const trimk::TrimUV& b, const trimk::TrimUV& c, TriangleArray& out,
                     TriangleArray* second);
// 1 when the three corners (x, y, z each) are three distinct points in
// single precision, the precision of the records the triangles end in.
int corners_distinct(const double* a, const double* b, const double* c);
// Appends the triangle (and to the second array, when given, second_record
// or else the triangle); a triangle whose corners are not distinct
// (corners_distinct) has no area and is left out, answering 1. The arrays grow by half their size (at least 250
// triangles); a failed growth keeps every triangle made, sets the memory
// flag and returns 0.
int append_output_triangle(VdameshRun& run, TriangleArray& out, TriangleArray* second,
                           const OutputTriangle& triangle, const OutputTriangle* second_record);
// The kernel's evaluator: surface `surface` of the engine (data) at u = b,
// v = a into out. 1, or 0 on failure.
int kernel_evaluator(void* engine, int32_t surface, int32_t kind, double a, double b,
                     double out[3]);

}  // namespace vdm
