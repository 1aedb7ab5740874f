// The mesh kernel's program-wide state, and one reset for all of it.
//
// - MeshKernelState (below): the point tolerance and model size (tolerance.h),
//   the error-filter and repair settings (errors.h), the error distance and
//   minimum size of the intersection tests (tritri.h);
// every other value is defined next to the code that uses it:
// - the kernel values, the tool hooks, the mesh-context handle table and the
//   simulated allocation failure (mesh_context.h);
// - the run states of topology (topology.h), hole filling (holes.h),
//   retriangulation (refine.h), box-tree removal (boxtree.h), slicing
//   (sections.h), tracing (trace.h), plane fitting (predicates.h);
// - the result counters of shell output (shell_output.h) and of the mesh
//   results (mesh_results.h);
// - the repair tool's verbosity and name (tool_messages.h) and the separation
//   tool's run state (mesh_read.h).
#pragma once

// The kernel's tolerances and error-filter settings in one record. The fields
// keep the names the code has always used; those names (point_tolerance,
// STG_ED_ERROR_FILTER, ...) are references to the fields, declared in the
// headers listed above. Initializers are the start values.
struct MeshKernelState {
  // tolerance.h
  float point_tolerance = 1e-6f;
  float model_size = 0.0f;
  // errors.h
  int STG_ED_ERROR_FILTER = 2;
  int STG_ED_ERROR_FILTER_COEFF = 100;
  int STG_ED_REPAIR_TYPE = 2;
  int check_group_min = 8;
  int duplicate_sort_min = 16;
  // flat_hubs.h
  int flat_hub_min = 64;
  int flat_hub_search = 1;
  // edge_fans.h
  int edge_fan_min = 64;
  // zip.h
  int zip_split_in_place = 0;
  // tritri.h
  float error_distance = 0.0001f;
  double error_min_size = 1e-10;
};

extern MeshKernelState g_mesh_kernel;
inline MeshKernelState& mesh_kernel() { return g_mesh_kernel; }

// Puts every value above back to its start state; contexts still alive are
// forgotten by the handle table (their handles find nothing afterwards).
void mesh_state_reset();
