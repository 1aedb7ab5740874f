// Double 2- and 3-vectors, 3x3 and 4x4 row-major matrices of the surface
// kernel. The kvec/kmat routines and dvec3_assign put the result first; the
// other dvec3 routines put it last. A result may alias an operand unless noted.
#pragma once

// Result first.
void kvec2_copy(double* dst, const double* src);
double kvec2_dist(const double* p, const double* q);
void kvec2_normalize(double* dst, const double* src);
void kvec2_sub(double* dst, const double* a, const double* b);
double kvec2_dot(const double* a, const double* b);
void kvec3_scale(double* dst, const double* v, double s);
void dvec3_assign(double* dst, const double* src);
double kvec3_length(const double* v);
void kvec3_normalize(double* dst, const double* src);
void kmat3_copy(double* dst, const double* src);
void kmat3_mul(double* dst, const double* a, const double* b);
void kmat3_transform_row(double* dst, const double* m, const double* v);
// Row-vector convention: translation in row 3.
void kmat4_transform_point(double* dst, const double* m, const double* p);
void kmat4_transform_vector(double* dst, const double* m, const double* v);
void kmat4_project_point(double* dst, const double* m, const double* p);
void kmat4_transform_vec4(double* dst, const double* m, const double* v);
void kmat4_copy(double* dst, const double* src);
void kmat4_mul(double* dst, const double* a, const double* b);
// 1 with the inverse in dst; 0 after "Singular !!!" with dst untouched.
int kmat4_invert(double* dst, const double* m);

// Inline: they sit in the innermost loops of the evaluators and searches.
inline void kvec3_add(double* dst, const double* a, const double* b) {
  for (int i = 0; i < 3; ++i) dst[i] = a[i] + b[i];
}
inline void kvec3_sub(double* dst, const double* a, const double* b) {
  for (int i = 0; i < 3; ++i) dst[i] = a[i] - b[i];
}
inline void kvec3_cross(double* dst, const double* a, const double* b) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  dst[0] = x;
  dst[1] = y;
  dst[2] = z;
}
inline double kvec3_dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Result last.
double* dvec3_zero(double* v);
double dvec3_length(const double* v);
double dvec3_length2(const double* v);
double dvec3_dist2(const double* a, const double* b);
void dvec3_midpoint(const double* a, const double* b, double* out);
// Least-squares p ~ x q + y r; 0, or 1 when degenerate.
int dvec3_decompose(const double* p, const double* q, const double* r, double* x, double* y);
void dvec3_copy(const double* src, double* dst);
void dvec3_scale(double s, const double* v, double* out);
void dvec3_lincomb2(double a, const double* v, double b, const double* w, double* out);
void dvec3_lincomb3(double a, const double* u, double b, const double* v, double c, const double* w, double* out);
void dvec3_lincomb4(double a, const double* u, double b, const double* v, double c, const double* w, double d,
                    const double* x, double* out);
void dvec3_lincomb5(double a, const double* u, double b, const double* v, double c, const double* w, double d,
                    const double* x, double e, const double* y, double* out);
void dvec3_lincomb6(double a, const double* u, double b, const double* v, double c, const double* w, double d,
                    const double* x, double e, const double* y, double f, const double* z, double* out);
double dvec3_dot(const double* a, const double* b);
// out must not alias a or b.
void dvec3_cross(const double* a, const double* b, double* out);
double dvec3_triple(const double* a, const double* b, const double* c);
void dvec3_add(const double* a, const double* b, double* out);
void dvec3_add_to(const double* v, double* acc);
void dvec3_sub(const double* a, const double* b, double* out);
void dvec3_sub_from(const double* v, double* acc);
void dvec3_normalize(double* v);
void dvec3_normalized(const double* src, double* dst);
void dvec3_negate(double* v);
void dvec3_negated(const double* src, double* dst);
double dvec3_dist(const double* a, const double* b);
void dvec3_project(const double* p, const double* q, double* out);
// out -= ((p.q) / (q.q)) q; the caller puts the vector to clean into out.
void dvec3_reject(const double* p, const double* q, double* out);
// Angle from p to q in [0, 2 pi) around axis.
double dvec3_angle(const double* axis, const double* p, const double* q, double tol);
int dvec3_parallel(const double* p, const double* q, double tol);
int dvec3_is_short(const double* v, double tol);
int dvec3_is_zero(const double* v);
int dvec3_equal(const double* a, const double* b);
int dvec3_near(const double* a, const double* b, double tol);
