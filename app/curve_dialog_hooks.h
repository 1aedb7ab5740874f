// The parameter dialogs of the curve commands live above the shell: the
// program installs them here at start-up and the curve commands reach them
// through this table. Each answers 1 for OK (values written back) and 0 for
// Cancel (nothing written); a missing dialog counts as Cancel.
#pragma once

#include <cstdint>

// The circle and polygon values, kept for the whole run; the dialogs show
// them and OK stores them. The radius is the circumscribed radius.
struct CurveShapeParams {
  float radius = 50.0f;
  int count = 16;
  float centre_x = 0.0f;
  float centre_y = 0.0f;
  int radius_type = 0;  // polygon extent shown: 0 to 4
  int curve_form = 1;   // 1 plain, 2 B-spline
};
CurveShapeParams& curve_shape_params();
// Back to the values of a fresh start.
void curve_shape_params_reset();

struct CurveDialogHooks {
  int (*circle)() = nullptr;
  int (*polygon)() = nullptr;
  // record may be null; type out (0 profile, 1 section, 2 general); axis in
  // (3 leaves the direction out) and out (0 X, 1 Y, 2 Z); new_shell in and out.
  int (*new_curve)(const int32_t* record, int* type, int* axis, int* new_shell) = nullptr;
  // axis in and out: 1 X, 2 Y, 3 Z.
  int (*axis)(int* axis, const char* caption) = nullptr;
  int (*arc)(int* count, float* centre_x, float* centre_y, float* radius, float* angle0,
             float* angle1) = nullptr;
  int (*spiral)(int* loops, float* height, float* width) = nullptr;
  int (*offset)(float* distance, int* refine) = nullptr;
  // Change curve type: type in and out (1 Profile, 2 Section, 3 Silhouette,
  // 4 General); a locked kind's radio is greyed.
  int (*change_type)(int* type, bool lock_profile, bool lock_section, bool lock_silhouette,
                     bool lock_general) = nullptr;
  // New curve set: type in and out (0 Profile, 1 Section, 2 General); a
  // locked kind's radio is greyed.
  int (*curve_set)(int* type, bool lock_profile, bool lock_section) = nullptr;
  // Curve approximation of kind 1-3: control in and out (1 tolerance, 2
  // number of points) and its fields.
  int (*smoothing)(int kind, int* control, float* deviance, int* points, int* level,
                   float* angle) = nullptr;
  // The point count of a smooth curve sampled anew.
  int (*smooth_points)(int* points) = nullptr;
  // Curve representation: current (1 polyline, 2 curve, 3 spline, 0 none);
  // target as current, shape control 1 Default, 2 Tolerance, 3 Number of
  // points, 4 Refine, 5 Averaging, and the fields, in and out.
  int (*representation)(int current, int* target, int* shape, float* tolerance, int* points,
                        int* averaging) = nullptr;
};
CurveDialogHooks& curve_dialog_hooks();

// Editions 4 and 5 ask the kind of curve set for new curves: the set type
// (0 profile, 1 section, 2 general), the curve kind (0 X, 1 Y, 2 Z) and
// whether a new part is wanted, for the entity or none. 0 when cancelled or
// without the dialog.
int ask_curve_set_kind(const int32_t* entity, int* type, int* kind, int* new_part);
