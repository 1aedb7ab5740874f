// Triangle-triangle overlap and intersection.
//
// Pure tests on two TopoTriangles of one mesh: whether they overlap (lie in one
// plane, or nearly so, and cover a common area) or intersect (an edge of one
// passes through the other). Adjacency is decided by vertex identity, never by
// coordinates. A degenerate triangle (status bit 9) or a zero normal makes every
// test answer 0 rather than fail.
//
// Results are 1 (yes) or 0 (no) unless stated. A `substantial` argument is an
// in/out flag that a test may set to 1 and never clears; null when not asked.
// A minimum size of 0 (or less) means none.
#pragma once

#include <cstdint>

struct MeshVertex;
struct TopoTriangle;

// ---- Program-wide tolerances of the pair tests -------------------------------------

// References to the fields of mesh_kernel() (kernel_values.h).
// Distance within which a point touches an edge or a plane (0.0001 at start).
extern float& error_distance;
// Smallest triangle height and piercing clearance still reported (1e-10 at start).
extern double& error_min_size;

// Tests: error_distance and error_min_size back to their start values.
void tritri_state_reset();

// ---- Adjacency ---------------------------------------------------------------------

// First edge of a (0, 1, 2) whose two end vertices are the ends of one edge of b
// (either direction), with that edge of b.
int tripair_shared_edge(const TopoTriangle* a, const TopoTriangle* b, int* edge_a, int* edge_b);
// First pair (i over a's corners, then j over b's) with a->v[i] == b->v[j].
int tripair_shared_vertex(const TopoTriangle* a, const TopoTriangle* b, int* corner_a,
                          int* corner_b);
// 1 when each is linked as the other's neighbour: *slot_b_in_a, *slot_a_in_b.
int tripair_neighbour_slots(const TopoTriangle* a, const TopoTriangle* b, int* slot_b_in_a,
                            int* slot_a_in_b);
// 1 when a->v[ea] == b->v[eb+1] and a->v[ea+1] == b->v[eb] (consistent orientation).
int tripair_edge_opposed(const TopoTriangle* a, const TopoTriangle* b, int ea, int eb);

// ---- Planes and normals -------------------------------------------------------------

// 0 when either is degenerate; 1 when every component of na - nb, or every one of
// na + nb, is within 1e-6. *normal (may be null) receives na.
int tripair_normals_equal(const TopoTriangle* a, const TopoTriangle* b, float* normal);
// Near-parallel planes with a corner of b close to a's plane: |na . nb| at least
// plane_parallel_cos and some corner of b within 2 x point_tolerance (tight) or
// plane_distance_factor x point_tolerance of a's plane. *normal receives na.
int tripair_planes_close(const TopoTriangle* a, const TopoTriangle* b, float* normal, int tight);

// ---- Projected tests ------------------------------------------------------------------

// (v0, v1, v2, v0) with axis dropped: 0 keeps (y, z), 1 (x, z), 2 (x, y).
void toptri_project_2d(const TopoTriangle* t, int axis, float out[8]);
// Unit edge vectors at corner i of a and corner j of b run along each other
// (within point_tolerance per component, in either pairing); 0 for a collapsed corner.
int tripair_corner_coincide(const TopoTriangle* a, const TopoTriangle* b, int i, int j);
// A corner or the centroid of one triangle strictly inside the other in the
// projection along the normal's dominant axis; b's points are tried first. Mode 2
// skips the shared corners (corner_a of a, corner_b of b). On a find, when both
// outputs are given: *vertex = that corner's vertex (null for a centroid),
// pair[0] = the triangle owning the point, pair[1] = the containing triangle.
int tripair_vertex_inside(const TopoTriangle* a, const TopoTriangle* b, const float* normal,
                          int corner_a, int corner_b, int mode, MeshVertex** vertex,
                          const TopoTriangle** pair);
// Projected edges of a and b crossing strictly inside both (0 < t, u < 1), farther
// than point_tolerance from every end (nearer, the edges touch at that end).
// Mode 2 ignores the edges at the shared corners; any mode but 1 and 2 writes an
// error line per crossing to stderr and answers 0.
int tr2tr_proj_inters(const TopoTriangle* a, const TopoTriangle* b, const float* normal,
                      int corner_a, int corner_b, int mode);

// ---- Overlap ------------------------------------------------------------------------------

// Edge neighbours (edge ea of a is edge eb of b) folded onto each other.
int tripair_fold_overlap(const TopoTriangle* a, const TopoTriangle* b, int ea, int eb,
                         double min_size, int* substantial);
// Vertex neighbours (corner i of a is corner j of b) covering a common area.
int tripair_vertex_overlap(const TopoTriangle* a, const TopoTriangle* b, int i, int j,
                           double min_size, int* substantial);
// Unconnected near-coplanar triangles covering a common area. Without one,
// *touching (may be null) is set to 1 when a corner of one lies on the
// other's boundary: they touch along an edge or at a point.
int tripair_coplanar_overlap(const TopoTriangle* a, const TopoTriangle* b, double min_size,
                             int tight, int* substantial, int* touching = nullptr);
// Dispatch by adjacency, with error_min_size.
int tripair_overlap(const TopoTriangle* a, const TopoTriangle* b, int tight, int* substantial);

// ---- Intersection ---------------------------------------------------------------------

// 1 when min_size <= 0 or the smaller of |x - p|^2 and |x - q|^2 is at least min_size.
int pierce_clearance(const float* p, const float* q, const float* x, double min_size);
// Whether an edge of a pierces b: *hit set (starts at 0). Mode 2 ignores the
// edges at a's shared corner i (j is b's). Answers 1 on completion, 0 with
// *err = 1 when memory ran out.
int tripair_edge_pierce(const TopoTriangle* a, const TopoTriangle* b, int i, int j, int mode,
                        double min_size, int* err, int* hit, int* substantial);
// 1 when an axis (a normal, or the cross product of an edge of each) parts
// the corners of whole triangles a and b by more than gap: a test of the
// pair that reaches no farther than gap past either finds nothing.
int tripair_apart(const TopoTriangle* a, const TopoTriangle* b, double gap);
// *intersecting = whether one triangle's edge passes through the other; edge
// neighbours and touching near-parallel pairs never intersect. Without an
// intersection, *shallow (may be null) is set to 1 when the two touch or
// cross shallower than the minimum depth: an edge meets the other at its
// boundary, or pierces it nearer to an end than crossing_min_depth(), and
// such contacts span no deeper crossing. 1 on completion, 0 when memory ran
// out.
int tripair_intersect(const TopoTriangle* a, const TopoTriangle* b, int* intersecting,
                      int* substantial, int* shallow = nullptr);
// tripair_intersect of two whole triangles given as their canonical copies
// (tri_canonical_copy), in either order: the same answers.
int tripair_intersect_canonical(const TopoTriangle& ca, const TopoTriangle& cb,
                                int* intersecting, int* substantial, int* shallow = nullptr);
// The depth below which the pair tests leave a crossing out: the square root
// of error_min_size (a squared length in the pierce test), 0 without one.
double crossing_min_depth();
// The plane of a triangle's corners in double (tripair_plane), with the
// factor that bounds how far the plane of a float evaluation of the same
// corners may tilt; made once for tripair_sides_apart_planes.
struct TriPlane {
  double n[3] = {0, 0, 0};
  double o[3] = {0, 0, 0};
  double tilt = 0;   // margin per unit of distance from the origin corner
  double floor = 0;  // absolute margin
  bool usable = false;
};
void tripair_plane(const TopoTriangle* t, TriPlane* out);
// 1 when tripair_intersect is sure to find no crossing of a and b before any
// pierce test: not whole, edge neighbours, touching near-parallel planes, or
// every edge it would test of each clearly on one side of the other's plane
// (its own first test of an edge); pa, pb: their planes.
int tripair_sides_apart_planes(const TopoTriangle* a, const TopoTriangle* b, const TriPlane& pa,
                               const TriPlane& pb);
