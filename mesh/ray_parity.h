// Crossing parity of a ray through a mesh.
//
// A ray from a point along a direction is followed through the spatial tree to
// where it leaves the root box; each triangle it crosses counts once (a
// triangle held by several leaves is counted once). An odd count means the
// point lies inside a closed mesh. A crossing that cannot be decided safely —
// the ray runs through an edge or a corner, lies in a triangle's plane, or
// starts on a triangle — makes the count unreliable; callers then try another
// direction. The walk uses no visit stamp, so it may run inside other walks.
#pragma once

#include <memory>
#include <vector>

struct MeshContext;
struct RepairRunState;
struct TreeNode;
struct TriRecord;
struct TopoTriangle;

// Casts the ray from point along dir through the tree under root (start_leaf
// is a hint and may be null; skip's triangle is not counted). *parity 1 for an
// odd count; *reliable 0 when a crossing was ambiguous, the direction is zero,
// or the point lies outside the root box (then *parity is 1). Answers 1, or 0
// with *err = 1 when memory runs out.
int mesh_ray_parity(TreeNode* root, TreeNode* start_leaf, const TriRecord* skip,
                    const float* point, const float* dir, int* parity, int* reliable,
                    RepairRunState* rs, int* err, MeshContext* ctx);

// mesh_ray_parity counting only the triangles count accepts (with data).
using RayCountFilter = bool (*)(const TopoTriangle* t, const void* data);
int mesh_ray_parity_filtered(TreeNode* root, const TriRecord* skip, const float* point,
                             const float* dir, RayCountFilter count, const void* data, int* parity,
                             int* reliable, int* err);

// Many rays through a tree that does not change meanwhile (its leaves, their
// records and the records' boxes): the records in a tree of their own boxes,
// each with the leaves that hold it, so that a ray looks only at the records
// whose boxes it meets. The answers are mesh_ray_parity's. One ray at a time.
class RayParityIndex {
 public:
  RayParityIndex();
  ~RayParityIndex();
  RayParityIndex(const RayParityIndex&) = delete;
  RayParityIndex& operator=(const RayParityIndex&) = delete;

  // Indexes the tree under root; throws std::bad_alloc.
  void build(TreeNode* root);
  bool built() const { return data_ != nullptr; }
  // mesh_ray_parity through the index (built on the same root).
  int parity(const TriRecord* skip, const float* point, const float* dir, int* parity,
             int* reliable, int* err);
  // The same *reliable; a ray ends at its first ambiguous crossing, so
  // *parity is parity's only when *reliable is 1 (else 1).
  int decide(const TriRecord* skip, const float* point, const float* dir, int* parity,
             int* reliable, int* err);

 private:
  struct Data;
  int cast(const TriRecord* skip, const float* point, const float* dir, bool whole, int* parity,
           int* reliable, int* err);
  std::unique_ptr<Data> data_;
};

// A triangle that a pick segment crosses, at t (0 at its start, 1 at its end).
struct SegmentCrossing {
  const TopoTriangle* tri;
  double t;
};

// Appends every triangle under root that the segment from -> to crosses
// (edges and corners count; a triangle in the segment's plane does not), each
// once, ordered by t (ties by the triangle's address, for a fixed order). The
// walk enters only the boxes the segment meets. 1, or 0 when memory runs out
// (nothing appended).
int mesh_segment_crossings(TreeNode* root, const double* from, const double* to,
                           std::vector<SegmentCrossing>* out);

// A triangle that a pick window meets: the least and greatest window depth of
// its part inside the window.
struct WindowCrossing {
  const TopoTriangle* tri;
  double zmin, zmax;
};

// Appends every triangle under root that has a part inside the pick volume,
// as a selection pass clips a triangle to its pick window: the points whose
// image under to_window (3 x 4 affine, rows of x, y, z coefficients and the
// offset) has window[0] <= x <= window[2], window[1] <= y <= window[3] and
// 0 <= z <= 1. Each triangle once with the depth range of its clipped part,
// ordered by zmin (ties by the triangle's address). The walk enters only the
// boxes whose image meets the volume. 1, or 0 when memory runs out (nothing
// appended).
int mesh_window_crossings(TreeNode* root, const double* to_window, const double* window,
                          std::vector<WindowCrossing>* out);
// The same test for one triangle of corners (9 floats): true with the depth
// range of its clipped part when a part lies inside the pick volume.
bool triangle_window_crossing(const double* to_window, const double* window, const float* corners, double* zmin,
                              double* zmax);
