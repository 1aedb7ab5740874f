// Silhouettes (parting lines): the curves of one surface on which its normal
// is perpendicular to a view direction d, f(u, v) = (Su x Sv) . d = 0. Start
// points come from zeros of f along iso-parameter lines (scanned on all
// cores, merged in scan order), are filtered, and every branch is traced by
// the marching engine in the two variables (u, v); each traced branch becomes
// a result curve with its parameter curve fitted on the surface.
//
// The run's state (direction, chord tolerance, step callback) lives in the
// kernel context. dump_trace writes its sample file only while the kernel's
// dump switch is on, and then into a new file of the dump folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct KernelResultList;
struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct PatchNet;
struct TerminationPoint;

// Called with the previous and the new curve point after every step.
using SilhouetteStepCallback = void (*)(const double* previous, const double* point);

struct SilhouetteState {
  double direction[3] = {0, 0, 1};
  double chord = 0.0;
  SilhouetteStepCallback step_callback = nullptr;
  KernelSurface* surface = nullptr;
};

// The kernel's dump switch and the folder dump files go to (the program's
// private temporary folder, set by the program; empty: no dumps).
struct KernelDumpState {
  bool on = false;
  std::filesystem::path folder;
  std::vector<std::string> written;  // files written, newest last
};
void set_kernel_dump(bool on, const std::filesystem::path& folder);

// The parting command's entry: 1 at once when direction is null; else the
// clamps (u density [1, 10], v density [2, 8], chord [0.01, 0.5], march
// tolerance [0.001, 0.01], accuracy [1e-6, 1e-4]) and the core in the
// drivers' frame with march_max_step 0.015 for the set-up: the core's result
// (1 no start point, 0 traced), or the kernel error code after
// "\n*** ERROR IN SILHOUTTE: %d\n" with out left empty. The callback is not
// used.
int silhouette_driver(PatchNet* net, const double* direction, double chord, double march_tol, double accuracy,
                      int u_density, int v_density, SilhouetteStepCallback callback, KernelResultList* out);
// The values silhouette_driver runs the core with.
struct SilhouetteInputs {
  double chord, march_tol, accuracy;
  int u_density, v_density;
};
SilhouetteInputs silhouette_clamp(double chord, double march_tol, double accuracy, int u_density, int v_density);

// 1 when no start point survives the filters, else 0 after the marches.
int silhouette_core(PatchNet* net, const double* direction, double a, double b, double c, int u_density,
                    int v_density, SilhouetteStepCallback callback, KernelResultList* out);
// The start points of the two scans (tolerance t = 0.2 b), unfiltered, in
// scan order; made by new_start_point.
TerminationPoint* silhouette_start_points(const KernelSurface* s, const double* d, int u_density, int v_density,
                                          double t, double accuracy);
// The filters of the core in their order; the surviving list.
TerminationPoint* silhouette_filter_starts(const KernelSurface* s, TerminationPoint* list, double c);
// Traces every start; 0.
int silhouette_march(PatchNet* net, KernelSurface* s, TerminationPoint* starts, double a, double b, double c,
                     KernelResultList* out);
// Writes the samples of the surface (x, y, z and the z component of
// Su x Sv) when the dump switch is on; 0.
int dump_trace(const KernelSurface* s, double u0, double u1, double v0, double v1, int steps);

// The engine's callbacks.
void silhouette_value(const double* x, double* f, void* user);
void silhouette_jacobian(const double* x, double* f, double** j, void* user);
void silhouette_hessian(const double* x, double* f, double** j, double*** h, void* user);
void silhouette_prepare(void* user);
[[noreturn]] void silhouette_report_error(int code, void* user);
void silhouette_start_tangent(TerminationPoint* start, void* user);
void silhouette_switch_border(int variable, double value, int direction, void* user);
int silhouette_same_point(const double* x, const double* y, void* user);
void silhouette_store_position(MarchPosition* position, const MarchPosition* previous, void* user);
void silhouette_step_limit(const MarchPosition* last, const double* x, const double* t, const double* s,
                           double unclamped, double* step, void* user);
