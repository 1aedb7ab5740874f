// The mesh kernel's program-wide state, and one reset for all of it.
//
// - MeshKernelState (kernel_values.h): the point tolerance and model size (tolerance.h),
//   the error-filter and repair settings (errors.h), the error distance and
//   minimum size of the intersection tests (tritri.h);
// every other value is defined next to the code that uses it:
// - the kernel values, the tool hooks, the mesh-context handle table and the
//   simulated allocation failure (mesh_context.h);
// - the run states of topology (topology.h), hole filling (holes.h),
//   retriangulation (refine.h), box-tree removal (util/boxtree.h), slicing
//   (sections.h), tracing (trace.h), plane fitting (predicates.h);
// - the result counters of shell output (shell_output.h) and of the mesh
//   results (mesh_results.h);
// - the repair tool's verbosity and name (tool_messages.h) and the separation
//   tool's run state (mesh_read.h).
#pragma once

#include "mesh/kernel_values.h"

// Puts every value listed above back to its start state; contexts still alive are
// forgotten by the handle table (their handles find nothing afterwards).
void mesh_state_reset();
