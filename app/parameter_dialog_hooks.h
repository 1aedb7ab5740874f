// The parameter questions of the surface deformation and modelling commands
// (taper, bend, twist, stretch, offset, fillet, section placement,
// projection, silhouette, blends, empty block, surface spiral) live above
// the shell: the program installs the dialogs here at start-up. Each entry
// reads the caller's variables for its first values and writes them only on
// OK; it answers 1 for OK and 0 for Cancel. A missing dialog counts as
// Cancel.
//
// The surface cores ask through the shell's surface dialog table
// (core/surface_dialogs.h) and the trimming operations' table
// (model/ops/surface_trim_dialogs.h); route_parameter_questions points those
// entries at this table.
#pragma once

#include <string>
#include <vector>

struct ParameterDialogHooks {
  // Factors x, y, z: the negative one names the taper axis and stays; the
  // other two are written back. centre out: 1 the negative end, 2 the
  // positive end, 3 the fix point; refine in and out.
  int (*ask_taper_params)(float* x, float* y, float* z, int* centre, int* refine) = nullptr;
  // Axes 1 X, 2 Y, 3 Z; the angle in degrees.
  int (*ask_bend_params)(int* around, int* along, float* angle, int* refine) = nullptr;
  // axis in: 1 X, 2 Y, another value Z; centre out as for the taper.
  int (*ask_twist_params)(int axis, float* angle, int* centre, int* refine) = nullptr;
  // Direction 1 X, 2 Y, 3 Z.
  int (*ask_stretch_direction)(int* direction) = nullptr;
  int (*ask_stretch_values)(float* position, float* distance, int* refine) = nullptr;
  // Direction 1 normal, 2 opposite; join -1 (not offered, 0 after OK), 0 or 1.
  int (*ask_offset_surface_params)(int* direction, float* distance, int* join) = nullptr;
  int (*ask_fillet_radius)(float* radius) = nullptr;
  int (*ask_section_placement)(int* number, float* weight) = nullptr;
  // Direction 1 X, 2 Y, 3 Z, 4 polar.
  int (*ask_project_surface_direction)(int* direction) = nullptr;
  // Direction 1 X, 2 Y, 3 Z, 4 view, 5 polar.
  int (*ask_projection_direction)(int* direction) = nullptr;
  int (*ask_silhouette_direction)(int* direction) = nullptr;
  int (*ask_reshape_blend_params)(double* first, double* second) = nullptr;
  int (*ask_gap_fill_tolerance)(float* tolerance) = nullptr;
  int (*ask_intersection_number)(int* number) = nullptr;
  // ready: whether the point is the last one.
  int (*ask_variable_radius)(double* radius, int* ready) = nullptr;
  // Representation 1 faceted, 2 surface.
  int (*ask_empty_block_params)(float* x, float* y, float* z, int* representation) = nullptr;
  int (*ask_surface_spiral_params)(float* tolerance, int* loops) = nullptr;
  // "Assign bounding surface": the names offered after "not defined"; the
  // dialog opens on "not defined" with *method; on OK *name (empty for
  // "not defined") and *method are the choice.
  int (*ask_assign_bounding)(const std::vector<std::string>& names, std::string* name, int* method) = nullptr;
};
ParameterDialogHooks& parameter_dialog_hooks();

// Points the surface cores' questions (the shell's surface dialog table and
// the trimming operations' intersection-number and variable-radius entries)
// at parameter_dialog_hooks(), whose missing entries answer Cancel.
void route_parameter_questions();
