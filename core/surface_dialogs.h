// What the surface commands ask of the user: their dialogs, and the view of
// the active pane. The dialog library and the view install these as part of
// the shell services (core/shell.h); until then the headless ones answer as
// quiet mode does: every preset taken and OK (or "Done") pressed, and a view
// made of the core's pane state.
#pragma once

#include <cstdint>
#include <string>

// The active pane as the surface commands see it.
struct ActivePaneView {
  float direction[3] = {0, 0, 1};  // camera eye minus target
  // Standard view of the pane: 0 back (-X), 1 left (-Y), 2 bottom (-Z),
  // 3 front (+X), 4 right (+Y), 5 top (+Z); -1 none.
  int standard_view = -1;
  float viewport[4] = {0, 0, 1, 1};  // x0, y0, x1, y1 in window pixels
  float world[4] = {0, 0, 1, 1};     // the view's world window over it
};

struct SurfaceDialogs {
  // "Extrude Surface from Curve": method 1 Graphic (offered only when
  // graphic_allowed) or 2 Numeric; side 1 "From curve", 2 "Through curve";
  // caps 0 none, 1 simple, 2 complex (shown when >= 0; the simple and complex
  // choices disabled when faceted is 2); faceted (shown when >= 0); delete
  // surfaces (shown when >= 0). Hidden values come back 0, a shown faceted
  // of 2 as 1. 1 OK, 0 Cancel.
  int (*extrude_surface_dialog)(int* method, int graphic_allowed, int* side, int* caps,
                                int* faceted, int* delete_surfaces);
  // Direction 1 x, 2 y, 3 z or (when the preset is 4) 4 the normal, and the
  // distance. 1 OK, 0 Cancel.
  int (*extrude_direction_dialog)(int* direction, float* distance);
  // "Silhouette direction": axis 1 X, 2 Y, 3 Z. 1 OK, 0 Cancel.
  int (*run_silhouette_direction_dialog)(int* axis);
  // The active pane's camera, standard view and windows.
  void (*active_pane_view)(ActivePaneView& out);
  // "Surface Build": one page per value of 0 or more (section scaling 1 One
  // direction / 2 Two directions, end caps 1 Simple / 2 Complex, faceted,
  // refine, orientation 0 Projective / 1 Principal, section at 0 Center /
  // 1 Fix point); the spin in degrees always. Hidden values come back 0.
  // 1 OK, 0 Cancel.
  int (*run_surface_build_dialog)(int* caps, int* faceted, int* refine, int* scaling,
                                  int* orientation, int* section_at, float* spin);
  // "Pipe": the scale, and the faceted, end caps and refine pages for values
  // of 0 or more (hidden ones come back 0). 1 OK, 0 Cancel.
  int (*run_pipe_dialog)(float* scale, int* caps, int* faceted, int* refine);
  // "Build" after each build: "Next >>" with Mirror (1) or Rotate (2),
  // "<< Back" (-1; disabled after a last state of 0 or -1), "Done" (3) and,
  // with the silhouette variant, "Apply Silhouette" (4). 1 with the state;
  // 0 when closed otherwise.
  int (*run_build_step_dialog)(int last_state, int* state);
  int (*run_build_step_dialog_silhouette)(int last_state, int* state);
  // An axis chooser titled `title`: axis 1 x, 2 y, 3 z in and out.
  int (*ask_axis)(int* axis, const char* title);
  // "Taper" along axis (1 x, 2 y, 3 z): the two cross-axis factors in axis
  // order, the fix choice (1 axis minimum, 2 axis maximum, 3 fix point) and
  // the refine flag.
  int (*taper_dialog)(int axis, float* factor1, float* factor2, int* fix, int* refine);
  // "Twist" about axis (1 x, 2 y, 3 z): the angle in degrees, the fix choice
  // and the refine flag.
  int (*twist_dialog)(int axis, float* degrees, int* fix, int* refine);
  // "Bend": "Bend around" and "Bend along" (1 x, 2 y, 3 z), "Bend degrees",
  // "Refine".
  int (*bend_dialog)(int* around, int* along, float* degrees, int* refine);
  // "Stretch direction": the axis.
  int (*stretch_direction_dialog)(int* axis);
  // "Stretch values": "Position", "Distance", "Refine".
  int (*stretch_values_dialog)(float* position, float* distance, int* refine);
  // "Rotate surface": "Direction" (1 x, 2 y, 3 z), "Center at" (0 "Axis",
  // 1 "Fixpoint") and "Create faceted" (shown when not 0: unchecked for a
  // negative value, checked and locked for 2; a hidden 0 stays 0).
  int (*rotate_surface_dialog)(int* axis, int* centre, int* faceted);
  // "Skin": "Intepolation method" (1 "B-spline", 2 "Bezier") and "Create
  // faceted".
  int (*skin_surface_dialog)(int* method, int* faceted);
  // "Section number" and "Section weight".
  int (*section_parameters_dialog)(int* number, float* weight);
  // "Surface Curve Settings": item mode 0 Distance, 1 Count (both disabled
  // in mode 2, a single point), the distance and the count, placement 0 "At
  // fix point", 1 "Bottom depth" and the depth. 1 OK, 0 Cancel.
  int (*run_surface_curve_settings_dialog)(int* mode, float* distance, int* count, int* placement,
                                           float* depth);
  // "Project to surface": the part's name and the surface's number in it.
  int (*project_surface_name_dialog)(std::string* part, int* number);
  // "Project to Surface": direction 1 X-axis, 2 Y-axis, 3 Z-axis, 4 Normal.
  int (*projection_direction_dialog)(int* direction);
  // "Projection method": 1 Orthogonal, 2 Towards z-axis, 3 Towards fixpoint.
  int (*projection_method_dialog)(int* method);
  // The direction curves are projected onto a surface: 1 x, 2 y, 3 z, 4 the
  // view direction, 5 from the curve's fix point.
  int (*ask_intersection_direction)(int* direction);
  // "Fillet": the "Radius".
  int (*run_fillet_radius_dialog)(float* radius);
  // "Offset Surface": "Offset distance", "Offset direction" 1 "Normal
  // (outside)" / 2 "Opposite (inside)", and "Join surfaces" when join >= 0
  // (a hidden join comes back 0).
  int (*run_offset_surface_dialog)(int* direction, float* distance, int* join);
  // "Refine": "Crosswise" and "Lenghtwise" in "Refine direction" (0 or 1).
  int (*run_refine_levels_dialog)(int* crosswise, int* lengthwise);
  // "Refine surfaces": 1 "All surfaces" / 2 "Large patches only", and the
  // "Maximum patch size".
  int (*run_group_refine_dialog)(int* mode, float* size);
  // "Extend": the "Distance" and, when *direction is 0 on entry, "Direction"
  // 0 Crosswise / 1 Lengthwise.
  int (*run_extend_dialog)(float* distance, int* direction);
  // "Surface spiral": "Loops" and "Tolerance".
  int (*run_surface_spiral_dialog)(float* tolerance, int* loops);
  // "Reshape Blend": the two tangent factors of a blend surface.
  int (*run_blend_factors_dialog)(float* factor1, float* factor2);
  // "Empty block": "Block size" X, Y, Z and "Representation" 1 Faceted /
  // 2 Surface.
  int (*run_empty_block_dialog)(float* x, float* y, float* z, int* representation);
};

SurfaceDialogs surface_dialogs_headless();

// Entry points with the names the surface commands use.
int extrude_surface_dialog(int* method, int graphic_allowed, int* side, int* caps, int* faceted,
                           int* delete_surfaces);
int extrude_direction_dialog(int* direction, float* distance);
int run_silhouette_direction_dialog(int* axis);
ActivePaneView active_pane_view();
int run_surface_build_dialog(int* caps, int* faceted, int* refine, int* scaling, int* orientation,
                             int* section_at, float* spin);
int run_pipe_dialog(float* scale, int* caps, int* faceted, int* refine);
int run_build_step_dialog(int last_state, int* state);
int run_build_step_dialog_silhouette(int last_state, int* state);
int ask_axis(int* axis, const char* title);
int taper_dialog(int axis, float* factor1, float* factor2, int* fix, int* refine);
int twist_dialog(int axis, float* degrees, int* fix, int* refine);
int bend_dialog(int* around, int* along, float* degrees, int* refine);
int stretch_direction_dialog(int* axis);
int stretch_values_dialog(float* position, float* distance, int* refine);
int rotate_surface_dialog(int* axis, int* centre, int* faceted);
int skin_surface_dialog(int* method, int* faceted);
int section_parameters_dialog(int* number, float* weight);
int run_surface_curve_settings_dialog(int* mode, float* distance, int* count, int* placement,
                                      float* depth);
int project_surface_name_dialog(std::string* part, int* number);
int projection_direction_dialog(int* direction);
int projection_method_dialog(int* method);
int ask_intersection_direction(int* direction);
int run_fillet_radius_dialog(float* radius);
int run_offset_surface_dialog(int* direction, float* distance, int* join);
int run_refine_levels_dialog(int* crosswise, int* lengthwise);
int run_group_refine_dialog(int* mode, float* size);
int run_extend_dialog(float* distance, int* direction);
int run_surface_spiral_dialog(float* tolerance, int* loops);
int run_blend_factors_dialog(float* factor1, float* factor2);
int run_empty_block_dialog(float* x, float* y, float* z, int* representation);
