// The surface triangulation driver: the verification stage (loops prepared,
// verified and matched, gaps written as 3D polylines) and the creation stage
// (surfaces triangulated neighbour after neighbour into FACE records).
//
// The caller makes the engine, loads its surfaces and loops, and gives each
// surface id s a result buffer at index s - 1 (open_surface_result_buffer).
// Both stages report through a progress sink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

struct RecordBuffer;

namespace vdm {
struct VdameshEngine;
}

// Where the stages report: a title (the window shown, bar at 0), a message
// (bar at 0), a percentage step (0 stops the stage) and the end.
struct TriangulationProgress {
  void (*title)(void* data, const char* text) = nullptr;
  void (*message)(void* data, const char* text) = nullptr;
  int (*step)(void* data, int percent) = nullptr;
  void (*close)(void* data) = nullptr;
  void* data = nullptr;
};

// The progress window of the shell services.
TriangulationProgress shell_triangulation_progress();

// A GROUP root with a POLYHD list as its current list (registered). 1, or 0
// when the buffer cannot grow (the buffer must be empty).
int open_surface_result_buffer(RecordBuffer* buffer);

// Prepares, verifies and matches the engine's loops and writes every gap
// run as a 3D polyline into the empty error buffer (an INTERSET3 root). 1
// when all of it ran; 0 when a loop failed its preparation, the verification
// or matching failed, the user stopped, or a polyline could not be written.
int triangulation_verify_stage(vdm::VdameshEngine* engine, RecordBuffer* errors,
                               const TriangulationProgress& progress = shell_triangulation_progress());

// Triangulates every surface in the kernel's surface order into
// buffers[id - 1] as FACE records, with the loops' boundary triangles once a
// surface and its neighbours are done. The number of surfaces that failed
// (0: all done); -1 when a record could not be appended or the order could
// not be built or failed; -2 when the user stopped (after that
// surface's run, before its triangles). Every buffer's current-list
// registration is released at the end.
int create_surface_triangulation(vdm::VdameshEngine* engine, RecordBuffer* buffers, int32_t count,
                                 const TriangulationProgress& progress = shell_triangulation_progress());

// The kernel's gap runs as polylines under an INTERSET3 list appended to the
// buffer (its root when the buffer is empty). 1, or 0 on failure.
int output_gap_polylines(trimk::TrimContext* kernel, RecordBuffer* buffer);
// One run as an open 3D polyline (31, 100) appended to the buffer's root,
// closed (32) one point shorter when its ends agree within 0.001. 1, or 0
// when the buffer cannot grow.
int append_gap_polyline(RecordBuffer* buffer, const trimk::TrimGapRun& run);
// A FACE record (32, 109) of the three corners narrowed to floats, at the end
// of the buffer (its last list). 1, or 0 when the buffer cannot grow.
int append_face_triangle(RecordBuffer* buffer, const double* a, const double* b, const double* c);

// Copies every non-empty POLYHD list of the count buffers, in order, to the
// end of the target's root. The number of lists copied, or -1 on failure.
int append_surface_results(RecordBuffer* target, RecordBuffer* buffers, int32_t count);
