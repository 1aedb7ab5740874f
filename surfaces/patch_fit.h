// The surface fitter behind the patchfit and paramline tools: a bicubic
// Bezier surface through 3D point chains over their principal plane.
//
// The points are parameterised by their projection onto the plane of the
// two largest principal axes (u along the first, v along the second), the
// box of the projections widened on every side by `margin` times its size.
// Degrees 1 and 1 give that plane itself. Otherwise a tensor-product uniform
// B-spline (cubic, or linear in a direction of degree 1: a ruled surface) is
// fitted by least squares with a second-difference smoothing term weighted by
// `smoothing`; its spans are doubled until every point lies within
// `tolerance` of its image on the surface (before each split the same spans
// are tried with a hundredth of the smoothing; at the span limit the
// smoothing gives way step by step). The result is handed over as Bezier
// patches.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

using FitPoint = std::array<double, 3>;
using FitCurve = std::vector<FitPoint>;

struct PatchFitOptions {
  double tolerance = 0.01;
  double smoothing = 0.1;
  double margin = 0.1;  // of the box's size, on every side
  int degree_u = 3;     // 1 or 3
  int degree_v = 3;
  int max_spans = 32;  // per direction
};

// The principal frame of the points and their parameter box.
struct FitFrame {
  FitPoint origin{}, u_axis{}, v_axis{}, normal{};
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;  // the widened box, in model units
};

struct PatchFitResult {
  int patches_u = 0, patches_v = 0;
  // 4 patches_v rows of 4 patches_u points, row after row: patch (i, j) in
  // rows 4j..4j+3 and points 4i..4i+3 of each; neighbouring patches repeat
  // their common row or column.
  std::vector<FitPoint> grid;
  // (u, v) of every point of every curve, in patch units (0..patches_u,
  // 0..patches_v).
  std::vector<std::vector<std::array<double, 2>>> params;
  double max_deviation = 0;  // of the points from their images
  bool within_tolerance = false;
};

// The principal frame of the curves' points, the box widened by margin. False
// when there are fewer than three points or they lie on a line.
bool fit_frame(const std::vector<FitCurve>& curves, double margin, FitFrame* frame);

// Fits the surface. False when the frame cannot be had or the options are not
// usable (degrees other than 1 and 3, a negative tolerance or smoothing).
bool fit_patch_surface(const std::vector<FitCurve>& curves, const PatchFitOptions& options,
                       PatchFitResult* result);

// Whether the closed loop of parameters crosses itself: the curve folds over
// the principal plane, and no surface over that plane holds it.
bool fit_loop_crosses_itself(const std::vector<std::array<double, 2>>& loop);

// Point of the result's Bezier grid at (u, v) in patch units.
FitPoint evaluate_fit(const PatchFitResult& result, double u, double v);

// The two candidate rulings across the frame's box through its centre: the
// line along v (straight in v: degree 1 in v) and the line along u.
void fit_rulings(const FitFrame& frame, FitCurve* along_v, FitCurve* along_u);

// Records: a surface (NODE SURFACE of BEZ_CTRL3 CONTROL rows) of the grid, and
// a 3D polyline (x = v, y = u, z = 0) of each curve's parameters, closed when
// `closed` says so (the first point not repeated).
std::vector<int32_t> fit_surface_record(const PatchFitResult& result);
std::vector<int32_t> fit_param_curve_record(const std::vector<std::array<double, 2>>& params,
                                            bool closed);
// The points of a 3D polyline or polygon record; empty for any other record.
FitCurve fit_curve_points(const int32_t* record);
