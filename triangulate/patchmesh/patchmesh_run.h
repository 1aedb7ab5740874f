// The run of the trimmed-patch engine: its inputs and tolerances, the
// messages and the error report, and the per-thread triangle callback.
//
// Results: 1 for success, 0 for failure.
#pragma once

#include <cstdint>

#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

// Stores the surface and the tolerances and sets the switches (on above
// 1e-5); clears error, memory flag, counters and stamp. 0 after "ERROR
// :erraneous tolerances, give again" (no line end) to the log when both
// switches are off; 0 when the grid is null, n or m is below 1, or some grid
// coordinate is not finite.
int patch_run_setup2(PatchRun2& run, const double* grid, int32_t n, int32_t m, double chord_tol,
                     double edge_tol);
// Copies the caller's loops, swapping each (v, u) pair into (u, v), and
// builds their boxes. 0 with error 12 for a non-finite coordinate or a loop
// whose min u is outside [0, n] or min v outside [0, m]; the caller's loops
// are never changed. Null or empty loops: no trimming, 1.
int patch_run_set_loops2(PatchRun2& run, const TrimLoopSet2* loops);

// Where the run's messages go, its pool's too (null: stderr).
void patch_set_log2(PatchRun2& run, PatchLogFn2 fn, void* data);
// Writes text to the run's log.
void patch_log2(const PatchRun2& run, const char* text);
// "ERROR, memory exhausted\n" to the log.
void report_memory2(const PatchRun2& run);
// The memory flag of the run or of its pool.
bool run_memory_failed2(const PatchRun2& run);

// The table text of an error code ("%1d, ...\n"), null outside 1..20.
const char* patch_error_text2(int32_t code);
// Writes the report to the log: the memory line when the memory flag (of the
// run or its pool) is set (then code 1 is not repeated), then the code's
// line, each "Tarvolund: triangulation error #" and the text with its code.
void report_triangulation_error2(const PatchRun2& run);

// Output allocator of entry runs started on this thread while the guard
// lives (tests put a failing one in); the one before comes back at its end.
class ScopedOutputGrow2 {
 public:
  explicit ScopedOutputGrow2(PatchReallocFn2 fn);
  ~ScopedOutputGrow2();
  ScopedOutputGrow2(const ScopedOutputGrow2&) = delete;
  ScopedOutputGrow2& operator=(const ScopedOutputGrow2&) = delete;

 private:
  PatchReallocFn2 saved_;
};
// This thread's output allocator (null: mm_realloc).
PatchReallocFn2 current_output_grow2();

// ---- triangle callback -------------------------------------------------------------------

// Installs a triangle callback for runs started on this thread while the
// guard lives; the one before comes back at its end.
class ScopedTriangleCallback2 {
 public:
  ScopedTriangleCallback2(TriangleCallback2 fn, void* data);
  ~ScopedTriangleCallback2();
  ScopedTriangleCallback2(const ScopedTriangleCallback2&) = delete;
  ScopedTriangleCallback2& operator=(const ScopedTriangleCallback2&) = delete;

 private:
  TriangleCallback2 saved_fn_;
  void* saved_data_;
};

// This thread's callback and its data (null when none is installed).
TriangleCallback2 current_triangle_callback2(void** data);
// True while this thread is inside a triangle callback: a run started there
// must answer 0.
bool inside_triangle_callback2();
// Calls the run's callback, marking this thread as inside it meanwhile.
void call_triangle_callback2(const PatchRun2& run, const double triangle[9], const double normals[9],
                             const double params[6]);

}  // namespace pmesh
