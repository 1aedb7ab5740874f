// Further operations of the separation tool's face module: grouping runs that
// merge small and near-parallel faces by area, grouping by connected region,
// the relinking of open face borders to the best partner triangle, and the
// face normals written into the triangles. No step of the separation run calls
// them; they use the records, passes and tests of face_groups.h.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/repair/face_groups.h"
#include "mesh/repair/face_merge.h"
#include "mesh/repair/vertex_fans.h"

// Program-wide switches, all on at start.
extern int merge_small_on;
extern int merge_near_on;
extern int merge_parallel_on;
extern int reverse_mark_on;

// Set on the triangles of a face merged into one whose normal points the
// other way.
inline constexpr int FACE_BIT_REVERSED = 11;

// ---- Grouping runs ---------------------------------------------------------------------

// Passes 1 and 4 with area_seed_test and area_grow_test, the area sort, the
// normal spread (updating), the border lengths, then faces_merge_small,
// faces_merge_near and faces_merge_parallel. 1, or 0 (*err = 1 when memory
// ran out).
int faces_group_area(SeparationParams* params, MeshFaceSet* set, const VertexFanTable* fans,
                     int* err, MeshContext* ctx);
// The same sequence with tests that accept every triangle: pass 1 makes one
// face per connected region, pass 4 finds nothing left.
int faces_group_components(SeparationParams* params, MeshFaceSet* set, const VertexFanTable* fans,
                           int* err, MeshContext* ctx);
// The accepting passes 1 and 4, then the area sort only.
int faces_group_components_sorted(SeparationParams* params, MeshFaceSet* set, int* err,
                                  MeshContext* ctx);

bool area_seed_test(const SeparationParams* params, const TopoTriangle* t, int pass);
bool area_grow_test(const SeparationParams* params, const float* face_normal,
                    const float* face_anchor, const TopoTriangle* from, const TopoTriangle* cand,
                    int pass);
bool accept_all_seed(const SeparationParams* params, const TopoTriangle* t, int pass);
bool accept_all_grow(const SeparationParams* params, const float* face_normal,
                     const float* face_anchor, const TopoTriangle* from, const TopoTriangle* cand,
                     int pass);

// ---- Merging by area -------------------------------------------------------------------

// Faces from the last position to the first: a small face (below the
// limit (1 - area_cos) x area_limit) goes into the bordering face with the
// longest shared border (the first on equal lengths) among those whose box
// meets its box; faces above (1 - area_cos) x the summed area are passed over.
void faces_merge_small(const SeparationParams* params, MeshFaceSet* set);
// Each face absorbs the later faces that face_may_absorb lets it.
void faces_merge_near(const SeparationParams* params, MeshFaceSet* set, const VertexFanTable* fans);
// Each face absorbs the later bordering faces whose normal lies within
// area_cos of its own.
void faces_merge_parallel(const SeparationParams* params, MeshFaceSet* set);

// With reverse_mark_on, FACE_BIT_REVERSED on every triangle of the face.
void face_mark_reversed(int32_t position, MeshFaceSet* set);
bool face_is_small(const MeshFace* face, double limit);
// The first triangle of the list (slots 0 to 2) with a neighbour in the face;
// false when none.
bool trilist_edge_into_face(int32_t face, const TriCell* list, TopoTriangle** tri, int* edge);
// Summed length of the list's edges whose neighbour lies in the face.
double trilist_border_with_face(int32_t face, const TriCell* list);
// The triangles round the vertex include both faces.
bool fan_has_faces(const VertexFan* fan, int32_t a, int32_t b);

// Of b's corners other than r: *deviation the largest min(|a.normal . (v - r)|,
// g) (g = |b.normal . (v - r)| when strict, else the largest float); *reach the
// largest |v - r| over corners whose fan does not touch both faces; *fan_test
// the fan test of the corner that last raised the deviation.
void face_far_corners(const MeshFace* a, const MeshFace* b, const MeshVertex* r, bool strict,
                      const VertexFanTable* fans, double* deviation, double* reach,
                      bool* fan_test);
// Whether face a (position) may absorb face b, c the cosine of their normals.
bool face_may_absorb(const SeparationParams* params, const VertexFanTable* fans, double c,
                     const MeshFaceSet* set, int32_t a, int32_t b);

// ---- Relinking open borders ----------------------------------------------------------------

// faces_relink with mode 1.
int faces_relink_open_edges(MeshFaceSet* set, int* err, MeshContext* ctx);
// face_relink for every face (mode 1: faces of kind 1 only).
int faces_relink(MeshFaceSet* set, int mode, int* err, MeshContext* ctx);
int face_relink(MeshFaceSet* set, int mode, int32_t position, int* err, MeshContext* ctx);
// Segments 0 to count - 3 of a polygon of 3 points or more: an open edge of
// its triangle is offered to the triangles having it (mode 1: only when all
// lie in faces of kind 1; modes 0, 2 and 3 always; others never), then the
// collection is released, which clears every collected triangle's link
// across the edge again. *edge (may be null) gets the slot last offered, -1
// for none.
int plg_relink(MeshFaceSet* set, int mode, const IntersectionPolygon* plg, int* edge, int* err,
               MeshContext* ctx);
// Links t's edge e with the best collected partner unless a collected
// triangle is flagged (then only the openings are measured); true when linked.
bool edge_relink(TopoTriangle* t, const std::vector<EdgeUser>& collected, int e);
// A collected triangle is a duplicate, intersects or repeats within its shell.
bool collected_has_flagged(const std::vector<EdgeUser>& collected);
// Every collected triangle lies in a face of kind 1.
bool collected_all_ok(const MeshFaceSet* set, const std::vector<EdgeUser>& collected);
// Of the collected triangles other than t without a neighbour across their
// edge: the -1 opening with the largest cosine, else the +1 one with the
// smallest; linked both ways. True when linked.
bool edge_relink_best(TopoTriangle* t, const std::vector<EdgeUser>& collected, int e);
// The openings of t's edge e with each free collected edge; their number.
int edge_relink_openings(const TopoTriangle* t, const std::vector<EdgeUser>& collected, int e);

// ---- Small helpers ----------------------------------------------------------------------------

// Coordinate `coord` of corner `index` plus offset lies below that coordinate
// of both other corners.
bool corner_is_lowest(int coord, const float* const corners[3], int index, double offset);
// Every face's normal written into each of its triangles.
void faces_apply_normals(MeshFaceSet* set);
void face_apply_normal(MeshFace* face);
