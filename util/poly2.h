// Bivariate polynomials: RealArray matrices whose entry (i, j) is the
// coefficient of u^i·v^j (rows for u, columns for v).
//
// Matrix outputs are shaped with real_array_set_shape (cleared; an existing
// block is never grown), vector outputs with real_array_set_length. An output
// that cannot be sized raises 0x30002 (0x30007 for the outer product); raises
// that pass a cleanup frame carry 4.
#pragma once

#include <cstddef>

#include "util/errtrap.h"
#include "util/realarray.h"

// out_i = Σj M(i, j)·x^j (length rows); x = 0 gives column 0.
RealArray* poly2_rows_at(const RealArray* m, double x, RealArray* out, UtilTrap* trap = nullptr);
// M(u, x) as a polynomial in u (length rows).
RealArray* poly2_substitute_v(const RealArray* m, double x, RealArray* out, UtilTrap* trap = nullptr);
// M(x, v) as a polynomial in v (length cols).
RealArray* poly2_substitute_u(const RealArray* m, double x, RealArray* out, UtilTrap* trap = nullptr);
// which != 0: substitute v; else u. The value used goes to used_out.
RealArray* poly2_substitute(const RealArray* m, int which, double u, double v, double* used_out, RealArray* out,
                            UtilTrap* trap);
// M(u, v).
double poly2_eval(const RealArray* m, double u, double v);
// With b = rows of M at x: Σ w_i·c_i·b_i / Σ w_i·b_i, or Σ c_i·b_i without
// weights.
double basis_combination(const RealArray* coefficients, const RealArray* weights, const RealArray* m, double x);
// out(i, j) = a_i·b_j; raises 0x30007 when out cannot take the shape.
RealArray* poly2_outer_product(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap);
// Substitutes (as poly2_substitute) and samples at 0, step, 2·step, ... (n values).
RealArray* poly2_sample_line(const RealArray* m, int which, double u, double v, double step, std::size_t n,
                             RealArray* out, UtilTrap* trap);
// Substitutes x for the chosen parameter and samples at each entry of params.
RealArray* poly2_sample_at(const RealArray* m, int which, double x, const RealArray* params, RealArray* out,
                           UtilTrap* trap);
// Substitutes x and fills out (its length given) at t = 0 and then at the
// parameters next answers; next returns false to stop.
using Poly2NextParameter = bool (*)(double t, std::size_t i, double* t_out);
RealArray* poly2_sample_by_callback(const RealArray* m, int which, double x, Poly2NextParameter next, RealArray* out,
                                    UtilTrap* trap);
// du ((max(r-1, 1)) x c) and dv (r x max(c-1, 1)); either may be absent.
void poly2_partial_derivatives(const RealArray* m, RealArray* du, RealArray* dv, UtilTrap* trap = nullptr);
// out(u, v) = M(a + b·u, v) / M(u, a + b·v); out may be m.
RealArray* poly2_affine_u(const RealArray* m, double a, double b, RealArray* out, UtilTrap* trap);
RealArray* poly2_affine_v(const RealArray* m, double a, double b, RealArray* out, UtilTrap* trap);
RealArray* poly2_reparametrize_u(const RealArray* m, const double target[2], const double source[2], RealArray* out,
                                 UtilTrap* trap);
RealArray* poly2_reparametrize_v(const RealArray* m, const double target[2], const double source[2], RealArray* out,
                                 UtilTrap* trap);
// Row by row in place on m through one temporary; answers 1.
int poly2_reparametrize_v_rows(RealArray* m, const double target[2], const double source[2], UtilTrap* trap);
// t -> M(a + (c - a)·t, b + (d - b)·t).
RealArray* poly2_on_segment(const RealArray* m, double a, double b, double c, double d, RealArray* out,
                            UtilTrap* trap);
// along 0: sign changes down every column, summed; 1: along every row; else 0.
int poly2_sign_changes(const RealArray* m, int along);
