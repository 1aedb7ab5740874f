#include "mesh/mesh_state.h"

#include "util/boxtree.h"
#include "mesh/errors.h"
#include "mesh/holes.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/mesh_results.h"
#include "mesh/predicates.h"
#include "mesh/refine.h"
#include "mesh/sections.h"
#include "mesh/shell_output.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/trace.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"

void mesh_state_reset() {
  g_mesh_kernel = MeshKernelState{};
  mesh_kernel_state_reset();
  topology_state_reset();
  hole_fill_state_reset();
  retri_reset();
  box_tree_state_reset();
  slice_state_reset();
  trace_state_reset();
  fit_plane_state_reset();
  shell_output_reset();
  mesh_results_reset();
  tool_message_state_reset();
  meshpart_state_reset();
}
