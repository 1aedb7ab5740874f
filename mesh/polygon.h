// Intersection polygons: the polyline record of the mesh tools.
//
// An IntersectionPolygon is an ordered, growable array of float points, each
// with an optional second vector (a normal, usually), a code and optional
// texture coordinates, and, when the polygon keeps them, a parallel array of
// edge records: edge record i belongs to the segment from point i to point
// i + 1 and names the triangle the segment runs through. Polygons live in
// singly linked lists of PolygonNode; a node owns its polygon.
//
// A polygon is closed when it has more than 2 points and its first and last
// points are equal within point_tolerance (per coordinate); a closed polygon
// repeats its first point at its end. Pointers to point or edge records stay
// valid only until the next addition or insertion to that polygon.
//
// Every failure is an exhausted allocation, reported by the result (null or
// 0); nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MeshContext;
struct TriRecord;
struct TopoTriangle;
struct IntersectionPolygon;

// Texture coordinates of a point.
struct PointTexCoord {
  int32_t tag;  // texture number of the source triangle; -1 when none
  float u, v;
};

inline constexpr uint32_t PLG_POINT_COLOUR = 0x477FFF00u;  // bits of 65535.0f
inline constexpr int32_t PLG_FREED = 99999;
inline constexpr int32_t PLG_PURGE = 3;  // kind of polygons plg_list_purge removes

struct PolygonPoint {
  float pos[3];
  float* second;             // owned 3 floats, or null
  int32_t code;              // the producer's value of the point
  IntersectionPolygon* owner;
  PointTexCoord* texcoord;   // owned, or null
  uint32_t colour;           // PLG_POINT_COLOUR at creation
};

struct PolygonEdge {
  TriRecord* tri;            // not owned; null when none
  int32_t words[3];          // the producer's values (crossing codes of a section)
  int32_t code;              // the producer's value (corner code of a section)
  TopoTriangle* made[3];     // owned references, released with the record
};

struct IntersectionPolygon {
  int32_t count;             // points in use
  int32_t capacity;
  int32_t kind;              // producer's tag; PLG_FREED once freed
  int32_t class_value;       // value given at creation through a list
  int32_t last_index;        // point most recently added or inserted
  PolygonPoint* points;
  int32_t edge_count;        // count - 1 where the polygon keeps edge records
  int32_t edge_capacity;     // 0 when the polygon keeps no edge records
  PolygonEdge* edges;        // null when the polygon keeps no edge records
  int32_t split_mark;        // work mark of the chain splitting (1 still to examine)
  int32_t state[3];          // walk state, walk direction, entry end of the cutting
  int32_t done;              // the gap zipper finished with the polygon
};

struct PolygonNode {
  IntersectionPolygon* polygon;  // owned
  PolygonNode* next;
};

// Records a new array gets, and the least it grows by.
inline constexpr int32_t PLG_GROWTH_STEP = 10;

// ---- Creation and release --------------------------------------------------------

// A new empty polygon (with an edge array when with_edges is set); 0 on failure.
int plg_new(IntersectionPolygon** out, int with_edges);
// Frees the polygon's point and edge records and resets it to empty (no edge
// array, kind PLG_FREED); the record itself stays. Null is ignored.
void plg_free(IntersectionPolygon* plg);
// The same as plg_free, for a record held inside another array.
inline void plg_clear(IntersectionPolygon* plg) { plg_free(plg); }
// plg_free, then frees the record. Null is ignored.
void plg_destroy(IntersectionPolygon* plg);
// tri := null; releases the made references.
void plg_edge_release(PolygonEdge* edge);

// ---- Points and edges --------------------------------------------------------------

// Appends a point (copies of p and of second when given) with the code; the new
// record, or null with the polygon unchanged.
PolygonPoint* plg_add_point(IntersectionPolygon* plg, const float* p, const float* second,
                            int32_t code);
// Inserts a point at index (0..count), moving later records up; 1 or 0.
int plg_insert_point(IntersectionPolygon* plg, const float* p, const float* second, int32_t index,
                     int32_t code);
// Room for at least points points and, where the polygon keeps edge records,
// edges records; the records held are kept. 1 or 0.
int plg_reserve(IntersectionPolygon* plg, int32_t points, int32_t edges);
// Appends / inserts an edge record; 1 or 0.
int plg_add_edge(IntersectionPolygon* plg, const int32_t* words, TriRecord* tri, int32_t code);
int plg_insert_edge(IntersectionPolygon* plg, const int32_t* words, TriRecord* tri, int32_t code,
                    int32_t index);
// Removes the point at index keeping the edge records consistent and a closed
// polygon closed; the segment that joins the former neighbours takes tri when
// given. An index outside the polygon is ignored.
void plg_remove_point(IntersectionPolygon* plg, int32_t index, TriRecord* tri);
// Drops the last point (and the edge record that ends at it) without
// closing the polygon again. Nothing for an empty polygon.
void plg_remove_last_point(IntersectionPolygon* plg);
// Second vector of a point: copies v (null removes it); 1 or 0.
int plg_point_set_second(PolygonPoint* pt, const float* v);

// Reverses the order of the points in place; edge records stay as they are.
void plg_reverse(IntersectionPolygon* plg);

// 1 when the first or last point is missing, count < 2, or first and last
// differ; a two-point polygon with coincident ends is neither open nor closed.
int plg_is_open(const IntersectionPolygon* plg);
// 1 when count > 2 and the first and last points are equal.
int plg_is_closed(const IntersectionPolygon* plg);

// ---- Lists -----------------------------------------------------------------------

// Appends a new empty polygon with edge records, kind and class value to the
// list; null and *err = 1 (err may be null) when memory runs out.
IntersectionPolygon* plg_list_new(IntersectionPolygon** out, PolygonNode** list, int32_t kind,
                                  int32_t value, int* err);
// Unlinks the node from the list and frees it with its polygon.
void plg_list_unlink(PolygonNode* node, PolygonNode** list);
// Frees every node with its polygon; *list := null.
void plg_list_free(PolygonNode** list);
int plg_list_count(const PolygonNode* list);
// Unlinks and frees every node whose polygon has kind PLG_PURGE, keeping the
// order of the rest.
void plg_list_purge(PolygonNode** list);
// A new node with a new polygon (edge records when with_edges is set) at the
// head of the list; the polygon, or null with *err = 1 (err may be null).
IntersectionPolygon* plg_list_push_new(PolygonNode** list, int with_edges, int32_t value,
                                       int* err);
// Clears the triangle of every edge record (of the first count - 1) that
// names rec, in every polygon of the list.
void plg_list_forget_triangle(PolygonNode* list, const TriRecord* rec);
// Closes every polygon whose first and last points differ by copying its first
// point to its end. 1, or 0 when memory ran out.
int plg_list_close_all(PolygonNode* list);

// ---- Copying and ranges ---------------------------------------------------------------

// Copies the point (position, second vector, code, texture coordinates; not
// the colour) to the end of dst. 1 or 0.
int plg_copy_point(const PolygonPoint* src, IntersectionPolygon* dst);
// dst takes src's kind and every point in order and, where both keep edge
// records, the edge record before each point after the first. 1, or 0 with
// *err = 1 (err may be null).
int plg_copy_into(const IntersectionPolygon* src, IntersectionPolygon* dst, int* err);
// Appends all points of src to dst, forward (order 1) or backward; no edge
// records. 1 or 0.
int plg_append_whole(const IntersectionPolygon* src, IntersectionPolygon* dst, int order);
// Appends src to dst without the src point equal to dst's last point: end 1
// copies points 1..n-1 (src's first meets dst's end), end 2 points n-2..0.
// With with_edges each copied point brings the edge record of the segment it
// closes. 1 or 0.
int plg_append_from(const IntersectionPolygon* src, IntersectionPolygon* dst, int end,
                    int with_edges);
// Puts src in front of dst without the src point equal to dst's first point:
// end 1 inserts points 1..n-1 one by one at index 0 (src's first meets dst's
// start), end 2 points n-2..0 (they keep src's order). 1 or 0.
int plg_prepend_from(const IntersectionPolygon* src, IntersectionPolygon* dst, int end,
                     int with_edges);
// The triangle's corners 0, 1, 2, 0 with codes 6, 7, 8, 6, each with the
// triangle's normal as second vector, its corner colour and, when it has a
// texture block, the corner's texture coordinates. 1, or 0 with *err = 1.
int plg_from_triangle(const TopoTriangle* t, IntersectionPolygon* plg, int* err);

// Joins open polygons of the list whose ends coincide: for each polygon A that
// is not closed, every other open polygon B is compared from the head (A's last
// with B's first, A's last with B's last, A's first with B's first, A's first
// with B's last); B is appended or prepended to A without the shared point and
// its node is freed, and the scan restarts. Closed polygons are never joined.
// With with_edges set the edge records travel with the points (where both
// polygons keep them). 1, or 0 when memory ran out (the list stays partly
// joined).
int plg_list_join(PolygonNode** list, int with_edges);

// join with ends equal within x per coordinate; afterwards, without
// with_edges, every polygon whose ends differ but lie within x is closed with
// a copy of its first point. 1, or 0 when memory ran out.
int plg_list_join_open_tol(PolygonNode** list, int with_edges, double x);
// 1 when each of the first dims (1-3) coordinates differs by at most x.
int points_equal_within(const float* a, const float* b, int dims, double x);

// plg_new; *err = 1 (err may be null) when it fails.
int plg_new_reporting(IntersectionPolygon** out, int with_edges, int* err);
// A copy of every polygon at the tail of *target (edge records where the
// source has them). 1, or 0 with *err = 1.
int plg_list_copy(const PolygonNode* list, PolygonNode** target, int* err);
// Copies points a..b of src to the end of dst, no edge records. 1 or 0.
int plg_append_range(const IntersectionPolygon* src, IntersectionPolygon* dst, int32_t a,
                     int32_t b);

// ---- Cleaning ---------------------------------------------------------------------

// Removes an interior point (neither first nor last); with with_edges the
// edge record before it goes too, its triangle record leaving the context's
// tree (ctx may be null).
void plg_drop_interior_point(IntersectionPolygon* plg, int32_t index, int with_edges,
                             MeshContext* ctx);
// Drops every point equal to the one before it, except that the last pair is
// not examined (a closing point stays). 1.
int plg_remove_duplicate_points(IntersectionPolygon* plg, int with_edges, int* err,
                                MeshContext* ctx);

// ---- Measures, boxes and projections ------------------------------------------------

// Mean of all points (a closing point counts twice).
void plg_centroid(const IntersectionPolygon* plg, float* out);
// (u, v) of every point for the axis code into uv (2 x count floats).
void plg_project_2d(const IntersectionPolygon* plg, int axis, float* uv);
// One (u, v) array of count + 1 pairs per polygon of the list. 1, or 0 with
// *err = 1.
int plg_list_project_2d(const PolygonNode* list, int axis, std::vector<std::vector<float>>* out,
                        int* err);

struct TriCell;

// Box of count point records (empty box for none).
void plg_points_box(const PolygonPoint* points, int32_t count, float* box);
// Sum of the 3D distances between consecutive points.
double plg_length(const IntersectionPolygon* plg);
// Sum of plg_length over a list.
double plg_list_length(const PolygonNode* list);
// Area of the polygon projected along axis 0-2 (the two other coordinates
// kept); 0 for fewer than 4 points or another axis.
double plg_projected_area(const IntersectionPolygon* plg, int axis);
// Coordinates of a point in the plane that drops axis (codes 3-5 act as 0-2):
// u is coordinate (axis + 1) % 3, v is (axis + 2) % 3; 0 for another code.
float plg_point_coord_u(const PolygonPoint* pt, int axis);
float plg_point_coord_v(const PolygonPoint* pt, int axis);
// The same on a bare point, and the writers (nothing for another code); w is
// the dropped coordinate.
float pt_axis_u(const float* p, int axis);
float pt_axis_v(const float* p, int axis);
void pt_set_axis_u(float* p, int axis, float value);
void pt_set_axis_v(float* p, int axis, float value);
void pt_set_axis_w(float* p, int axis, float value);
void plg_set_axis_u(PolygonPoint* pt, int axis, float value);
void plg_set_axis_v(PolygonPoint* pt, int axis, float value);
// Sets the dropped coordinate of every point (flattens onto a plane).
void plg_set_axis_w(IntersectionPolygon* plg, int axis, float value);

// Texture coordinates of the last point (created when missing); the entry, or
// null when memory runs out or the polygon has no point.
PointTexCoord* plg_set_point_uv(IntersectionPolygon* plg, const float* uv, int32_t texture);

// A new TopoTriangle with three new vertices at points idx[0..2] of the
// polygon, in that order, with their colours and, when all three carry
// texture coordinates, a texture block (number of the first point, -1 when
// the numbers differ); its new record (box widened by point_tolerance) is
// pushed on *list. false when memory ran out (nothing pushed).
bool plg_emit_triangle(const IntersectionPolygon* plg, const int32_t idx[3], TriCell** list,
                       MeshContext* ctx);

// Refusals of plg_triangulate.
enum : int { PLG_TRI_INCONSISTENT = 1, PLG_TRI_EDGE_TOO_LONG = 2 };

// Triangulates the region that the polygon bounds, seen along axis (0-2;
// 3-5 act as 0-2); a last point repeating the first is left out. Triangles are
// cut off ear by ear, the ear with the shortest new edge first; each is a new
// TopoTriangle with three new vertices at the points, the points' colours and,
// when all three points carry texture coordinates, a texture block (texture
// number of the first point, -1 when the numbers differ), clockwise seen from
// the positive axis, with a new record (box widened by point_tolerance) pushed
// on *list. max_edge > 0 limits the length of every new edge (a diagonal of
// the polygon); 0 or less lifts the limit.
// 1 with *tri_count triangles made (fewer than 3 points make none); 0 with
// *refusal = PLG_TRI_INCONSISTENT (self-touching, zero-area or otherwise
// unusable polygon) or PLG_TRI_EDGE_TOO_LONG, or with *refusal = 0 when memory
// ran out. Triangles made before a failure stay on the list.
int plg_triangulate(const IntersectionPolygon* plg, int* tri_count, int axis, double max_edge,
                    TriCell** list, MeshContext* ctx, int* refusal);
// Polygons of n corners or more find the corners inside an ear's triangle
// through an index of their places (64 unless set), with the outcome of the
// look at every corner; tests set SIZE_MAX for no index, 0 for always.
void plg_triangulate_index_from(std::size_t n);
// Whether indexed ears too thin for the usual box search a tighter one of
// their own (the default) or every flagged corner; tests compare the two.
void plg_triangulate_needle_boxes(bool on);
