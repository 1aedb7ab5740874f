// Face orientation and merging of the separation tool (separation type 2).
//
// faces_orient finds out by rays whether each face's normals point out of the
// model. The merge loop then takes each face in turn and merges into it the
// faces it touches: where an open border edge of one face coincides with an
// open edge of another. The partner is chosen by shared border length, kind
// of contact and the angle between the faces; the touching edges are linked
// again and the partner is absorbed (face_merge).
//
// Each border segment has a contact state while a merge loop runs: 0 not yet
// examined, 1 joined to another face, 2 without partner; a polygon whose
// contact search is finished gets split_mark 1.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/repair/face_groups.h"

// The contacts of the face under examination with one other face.
struct FaceContact {
  int32_t face;        // face position (set in the candidate array)
  double length;       // summed length of the touching open border segments
  double opening;      // sum, then mean, of the opening cosines
  double normal_cos;   // sum, then mean, of the normals' cosines
  int32_t entries;     // contact entries counted
  int32_t crowded;     // entries on an edge of more than two triangles
  int32_t convexity;   // sum of the contact signs
};

struct ContactSummary {
  int32_t count = 0;
  int32_t ok_count = 0;     // candidates of kind 1
  int32_t other_count = 0;  // candidates of another kind
  int32_t longest = -1, longest_ok = -1, longest_other = -1;  // candidate indexes
  double length = 0.0, length_ok = 0.0, length_other = 0.0;
};

// A triangle having an edge, with that edge's index in it.
using EdgeUser = std::pair<TopoTriangle*, int>;

// The contact records and segment states of one merge loop, reused by every
// partner search while the scope lives (a search outside a scope makes its
// own).
class MergeWorkScope {
 public:
  MergeWorkScope();
  ~MergeWorkScope();
  MergeWorkScope(const MergeWorkScope&) = delete;
  MergeWorkScope& operator=(const MergeWorkScope&) = delete;

 private:
  bool owns_;  // false inside another scope, whose work is used
};
// Contact state of segment k (points k and k + 1) of a polygon.
int segment_state(const IntersectionPolygon* plg, int32_t k);
void segment_set_state(const IntersectionPolygon* plg, int32_t k, int state);

int faces_orient(SeparationParams* params, MeshFaceSet* set, RepairRunState* rs, int* err,
                 MeshContext* ctx);
// *result 1 when a ray from the face along its normal (reverse: against it)
// crosses an odd number of triangles of other faces; 0 when even or when no
// triangle of the face gives a reliable answer.
int face_ray_side(MeshFace* face, MeshContext* ctx, RepairRunState* rs, int reverse, int* result,
                  int* err);
bool tri_in_face(const TopoTriangle* t, const RepairRunState* rs);
bool tri_not_in_face(const TopoTriangle* t, const RepairRunState* rs);

// Partner position of face i (0: none) and whether its triangles must be
// flipped first.
int face_find_partner(SeparationParams* params, MeshFaceSet* set, int32_t i, int32_t* partner,
                      int* flip, int* err, MeshContext* ctx);
// Adds face's contacts into contacts (one record per face position).
int face_collect_contacts(MeshFace* face, MeshFaceSet* set, std::vector<FaceContact>& contacts,
                          int* err, MeshContext* ctx);
void contact_add_edge(const std::vector<EdgeUser>& users, TopoTriangle* t, int c,
                      std::vector<FaceContact>& contacts, const float* a, const float* b,
                      bool* added);
// Sign (+1 or -1) and opening cosine of the contact of t's edge c with u's
// edge k; false when there is none (parallel normals, no perpendicular).
bool edge_opening(const TopoTriangle* t, int c, const TopoTriangle* u, int k, int* sign,
                  double* opening);
// The triangles having t's edge c (its ends within the point tolerance),
// found near corner c. Throws std::bad_alloc.
void edge_triangles_collect(TopoTriangle* t, int c, std::vector<EdgeUser>& users,
                            MeshContext* ctx);
// Ends the use of a collection: every collected triangle loses its link
// across the edge.
void edge_collection_release(std::vector<EdgeUser>& users);
void contacts_compact(const std::vector<FaceContact>& contacts, const MeshFaceSet* set,
                      std::vector<FaceContact>& candidates, ContactSummary* summary);
int partner_choose(SeparationParams* params, MeshFaceSet* set, int32_t i,
                   const std::vector<FaceContact>& candidates, const ContactSummary& summary,
                   int32_t* partner, int* flip, int* err, MeshContext* ctx);
// Whether a triangle of c has the vertices of a triangle of f, or overlaps
// one (triangles_overlap) in a common leaf.
int face_overlaps_face(MeshContext* ctx, const MeshFace* c, const MeshFace* f,
                       SeparationParams* params, int* found, int* err);

// Links the touching open edges of faces i and d.
int faces_stitch(SeparationParams* params, MeshFaceSet* set, int32_t i, int32_t d, int* err,
                 MeshContext* ctx);
// Links each open segment of polygon plg (a face merged into face i) whose
// first point lies within the point tolerance of box (face i's box, widened
// by it) with the open edge of a triangle of face i. Throws std::bad_alloc.
void face_stitch_open_edges(MeshFaceSet* set, int32_t i, IntersectionPolygon* plg, const float* box,
                            MeshContext* ctx);
// Links segment k of polygon plg (face d) with the open edge of a triangle of
// face i; true when linked.
bool edge_find_partner_open(MeshFaceSet* set, int32_t i, IntersectionPolygon* plg, int32_t k,
                            MeshContext* ctx);
