// What the curve operations of model/ops need from the user interface: picks
// in the view, their dialogs and the start-point marker. The commands install
// the real ones; unset entries answer as a cancelled pick or dialog does.
#pragma once

#include <cstdint>

struct CurveRepresentation;
struct CurveApproximation;

struct CurveOpHooks {
  // Index (1-based) of the control point of the curve the user clicks, after
  // the prompt (a status message number); 0 when cancelled or nothing hit.
  int (*pick_curve_point)(const int32_t* curve, int prompt) = nullptr;
  // The curve of the set nearest the user's click (never `excluded`); null
  // when cancelled, or after message 2231 when no curve lies near the click.
  int32_t* (*pick_curve)(int32_t* set, const int32_t* excluded, int prompt) = nullptr;
  // The change-type dialog: 1 curve set, 2 section set, 3 silhouette set,
  // 4 profile; the flags say which kinds the part holds already. 0 on Cancel.
  int (*choose_set_type)(int preselect, bool has_dproj, bool has_section, bool has_sproj) = nullptr;
  // The start-point marker at a model point (null: no marker).
  void (*show_start_marker)(const float point[3]) = nullptr;
  // The representation dialog: the curve's form (1 plain, 2 Bezier, 3
  // B-spline; 0 for a set) and the values in and out. 0 on Cancel.
  int (*ask_representation)(int current, CurveRepresentation* r) = nullptr;
  // The approximation dialog of mode 1-3; `smooth` for B-spline or Bezier
  // input, which asks only the point count. Values in and out; 0 on Cancel.
  int (*ask_approximation)(int mode, bool smooth, CurveApproximation* a) = nullptr;
  // Redraws the views after a pick showed a curve in red.
  void (*redraw)(const char* reason) = nullptr;
};

CurveOpHooks& curve_op_hooks();
