#include "model/ops/model_init.h"

#include <malloc.h>

#include "core/core_hooks.h"
#include "formats/trim_loops.h"
#include "mesh/mesh_init.h"
#include "mesh/repair/smooth_fill.h"
#include "mesh/slice/poly_fill.h"
#include "model/ops/gap_surface_fit.h"
#include "model/ops/surface_triangulate.h"
#include "model/model_list.h"
#include "model/io/clipboard.h"
#include "model/io/mesh_model_file.h"
#include "model/io/object_triangles.h"
#include "model/io/qnr_import_transform.h"
#include "model/triangle_topology.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/surfaces_init.h"
#include "triangulate/patchmesh/patchmesh_entry.h"
#include "triangulate/trim_loading.h"
#include "vrml/vrml_import.h"

void model_init() {
  // A fixed mmap threshold: blocks up to 32 MB come from the heap's free room
  // (no fresh pages to fault in); each heap keeps up to kHeapTrimThreshold of
  // free room at its top for the next stage of a big job, the rest goes back
  // to the system (with many threads' heaps, a larger one raises the peak).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
  surfaces_init();
  mesh_init();
  CoreHooks& h = core_hooks();
  h.model_list_relocate = model_list_relocate;
  h.model_list_shift_all = model_list_shift_all;
  h.model_list_shift_from = [](const int32_t* from, std::ptrdiff_t words) {
    model_nodes_shift_pointers(model_list_head, from, words);
  };
  h.prepare_trim_group = [](const int32_t* surface, const int32_t* group, std::vector<int32_t>* out) {
    *out = prepare_trim_group(surface, group);
    return 1;
  };
  triangulation_engine_install();
  set_gap_surface_fitter(fit_gap_surface);
  icktxt_update_topology = icktxt_update_topology_run;
  clipboard_mesh_ops().merge_mesh_groups = icktxt_merge_pasted;
  clipboard_mesh_ops().relink_mesh_objects = icsurf_relink_pasted;
  object_triangles_install();
  qnr_import_transform_install();
  set_trim_region_preparer(prepared_trim_regions);
  set_planar_loop_triangulator(triangulate_loops);
  set_patch_triangulation_engine(pmesh::triangulate_patch_region);
  vrml_import_hooks().read_model_file_aux = read_model_file_aux;
  surface_triangulate_install();
}
