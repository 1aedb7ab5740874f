#include "commands/surface_reshape_commands.h"

#include <cstdint>

#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "curves/record_state_tests.h"
#include "model/model_list.h"
#include "model/ops/empty_block.h"
#include "model/ops/surface_split_spiral.h"
#include "surfaces/blend_reshape.h"
#include "surfaces/surface_reshape.h"

namespace {

int32_t* refine_core(int32_t* record) { return refine_surface(record, 1); }

// The large-model question (when asked for), then the command.
void run_reshape(const CurveCommand& c, bool large) {
  if (!current_node || (large && !large_model_question())) return;
  run_curve_command(c);
}

}  // namespace

void OnSurfaceOffset() {
  run_reshape({40353, "Offset Surface", "Sorry, surface offset operation unfinished", offset_surface,
               "OnSurfaceOffset"},
              true);
}

void OnSurfaceExtend() {
  run_reshape({40354, "Extend", "Sorry, surface extend operation unfinished", extend_surface, "OnSurfaceExtend"},
              true);
}

void OnSurfaceRefine() {
  run_reshape({40356, "Refine", "Sorry, refine operation unfinished", refine_core, "OnSurfaceRefine"}, true);
}

void OnSurfaceFillet() {
  run_reshape({40367, "Fillet", "Sorry, fillet operation unfinished", fillet_surface, "OnSurfaceFillet"}, true);
}

void OnSurfaceSplit() {
  run_reshape({40426, "Split Surface", "Sorry, surface split operation unfinished", split_surface_at_pick,
               "OnSurfaceSplit"},
              true);
}

void OnCurveSurfSpiral() {
  run_reshape({40427, "Surface Spiral", "Sorry, surface spiral operation unfinished", surface_spiral,
               "OnCurveSurfSpiral"},
              false);
}

void OnReshapeBlend() {
  run_reshape({40329, "Reshape Blend", "Sorry, reshape blend operation unfinished", reshape_blend, "OnReshapeBlend"},
              true);
}

void OnEmptyBlock() {
  run_reshape({40243, "Empty Block", "Sorry, empty block operation unfinished", create_empty_block, "OnEmptyBlock"},
              true);
}

bool surface_reshape_enabled() { return plain_current_single(true); }

bool reshape_blend_enabled() {
  return surface_reshape_enabled() && is_surface_record(model_node_entity(current_node));
}
