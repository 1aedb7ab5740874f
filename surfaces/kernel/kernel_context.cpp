#include "surfaces/kernel/kernel_context.h"

void kernel_context_reset() {
  KernelContext& k = kernel_context();
  free_chain(&k.default_chain);
  free_chain(&k.numeric_chain);
  k.current_chain = &k.default_chain;
  k.current_marker_id = 1;
  k.markers.clear();
  k.marker_counter = 0;
  k.trace_stream = nullptr;
  k.trace_dump = false;
  k.trace_filter = nullptr;
  k.kernel_fatal_handler = nullptr;
  k.driver_running = false;
  k.svd_current = nullptr;
  k.lu_current = nullptr;
  k.line_current = nullptr;
  k.line_n = 0;
  k.line_f = nullptr;
  k.line_fdf = nullptr;
  k.frprmn_current = nullptr;
  k.pascal = nullptr;
  k.pascal_rows = 0;
  k.vrb_pascal_built = false;
  k.patch_window = 0;
  for (double* v : k.offset_normal) v[0] = v[1] = v[2] = 0;
  k.message.clear();
  k.refine_current = nullptr;
  k.refine_solve = nullptr;
  k.distmin_solve = nullptr;
  k.march = MarchEngine{};
  k.march_client = MarchClientState{};
  k.vrb_end = VrbEndState{};
  k.rolling_ball = RollingBallState{};
  k.bump = BumpState{};
  k.bridge = BridgeState{};
  k.fan_point = FanPointState{};
  k.segment_fit = SegmentFitState{};
  k.section_fit = SectionFitState{};
  k.blend_sections = BlendSectionState{};
  k.segment_march = SegmentMarchState{};
  k.vrb_spine = VrbSpineState{};
  k.sccb = SccbState{};
  k.debug_draw = DebugDrawState{};
  k.dump = KernelDumpState{};
  k.silhouette = SilhouetteState{};
  k.bump_check = BumpCheckState{};
}
