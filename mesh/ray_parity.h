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

struct MeshContext;
struct RepairRunState;
struct TreeNode;
struct TriRecord;

// Casts the ray from point along dir through the tree under root (start_leaf
// is a hint and may be null; skip's triangle is not counted). *parity 1 for an
// odd count; *reliable 0 when a crossing was ambiguous, the direction is zero,
// or the point lies outside the root box (then *parity is 1). Answers 1, or 0
// with *err = 1 when memory runs out.
int mesh_ray_parity(TreeNode* root, TreeNode* start_leaf, const TriRecord* skip,
                    const float* point, const float* dir, int* parity, int* reliable,
                    RepairRunState* rs, int* err, MeshContext* ctx);
