// Curves drawn from scratch: circles, regular polygons, circular arcs and
// helical spirals. The builders make the finished 3D curve record at the
// start of the work buffer, sized from their values; create_prim puts it
// into a curve set of the model.
#pragma once

#include <cstdint>

// Curve forms of circles, polygons and arcs.
constexpr int kCurvePlain = 1;
constexpr int kCurveBspline = 2;

// Catalogue messages.
constexpr int kMsgCannotHoldCurves = 249;
constexpr int kMsgBadCircle = 250;
constexpr int kMsgNoSpiralTemplate = 251;
constexpr int kMsgTooFewArcPoints = 2199;

// The view kind a plane code draws in: 1 (YZ) 3, 2 (XZ) 4, 3 (XY) 5; 0 for
// another code.
int curve_plane_view_kind(int plane);

// Lays a curve of 2D points into the plane of the view kind: kinds 1 and 4
// give (x, 0, y), 0 and 3 give (0, x, y), others (x, y, 0).
void place_curve_in_view_plane(int32_t* curve3d, int view_kind);

// The circle (is_polygon false) or polygon of the radius and count about the
// centre (cx, cy in the plane's own coordinates), placed in the plane of the
// view kind; circles and 4-corner polygons turned by 45 degrees. B-spline
// form: a circle becomes the closed B-spline through its points, a polygon
// has its corners tripled; plain form: a closed polygon. The centre goes to
// header words 23 to 25. 1, or 0 after message 250 (radius not positive or
// fewer than 3 points).
int build_circle_or_polygon(bool is_polygon, int form, float radius, int count, float cx,
                            float cy, int view_kind);

// The arc of the radius about (cx, cy) from angle0 to angle1 (degrees) with
// count points, placed by the view kind. Plain form: an open polyline;
// B-spline form: the open B-spline through the arc's support points, which
// needs at least (|angle1 - angle0| - 0.1) / 45 + 4 points (else message
// 2199 and 0). 1 when built.
int build_arc(int form, int count, float cx, float cy, float radius, float angle0, float angle1,
              int view_kind);
// The smallest point count of a B-spline arc of the sweep in degrees.
int arc_min_bspline_points(float sweep);

// The helix of `turns` turns (0 builds one) of the diameter `width` rising
// `height` a turn: the open B-spline (subtype PDATA) through 10 points a turn
// and one more, rising evenly. 1.
int build_spiral(int turns, float height, float width);
