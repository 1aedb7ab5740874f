// The marching problem: a curve of n variables x[1..n] tied by n - 1
// equations F(x) = 0, traced by the one marching engine of the kernel. This
// is the contract between the engine and a solver: the records of a traced
// curve, the callback slots a solver installs, the per-variable bounds and
// flags it fills, the settings, and the tolerance sets that turn m_eps and
// m_peps into the engine's working tolerances.
//
// The engine state is one object in the kernel context; one march runs at a
// time. Vectors handed to callbacks are 1-based.
//
// A solver: sets march_max_step; calls its tolerance set; march_set_auto_peps;
// installs the mandatory slots (and march_tolerance_set, march_user);
// march_init(n); installs the optional slots; march_curve per start point;
// march_free_workspace. After a kernel error exit: march_abandon.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "surfaces/kernel/continuation.h"
#include "surfaces/kernel/end_condition.h"
#include "surfaces/kernel/newton_refine.h"

struct KernelSurface;
struct MarchCurve;

// Flags of a traced position.
constexpr int kPosTermination = 0x1000000;    // start position, or stopped at a termination point
constexpr int kPosClosed = 0x10000000;         // back at the start point (with kPosTermination)
constexpr int kPosGlobalBorder = 0x4000000;    // ended at a global border of the domain
constexpr int kPosSingular = 0x8000000;        // singular point
constexpr int kPosBorderCrossed = 0x2000000;   // a patch border was crossed here
constexpr int kPosMarkedCrossing = 0x800000;   // the crossing variable carries kVarMarkCrossing
constexpr int kPosInserted = 0x20000000;       // inserted by InPos

// Flags of march_var_flags.
constexpr int kVarNotLength = 0x40000000;      // not a length variable
constexpr int kVarPatchBorders = 0x20000000;   // crossing a patch border switches the interval
constexpr int kVarPeriodic = 0x10000000;       // a global bound wraps to the other one
constexpr int kVarMarkCrossing = 0x4000000;    // a crossing marks the new position
constexpr int kVarPointTol = 0x8000000;        // compared with m_peps by generic same-point tests

// Step flags (the result of check_step and of march_curve).
constexpr int kStepBorder = 0x1;       // a patch border was crossed; the march goes on
constexpr int kStepGlobal = 0x2;       // a variable reached a global bound
constexpr int kStepClosed = 0x4;       // back at the start point
constexpr int kStepEndPoint = 0x8;     // another termination point was reached
constexpr int kStepAbort = 0x10;       // march aborted
constexpr int kStepSingular = 0x20;    // singular point on the step
constexpr int kStepHalve = 0x40;       // suspicious step: halve and retry
constexpr int kStepMarked = 0x80;      // the crossed variable carries kVarMarkCrossing

// Singularity classes of ANAL_SING.
constexpr unsigned char kSingRegular = 0;
constexpr unsigned char kSingTouchingPoint = 1;
constexpr unsigned char kSingTouchingCurve = 2;
constexpr unsigned char kSingCrossing = 3;
constexpr unsigned char kSingSuperflat = 255;
constexpr unsigned char kSingIndefinite = 254;

// Constant settings.
constexpr double march_peps_min = 1e-12;
constexpr double march_peps_max = 1.0;
constexpr double march_chord_floor = 1e-15;   // times march_max_step
constexpr double march_border_factor = 0.001;
constexpr double march_border_cap = 0.001;
constexpr double march_refine_min = 1e-15;
constexpr double march_sv_default = 5e-5;
constexpr double march_peps_factor_default = 20.0;

// One traced point. Record and arrays are one block from the driver's chain;
// the arrays are 1-based (element 0 unused).
struct MarchPosition {
  MarchPosition* next = nullptr;
  double* x = nullptr;              // 1..n
  double* tangent_out = nullptr;    // 1..n, unit tangent leaving the point in list order
  double* tangent_in = nullptr;     // 1..n, tangent arriving at the point
  double* curvature_out = nullptr;  // 1..n, null unless curvature storing was on
  double* curvature_in = nullptr;   // 1..n, null unless curvature storing was on
  double offset = 0.0;              // the solver's offset value (blend radius, else 0)
  double m_peps = 0.0;              // m_peps when the position was made
  double solver[18] = {};           // filled by march_fill_position
  int flags = 0;
  int n = 0;
};

// The result of one march; released by its owner with free_march_curve.
struct MarchCurve {
  MarchCurve* next = nullptr;
  MarchPosition* first = nullptr;
  MarchPosition* last = nullptr;
  void* solver_pointer[2] = {nullptr, nullptr};  // the two surfaces of an intersection or blend
  int solver_int[2] = {0, 0};
  double m_eps = 0.0;                            // set by the solver after the march; read by InPos
  int reserved = 0;
  int count = 0;
  unsigned char closed = 0;
};

// Start and end points built by the solvers.
struct TerminationPoint {
  TerminationPoint* next = nullptr;
  int solver_int = 0;
  double solver_data[4] = {};
  double* x = nullptr;        // 1..n
  double* tangent = nullptr;  // 1..n
  void* solver_field[3] = {nullptr, nullptr, nullptr};
  unsigned char go_on = 0;      // the march passes through instead of stopping
  unsigned char used = 0;       // reached or marched from
  unsigned char sing_class = 0; // from ANAL_SING: 0 regular
};

// Callback slots. Every one gets the problem's user data (march_user).
using MarchValues = RefineFunction;    // (x, F[1..n-1], user)
using MarchJacobian = RefineJacobian;  // (x, F, J[1..n-1][1..n], user)
using MarchHessian = RefineHessian;  // (x, F, J, H[1..n-1][1..n][1..n], user)
using MarchPrepare = void (*)(void* user);
using MarchFinish = void (*)(MarchCurve* curve, void* user);
using MarchReportError = void (*)(int code, void* user);
using MarchSamePoint = int (*)(const double* x, const double* y, void* user);
using MarchFillPosition = void (*)(MarchPosition* position, const MarchPosition* previous, void* user);
using MarchStartTangent = void (*)(TerminationPoint* start, void* user);
using MarchToleranceSet = void (*)(double m_eps, double m_peps);
// Variable index 0-based, direction -1, 0 or +1; sets march_border_low/high.
using MarchSwitchBorder = void (*)(int variable, double value, int direction, void* user);
using MarchStepHook = void (*)(const MarchPosition* last, const double* x, const double* t, const double* w,
                               double unclamped, double* step, void* user);
using MarchAdjustPosition = void (*)(double* x, void* user);
using MarchStopTest = int (*)(const MarchPosition* last, void* user);
// The sharp-corner check after a step that switched patch borders; gets the
// step's border-switch record (2 bits per variable).
using MarchCornerCheck = void (*)(std::uint64_t border_record, void* user);

// The engine: problem slots, per-variable data, settings, the SXS problem's
// state and the march under way.
struct MarchEngine {
  int initialised = 0;
  int march_dimension = 0;

  // Mandatory slots (kept across marches until overwritten).
  MarchValues march_eval_values = nullptr;
  MarchJacobian march_eval_jacobian = nullptr;
  MarchHessian march_eval_hessian = nullptr;
  MarchPrepare march_prepare = nullptr;
  MarchFinish march_finish = nullptr;
  MarchReportError march_report_error = nullptr;
  MarchSamePoint march_same_point = nullptr;
  MarchFillPosition march_fill_position = nullptr;
  MarchStartTangent march_start_tangent = nullptr;
  MarchToleranceSet march_tolerance_set = nullptr;
  MarchSwitchBorder march_switch_border = nullptr;
  void* march_user = nullptr;
  // Optional slots, cleared by march_init.
  MarchStepHook march_step_hook = nullptr;
  MarchAdjustPosition march_adjust_position = nullptr;
  MarchStopTest march_stop_test = nullptr;
  // Run after border switches while march_corner_check is on (kept by march_init).
  MarchCornerCheck march_corner_check_step = nullptr;

  // Per-variable data, indexed 0..n-1 (march_bounds1 is the same table 1-based).
  RefineBound* march_bounds = nullptr;
  RefineBound* march_bounds1 = nullptr;
  int* march_var_flags = nullptr;
  double march_border_low = 0.0;
  double march_border_high = 0.0;

  // Settings and working tolerances.
  double m_eps = 0.0;
  double m_peps = 0.0;
  double march_requested_peps = 1e10;
  double march_max_step = 0.0;
  double march_chord_tol = 0.0;
  double march_turn_tol = 0.2;
  double march_sv_tol = march_sv_default;
  double march_border_tol = 0.0;
  double march_end_radius = 0.0;
  double march_refine_tol = 0.0;
  double march_refine_floor = 0.0;
  double march_cond_tol = march_sv_default;
  double march_chord_peps = 0.0;
  double march_peps_factor = march_peps_factor_default;
  double march_eps_factor = march_peps_factor_default;
  int march_auto_peps = 1;
  int march_max_halvings = 12;
  int march_corner_check = 0;
  int march_inpos_method = 1;
  int store_curvature = 0;

  // Diagnostics: the switch word (bit 0x1 general, 0x2 appends, 0x4 end
  // conditions, 0x8 termination points, 0x20 directions and step checks,
  // 0x80 normal end), its stream (null: standard output) and four switches.
  int march_trace = 0;
  std::FILE* march_trace_file = nullptr;
  int trace_peps = 0;
  int trace_inpos = 0;
  int trace_anal_sing = 0;
  int trace_positions = 0;
  double machine_eps = 0.0;

  // The surface-surface intersection problem.
  KernelSurface* sxs_surface_a = nullptr;
  KernelSurface* sxs_surface_b = nullptr;
  double sxs_blend_radius = 0.0;
  int sxs_blend_mode = 0;
  KernelSurface* sxs_released_surface = nullptr;  // cleared by march_init
  int sxs_saved_window = 0;
  double** sxs_refine_jacobian = nullptr;

  // Workspaces of the continuation steps and the refinement (numeric chain).
  CorrectorWorkspace* corrector_ws = nullptr;
  PredictorWorkspace* predictor_ws = nullptr;
  PredictorWorkspace* sing_predictor_ws = nullptr;
  LocateSingWorkspace* locate_ws = nullptr;
  CheckmarchWorkspace* checkmarch_ws = nullptr;
  DistminWorkspace* distmin_ws = nullptr;
  RefineWorkspace* refine_ws = nullptr;
  double** jacobian = nullptr;   // 1..n x 1..n
  double*** hessian = nullptr;   // 1..n x 1..n x 1..n

  // The march under way (driver's chain, one block made by march_init
  // besides the positions). Vectors are 1..n.
  void* engine_block = nullptr;
  MarchPosition* current = nullptr;  // x and t of the march
  double* accepted = nullptr;
  double* f = nullptr;
  double* w = nullptr;
  double* sing_root = nullptr;
  double* sing_tangent1 = nullptr;
  double* sing_tangent2 = nullptr;
  double* secondary = nullptr;
  double* insert_direction = nullptr;
  double* insert_mid = nullptr;
  double* located = nullptr;
  double* work = nullptr;
  EndCondition* lower_border = nullptr;  // 0..n-1, the variables' BORDER conditions
  EndCondition* upper_border = nullptr;  // 0..n-1
  int* var_marks = nullptr;               // 0..n-1
  EndCondition* conditions = nullptr;
  // The index of the march's ENDPNT conditions while it runs (null: none).
  EndPointIndex* endpoint_index = nullptr;
  MarchPosition* first = nullptr;
  MarchPosition* last = nullptr;
  int count = 0;
  MarchPosition* forward_last = nullptr;
  MarchPosition* old_first = nullptr;
  int backward = 0;
  int near_start = 0;
  int direction_count = 0;
  double step = 0.0;
  double unclamped_step = 0.0;
  int step_flags = 0;
  std::uint64_t border_record = 0;
  int crossing_variable = -1;
  int ending_variable = -1;
  int singular = 0;
  TerminationPoint* start = nullptr;
  double chord[2] = {0.0, 0.0};
};

MarchEngine& march_engine();

// Tolerance sets (m_eps, m_peps): store m_eps and march_requested_peps, clamp
// m_peps and derive the working tolerances. A solver calls its set itself and
// installs it in march_tolerance_set.
void march_tol_standard(double m_eps, double m_peps);
void march_tol_intersection(double m_eps, double m_peps);
void march_tol_on_surface(double m_eps, double m_peps);
void march_tol_planar(double m_eps, double m_peps);
void march_tol_blend(double m_eps, double m_peps);
void march_tol_wide(double m_eps, double m_peps);
void march_tol_pab(double m_eps, double m_peps);
void march_tol_tight(double m_eps, double m_peps);
void march_tol_inpos(double m_eps, double m_peps);
// The sets of the blend marches by the names their marches use: the same
// functions, so a set is still known by its identity.
inline constexpr MarchToleranceSet march_set_tolerances_spine = march_tol_blend;
inline constexpr MarchToleranceSet march_set_tolerances_bump = march_tol_standard;
inline constexpr MarchToleranceSet march_set_tolerances_sccb = march_tol_standard;
inline constexpr MarchToleranceSet march_set_tolerances_segment = march_tol_wide;

// The working tolerances that the tolerance sets and march_estimate_peps
// write: those of the sets, the variables' step tolerances, the chord record
// and the detection tolerances of the end conditions in force.
struct MarchTolerances {
  double m_eps = 0, m_peps = 0, requested_peps = 0, chord_tol = 0, turn_tol = 0, sv_tol = 0, cond_tol = 0,
         border_tol = 0, end_radius = 0, refine_tol = 0, refine_floor = 0, chord_peps = 0;
  double chord[2] = {0, 0};
  std::vector<double> bound_tols;   // march_bounds[0 .. n - 1].tol
  std::vector<double> detect_tols;  // along the condition list
};
MarchTolerances march_save_tolerances();
// Puts the kept tolerances back; the variables and the condition list must
// be those they were kept from.
void march_restore_tolerances(const MarchTolerances& t);

// Makes the engine's workspaces for n variables (releasing earlier ones
// first), clears the optional slots and sxs_released_surface; 0.
int march_init(int n);
// Releases everything march_init made; clears march_corner_check.
int march_free_workspace();
// After an error exit: releases the numeric-chain workspaces only (the rest
// went with the driver's chain); clears the initialised state.
int march_abandon();

int march_set_auto_peps(int flag);
int march_get_auto_peps();
void march_scale_peps_factor(double x);
void march_scale_eps_factor(double x);
int march_set_max_halvings(int k);
void march_enable_corner_check();
// Switches curvature arrays of new positions on or off; the previous flag.
int march_store_curvature(int flag);
