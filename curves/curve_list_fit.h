// Bezier curves for lists of 3D polylines, one curve per polyline or chain of
// polylines, with joints that can be matched across the list.
//
// polylines_to_bezier_curves gives one cubic segment per polyline and chains
// polylines that follow each other end to start (within 0.001) into one curve
// with smooth joints. fit_compatible_bezier_curves fits each polyline within
// a tolerance, splitting at x coordinates that halve the x range of the whole
// list (x mode, never outside the x range all polylines share) or at half the
// arc length (length mode); align_curve_joints then gives every curve joints
// at the same x, or at the same fractions of its length. Handle estimates
// whose handles would cross are rejected.
//
// Lists are NODE records of point-list children; outputs are new lists with
// the input's listtype and subtype holding BEZ_CURV3/PDATA curves (4 points a
// segment), grown as needed.
#pragma once

#include <cstdint>
#include <vector>

#include "curves/fit_chain.h"

// The x range [lo, hi] a fit halves (box A) or may split in (box B).
struct XRange {
  double lo = 0, hi = 0;
};

void polylines_to_bezier_curves(const int32_t* list, std::vector<int32_t>* out);

// Mode 1 x mode, other values length mode; align non-zero aligns the joints.
// Polylines of fewer than 2 distinct points give no curve.
void fit_compatible_bezier_curves(const int32_t* list, std::vector<int32_t>* out, float tolerance,
                                  int mode, int align);

// Joints at matching places on every curve of the list (in place). Mode 1:
// at x values halving box a's range, inside box b's range, within tolerance.
// Other modes: at fractions of each curve's length; the tolerance is derived.
void align_curve_joints(std::vector<int32_t>* list, int mode, float tolerance, XRange a,
                        XRange b);

// The handle estimates of a 4-point segment over a chain (its ends the
// segment's ends): the mean over the chain's interior points of the lengths
// whose handles do not cross, else a third of the chord. With min_test, only
// lengths above 0.0001 count. Chains under 3 points leave s unchanged (0).
int estimate_handles_planar_uncrossed(Vec3 s[4], const std::vector<Vec3>& chain,
                                      bool min_test = false);
int estimate_handles_spatial_uncrossed(Vec3 s[4], const std::vector<Vec3>& chain,
                                       bool min_test = false);

// The length of the segment starting at point a as the sum of the distances
// between its samples at `steps` steps; 0 unless 1 <= a <= point count - 3.
double bezier_segment_length_3d(const int32_t* curve, int a, int steps);
