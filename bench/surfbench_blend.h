// surfbench --blend and --silhouette: the rolling-ball blend and the
// silhouette drivers as their commands call them.
#pragma once

#include "bench/stage_clock.h"

struct PatchNet;

// K x K points "sample X Y Z" a patch of a net one patch wide, patch after
// patch (u along the strip).
void print_net_samples(const PatchNet& net, int k);

// The first intersection curve of a and b (step tolerance 0.01, accuracy
// 1e-5), then blend_driver with radius r (end modes 1 open / 2 closed,
// selector 0, march step min(r / 1000, 0.001), tolerances 1e-5, weights 1,
// 1):
//   stage intersect SECONDS / stage blend SECONDS / stage bump_check SECONDS
//   count result R / count patches N / count contact_points P
//   contact_a X Y Z / contact_b X Y Z     (per contact point)
//   sample X Y Z                          (with samples K: K x K a net patch)
//   stage total SECONDS / peak_mb MB
// 0, or 1 when a driver failed.
int run_blend(PatchNet* a, PatchNet* b, double radius, int side_a, int side_b, int samples, Clock::time_point start);

// The first intersection curve of a and b (as run_blend), then
// vrb_blend_driver as the variable-radius command calls it (reserved 1,
// mode 0, tolerance 0.001, marching epsilon 1e-5) with the radii at evenly
// spaced parameters 0 .. n of the curve:
//   stage intersect SECONDS / stage vrb SECONDS
//   count result R / count patches N
//   contact_a X Y Z / contact_b X Y Z     (per contact point)
//   ball CX CY CZ R                       (per final-trace position)
//   sample X Y Z                          (with samples K: K x K a net patch)
//   stage total SECONDS / peak_mb MB
// 0, or 1 when a driver failed.
int run_vrb(PatchNet* a, PatchNet* b, const double* radii, int count, int side_a, int side_b, int samples,
            Clock::time_point start);

// pab_blend_driver between the straight parameter lines l1 on a and l2 on b
// (U0, V0, U1, V1 each; four cubic segments), fractions 0 and 1, tolerance
// 1e-4:
//   stage pab SECONDS / count result R / count patches N
//   sample X Y Z                          (with samples K: K x K a net patch)
//   stage total SECONDS / peak_mb MB
// 0, or 1 when the driver failed.
int run_pab(PatchNet* a, PatchNet* b, const double* l1, const double* l2, int side_a, int side_b, int samples,
            Clock::time_point start);

// curve_blend_driver between the same lines (fractions 0 and 1, tolerance
// 1e-4: the centre curve traced with 0.01), the lines as run_pab's with
// stage curve_blend; result 1 when no centre curve was found.
int run_curve_blend(PatchNet* a, PatchNet* b, const double* l1, const double* l2, int side_a, int side_b,
                    int samples, Clock::time_point start);

// silhouette_driver on net along d (chord c, march tolerance m, accuracy
// 1e-5, densities 3, 3):
//   stage silhouette SECONDS
//   count result R / count curves N
//   curve K closed|open N, then its points "point X Y Z"
//   value max_residual V                  (largest |unit(Su x Sv) . unit(d)|)
//   stage total SECONDS / peak_mb MB
// 0, or 1 when the driver failed.
int run_silhouette(PatchNet* net, const double d[3], double chord, double march_tol, Clock::time_point start);
