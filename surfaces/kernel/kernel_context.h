// The surface kernel's process-wide state in one place. One kernel operation
// runs at a time; tests put everything back with kernel_context_reset.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "surfaces/kernel/blend_bridge.h"
#include "surfaces/kernel/blend_state.h"
#include "surfaces/kernel/bump_check.h"
#include "surfaces/kernel/bump_march.h"
#include "surfaces/kernel/center_curve.h"
#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/fan_termination.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/rolling_ball.h"
#include "surfaces/kernel/vrb_end_point.h"
#include "surfaces/kernel/segment_chain_fit.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/segment_march.h"
#include "surfaces/kernel/silhouette.h"
#include "surfaces/kernel/spine_section_march.h"
#include "surfaces/kernel/vrb_spine_march.h"

struct SvdWorkspace;
struct LuWorkspace;
struct LineWorkspace;
struct FrprmnWorkspace;
struct RefineWorkspace;

using KernelFunction = double (*)(double* x);
using KernelFunctionGradient = double (*)(double* x, double* gradient);

struct KernelContext {
  // Memory chains and markers.
  KernelChain default_chain;  // current outside any operation
  KernelChain* current_chain = &default_chain;
  int current_marker_id = 1;
  std::vector<int> markers;  // defined ids, newest last
  int marker_counter = 0;
  std::FILE* trace_stream = nullptr;
  // The kernel's log: progress lines of long fits (null: none).
  std::FILE* log_stream = nullptr;
  bool trace_dump = false;
  const KernelChain* trace_filter = nullptr;
  // Called by numerical_error with code 1: kernel_memory_error while an
  // operation driver runs; null outside (the error then leaves uncaught).
  void (*kernel_fatal_handler)(int code) = nullptr;
  bool driver_running = false;

  // Numeric arrays and the workspaces of the dense numerics.
  KernelChain numeric_chain;
  SvdWorkspace* svd_current = nullptr;
  LuWorkspace* lu_current = nullptr;
  LineWorkspace* line_current = nullptr;
  int line_n = 0;
  KernelFunction line_f = nullptr;
  KernelFunctionGradient line_fdf = nullptr;
  FrprmnWorkspace* frprmn_current = nullptr;

  // Binomial table: rows 0 .. pascal_rows - 1, on the chain current when built.
  double** pascal = nullptr;
  int pascal_rows = 0;
  bool vrb_pascal_built = false;

  // Surface evaluation: the patch-window flag (cleared by every operation at
  // its start) and the unit normal and its u and v derivatives that the
  // offset evaluators leave behind.
  int patch_window = 0;
  double offset_normal[3][3] = {};
  // The kernel message buffer (surface file reader).
  std::string message;

  // Newton refinement: the current workspace and the solve under way (its
  // callbacks and data, for the line function).
  RefineWorkspace* refine_current = nullptr;
  const void* refine_solve = nullptr;

  // The bounded least-squares search under way (for its value function).
  const void* distmin_solve = nullptr;
  // The marching engine and its installed problem.
  MarchEngine march;
  // The configuration of the march clients.
  MarchClientState march_client;
  // The end-point marches of variable-radius blends.
  VrbEndState vrb_end;
  // The rolling-ball march.
  RollingBallState rolling_ball;
  // The bump march.
  BumpState bump;
  // The gap bridge under way.
  BridgeState bridge;
  // The fan termination and plane-curve point solvers.
  FanPointState fan_point;
  // The segment chain fit under way and its hooks.
  SegmentFitState segment_fit;
  // The blend section chain fit, its standard section fillers and the
  // segment march of parameter curves.
  SectionFitState section_fit;
  BlendSectionState blend_sections;
  SegmentMarchState segment_march;
  // The spine march of variable-radius blends and its point solve.
  VrbSpineState vrb_spine;
  // The spine cross-section march.
  SccbState sccb;
  // The centre-curve march of the curve blend.
  CenterCurveState center_curve;

  // Debug drawing.
  DebugDrawState debug_draw;
  // The dump switch and folder.
  KernelDumpState dump;
  // The silhouette run.
  SilhouetteState silhouette;
  // The bump check's parameter tables.
  BumpCheckState bump_check;
  // The constant-radius blend.
  BlendState blend;
};

// The calling thread's context: one per thread, so that tasks of a kernel
// operation on other cores have their own workspaces. Inline: the evaluators
// and line searches ask for it at every step.
inline KernelContext& kernel_context() {
  static thread_local KernelContext context;
  return context;
}
// Frees the default and numeric chains, forgets markers, workspaces and tables.
void kernel_context_reset();
