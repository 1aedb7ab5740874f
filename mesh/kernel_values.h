// The mesh kernel's tolerances and error-filter settings (MeshKernelState),
// apart from the reset of all kernel state (mesh_state.h), so that the code
// that reads them needs nothing above it.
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
  int check_skip_crossed = 1;
  int check_pass_fixed = 1;
  int check_fan_windows = 1;
  // flat_hubs.h
  int flat_hub_min = 64;
  int flat_hub_search = 1;
  int flat_hub_lean = 1;
  // edge_fans.h
  int edge_fan_min = 64;
  // orient.h
  int normal_probe_grouped = 1;
  // mesh_context.h
  int tree_refile_listed = 0;
  unsigned long long tree_refile_indexed = 0;
  unsigned long long tree_point_indexed = 0;
  unsigned tree_remove_split_min = 16384;
  bool tree_remove_marks_apart = true;
  bool tree_collect_box_apart = true;
  unsigned tree_insert_split_min = 4096;
  bool tree_insert_by_leaves = true;
  unsigned long long tree_insert_leaf_batches = 0;
  // topology.h
  int edge_uses_sorted_in_place = 0;
  int guarded_run_rebuilt = 0;
  int guarded_edges_apart = 1;
  int open_collect_walked = -1;
  int guarded_on_slots = 1;
  int edge_fill_walks = 16;
  int edge_fill_reads = 1;
  // zip.h
  int zip_split_in_place = 0;
  int zip_refile_always = 0;
  int zip_refill_one_by_one = 0;
  int zip_point_walk = 0;
  int zip_near_index_min = 256;
  int zip_near_counts_refused = 0;
  // triquery.h
  int open_edge_lookup_min = 16;
  // triangles.h
  int trilist_release_at_once = 1;
  // tritri.h
  float error_distance = 0.0001f;
  double error_min_size = 1e-10;
};

extern MeshKernelState g_mesh_kernel;
inline MeshKernelState& mesh_kernel() { return g_mesh_kernel; }
