// Faces of the separation tool: connected groups of triangles that share a
// direction, a plane or a smoothness class.
//
// A face is a MeshFace in the program-wide MeshFaceSet. Its triangles carry
// the face's 1-based number in their `group` field and the assigned bit; the
// face holds one record reference per triangle on `tris`. After every
// renumbering a face's number is its position in the set plus 1.
//
// The grouping grows faces from seed triangles through the neighbour links,
// breadth first, in passes; each pass installs a seed and a growth test. A
// tree node's `done` word is its exhausted flag during the seed search. Then
// the faces are cleaned up, sorted and classified (face_cleanup.cpp) and get
// their border polygons (face_borders.cpp).
//
// Operations answer 1 (true) on success and 0 on failure; an error word is set
// to 1 when memory ran out. The state here is program-wide and single-
// threaded: one separation run at a time.
#pragma once

#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/triangles.h"

// ---- Triangle marks -----------------------------------------------------------------

inline constexpr int FACE_BIT_ASSIGNED = 12;                  // belongs to a face
inline constexpr int FACE_BIT_DUPLICATE = TRI_BIT_DUPLICATE;  // repeats another's corners
inline constexpr int FACE_BIT_OVERLAP_MARK = TRI_BIT_OVERLAP;  // coplanar overlapping pair

// ---- Face kinds ----------------------------------------------------------------------

enum : int32_t {
  FACE_KIND_NONE = 0,
  FACE_KIND_OK = 1,           // ok face (passes 0 and 1; classification)
  FACE_KIND_OVERLAPPING = 2,  // more than a tenth of the area on erroneous triangles
  FACE_KIND_DUPLICATE = 3,    // one duplicate triangle
  FACE_KIND_SMOOTH = 4,       // passes 4 and 5
  FACE_KIND_UP = 6,           // upward (pass 8)
  FACE_KIND_SIDE = 7,         // side wall (pass 7)
  FACE_KIND_DOWN = 8,         // downward (pass 9)
  FACE_KIND_SIDE_UP = 9,      // side wall labelled from an upward face
  FACE_KIND_SIDE_DOWN = 10,   // side wall labelled from another face
};

// ---- Records -------------------------------------------------------------------------

struct FaceAdjacency {
  int32_t capacity;
  int32_t count;
  int32_t* items;  // face numbers (0: a triangle of no face)
};

struct MeshFace {
  int32_t number;       // 1-based; position + 1 after every renumbering
  int32_t kind;         // class (FACE_KIND_*)
  int32_t origin_kind;  // class given at creation
  int32_t orientation;  // 0 untested, 1 consistent, 2 ambiguous
  double area;          // summed area of the triangles the grouping added
  float box[6];         // min x, y, z, max x, y, z
  int32_t tri_count;
  TriCell* tris;        // one record reference per triangle
  float normal[3];      // reference normal: the seed's
  float anchor[3];      // reference point: the seed's corner 0
  int32_t plg_count;
  PolygonNode* plgs;    // border polygons (closed, with edge records)
  int32_t aux_count;
  TriCell* aux_tris;    // filled only by face_set_collect_aux
  double shared_border_len;  // edges whose neighbour lies in another face
  double open_border_len;    // edges without neighbour
  double min_normal_cos;     // smallest normal . triangle normal
  FaceAdjacency* neighbours;  // numbers of adjacent faces, or null
  TriCell* tris_tail;         // last cell of tris once known, or null (face_tris_tail)
};

struct MeshFaceSet {
  int32_t reserved;
  int32_t count;
  int32_t capacity;
  MeshFace* faces;
  MeshContext* context;  // the context whose triangles are grouped
};

// ---- Program-wide values ---------------------------------------------------------------

inline constexpr double axis_cos = 0.9999;
inline constexpr double parallel_cos = 0.9999;
inline constexpr double plane_hard_limit = 0.1;
inline constexpr double near_parallel_cos = 0.9962;
inline constexpr double smooth_cos = 0.978;
inline constexpr double fold_cos = 0.996;
inline constexpr float axis_dirs[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                          {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};

// Flatness tolerances of passes 0 and 1, set per run from the model's box.
extern double plane_tol_low;   // min(0.01, diagonal / 1000)
extern double plane_tol_high;  // diagonal / 100
// Sets both tolerances from the diagonal of box (min x, y, z, max x, y, z).
// The low one depends on this model only, never on earlier runs.
void faces_set_plane_tolerances(const float* box);

// The separation tool's face set.
MeshFaceSet& meshpart_faces();

// Current pass and the installed tests (null rejects every triangle).
using FaceSeedTest = bool (*)(const SeparationParams* params, const TopoTriangle* t, int pass);
using FaceGrowTest = bool (*)(const SeparationParams* params, const float* face_normal,
                              const float* face_anchor, const TopoTriangle* from,
                              const TopoTriangle* cand, int pass);
extern int32_t face_pass;
extern FaceSeedTest face_seed_test;
extern FaceGrowTest face_grow_test;

// Installs a seed and a growth test for its lifetime; the previous ones come
// back on every way out.
class FaceTestsScope {
 public:
  FaceTestsScope(FaceSeedTest seed, FaceGrowTest grow);
  ~FaceTestsScope();
  FaceTestsScope(const FaceTestsScope&) = delete;
  FaceTestsScope& operator=(const FaceTestsScope&) = delete;

 private:
  FaceSeedTest seed_;
  FaceGrowTest grow_;
  int32_t pass_;
};

// ---- Face store (positions 0-based, numbers 1-based) -------------------------------------

// Appends a zero record (the array grows geometrically, new records zero);
// null when memory runs out. The pointer is valid until the next add.
MeshFace* face_set_add(MeshFaceSet* set);
// Releases face i's tris (through the set's context), plgs and aux_tris and
// zeroes the three counts and lists.
void face_release_lists(MeshFaceSet* set, int32_t i);
// Frees the face's neighbour list; a face without one is left as it is.
void face_adjacency_free(MeshFace* face);
// Face a takes face b's content: area, triangles (appended, renumbered),
// box, polygons (appended); b's lists end empty.
void face_absorb(MeshFaceSet* set, int32_t a, int32_t b);
// face_absorb of b into a, b's lists released, later records move down one
// place and are renumbered with their triangles; count - 1.
void face_merge(MeshFaceSet* set, int32_t a, int32_t b);
void face_set_release_lists(MeshFaceSet* set);
void face_set_release_polygons(MeshFaceSet* set);
// For each face, every triangle of the tree whose group is the face's number
// on aux_tris. 0 with *err = 1 when memory runs out.
int face_set_collect_aux(MeshFaceSet* set, int* err, MeshContext* ctx);
void face_set_release_aux(MeshFaceSet* set, MeshContext* ctx);
// Releases every face's lists and adjacency and the array; the set ends all
// zero (its context too).
void face_set_free(MeshFaceSet* set);
// The last cell of the face's tris (null for none), kept in tris_tail: the
// face operations keep it, a list changed elsewhere only by pushes at its
// head leaves it right.
TriCell* face_tris_tail(MeshFace* face);
// Renumbers every face (position + 1) and its triangles.
void face_set_renumber(MeshFaceSet* set);

// ---- Grouping -----------------------------------------------------------------------------

// Modes 0 to 2: passes 0 and 1, faces_dissolve_curved, passes 4 and 5, the
// area sort, normal spread, border lengths, classification and
// faces_smooth_borders (whose answer is returned).
int faces_group_directions(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx);
// Mode 3: passes 7, 8 and 9, then faces_sort_by_height with height_key.
int faces_group_parting(SeparationParams* params, MeshFaceSet* set, int height_key, int* err,
                        MeshContext* ctx);
// The passes in order with the installed tests, each after clearing the
// exhausted flags; stops at the first failure.
int faces_run_passes(const int* passes, int n, SeparationParams* params, MeshFaceSet* set,
                     int* err, MeshContext* ctx);
// One pass with the installed tests and face_pass.
int faces_grow_pass(int* err, MeshFaceSet* set, MeshContext* ctx, SeparationParams* params);
// Seed search below node; the new face's first triangle, or null. Sets *err
// when a face or cell cannot be added.
TopoTriangle* face_find_seed(TreeNode* node, MeshFaceSet* set, SeparationParams* params, int* err,
                             MeshContext* ctx);
// Grows the set's last face breadth first from its seed.
int face_grow(TopoTriangle* seed, MeshFaceSet* set, SeparationParams* params, int* err,
              MeshContext* ctx);
// Clears the exhausted flag (done) of node and every node below it.
void tree_clear_exhausted(TreeNode* node);

bool direction_seed_test(const SeparationParams* params, const TopoTriangle* t, int pass);
bool direction_grow_test(const SeparationParams* params, const float* face_normal,
                         const float* face_anchor, const TopoTriangle* from,
                         const TopoTriangle* cand, int pass);
bool parting_seed_test(const SeparationParams* params, const TopoTriangle* t, int pass);
bool parting_grow_test(const SeparationParams* params, const float* face_normal,
                       const float* face_anchor, const TopoTriangle* from,
                       const TopoTriangle* cand, int pass);

// ---- Overlap marking ------------------------------------------------------------------------

// Marks coplanar overlapping pairs of each leaf and unlinks pairs that share
// an edge. Always 1.
int mark_coplanar_overlaps(MeshContext* ctx);
// The same walk examining one pair after the other (what the marking above
// must equal).
void mark_coplanar_overlaps_in_order(MeshContext* ctx);
bool triangles_overlap(const TopoTriangle* a, const TopoTriangle* b);
bool triangles_fold(const TopoTriangle* a, int ea, const TopoTriangle* b, int eb);
bool triangles_overlap_at_corner(const TopoTriangle* a, const TopoTriangle* b, int ca, int cb);

// ---- Cleanup, ordering and classification (face_cleanup.cpp) -----------------------------------

inline constexpr double smooth_border_cos = 0.996;
inline constexpr float smooth_border_share = 0.1f;
inline constexpr float compactness_factor = 10.0f;
inline constexpr double error_area_share = 0.1;

struct FaceBorderSums {
  double area;
  double border;
  double smooth;
};

// Dissolves faces of kind 1 that are flat-looking patches of a curved surface.
void faces_dissolve_curved(MeshFaceSet* set, MeshContext* ctx);
void face_border_sums(const TopoTriangle* t, FaceBorderSums* sums);
// Exchange sort by decreasing area (the order of equal areas is the
// exchange sort's), then renumbering; answers the face count.
int faces_sort_by_area(MeshFaceSet* set);
// The same exchange sort with face_height_order, then renumbering.
void faces_sort_by_height(MeshFaceSet* set, int height_key);
// Key 0: increasing bottom, key 1: decreasing top; other keys always true.
bool face_height_order(int height_key, const MeshFace* i, const MeshFace* j);
void faces_normal_spread(MeshFaceSet* set, int update);
void face_normal_spread(MeshFace* face, int update);
void faces_border_lengths(MeshFaceSet* set);
void faces_classify(MeshFaceSet* set);
void face_classify(MeshFace* face);
bool face_error_area_high(const TriCell* list);
double trilist_error_area(const TriCell* list);
// Clears the links between triangles of different faces. Always 1.
int faces_cut_links(MeshFaceSet* set);

// ---- Border polygons and smoothing (face_borders.cpp) -------------------------------------------

inline constexpr double sharp_corner_cos = 0.643;
inline constexpr double join_cos_margin = 0.1;
inline constexpr double thin_limit = 0.1;

// Number of the face whose borders are being traced.
extern int32_t border_face;

// The face's border polygons (closed, edge records naming the face's
// triangles) pushed on *out and counted in *count. 0 with *err = 1 when memory
// ran out.
int face_border_polygons(MeshFace* face, PolygonNode** out, int32_t* count, int* err,
                         MeshContext* ctx);
// face_border_polygons of every face into its plgs; stops at the first failure.
int faces_border_polygons(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx);
// Hands spike triangles of ok faces to neighbouring ok faces and takes in
// notch triangles.
int faces_smooth_borders(MeshFaceSet* set, SeparationParams* params, int* err, MeshContext* ctx);
int plg_smooth_face_border(PolygonNode* list, int* err, SeparationParams* params,
                           MeshFaceSet* set, MeshFace* face);
// Corners of a closed border at point b (the point before point 0 is point
// count - 2): sharp when the cosine between the two segments exceeds
// sharp_corner_cos; the turn is +1 or -1 by the side of the cross product on
// normal (0 within 2^-23).
bool border_corner_sharp(const IntersectionPolygon* plg, int32_t b);
int corner_turn(const IntersectionPolygon* plg, int32_t b, const float* normal);
// The segments before and after b name the same triangle.
bool corner_same_triangle(const IntersectionPolygon* plg, int32_t b);
// The triangle across both segments' edges at b, when it is one; else null.
TopoTriangle* corner_notch_triangle(const IntersectionPolygon* plg, int32_t b);
// The face that takes the spike triangle t (e its edge on the joined segment),
// or null.
MeshFace* spike_target_face(int e, const TopoTriangle* t, const SeparationParams* params,
                            MeshFaceSet* set);
// u's own face when u may join face, else null.
MeshFace* notch_may_join(const MeshFace* face, MeshFaceSet* set, const TopoTriangle* u,
                         const SeparationParams* params);
// All three neighbours of u lie in face.
bool tri_is_island(const TopoTriangle* u, const MeshFace* face);
int32_t island_remove_index(int32_t b, const IntersectionPolygon* plg, const TopoTriangle* u,
                            int32_t prev, int32_t next);
// Moves t's record from one face's tris to the other's (group, box of the
// receiving face); areas and normals stay.
void face_move_triangle(MeshFace* from, MeshFace* to, TopoTriangle* t);
