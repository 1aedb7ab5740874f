// Views of the 2D drawing prepared on the separation tool's run.
//
// After meshpart_run_views has grouped the model's triangles into faces, each
// view turns the model so that the eye looks along the negative z axis
// (larger z nearer), gathers the face borders and the silhouettes inside
// smooth faces, cuts and hatches a section when one is asked for, splits the
// lines where they cross in the view and hands back the visible, hidden and
// hatch lines as one polyline group each. The model is turned back on every
// way out, failures and Stop included: every vertex gets exactly its old
// coordinates and every triangle its face number, normal and box.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/polygon.h"

struct MeshContext;
struct MeshFaceSet;
struct RecordBuffer;
struct SeparationParams;
struct TriCell;

// The standard views 0 to 6 (front, back, left, right, top, bottom, 3D); any
// other number is the model as it stands.
const char* view_label(int view);

// Prepares one view on ctx (the run's context): a section view passes
// section_normal and section_point (and view -1); a standard view passes
// neither. offset (or null) adds two joins of the section polygons at that
// distance and twice it. Each buffer receives one polyline group when its
// list is not empty. matrix (3 x 4) gets the view's turn. 1, or 0 on failure
// or Stop.
int meshpart_prepare_view(MeshContext* ctx, const double* section_normal,
                          const double* section_point, int view, const double* offset,
                          RecordBuffer* visible, RecordBuffer* hidden, RecordBuffer* hatch,
                          double hatch_spacing, float* matrix);

// The model's coordinates, face numbers, normals and record boxes, in the
// order its triangles were collected (each vertex once, through its mark).
struct ModelSnapshot {
  MeshContext* ctx = nullptr;
  TriCell* list = nullptr;
  int count = 0;
  std::vector<float> coordinates;
  std::vector<int32_t> faces;
  std::vector<float> normals;
  std::vector<float> boxes;
};

// 1, or 0 when memory ran out (nothing kept).
int model_snapshot_save(MeshContext* ctx, ModelSnapshot* snap);
// Puts everything back and frees the list; a second call does nothing.
void model_snapshot_restore(ModelSnapshot* snap);

// Sets the matrix to the view's turn and applies it to the listed triangles.
void view_orient(TriCell* list, int view, float* matrix);
// Turns the model (and the matrix) so that the section plane faces the eye:
// the normal along X or Y; along neither (Z) the model stays and the depth
// is the point's z. *depth is the turned point's z.
void section_orient(TriCell* list, float* matrix, const double* normal, const double* point,
                    double* depth);
// Every vertex of the listed triangles once: p = matrix p.
void trilist_transform(TriCell* list, const float* matrix);
// Turns the point (degrees) about axis 1 = X, 2 = Y, 3 = Z.
void point_rotate(float* p, double angle, int axis);

// The chains where a triangle facing the eye meets one of its face that
// faces away. 1, or 0 with *err = 1.
int view_silhouettes(PolygonNode** chains, int* count, int* err, MeshContext* view);
// Every face's border polygons traced again in the view context.
int view_face_borders(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* view);
// Copies of every face's border polygons followed by copies of the chains.
int view_outline_gather(const MeshFaceSet* set, const PolygonNode* chains, int* count,
                        PolygonNode** outline, int* err);
// The section polygons (kind 111) of the plane z = depth.
int section_polygons(double depth, PolygonNode** out, int* err, MeshContext* view);
// The outline cut at z = depth into the part beyond it (far, z at most depth)
// and the part nearer the eye.
int outline_split_at_depth(double depth, PolygonNode* outline, PolygonNode** near_out,
                           int* near_count, PolygonNode** far_out, int* far_count, int* err);
// 1 and the point where a-b crosses z = depth; 0 when an end lies on it
// (point tolerance) or both lie on one side.
int segment_cross_depth(double depth, const float* a, const float* b, float* point);
// Releases the edge records of every polygon of the list.
void plg_list_free_edges(PolygonNode* list);
