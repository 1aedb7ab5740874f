// VDA-FS reading library: kept CURVE, FACE/CONS and SURF elements turned into
// geometry through caller callbacks, without knowing the caller's model.
// Segment polynomials run over a local parameter from 0 at a segment's first
// breakpoint to 1 at its next.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "VDA/ktxt.h"

// Result codes.
enum : int {
  VDA_CONVERT_OK = 0,
  VDA_CONVERT_NO_MEMORY = 1,
  VDA_CONVERT_STOPPED = 3,  // a callback stopped, or a malformed segment
  VDA_CONVERT_SYNTAX = 5,
};

struct VdaCurveConverter {
  // Answers 0 to stop. params holds the n + 1 parameter tokens.
  std::function<int(const std::string& name, int n, const VdaToken* params)> begin_curve;
  // Answers non-zero for success.
  std::function<int()> end_curve;
  // Answers 0 to stop, 2 to convert the segment, anything else to skip it.
  std::function<int(int order, const VdaToken* coefficients)> begin_segment;
  std::function<int()> end_segment;  // 0 stops
  std::function<int(double t, double x, double y, double z)> point;  // 0 stops
  // Four control values per coordinate of a cubic Bezier segment; 0 fails.
  std::function<int(const double x[4], const double y[4], const double z[4])> bezier;
  int mode = 2;                // 1 uniform sampling, 2 adaptive
  int points_per_order = 0;    // uniform sampling; 0 means 2
  double tolerance = 0.1;      // adaptive sampling
};

struct VdaTrimConverter {
  std::function<int()> begin_loop;                                   // 0 stops
  std::function<int(int count, const double* uv)> add_points;        // 0 fails
  std::function<int()> end_loop;                                     // 0 stops
  int points_per_order = 0;  // uniform sampling; 0 means 4
};

int vda_convert_curve(VdaElement& curve, const VdaCurveConverter& converter,
                      const VdaContext* context = nullptr);
int vda_convert_face(VdaElement& face, const VdaNameTable& names, const VdaTrimConverter& converter,
                     const VdaContext* context = nullptr);

// A SURF element's data: breakpoints and the power coefficients of each patch.
struct VdaPatch {
  int ku = 0, kv = 0;  // orders in s and t
  // Coefficient (a, b) of coordinate c at c * ku * kv + b * ku + a (a the s power).
  std::vector<double> coefficients;
};
struct VdaSurfaceData {
  int nps = 0, npt = 0;
  std::vector<double> s, t;       // nps + 1 and npt + 1 breakpoints
  std::vector<VdaPatch> patches;  // t index outer, s index inner
  int degree_s = 0, degree_t = 0;
};

// 1 when the SURF layout holds; the counts and highest degrees out.
int vda_surf_layout(const VdaElement& surf, int* nps, int* npt, int* degree_s, int* degree_t);
// The SURF's data (its arguments are released), or false.
bool vda_surf_data(VdaElement& surf, VdaSurfaceData* out);

// The power polynomial (coefficients c[0..k-1]) at t by Horner's rule.
double vda_horner(const double* c, int k, double t);
