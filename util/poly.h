// Univariate real polynomials: RealArray vectors of coefficients in
// ascending powers (c0 the constant term). The stored count may carry
// trailing zeros; the degree is the index of the highest nonzero coefficient
// (0 for an all-zero or empty polynomial).
//
// Outputs come last before the trap and are sized with real_array_set_length
// (cleared); an output that cannot be sized raises 0x30002. An output may be
// the same polynomial as an input only where said. Failures raise into the
// trap (see util/errtrap.h); operations with temporaries are cleanup frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/errtrap.h"
#include "util/realarray.h"

// ---- basic operations ------------------------------------------------------

// Makes p an empty automatic array (releasing data it owned as such) of n zeros.
RealArray* poly_init(RealArray* p, std::size_t n, UtilTrap* trap);
// Count n keeping the first coefficients; new ones are 0.
RealArray* poly_resize_keep(RealArray* p, std::size_t n, UtilTrap* trap);
// Both have data and are one record or share one coefficient block.
bool poly_aliases(const RealArray* p, const RealArray* q, UtilTrap* trap);
bool poly_same_storage(const RealArray* p, const RealArray* q);
std::size_t poly_degree(const RealArray* p, UtilTrap* trap);
// Count = degree + 1 (an empty polynomial stays empty).
RealArray* poly_trim(RealArray* p, UtilTrap* trap);
// out = p trimmed; nothing when the two alias.
RealArray* poly_copy(const RealArray* p, RealArray* out, UtilTrap* trap);
double poly_max_abs(const RealArray* p);
// 1 + x + ... + x^n; 0 for x = 0, n + 1 for x = 1.
double geometric_sum(double x, int n);
RealArray* poly_normalize_max(const RealArray* p, RealArray* out, UtilTrap* trap);
RealArray* poly_normalize_last(const RealArray* p, RealArray* out, UtilTrap* trap);
// out_i = p_(n-i) over the stored count; in place when out is p.
RealArray* poly_reverse(const RealArray* p, RealArray* out, UtilTrap* trap);
// Sign changes between consecutive nonzero coefficients.
int poly_sign_changes(const RealArray* p, UtilTrap* trap);
// out = a + b; out may be a or b. Raises 0x30007 when out cannot hold the sum.
RealArray* poly_add(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap);
// out = a - b; out may be a or b; zeros when a and b alias.
RealArray* poly_subtract(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap);
// out = a·b (trimmed); out may be a or b.
RealArray* poly_multiply(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap);

// ---- evaluation ------------------------------------------------------------

// p(x) over every stored coefficient (c0 for x = 0; 0 for an empty p).
double poly_eval(const RealArray* p, double x);
void poly_eval_with_derivative(const RealArray* p, double x, double* value, double* derivative, UtilTrap* trap);
// out_i = p(xs_i); out may be xs.
RealArray* poly_eval_many(const RealArray* p, const RealArray* xs, RealArray* out, UtilTrap* trap);
// out (k + 1 entries): entry i the i-th derivative at x; entries above the
// degree 0.
RealArray* poly_derivatives_at(const RealArray* p, double x, std::size_t k, RealArray* out, UtilTrap* trap);
double real_int_power(double x, int n);
// Integral of p over [a, b].
double poly_integral(const RealArray* p, double a, double b);

// ---- division --------------------------------------------------------------

// a = quotient·b + remainder (remainder: degree(b) coefficients; may be
// absent). Answers 1 when b divides a, else 0. Raises 0x30081 when b has
// the higher degree, 0x30008 when the quotient aliases a, b or the remainder.
int poly_divide(const RealArray* a, const RealArray* b, RealArray* quotient, RealArray* remainder, UtilTrap* trap);
// out = p / (x - 1); answers the remainder p(1). out may be p. s is unused
// (callers pass -1).
double poly_divide_x_minus_1(const RealArray* p, RealArray* out, double s, UtilTrap* trap);

// ---- derivatives -----------------------------------------------------------

// out = p'; raises 0x30008 when out aliases p.
RealArray* poly_derivative(const RealArray* p, RealArray* out, UtilTrap* trap);
// out = the k-th derivative; raises 0x30008 when out aliases p.
RealArray* poly_nth_derivative(const RealArray* p, std::size_t k, RealArray* out, UtilTrap* trap);

// ---- argument substitutions ------------------------------------------------

// out(x) = p(x^k); k = 0 raises 0x30081; for k >= 2 out must not alias p.
RealArray* poly_substitute_power(const RealArray* p, std::size_t k, RealArray* out, UtilTrap* trap);
// out(x) = p(s·x); s = 0 raises 0x30080; out may be p.
RealArray* poly_scale_argument(const RealArray* p, double s, RealArray* out, UtilTrap* trap);
// out(x) = p(2^k·x) by exponent arithmetic; answers 0 (out partly written)
// when an exponent leaves -1021..1024, else 1. out may be p.
int poly_scale_argument_pow2(const RealArray* p, int k, RealArray* out, UtilTrap* trap);
// out(x) = 2^(-k·d)·p(2^k·x), d the degree; same rule and answer.
int poly_scale_argument_pow2_lead(const RealArray* p, int k, RealArray* out, UtilTrap* trap);
// out(x) = p(x + a); out may be p.
RealArray* poly_shift_argument(const RealArray* p, double a, RealArray* out, UtilTrap* trap);
// out(x) = p(a + b·x); out may be p.
RealArray* poly_compose_affine(const RealArray* p, double a, double b, RealArray* out, UtilTrap* trap);
// out(x) = p(a + b·x) by the cheapest of copy, shift, scale and compose.
RealArray* poly_affine_argument(const RealArray* p, double a, double b, RealArray* out, UtilTrap* trap);
// a + b·s maps the source interval onto the target interval.
void interval_map(const double target[2], const double source[2], double* a, double* b);
// out(x) = p(a + b·x) with a, b from interval_map.
RealArray* poly_reparametrize(const RealArray* p, const double target[2], const double source[2], RealArray* out,
                              UtilTrap* trap);
// The pieces of p on [0, t] and [t, 1], each reparametrised to [0, 1];
// either output may be absent.
void poly_split_at(const RealArray* p, double t, RealArray* left, RealArray* right);
// out = (a + b·x)^n.
RealArray* poly_binomial_power(double a, double b, std::size_t n, RealArray* out, UtilTrap* trap);

// ---- binomial coefficients -------------------------------------------------

// C(n, k) for k = 0..n/2 as 32-bit integers. With a table the values are
// kept in it and its data is answered; without one a block from malloc that
// the caller frees. Raises 2 when memory runs out, 0x30081 for n < 0 or a
// row whose values do not fit 32 bits (n > 33).
int32_t* binomial_half_row(int n, std::vector<int32_t>* table, UtilTrap* trap);
// C(n, k) as a real: exact in integers while the products fit below 2^31.
double binomial_coefficient(int n, int k);
