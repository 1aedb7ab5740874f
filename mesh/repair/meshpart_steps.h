// The separation steps of meshpart, run once a model's triangles stand in the
// tree of the run's context: topology, face grouping, face merging and the
// unlinking of creases. Each step chooses the face operations by the run's
// separation type (0 edges, 1 faces, 2 ok part, 3 parting) and reports
// progress between them; a Stop in the progress window fails the step.
// Steps answer 1, or 0 (*err = 1 when memory ran out); they print nothing.
#pragma once

#include "mesh/repair/face_groups.h"

struct RecordBuffer;

// Topology build with the run's merge tolerance (per triangle set when the
// kernel's set passes are on), every triangle's normal (the degenerate mark
// where there is none), then the shells. Progress 30 and 32.
int meshpart_topology(int* err, MeshContext* ctx);
// Types 0 to 2: duplicates, coplanar overlaps, direction grouping, link
// cutting, border polygons; type 3: parting grouping and adjacency; others
// nothing. Progress 37, 40 (types 0 to 2) and 50.
int meshpart_group_faces(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx);
// Type 2: orientation, marks cleared, merge loop (progress 60, 70, up to 80);
// type 3: parting sides; others nothing. Progress 80.
int meshpart_merge_faces(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx);
// Merges each face with its partners in turn; progress 70 + floor(10 m / N)
// with m the faces merged away of the N at the start, each value once.
int meshpart_merge_loop(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx);
// Two triangles on the same three vertices, in any order, both lose every
// neighbour link and get the duplicate mark. 1.
int mark_duplicates(MeshContext* ctx);
// Clears the duplicate mark and the face operations' work marks (status bits
// 15, 17, 23 and 25) of every face's triangles.
void faces_clear_marks(MeshFaceSet* set);
// Inside faces made by pass 4 or 5, unlinks neighbours whose normals' dot
// product is below area_cos (neither degenerate). 1.
int faces_unlink_creases(SeparationParams* params, MeshFaceSet* set, MeshContext* ctx);

// Appends to out an INTERSET3 set holding the border polygons of every face as
// polyline records (closed ones as POLYG3), then, when extra is given, a
// second set made from extra. 1; 0 when a record operation fails.
int faces_export_borders(const MeshFaceSet* set, const PolygonNode* extra, int ignored,
                         RecordBuffer* out);

// Each progress value a step reports goes here too, when set (tests).
using MeshpartProgressSink = void (*)(int percent);
void meshpart_progress_sink(MeshpartProgressSink sink);
