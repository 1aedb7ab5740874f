// Gap curve tools: triangles built from the closed outlines of holes in
// triangle models (closed 3D polygons, alone or as the children of an
// INTERSET3): Fill Gap, Extrude Gap and Join Gaps, and the tests of whether a
// record is or holds a closed polygon.
//
// Results are POLYHD objects of FACE triangles inserted into the model; the
// commands turn them into faces of the triangle model (ensure_icktxt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Object kinds of the results (header word 20).
constexpr int32_t kFillGapKind = 43;  // Fill Gap and Join Gaps
constexpr int32_t kDropGapKind = 70;  // the wall of Extrude Gap

// 1 for a record of list type POLYG3.
int is_closed_polygon(const int32_t* rec);
// 1 for a POLYG3 record, or an INTERSET3 with at least one POLYG3 child.
int is_or_holds_closed_polygon(const int32_t* entity);
// The same, but 0 for ROOT and GROUP records.
int object_is_or_holds_closed_polygon(const int32_t* entity);

// Covers a closed polygon, or each closed polygon of an INTERSET3, with
// triangles that run against the polygon's way round (a gap curve runs with
// the edges of the triangles around its hole): one POLYHD (kind 43) right after the INTERSET3, or after the
// polygon's parent object (the polygon itself at object level). A polygon
// whose cover would lie on a triangle of its triangle model (the same three
// corners within the point tolerance) is not filled. Filled polygons get the
// curve colour and a new stamp. The new POLYHD, or null when nothing was
// filled or the entity is not in the model.
int32_t* fill_gap(int32_t* entity);

// The gap curves of the model's triangle models (closed polygons of their
// INTERSET3 children), in model order, as word offsets in model_buffer.
std::vector<std::ptrdiff_t> model_gap_curves();
// Fill Gap on every gap curve of the model as the command fills it (the fill
// made and merged into its triangle model), each gap left after the last
// fill in turn; a gap that cannot be filled is passed over. At most one fill
// for each gap curve there was at the start (a fill can leave curves behind
// that no fill closes). Answers the gaps filled.
std::size_t fill_model_gaps();

// The axis of Extrude Gap, 0 x, 1 y, 2 z, as its preference page sets it.
extern int extrude_gap_axis;

// Builds the wall from a 3D curve (or each curve of an INTERSET3) to the
// level along extrude_gap_axis (operation_values().mesh: drop_level,
// drop_fill): polylines give two triangles a segment (closed ones wrap to the
// first point) in one POLYHD of kind 70; B-spline and Bezier curves give a
// SWEEP surface of 6 or 4 control rows. The curves then lie at the level;
// with drop_fill the moved gap is filled, the fill right after the wall.
// Answers the wall, else the fill, else null; another record gets message
// 2700 and null.
int32_t* extrude_gap(int32_t* entity);

// The band of triangles between two gaps (closed polygons, or INTERSET3s
// whose first child is one), from their closest pair of points round both
// contours; of the two windings the band of smaller area. Inserted (kind 43)
// right after A's object; null when either contour has fewer than two points.
int32_t* join_gaps(int32_t* a, int32_t* b);
