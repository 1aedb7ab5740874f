// Rectangular grids of power-basis patches and the rebuild of a spline
// surface patch by patch: every span is taken out as a power patch, reduced
// in degree (economization) or approximated anew (boundary fitting), moved by
// an optional affine transform, collected in a grid whose split lines the
// pieces may refine, and turned back into a power-basis spline context.
#pragma once

#include <cstdint>

#include "util/approx.h"
#include "util/breakpoints.h"
#include "util/realarray.h"
#include "util/utilmem.h"

struct PatchComponents;

// The patch record of the grid: matrices x, y, z, w, boundary curves, global
// ranges (u, v) and the local maps.
using PatchRecord = ApproxPatch;

struct PatchNode {
  PatchNode* link[2];  // next node in u (0) and in v (1)
  PatchRecord patch;
};

// Affine map of points: flag bit 0 the linear part is absent, bit 1 the
// translation is absent.
struct PatchTransform {
  uint8_t flags;
  double m[9];
  double t[3];
};

enum SurfaceFlags : uint8_t {
  SURFACE_TRIM = 1,      // trim the result to the given ranges
  SURFACE_RATIONAL = 2,  // rational, with a w component
  SURFACE_REDUCE = 4,    // reduce the degree
};

struct SurfaceBlock {
  uint8_t flags;
  double offset;       // offset distance of the approximation (0: none)
  int32_t degree[2];   // results
  int32_t spans[2];    // results
  double range_u[2];   // input: trim ranges; output: the result's ranges
  double range_v[2];
  UtilHandle* context; // input: the source surface; output: the rebuilt one
};

struct SurfaceRebuildRequest {
  double tolerance;                 // reduction tolerance
  int32_t target_degree;            // economization options 2 and 3; approximation degree
  int32_t step_limit;               // economization options 4 and 5
  const PatchTransform* transform;  // or null
  SurfaceBlock surface;
};

// ---- nodes and grids -------------------------------------------------------

PatchNode* patch_node_new();
void patch_node_free(PatchNode* node);
void patch_grid_free(PatchNode* root);

PatchNode* patch_grid_find(double t, int direction, PatchNode* node);
bool patch_grid_split_at(PatchNode* grid, double t, int direction);
// lower may be source (it is then replaced by its lower part).
bool patch_split(double t, PatchRecord* lower, const PatchRecord* source, int direction, PatchRecord* upper);
// Inserts a patch (its arrays are taken over) into the grid.
bool patch_grid_insert(PatchNode* grid, PatchRecord* patch);
// A one-node grid around the patch (taken over).
bool patch_grid_new(PatchNode** grid, PatchRecord* patch);
// Keeps the part of the grid within range in direction; answers the new root.
PatchNode* patch_grid_trim(PatchNode* grid, int direction, const double range[2]);
void patch_grid_range(const PatchNode* grid, int direction, double out[2]);
double patch_grid_snap(const PatchNode* node, int direction, double t, double tolerance);
// x, y, z at the global point (u, v); false outside the grid.
bool patch_grid_eval(const PatchNode* grid, const double query[2], double out[3]);
// degree u, degree v, nodes along u, nodes along v.
void patch_grid_counts(const PatchNode* grid, int out[4]);
BreakpointVector* patch_grid_breakpoints(const PatchNode* grid, int direction);
bool patch_transform(PatchRecord* patch, const PatchTransform* transform);

// ---- work list -------------------------------------------------------------

struct PatchList {
  PatchNode* root;        // the grid being built
  struct Pending* pending;
};
bool patch_list_push(PatchList* list, PatchRecord* patch);
PatchNode* patch_list_pop(PatchList* list);
void patch_list_free(PatchList* list);

// ---- rebuild ---------------------------------------------------------------

bool collect_reduced_patch(PatchNode** grid, PatchComponents* patch, const double u[2], const double v[2]);
bool collect_approximated_patch(int kind, PatchNode** grid, PatchRecord* patch);

PatchNode* surface_to_patch_grid(SurfaceRebuildRequest* request);
bool patch_grid_to_spline(PatchNode* grid, SurfaceBlock* block);
// On success the block holds the new context and the source is released.
bool rebuild_surface(SurfaceRebuildRequest* request);
