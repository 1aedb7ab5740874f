// Curves between their three forms, and point chains approximated anew.
// convert_curve_representation turns a curve, or every curve of an object,
// into plain, Bezier or B-spline form by one of five methods; approximate_curves
// smooths polylines into B-spline or Bezier curves or thins them, and samples
// smooth curves back into point chains first. Every converted curve keeps its
// header (name, colour, display state): only listtype and length change. The
// new curves are all made before the model changes, so a refusal (a message
// and null) leaves the model as it was. Points keep the record's layout (2 or
// 3 floats). The settings' dialogs come through curve_op_hooks().
#pragma once

#include <cstdint>
#include <vector>

// Forms as the representation dialog numbers them.
constexpr int kReprPlain = 1, kReprBezier = 2, kReprBspline = 3;
// Representation methods; any other value runs that many averaging passes.
constexpr int kReprConvert = 1, kReprTolerance = 2, kReprCount = 3, kReprRefine = 4;

struct CurveRepresentation {
  int target = kReprBspline;
  int method = kReprConvert;
  float tolerance = 0.01f;
  int count = 10;   // points of method 3
  int passes = 1;   // averaging passes of the other methods
};
// The values of the last representation, kept while the program runs.
CurveRepresentation& curve_representation_settings();

// Approximation modes of approximate_curves.
constexpr int kApproxThin = 1, kApproxBspline = 2, kApproxBezier = 3;

struct CurveApproximation {
  int control = 1;          // 1 thin (tolerance), 2 resample (point count)
  int count = 10;           // points of a resampled polyline, or averaging passes
  int smooth_count = 10;    // points of a smooth curve sampled anew
  int level = 0;
  float tolerance = 0.1f;
  float angle = 0.0f;       // corner angle of Bezier smoothing, degrees
};
CurveApproximation& curve_approximation_settings();

// The dialog form of a curve (1 plain, 2 Bezier, 3 B-spline); 0 for no curve.
int curve_repr_form(const int32_t* curve);

// The record (a curve, or an OBJECT that is not surface-like: message 114
// else) in the target form. fixed = 1 takes B-spline, method 1, tolerance
// 0.01, 10 points, 1 pass without asking; else the representation dialog
// asks. Null on Cancel, when a single curve already has the form (method 1),
// or after a message: 3732 when the method does not apply to a single curve's
// form, 42 when the work buffer cannot hold 60 words a point of a plain curve.
int32_t* convert_curve_representation(int32_t* record, int fixed);

// Mode 1 approximates (thins), 2 makes B-splines, 3 Bezier curves of the
// record's curves; a NODE of one child works on the child. Message 252 above
// OBJECT level. Null on Cancel or refusal; else the record.
int32_t* approximate_curves(int32_t* record, int mode);

// One curve converted into `out` (the curve's header kept); false with the
// message number in *message (0: the curve is skipped). Exposed for the bench.
bool represent_curve(const int32_t* curve, const CurveRepresentation& r, std::vector<int32_t>& out,
                     int* message);
