// Sampling one cubic Bezier segment by repeated halving.
#pragma once

#include <cstdint>

// One coordinate of a cubic split at t = 1/2 (de Casteljau): the control
// values of the left and the right half.
void halve_cubic(const float p[4], float left[4], float right[4]);

// Splits the 4-point 2D segment record at t = 1/2 into the first four points of
// left and right (their headers are kept).
void split_bezier_half(const int32_t* seg, int32_t* left, int32_t* right);

// Writes the segment's points at the dyadic parameters of `depth` levels into
// the target chain: the midpoint at point `index`, then the halves at
// index -+ span / (2 divisor), and so on. Points outside the target are not
// written. Answers 1 when depth is 0 (nothing written), else 0.
int sample_bezier_by_halving(const int32_t* seg, int32_t* target, int depth, int index,
                             int divisor, int span);
