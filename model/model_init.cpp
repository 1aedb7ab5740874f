#include "model/model_init.h"

#include "core/core_hooks.h"
#include "mesh/mesh_init.h"
#include "mesh/smooth_fill.h"
#include "model/gap_surface_fit.h"
#include "model/model_list.h"
#include "model/object_triangles.h"
#include "model/qnr_import_transform.h"
#include "model/triangle_topology.h"
#include "surfaces/surfaces_init.h"

void model_init() {
  surfaces_init();
  mesh_init();
  CoreHooks& h = core_hooks();
  h.model_list_relocate = model_list_relocate;
  h.model_list_shift_all = model_list_shift_all;
  set_gap_surface_fitter(fit_gap_surface);
  icktxt_update_topology = icktxt_update_topology_run;
  object_triangles_install();
  qnr_import_transform_install();
}
