// The process-wide values of a constant-radius rolling-ball blend: the blend
// kind and sides, the blow-up's settings and section plane, the edge curve
// of the edge variant and the traced curve the surface construction inserts
// positions into. They live in the kernel context.
#pragma once

#include <vector>

struct KernelUVCurve;
struct MarchCurve;

struct BlendState {
  int blend_kind = 0;
  // The last radius check of a variable-radius blend (0: every radius fits).
  int radius_check_code = 0;
  double blend_side_a = 1.0;
  double blend_side_b = 1.0;
  // The blow-up: radius intervals for border stops (0: one), section plane,
  // mode (1 edge start, 2 end start, 3 inner start), trace and dump switches.
  int blow_up_radius_steps = 0;
  double blow_up_plane_point[3] = {0, 0, 0};
  double blow_up_plane_normal[3] = {0, 0, 0};
  int blow_up_mode = 3;
  int blow_up_trace = 0;
  int blow_up_dump = 0;
  int blow_up_saved_window = 0;
  // The edge variant.
  KernelUVCurve* bet_edge_curve = nullptr;
  double bet_curve_low = 0.0;
  double bet_curve_high = 0.0;
  // The surface construction under way.
  MarchCurve* assembling = nullptr;
  // The last run: the step and tolerances the core got (a variable-radius
  // run: the tolerance of its spines and that of its final traces), and the
  // time the bump check took.
  double run_step = 0.0, run_tol1 = 0.0, run_tol2 = 0.0;
  double bump_check_seconds = 0.0;
  // With keep_balls, the last variable-radius run's final-trace balls: the
  // centre and the distance to its contact on the first surface, 4 doubles
  // a ball.
  bool keep_balls = false;
  std::vector<double> balls;
};
