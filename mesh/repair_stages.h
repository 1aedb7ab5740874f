// Repair stages of the verify/repair tool meshmend: topology rebuild, gap
// search, removal of floating triangles, stitching of narrow gaps, gap
// borders per error item, refinement and intersection cutting.
//
// The stages work on the run's MeshContext (meshmend's current context) and
// on the run records hung on it: the topology state with its gap polygon
// list and floating-triangle list, the gap-fill parameters and the run block
// (mesh/repair_run.h). They change the mesh in place; after every stage the
// gap polygon list holds the current gap borders. Reports go through the
// tool's message printer (mesh/tool_messages.h).
//
// Stages answer 1 on success and 0 on failure or user stop; *err is set to 1
// when memory ran out.
#pragma once

#include <cstdint>

#include "mesh/error_items.h"
#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/trace.h"

// Rebuilds the topology: with merge, points are merged within the merge
// tolerance (-m) and neighbours paired again; without it only the neighbour
// links are rebuilt. Then marks are refreshed and the shells numbered. With
// report the counts of the rebuild are printed.
int meshmend_reconstruct(MeshContext* ctx, int merge, int report, int* err);
// Warnings for the counts of the last rebuild (open triangles, duplicates,
// edge errors, components, inconsistent pairs).
void topology_report(MeshContext* ctx);

// Floating triangles and gap borders of the whole mesh into the topology
// state's lists (freed first).
int meshmend_find_gaps(MeshContext* ctx, int* err);
// "longest possible fill triangle edge: ..." for the longest distance between
// two points of one gap polygon, over all polygons; nothing for an empty list.
void gap_report_longest_edge(const PolygonNode* gaps);
// Removes every listed triangle from the mesh.
int remove_unconnected_triangles(TriCell* list, MeshContext* ctx);

// Stitching: mode 0 with the -b tolerance (nothing without -b), mode 1 (after
// smooth filling) with the smooth fill accuracy.
int meshmend_stitch(MeshContext* ctx, int* err, int mode);

// Gap borders of each error item's triangles into the item's polygon list;
// *counter grows by the number found.
int meshmend_find_item_gaps(MeshContext* ctx, ErrorItemList* items, int* counter, int* err);

// Refinement for -d: the marked triangles are refined; *changed receives the
// number of triangles selected (the caller then rebuilds the topology with
// meshmend_retopologise).
int meshmend_refine(ErrorItemList* items, int* changed, int* err, MeshContext* ctx);
// Full rebuild after refinement or cutting: points merged, neighbours paired,
// marks refreshed, shells numbered.
int meshmend_retopologise(int* err, MeshContext* ctx);

// Cuts the intersecting triangles of every error item apart along their
// intersection curves into the cut set, then rebuilds the topology.
int meshmend_fix_intersections(ErrorItemList* items, IntersectionSet* cuts, int* err,
                               MeshContext* ctx);
// Pair filter of the cutting: the two triangles differ, one belongs to the
// current item, they are no neighbours, their normals are not (anti)parallel
// and they do not overlap coplanar.
int cut_pair_accept(int32_t shell_a, int32_t shell_b, TopoTriangle* a, TopoTriangle* b,
                    RepairRunState* rs);
