// Web supports: thin walls on a grid of vertical planes under the part's
// down-facing facets, from each facet down to the platform.
//
// Walls stand on the planes x = i * x_spacing (across x) and y = j *
// y_spacing (across y). Each facet that faces down and is tilted from the
// horizontal by no more than min_angle degrees meets a plane in a segment;
// that segment is the top edge of a closed box `thickness` thick, centred
// on the plane, whose bottom lies at z = bottom. Facets at or below the
// bottom give nothing; a segment that dips below it is cut where it crosses.
// A facet takes a plane when its lowest coordinate across the plane is at
// or before it and its highest after it, so that a facet edge lying in a
// plane gives one wall, not two.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct WebSupportParams {
  double x_spacing = 0.0;
  double y_spacing = 0.0;
  double thickness = 0.0;
  double min_angle = 0.0;  // degrees from the horizontal
  double bottom = 0.0;
};

// Empty when the values can make walls; else what is wrong with them.
std::string web_support_check(const WebSupportParams& p);

// How many walls web_support_walls makes at most for these facets: the
// planes that the supported facets take, counted without building them
// (HUGE_VAL when a spacing is too fine to count them). 0 for values that
// make no walls.
double web_support_wall_count(const float* corners, std::size_t facets, const WebSupportParams& p);

// The least spacing across an axis for a part that reaches from lo to hi
// along it: at most kWebMaxPlanes planes across the part, and plane numbers
// that stay exact in a double.
inline constexpr double kWebMaxPlanes = 10000.0;
// Walls of one run at most (about 430 bytes each).
inline constexpr double kWebMaxWalls = 1000000.0;
double web_support_least_spacing(double lo, double hi);

// The walls under the facets (9 floats a facet: three corners) as facets of
// closed boxes (9 floats each, outward order) appended to out. The same
// output for any thread count.
void web_support_walls(const float* corners, std::size_t facets, const WebSupportParams& p,
                       std::vector<float>* out);
