// Segment, ray and polygon predicates of the mesh kernel.
//
// Points are three floats; polygons in the plane are (u, v) float pairs.
// Arithmetic runs in double. Tolerances: point_tolerance per coordinate for
// equal points, 1e-6 for parallelism and on-boundary decisions, 1e-30 for
// determinants, 2^-23 for degenerate directions.
#pragma once

#include <cstddef>

struct TopoTriangle;

// ---- Planes and polygons ---------------------------------------------------------

// Parameter t at which q + t d meets the plane through p0 spanned by e1, e2;
// 0 when the ray runs parallel (|n . d| < 1e-6 with n the unit e1 x e2) or the
// plane is degenerate.
int ray_plane_param(const float* p0, const float* e1, const float* e2, const float* q,
                    const float* d, double* t);
// 0 when two of p0, p1, p2 or q and r are equal within tolerance; else
// out_p0 = p0, e1 = p1 - p0, e2 = p2 - p1, out_q = q, dir = r - q.
int segment_polygon_prepare(const float* p0, const float* p1, const float* p2, const float* q,
                            const float* r, float* out_p0, float* e1, float* e2, float* out_q,
                            float* dir);

// Hit classes of segment_polygon_hit.
enum : int { HIT_ON_BOUNDARY = 1, HIT_INSIDE = 2, HIT_NONE = 3 };

// Where the segment q -> r meets a planar polygon of n points (3n floats; n >= 3).
// normal and box may be null (box: the polygon's box, used to choose the
// projection). *cls: 1 on the boundary (*edge written), 2 inside, 3 no hit;
// *hit (3 floats) and *t are written once the plane is crossed at 0 <= t <= 1.
// Answers 1, or 0 with *err = 1 when memory runs out.
int segment_polygon_hit(const float* pts, int n, const float* normal, const float* box,
                        const float* q, const float* r, float* hit, int* err, int* edge, int* cls,
                        double* t);
// The same for a polygon given as n point pointers, over the whole line.
int line_polygon_hit(const float* const* pts, int n, const float* normal, const float* box,
                     const float* q, const float* r, float* hit, int* err, int* edge, int* cls,
                     double* t);
// 1 when q -> r crosses the plane of the three points at 0 <= t <= 1, with the
// crossing point.
int segment_plane_point(const float* const pts[3], const float* q, const float* r, float* hit,
                        double* t);
// The same for segment a -> b and the plane through p0 spanned by e1 and e2.
int line_plane_point(const float* a, const float* b, const float* p0, const float* e1,
                     const float* e2, float* hit, double* t);
// Axis (0-2) to drop when projecting a planar polygon with this box.
int projection_axis(const float* box, const float* normal);
// 0 outside, 1 inside, 2 on the boundary (*edge = the edge index, edge j from
// point j to point j+1). poly holds n (u, v) pairs.
int point_in_polygon_uv(float u, float v, const float* poly, int n, int* edge);
// The four corners (12 floats) of a box face in cyclic order: 0 max x, 1 max y,
// 2 max z, 3 min x, 4 min y, 5 min z.
void box_face_corners(int face, const float* box, float* out);

// ---- Segments in the plane --------------------------------------------------------

// 0 when on one of the coordinates kept after dropping axis (3D points) both
// ends of one segment lie strictly below, or strictly above, both ends of the
// other; else 1.
int segments_may_overlap(const float* a0, const float* a1, const float* b0, const float* b1,
                         int axis);
// Crossing (x, y) of the lines through (u, v) pairs a0-a1 and b0-b1, with the
// parameters s along a and t along b; 0 for parallel lines.
int lines2d_intersect(const float* a0, const float* a1, const float* b0, const float* b1,
                      double* x, double* y, double* s, double* t);
// The same crossing; with check set it must lie within both segments' ranges.
int segments2d_intersect(int check, const float* a0, const float* a1, const float* b0,
                         const float* b1, double* x, double* y);

// ---- Rays and distances ---------------------------------------------------------------

// Moves point along d to where the ray leaves the box; *t the parameter used.
void ray_box_exit(const float* box, float* point, const float* d, double* t);
double point_segment_distance(const float* a, const float* b, const float* p);
// Closest point of the line a-b to p, its parameter t along unit(b - a) and the
// distance.
double point_line_closest(const float* a, const float* b, const float* p, float* closest,
                          double* t);
// Whether any of the points lies within limit of the segment; flags[i] per point.
int points_near_segment(const float* a, const float* b, double limit, const float* const pts[3],
                        int* flags);
// Signed distance (p - v0) . normal of p from the triangle's plane, or the
// distance to a corner that p equals within tolerance. A degenerate triangle
// (status bit 9) answers 0 with the smallest distance to its edges as value.
int point_triangle_height(const TopoTriangle* t, const float* p, double* value);
// Distance of p from the triangle: *inside 1 when p's foot lies in it (value
// the plane distance), else 0 with the distance to the first edge it lies
// outside of. 0 for a degenerate triangle.
int point_triangle_distance(const TopoTriangle* t, const float* p, int* inside, double* value);
// v[i+1] - v[i].
void toptri_edge_vector(const TopoTriangle* t, int i, float* out);
// In-plane unit normal of edge i (normal x unit edge), pointing into a
// counter-clockwise triangle; 0 when degenerate.
int toptri_edge_normal(const TopoTriangle* t, int i, float* out);

// ---- Plane fitting ------------------------------------------------------------------------

// Planes are a x + b y + c z + d = 0 as four doubles.
// x_i = mean when the three points agree in coordinate i within a relative 1e-4.
int fit_plane_axis(const float* const pts[3], double* plane);
double plane_max_residual(const double* plane, const float* const pts[3]);
// Least-squares plane with d = 1 (0 when singular).
int fit_plane_lsq(const float* const pts[3], double* plane);
// Plane through the points (scaled to d = 1 when |d| > 2^-23), the least-squares
// plane tried when the residual exceeds 5e-5; sets fit_plane_poor when the
// residual left exceeds 1e-4. 0 when no plane was found.
int fit_plane(const float* const pts[3], double* plane);
extern int fit_plane_poor;
void fit_plane_state_reset();
// Half |(p1 - p0) x (p2 - p0)| of nine floats; the sum over n facets of nine floats.
double facet_area(const float* facet);
double facets_area(const float* facets, std::size_t n);
