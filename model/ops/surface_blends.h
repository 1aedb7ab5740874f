// The numbers the rolling-ball and variable-radius blends hand to the blend
// kernel: the blend tolerance, the end condition of the intersection curve,
// the side signs, the check of a section number, and the radius table of the
// variable-radius blend (pairs of curve parameter t in [0, n] and radius).
#pragma once

#include <cstddef>
#include <vector>

// Catalogue texts of the section number check.
constexpr const char* kNumberTooSmall = "Too small number.";
constexpr const char* kNumberTooLarge = "Too large number.";
constexpr const char* kIllegalRadius = "Illegal radius value.";

// The rolling ball's march tolerance: the smaller of radius / 1000 and tol.
double rolling_ball_tolerance(double radius, double tol);
// Multiple Blend's: the smaller of radius / 5000 and tol; its ball is 0.95 of
// the radius asked.
double multiple_blend_tolerance(double radius, double tol);
constexpr double kMultipleBlendBall = 0.95;
// 2 for a closed intersection curve, else 1.
int blend_end_condition(bool closed);
// Blend side 1 gives +1 for the kernel, any other -1.
int blend_side_sign(int side);
// Null when the section number lies in [1, count], else the refusal text.
const char* section_number_refusal(int number, int count);

struct RadiusPair {
  double t = 0;
  double r = 0;
};
// At most this many pairs, the two that the ends may add included.
constexpr int kMaxRadiusPairs = 100;
// Whether another picked pair fits (the ends may still add two).
bool radius_table_has_room(const std::vector<RadiusPair>& picked);
// The picked pairs made a table: sorted by t, a pair with the same t as the
// next one dropped; on a closed curve the first pair repeated (or put over
// the last when the picks hold both ends), on an open one the ends at 0 and
// n added with the radii next to them. Empty when nothing was picked.
std::vector<RadiusPair> finish_radius_table(std::vector<RadiusPair> picked, double n, bool closed);

// The index of the window point (x, y pairs) nearest to (x, y), the first of
// equals; 0 for none.
std::size_t nearest_window_point(const std::vector<int>& points, int x, int y);
