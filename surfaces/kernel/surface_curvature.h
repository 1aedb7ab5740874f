// Curvature of a surface at a point from its derivative vectors: the
// fundamental forms, the normal curvature along a direction, the principal
// curvatures and the fold test of an offset surface.
#pragma once

// [E, F, G] = [Su.Su, Su.Sv, Sv.Sv].
void first_fundamental_form(double out[3], const double su[3], const double sv[3]);
// [n.a, n.b, n.c].
void second_fundamental_form(double out[3], const double n[3], const double a[3],
                             const double b[3], const double c[3]);
// [EG - F^2, EN - 2FM + GL, LN - M^2]: a1 / a0 = 2H, a2 / a0 = K.
void curvature_coefficients(double out[3], const double first[3], const double second[3]);
// The coefficients at a point, n = unit(Su x Sv) (zero when shorter than 1e-8).
void point_curvature_coefficients(double out[3], const double su[3], const double sv[3],
                                  const double suu[3], const double suv[3], const double svv[3]);
// Area factor 1 - 2Hd + Kd^2 of the offset by d (a0 when a0 < 1e-16, result 0);
// -1 when the offset folds over at an elliptic point, else 1.
int offset_fold_test(double* area_factor, double d, const double su[3], const double sv[3],
                     const double suu[3], const double suv[3], const double svv[3]);
// Normal curvature along (du, dv) with the normal Su x Sv (reversed for a
// negative side), and the principal curvatures k1 >= k2 by value. Degenerate
// Su x Sv: DBL_MAX, k1 = -DBL_MAX, k2 = DBL_MAX. Note the order Suu, Svv, Suv.
double normal_curvature(double du, double dv, const double su[3], const double sv[3],
                        const double suu[3], const double svv[3], const double suv[3], int side,
                        double* k1, double* k2);
