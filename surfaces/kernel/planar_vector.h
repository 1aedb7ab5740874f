// Planar (2D) vectors of doubles, the result last, and the uv Bezier chain:
// a piecewise cubic Bezier curve in a surface's parameter plane.
#pragma once

struct KernelSurface;

// Segment count n and 4n (u, v) points; segment k owns points 4k .. 4k + 3
// and covers the chain parameter [k, k + 1].
struct UvBezierChain {
  int n = 0;
  double* points = nullptr;  // 8n doubles
};

// Bernstein cubic of a segment's four points (8 doubles) at s in [0, 1].
void uv_bezier_point(const double* segment, double s, double* out);
void uv_bezier_point_deriv(const double* segment, double s, double* point, double* derivative);
// The chain at t; a whole t = k + 1 > 0 is the end of segment k.
void uv_chain_point(const UvBezierChain* chain, double t, double* u, double* v);
void uv_chain_point_deriv(const UvBezierChain* chain, double t, double* u, double* v, double* du,
                          double* dv);
// The surface point at the chain's (u, v) at t.
void uv_chain_surface_point(const KernelSurface* surface, const UvBezierChain* chain, double t, double* out);

void dvec2_scale(double s, const double* v, double* out);
void dvec2_lincomb2(double a, const double* v, double b, const double* w, double* out);
void dvec2_lincomb3(double a, const double* u, double b, const double* v, double c, const double* w,
                    double* out);
void dvec2_lincomb4(double a, const double* u, double b, const double* v, double c, const double* w,
                    double d, const double* x, double* out);
void dvec2_lincomb5(double a, const double* u, double b, const double* v, double c, const double* w,
                    double d, const double* x, double e, const double* y, double* out);
void dvec2_lincomb6(double a, const double* u, double b, const double* v, double c, const double* w,
                    double d, const double* x, double e, const double* y, double f, const double* z,
                    double* out);
void dvec2_zero(double* v);
void dvec2_copy(const double* v, double* out);
void dvec2_add(const double* v, const double* w, double* out);
void dvec2_add_to(const double* v, double* w);
void dvec2_sub(const double* v, const double* w, double* out);
void dvec2_sub_from(const double* v, double* w);
void dvec2_negate(double* v);
void dvec2_negated(const double* v, double* out);
double dvec2_dot(const double* v, const double* w);
double dvec2_length(const double* v);
double dvec2_length2(const double* v);
double dvec2_dist(const double* p, const double* q);
double dvec2_dist2(const double* p, const double* q);
double dvec2_dist_l1(const double* p, const double* q);
void dvec2_mid(const double* p, const double* q, double* out);
// No zero check.
void dvec2_normalize(double* v);
void dvec2_unit(const double* v, double* out);
// out = ((v.d) / (d.d)) d.
void dvec2_project(const double* v, const double* d, double* out);
// out = v - ((v.d) / (d.d)) d; out may be v.
void dvec2_reject(const double* v, const double* d, double* out);
int dvec2_shorter_than(const double* v, double len);
int dvec2_within(const double* p, const double* q, double dist);
int dvec2_is_zero(const double* v);
int dvec2_equal(const double* v, const double* w);
void bezier2_point(const double* p0, const double* p1, const double* p2, const double* p3, double t,
                   double* out);
void bezier2_derivative(const double* p0, const double* p1, const double* p2, const double* p3, double t,
                        double* out);
// p ~ s a + t b in the least-squares sense, falling back to the longer of a
// and b when they are parallel; 0, or 1 when both are too short.
int dvec2_closest_params(const double* p, const double* a, const double* b, double* s, double* t);
