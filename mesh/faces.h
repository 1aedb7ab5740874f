// Face borders, face corners and faces.
//
// Within one mesh a face is a connected region of triangles of one triangle
// set (`set_id`). Every linked edge whose two triangles belong to different
// sets is a face border (status bit 38 + i for edge i, on both triangles); a
// vertex where more than two border edges meet is a face corner, and the
// edges starting there get bit 42 + i, those ending there bit 45 + i. The face
// builder floods over edges that are not borders and gives each face a fresh
// set number.
#pragma once

#include "mesh/shells.h"
#include "mesh/triangles.h"

struct MeshContext;

// Marks the border bits of every linked edge and the corner bits at every
// vertex of the context's mesh. 1; 0 when the triangles cannot be collected.
int mesh_mark_face_corners(MeshContext* ctx);
// mesh_mark_face_corners, then every triangle turned to its lowest corner
// first as tree_turn_lowest_corner_first turns them: in the marking's last
// pass when the triangles are the tree's own, each once (unless tests set
// true to turn them in a pass after it). Answers as mesh_mark_face_corners.
int mesh_mark_face_corners_turned(MeshContext* ctx);
bool mesh_face_corners_turned_apart(bool apart);
// A big mesh's links are checked while its borders are marked on all cores
// (put back when one fails); tests set true to check them in a pass before.
// Answers the value before.
bool mesh_face_borders_checked_apart(bool apart);
// toptri_mark_borders on every listed triangle.
void trilist_mark_borders(TriCell* list, int revisit);
// For each edge i with a neighbour N (without revisit only when N's mark is 0;
// t's own mark is set first): the border bits of t's edge i and of N's edge
// back to t are cleared when both have the same set_id, else set.
void toptri_mark_borders(TopoTriangle* t, int revisit);
// Clears bits 38 + e, 42 + e and 45 + e; another edge value changes nothing.
void toptri_clear_border(TopoTriangle* t, int e);
// Sets bit 38 + e; another edge value changes nothing.
void toptri_set_border(TopoTriangle* t, int e);
// Counts the border-edge ends at every vertex of the listed triangles (over
// all triangles of the tree using it) and sets (count above 4) or clears
// (count 1-4) the corner bits there; a vertex without border edges keeps its
// bits. Uses the vertices' marks. 1; 0 when memory runs out.
int mesh_mark_corners(TriCell* list, MeshContext* ctx);
// 1 when edge e has a neighbour that lists t back and neither side marks the
// edge as a border.
int toptri_can_cross(const TopoTriangle* t, int e);
// Numbers the faces of the mesh into *faces (reset to empty): each face gets a
// fresh modification stamp as set number and its triangles' records on its
// `tris`. 1; 0 on a stop or (with *err = 1) exhausted memory.
int faces_build(ShellArray* faces, int* err, MeshContext* ctx);
