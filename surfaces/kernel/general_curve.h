// General curves of the kernel (spine and section curves): cubic Bezier chains
// with knots, de Casteljau cubic chains, single polynomial Bezier curves and
// rational quintic chains, all evaluated with derivatives up to order 3 (a
// point followed by its derivatives, three doubles each). Also the rational
// Bezier evaluator with precomputed derivative nets and the C1
// parametrisation of a cubic chain. Records live on the current kernel chain.
#pragma once

// Rational Bezier curve of degree d with derivative nets for levels 0..k.
struct BezierHodograph {
  int degree;
  int derivs;
  int** binom;        // rows 0..k
  double* bern;       // (d + 1)(d + 2) / 2, degree i at i (i + 1) / 2
  double** level;     // 0..k; level 0 is the caller's d + 1 homogeneous points
  double* result;     // (k + 1) homogeneous slots
};

// Polynomial Bezier curve with derivative nets for levels 0..m.
struct BezierDerivTable {
  int degree;
  int levels;
  double* bern;
  double** level;  // level 0 is the caller's points (3 doubles each)
};

struct GeneralCurve {
  int kind;     // 1 cubic de Casteljau chain, 2 single Bezier curve, else by degree
  int degree;   // 3: cubic chain with knots; Bezier degree of kind 2
  int m;        // segment count
  int closed;
  int current;  // patch-window segment, or the cached quintic segment (-1 none)
  double* breakpoints;  // m + 1
  double* knots;        // m + 1
  double b, c;          // s = x (b + c x) of a closed cubic chain
  double* points;       // 3 doubles each
  double* weights;      // quintic chains
  void* evaluator;      // BezierHodograph or, kind 2, BezierDerivTable
};

// Homogeneous 4-vectors (x w, y w, z w, w).
void hvec4_to_point(double* dst, const double* h);
void hvec4_scale(double* dst, const double* h, double s);
void hvec4_combine2(double* dst, double a, const double* p, double b, const double* q);
double hvec4_dot(const double* a, const double* b);
double hvec4_length2(const double* a);
double hvec4_length(const double* a);
double hvec4_distance(const double* a, const double* b);
void hvec4_copy(double* dst, const double* src);
void hvec4_clear(double* dst);
void hvec4_add(double* dst, const double* a, const double* b);
void hvec4_sub(double* dst, const double* a, const double* b);
int hvec4_is_zero(const double* a);
int hvec4_near(const double* a, const double* b, double tol);

BezierHodograph* new_bezier_hodograph(int d, int k, double* points);
// out receives order + 1 3-vectors (order <= k).
void bezier_hodograph_eval(BezierHodograph* h, int order, double t, double* out);
void free_bezier_hodograph(BezierHodograph* h);

BezierDerivTable* new_bezier_deriv_table(int degree, int levels, double* points);
void pol_compute_bezier(BezierDerivTable* table, int order, double t, double* out);
void free_bezier_deriv_table(BezierDerivTable* table);

// A zeroed record of the given kind, degree and m segments with its
// breakpoints, knots and count control points (and weights when asked).
GeneralCurve* new_gcurve(int kind, int degree, int m, int count, bool weighted);
void free_gcurve(GeneralCurve* curve);

void inquire_gcurve_any(GeneralCurve* curve, double x, int order, double* out);
void INQUIRE_GCURVE(GeneralCurve* curve, double x, int order, double* out);
void INQUIRE_SEGMENT(const GeneralCurve* curve, int segment, double t, int order, double* out);
void Inquire_gcurve5(GeneralCurve* curve, double x, int order, double* out);
void Inquire_gcurve5b(GeneralCurve* curve, double x, int order, double* out);
void inquire_gcurve_bezier(GeneralCurve* curve, double x, int order, double* out);

// Knots, breakpoints and b, c of a cubic chain (C1 where it is G1).
void gcurve_parametrise(GeneralCurve* chain);
