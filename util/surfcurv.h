// Surface normals, point data and curvature of polynomial surfaces held in
// power form as four component polynomials x, y, z and w (rational when w is
// present), and a few geometric functions on 3-vectors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/errtrap.h"
#include "util/realarray.h"

// ---- component curve sets --------------------------------------------------

// Four polynomial vectors; a null or empty one is absent.
struct ComponentCurves {
  RealArray* c[4];
};

// Points the set at four caller-provided headers, each an empty class-2 vector.
void init_component_curves(ComponentCurves* set, RealArray headers[4]);
void free_component_curves(ComponentCurves* set);
void resize_component_curves(ComponentCurves* set, std::size_t n);
void copy_component_curves(const ComponentCurves* source, ComponentCurves* target, UtilTrap* trap);
// result (length 4): each present component's value at t, absent ones 0.
void evaluate_component_curves(const ComponentCurves* set, double t, RealArray* result, UtilTrap* trap);
void derive_component_curves(const ComponentCurves* set, ComponentCurves* result, UtilTrap* trap);
// p(2^k·t); 0 when an exponent leaves the double range, else 1.
int scale_curve_parameter_pow2(const ComponentCurves* set, int k, ComponentCurves* result, UtilTrap* trap);
void shift_curve_parameter(const ComponentCurves* set, double x, ComponentCurves* result, UtilTrap* trap);
void scale_curve_parameter(const ComponentCurves* set, double x, ComponentCurves* result, UtilTrap* trap);
void substitute_curve_parameter(const ComponentCurves* set, double a, double b, ComponentCurves* result,
                                UtilTrap* trap);
// Σ A_i·B_i over the components present in both.
void dot_component_curves(const ComponentCurves* a, const ComponentCurves* b, RealArray* result, UtilTrap* trap);
// Σ weight_i·poly_i, sized to the longest of the first three.
void combine_component_curves(const RealArray* const polys[4], const double weights[4], RealArray* result,
                              UtilTrap* trap);
double curve_curvature_at(const ComponentCurves* d1, const ComponentCurves* d2, double t);
// |d1 x d2| / |d1|^3 on 3-vectors.
double curvature_of(const double d1[3], const double d2[3]);
// n = 2, 3 or 4 vectors: the sign (1, -1, or 0 below 1e-7) of the cosine
// between a and b, a and b - c, or a - b and c - d. A zero vector raises.
int same_direction_sign(int n, const double* a, const double* b, const double* c, const double* d, UtilTrap* trap);

// ---- patch records ---------------------------------------------------------

// Bivariate component matrices (rows: direction 0); a component with no rows
// or columns is absent.
struct PatchComponents {
  const PatchComponents* derived_from;  // null for a surface itself
  RealArray* c[4];
  RealArray own[4];  // automatic headers c normally points to
};

struct DerivativePair {
  PatchComponents d[2];  // first derivatives along direction 0 and 1
};

enum DerivativeStatus : int {
  DERIVATIVE_DEFINED = 0,
  DERIVATIVE_UNDEFINED = 1,
  DERIVATIVE_DU_ZERO = 2,
  DERIVATIVE_DV_ZERO = 3,
  DERIVATIVE_NOT_APPLICABLE = 4,
};

enum CurvatureStatus : int {
  CURVATURE_DEFINED = 0,
  CURVATURE_UNDEFINED = 1,
  CURVATURE_DISC_NOT_POSITIVE = 2,
  CURVATURE_NO_ROOTS = 3,
  CURVATURE_NOT_APPLICABLE = 4,
};

enum PointClass : uint8_t { POINT_ELLIPTIC = 0, POINT_HYPERBOLIC = 1, POINT_PARABOLIC = 2, POINT_PLANAR = 3 };

struct PointData {
  double E, F, G;
  double L, M, N;
  double normal[3];
  double normal_length;
  int derivative_status;
  double curvature_u;  // along direction 0
  double curvature_v;  // along direction 1
  double min_curvature, max_curvature;
  int curvature_status;
  uint8_t point_class;
};

void init_patch_components(PatchComponents* rec);
void free_patch_components(PatchComponents* rec);
void copy_patch_components(const PatchComponents* source, PatchComponents* target, UtilTrap* trap);
void evaluate_patch_components(const PatchComponents* rec, double u, double v, double out[4]);
// x, y, z divided by w when w is present; 0 (and zeros) for w = 0, else 1.
int evaluate_rational_patch(const PatchComponents* rec, double u, double v, double out[4]);
// The derivative of the rational surface; 0 on failure, else 1.
int evaluate_rational_derivative(const PatchComponents* rec, double u, double v, double out[4]);
// Partial derivative matrices of every present component; either output may
// be null.
void surface_derivative_patches(const PatchComponents* surface, PatchComponents* du, PatchComponents* dv,
                                UtilTrap* trap);
// Unit normal; status 0, or 1/2/3 as the derivative statuses say.
int surface_normal_at(const DerivativePair* pair, double u, double v, double normal[3]);
int surface_normal_between(const double p[2], const double q[2], const DerivativePair* pair, double normal[3]);
// Up to six tries moving toward the middle of the parameter square; 1 with
// the unit normal, else 0.
int robust_surface_normal(const DerivativePair* pair, double u, double v, double normal[3]);
int surface_point_data(const DerivativePair* pair, double u, double v, PointData* out);
const char* derivative_status_text(int status);
const char* curvature_status_text(int status);
void print_point_data_curvature(const PointData* data);

// ---- geometric functions on 3-vectors --------------------------------------

void axis_rotation_of_vector(const double v[3], int projection, int order, double* first, double* second);
void rotate_about_axis(const double v[3], int axis, double s, double c, double out[3]);
// Largest squared distance of the inner points from the chord; -DBL_MAX for
// fewer than 3 points.
double max_chord_deviation(const double* x, const double* y, const double* z, std::size_t n);
void zero_small_components(RealArray* v);
