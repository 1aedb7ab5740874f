// Sections of a section set (SECTIONSET, 2D B-spline or Bezier-form curves)
// brought to one point count, so that a loft or sweep can join their points
// column by column.
//
// A B-spline section is rebuilt either from samples evenly spread over its
// parameter range (method 1) or from points at nearly equal arc length along
// it (method 2); a Bezier section always by arc length. Every rebuilt section
// is a Bezier-form curve (BEZ_CURV2) through the new points, with the header
// (name, colour, number) of the section it replaces. The result never mixes
// sizes: a section that cannot give the count refuses the whole set.
#pragma once

#include <cstdint>
#include <vector>

// The B-spline chain sampled at count - 2 parameters spread evenly over its
// whole range (a closed chain drops the repeated last sample; a clamped one
// drops the second and the last-but-one), and the Bezier-form curve through
// the samples written into *out (the chain's header, listtype BEZ_CURV2).
// Message 2063 (silent) for a chain without end condition. A chain of fewer
// than 4 points or a count of 3 or less gives no points (*out keeps only the
// header).
void resample_bspline_as_bezier(const int32_t* chain, int count, std::vector<int32_t>* out);

// *out becomes a NODE list of the set's subtype holding one rebuilt section
// per section of the set, all of one size. With ask, the query window asks
// for the count (preset to twice the largest section's) and, for B-spline
// sections, the method (preset to arc length); without, the presets are
// used. 1 when done, or when all sections already have one size (*out not
// touched). 0 after message 83 (no SECTIONSET), 103 (no section, mixed or
// linear forms), 2064 (a section gives too few points) or 104 (the rebuilt
// sections differ in size), or at Cancel; *out not touched.
int equalize_section_points(const int32_t* set, std::vector<int32_t>* out, int ask);
