// Trim loops of the model's SURFACE records into a trimming-loop kernel
// context, the model gap check built on it, and the engine table of the
// core's surface bridge.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "triangulate/surface_triangulation.h"
#include "triangulate/trimkernel/trim_types.h"
#include "util/surfdomain.h"

struct RecordBuffer;

// The loops of a Bezier-form surface into the context under the surface id:
// every non-empty 2D point list of the prepared trim group (may be null),
// each record point (a, b) as (u, v) = (b, a), closed and refined to the
// chord tolerance; without a trim group or when every list is empty, the
// parameter rectangle (0, 0)-(U, V), U = rows / 4, V = points per row / 4.
// 1, or 0 at the first loop that could not be added.
int add_surface_trim_loops(trimk::TrimContext* context, const int32_t* surface, const int32_t* trim,
                           int32_t surface_id, double chord);

// A kernel context over the surfaces of a model group, with what its
// evaluator and domain callbacks read: every surface in Bezier form (a B-spline
// surface through a converted work copy; the model is left as it is).
struct ModelTrimContext {
  struct Surface {
    const int32_t* grid = nullptr;  // Bezier form: the model record or `copy`
    int32_t* copy = nullptr;        // owned (mm_free)
    SurfaceDomain domain;
  };
  trimk::TrimContext* context = nullptr;
  std::vector<Surface> surfaces;  // surface id s at s - 1
  ModelTrimContext() = default;
  ModelTrimContext(const ModelTrimContext&) = delete;
  ModelTrimContext& operator=(const ModelTrimContext&) = delete;
  ~ModelTrimContext();
};

// Every surface of the group (maintype 400) with its loops: params[0] the
// point tolerance, params[1] the chord tolerance of the loop refinement. A
// surface whose trim group vanishes in preparation gives no loop. Null on
// failure or when the group holds no surface; *count (may be null) gets the
// number of surfaces.
std::unique_ptr<ModelTrimContext> build_model_trim_context(const int32_t* group, const double params[2],
                                                           int32_t* count);

// The gaps between the group's surfaces as 3D polylines under an INTERSET3
// list of the error buffer, without verification or triangulation. 1 when
// the check ran (or the group holds no surface); 0 on failure or stop.
int check_model_surface_gaps(const int32_t* group, RecordBuffer* errors, const double params[2],
                             const TriangulationProgress& progress = shell_triangulation_progress());

// Fills the core's engine table (core/tri_engine.h) with the first engine
// and add_surface_trim_loops, for add_surfaces_to_triangulation.
void triangulation_engine_install();
