// 2D curves cut at their crossings: one by another, and a whole set each by
// all the others, as the curve cut commands do. Plain curves (polylines,
// polygons) are cut only by plain curves, B-spline and Bezier curves only by
// those. A piece is kept when it has more than 2 points, or 2 that differ.
// Curves whose boxes are apart are not tried; the set's curves are cut on
// every core, the result the same for any thread count.
#pragma once

#include <cstdint>
#include <vector>

using CutCurve = std::vector<int32_t>;

// 1 plain, 2 B-spline or Bezier.
int curve_cut_class(const int32_t* curve);
// The pieces of 2D curve a where b crosses it (a alone when it is not cut).
std::vector<CutCurve> cut_curve_by_curve_2d(const int32_t* a, const int32_t* b);
// The kept pieces of every curve of `pieces` cut by the cutter.
std::vector<CutCurve> cut_pieces_by_curve_2d(const std::vector<CutCurve>& pieces, const CutCurve& cutter);
bool cut_piece_kept(const CutCurve& piece);
// Same listtype and length, every coordinate within 0.001.
bool cut_pieces_equal(const CutCurve& a, const CutCurve& b);
// Every curve of the class `cls` cut by all the others of it, in order of the
// curves, then of their pieces; later duplicates of a piece are dropped.
std::vector<CutCurve> cut_curve_set_2d(const std::vector<CutCurve>& curves, int cls);
