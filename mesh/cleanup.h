// Mesh cleanup passes: removing surplus triangles from a built mesh.
//
// The passes run on a MeshContext whose topology is built (topology.h) and
// before the shells are computed again. Triangles leave the mesh through the
// kernel's removal (mesh_remove_triangle: unlinked from their neighbours and
// taken out of the tree), so the mesh stays consistent after every removal.
// Triangle marks are scratch space here: each pass resets them.
#pragma once

#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"

// Removes, pass after pass, every open triangle (fewer than three linked
// neighbours) having an edge that two or more other triangles of its shell
// share (same two vertex objects, either direction). *removed (may be null)
// receives the number removed. 1; 0 when the user stopped (topo_poll_stop) or
// memory ran out; the triangles of the pass then stay in the mesh.
int remove_surplus_edge_triangles(TreeNode* root, int* removed, MeshContext* ctx);

// Thins non-manifold vertices among flagged triangles (status bits 17, 21, 25,
// 29, 31, 33 with at least one linked neighbour): each corner vertex of such a
// triangle gets its star of fans (triangles around the vertex joined over
// neighbour links); at a vertex with two or more fans, the triangle with the
// smallest angle in the fan with the longest edge at the vertex is removed
// (mark 2, shell -1). Repeats until no such vertex has two fans. 1; 0 when
// memory ran out.
int thin_vertex_fans(TreeNode* root, MeshContext* ctx);

// Cuts the links to triangles marked for cutting off (out_index -99 or -999)
// on both sides. 1; 0 when memory ran out.
int unlink_marked_neighbours(MeshContext* ctx);
