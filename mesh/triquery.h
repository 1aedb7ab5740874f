// Queries and edits on single triangles of the mesh kernel.
//
// Corner i of a triangle is v[i]; edge i runs from v[i] to v[(i+1)%3] and its
// neighbour is nb[i]. Per-edge flag bits: 38+i, 42+i and 45+i belong to edge i;
// bit 49 records an odd number of orientation reversals.
//
// Look-ups answer 1 when found and 0 otherwise; a null triangle or argument
// gives 0. "Within tolerance" compares each coordinate against point_tolerance.
// Three plain points are passed as `const float* const pts[3]`.
// Nothing here crashes on a triangle with null corners or neighbours: such a
// triangle matches nothing and measures 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/shells.h"  // ShellRecord, ShellArray
#include "mesh/triangles.h"

struct MeshContext;
struct PolygonNode;

// ---- Normals and centroids ----------------------------------------------------

// Unit (v1 - v0) x (v2 - v0) with components inside (-1e-6, 1e-6) set to 0;
// 0 when the cross product cannot be normalised. The triangle is not changed.
int toptri_normal(const TopoTriangle* t, float* out);
// v0 + ((v1 - v0) + (v2 - v0)) / 3, each difference rounded to float first.
void toptri_centroid(const TopoTriangle* t, float* out);
int toptri_centroid_normal(const TopoTriangle* t, float* centroid, float* normal);
// Copies the stored normal when status bit 0 (normal valid) is set.
int toptri_normal_out(const TopoTriangle* t, float* out);

// ---- Corner, edge and neighbour look-ups -------------------------------------

int toptri_corner_of_vertex(const MeshVertex* v, const TopoTriangle* t, int* index);
int toptri_corner_near_point(const float* p, const TopoTriangle* t, int* index);
// Edge joining the two vertex pointers, either direction.
int toptri_edge_of_vertices(const MeshVertex* a, const MeshVertex* b, const TopoTriangle* t,
                            int* index);
// First edge whose ends equal a and b within tolerance, either direction.
int toptri_find_edge(const float* a, const float* b, const TopoTriangle* t, int* index);
// The same on three plain points, comparing x and y only.
int edge_index_2d(const float* a, const float* b, const float* const pts[3], int* index);
// First edge of a that is an edge of b (vertex pointers), with both indices.
int toptri_shared_edge(const TopoTriangle* a, int* index_a, const TopoTriangle* b, int* index_b);
// First pair (i, j) of edges joining the same two vertex pointers.
int toptri_shared_edge_any(const TopoTriangle* a, const TopoTriangle* b, int* index_a,
                           int* index_b);
// Slot of t->nb holding nb; *index = -1 when there is none.
int toptri_neighbour_slot(const TopoTriangle* nb, const TopoTriangle* t, int* index);
// 1 when a lists b and b lists a; the slots (-1 when missing) are written.
int toptri_mutual_slots(const TopoTriangle* a, const TopoTriangle* b, int* slot_a, int* slot_b);
// Non-null nb slots (0-3).
int toptri_neighbour_count(const TopoTriangle* t);
// Two corners share one vertex pointer.
int toptri_is_degenerate(const TopoTriangle* t);
// Two of the points are equal within tolerance.
int facet_is_degenerate(const float* const pts[3]);
// Same three vertex pointers in any order.
int toptri_same_vertices(const TopoTriangle* a, const TopoTriangle* b);
// t's three vertex pointers in ascending address order (std::less).
void toptri_vertex_set(const TopoTriangle* t, const MeshVertex* out[3]);
// Same three corner positions within tolerance in any order.
int toptri_same_corners_tol(const TopoTriangle* a, const TopoTriangle* b);
// map_a[i] = j and map_b[j] = i for a[i] = b[j] (each entry paired once, 4 where
// there is none); answers the number of pairs.
int match_corners(const int32_t* a, const int32_t* b, int* map_a, int* map_b);
// First cell whose triangle has the same vertices as t.
TriCell* trilist_find_same(const TopoTriangle* t, TriCell* list);
// First triangle of the list with t's corners within tolerance; *visited (when
// given) counts the cells looked at.
TopoTriangle* trilist_find_same_corners(TriCell* list, const TopoTriangle* t, int* visited);
// First cell whose key equals key.
IntCell* intlist_find(int32_t key, IntCell* list);
// All three corners inside the record's box (three coordinates).
int toptri_in_box(const TriRecord* rec, const TopoTriangle* t);
// Edges of t for which no other triangle whose record box overlaps t's record
// box has a matching edge (ends within tolerance); 0 without a record or tree.
// Increments visit_stamp.
int toptri_open_edge_count(TopoTriangle* t, MeshContext* ctx);
// toptri_open_edge_count of each of n triangles into out[i], the tree and the
// points unchanged meanwhile. From open_edge_lookup_min triangles on (default
// 16; tests change it to compare both ways) the other triangles are found
// through their corners' points, grouped once, instead of a tree walk each:
// triangles on one edge (a fan) cost about their number, not its square.
void toptri_open_edge_counts(TopoTriangle* const* tris, std::size_t n, int* out,
                             MeshContext* ctx);
extern int& open_edge_lookup_min;
// Tests: false looks up each edge of a triangle that has a copy (another on
// its three vertex objects) reached under its box; true (the default) counts
// no open edge for it at once, with the same answers.
void open_edge_counts_by_copies(bool on);

// ---- Orientation ----------------------------------------------------------------

// Exchanges corners i and j ({0,1}, {1,2}, {0,2}, either order) with their
// neighbours, per-edge bits, texture corners and colours; toggles bit 49. The
// normal is not changed. Answers 1 (0 for another pair, nothing changed).
int toptri_flip(TopoTriangle* t, int i, int j);
// Relabels nb's corners so that its edge k+1 is t's edge k reversed (corner
// equality within tolerance over ctx->dims coordinates).
void toptri_align_to_neighbour(const TopoTriangle* t, TopoTriangle* nb, int k, MeshContext* ctx);
// The same unless nb has status bit 0 (normal valid).
void toptri_align_if_unoriented(const TopoTriangle* t, TopoTriangle* nb, int k, MeshContext* ctx);
void trilist_set_normal_valid(TriCell* list, int on);
// toptri_flip(1, 2) on every listed triangle and its normal negated.
void trilist_reverse(TriCell* list);

// ---- Shape and area ---------------------------------------------------------------

// Half |(v1 - v0) x (v2 - v0)|.
double toptri_area(const TopoTriangle* t);
double trilist_area(const TriCell* list);
// Sum over triangles whose |normal z| <= limit.
double trilist_area_flat(const TriCell* list, double limit);
// Mean of the stored normals into out ((0,0,0) for none); answers the count.
int trilist_mean_normal(const TriCell* list, float* out);
// area * sqrt(1 - normal_z^2).
double toptri_side_area(const TopoTriangle* t);
// Sum of toptri_side_area over triangles without status bit 9.
double trilist_side_area(const TriCell* list);
// Area with one coordinate of both edge vectors set to 0 (axis 0-2).
double toptri_area_dropping_axis(int axis, const TopoTriangle* t);
double trilist_area_dropping_axis(int axis, const TriCell* list);
// Largest angle: its cosine, the altitude min(h1, h2) and the index of the
// edge opposite it; 0 when no corner's cosine is below 1.
int toptri_shape(const TopoTriangle* t, double* cos_out, double* altitude_out, int* edge_out);
// Altitude from the corner with the largest angle onto the opposite side:
// cosine at that corner, length and vector (foot - corner), corner index;
// 0 for a degenerate triangle or an altitude within tolerance.
int toptri_max_angle_altitude(const TopoTriangle* t, double* cos_out, double* length_out,
                              float* vector_out, int* corner_out);
// 1 when some corner's angle cosine exceeds limit.
int corners_angle_below(const float* const pts[3], double limit);
// Whether some corner's cosine exceeds limit, with the largest cosine (start
// -1) and its corner.
int corners_max_cos(const float* const pts[3], double limit, double* cos_out, int* corner_out);
// Cosine between the normal and the direction from the first corner not equal
// to p to p; 1 when its magnitude exceeds 2^-23. 0 for status bit 9.
int toptri_point_side(const TopoTriangle* t, const float* p, double* cos_out);
// 1 when some point p has a unit direction p - v[k] with a positive dot
// product against the normal.
int points_in_front(const TopoTriangle* t, int k, const float* const pts[3]);
// Points other than v[k] itself that lie within tolerance of v[k] or whose
// unit direction from v[k] has a dot product >= 2^-23 with the normal.
int points_not_behind(const TopoTriangle* t, int k, const float* const pts[3]);
// 1 when the unit direction b.v[k] - b.v[k+2] has a non-negative dot product
// with a's normal.
int edge_faces_normal(const TopoTriangle* a, const TopoTriangle* b, int k);

// ---- Edits -------------------------------------------------------------------------

// Moves a by x towards b when |b - a| > x (answers 1), else 0.
int point_step_toward(float* a, const float* b, double x);
// Every triangle of the tree near both points that uses old_v gets new_v in its
// place and is re-inserted with a fresh box. 0 and *err = 1 when memory runs out.
int toptri_replace_vertex_near(MeshVertex* new_v, MeshVertex* old_v, int* err, MeshContext* ctx);
// Wall triangles along every open edge of the listed triangles (status bit 1 is
// set on each): two per edge, pushed on *out with new records. d is three doubles.
int trilist_extrude_open_edges(TriCell* list, const double* d, int both_sides, TriCell** out,
                               int* err, MeshContext* ctx);
// The two wall triangles of edge i of t.
int edge_wall(const TopoTriangle* t, int i, const double* d, int both_sides, TriCell** out,
              int* err, MeshContext* ctx);
// tree_detach_triangle for every listed record.
void trilist_detach(TriCell* list, MeshContext* ctx);
// Adds x * v to the corners of every listed triangle (a shared vertex moves once
// per corner that uses it); record boxes recomputed, widened by the tolerance
// (in a context: the caller drops its weld record).
void trilist_translate(const float* v, double x, TriCell* list);
// New record holding a reference to t, with t's exact box, pushed on *list.
int trirec_push_new(TopoTriangle* t, TriCell** list, int* err, MeshContext* ctx);
// Copies the coordinates of three vertices to three others (on a context's
// triangles the caller drops its weld record: weld_record_drop).
void corners_copy(MeshVertex* const from[3], MeshVertex* const to[3]);

// ---- Other ---------------------------------------------------------------------------

// Adds item values 1-9 to bins 0-8 and values from 10 to bin 9 (values below 1
// are not counted). bins holds 10 entries and is not cleared.
void histogram_10(const int32_t* items, std::size_t n, int32_t* bins);

using ProgressCallback = int (*)(int percent);
// With a callback: whether it answered nonzero. Without one: "%1d%% " (and "\n"
// at 100) on stdout when print is set, stdout flushed, answers 1.
int print_progress_percent(int print, int percent, ProgressCallback callback);
