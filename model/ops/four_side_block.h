// Four side block: the two halves of a rectangular mould block around a part
// from its 3D parting polylines (a curve set of at least four).
//
// Each parting curve is extended to the nearer block side by a ruled wall
// (its profile smoothed, swept across in x or y), the wall is cut back to the
// curve by a vertical curtain under it, and the ends get flat corner caps to
// the block's other sides. A skirt from the walls' rim down to the block's
// bottom and one up to its top, and the plane primitive as the bottom and top
// plates, close the halves. Every piece goes as a copy into the ".lower"
// group (colour code 242) and the ".upper" group (244), named after the
// curve set's top group with its extension cut; a group of that name already
// in the model takes the new pieces at its end.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kMsgBlockNoCurve = 2700, kMsgBlockFewCurves = 3606, kMsgBlockNoPolyline = 3609;
constexpr int32_t kMsgBlockWallInside = 3605, kMsgBlockWallUncut = 116;
constexpr int32_t kBlockUpperColour = 244, kBlockLowerColour = 242;
constexpr int32_t kBlockUpperIndex = 76, kBlockLowerIndex = 74, kBlockKind = 32;

// The block's parameters as the query window shows them first.
struct FourSideBlockValues {
  double tolerance = 0.01;  // the curve smoothing tolerance
  double width = 1, depth = 1, height = 1;
  int halves = 3;  // 1 upper only, 2 lower only, 3 both
};

// The query window's first values for the curve set (an OBJECT, or the
// OBJECT of a SUBOBJECT, of the main model).
FourSideBlockValues four_side_block_defaults(int32_t* curves);

// Builds the block from the curve set (a record of the main model): the
// record that follows the curve set's top group afterwards (".upper" when it
// was inserted, else ".lower"), or null on Cancel or after message 2700 (no
// 3D curve set), 3606 (fewer than four curves) or 3609 (a curve that is no
// polyline).
int32_t* build_four_side_block(int32_t* curves);

// Trims the surface (a word offset in the main model) by the cutter along
// their intersection, the kept side decided against the cutter's normal
// (orientation 1 or another value, as decide_cut_side takes it); the trims
// merged. False when they do not meet. Both are put in Bezier form first;
// the tracked offset follows every edit.
bool trim_surface_by_surface(std::ptrdiff_t surface, std::ptrdiff_t* cutter, int orientation);
