// Repair stages of the verify/repair tool meshmend: topology rebuild, gap
// search, removal of floating triangles, stitching of narrow gaps, gap
// borders per error item, refinement and intersection cutting.
//
// The stages work on the run's MeshContext (meshmend's current context) and
// on the run records hung on it: the topology state with its gap polygon
// list and floating-triangle list, the gap-fill parameters and the run block
// (mesh/repair/repair_run.h). They change the mesh in place; after every stage the
// gap polygon list holds the current gap borders. Reports go through the
// tool's message printer (mesh/tool_messages.h).
//
// Stages answer 1 on success and 0 on failure or user stop; *err is set to 1
// when memory ran out.
#pragma once

#include <cstdint>

#include "mesh/repair/error_items.h"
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

// 1 when the stages mark the triangles they add (the run writes the
// erroneous triangles, -p): gap filling sets TRI_BIT_GAP_FILLED, stitching
// TRI_BIT_GAP_STITCHED on the triangles it splits or moves.
int repair_marks_added();

// Stitching: mode 0 with the -b tolerance (nothing without -b), mode 1 (after
// smooth filling) with the smooth fill accuracy.
int meshmend_stitch(MeshContext* ctx, int* err, int mode);

// Gap borders of each error item's triangles into the item's polygon list;
// *counter grows by the number found.
int meshmend_find_item_gaps(MeshContext* ctx, ErrorItemList* items, int* counter, int* err);
// Items of shells without a triangle of one or two neighbours are passed over
// (they hold no gap border); tests set true to search every item's box.
void item_gaps_search_every_item(bool every);
// The traces search the tree's border corners through one index when they
// are at most an eighth of its cells; tests set true to index them always.
void item_gaps_index_borders_always(bool always);

// Refinement for -d: the marked triangles are refined; *changed receives the
// number of triangles selected (the caller then rebuilds the topology with
// meshmend_retopologise).
int meshmend_refine(ErrorItemList* items, int* changed, int* err, MeshContext* ctx);
// Full rebuild after refinement or cutting: points merged, neighbours paired,
// marks refreshed, shells numbered.
int meshmend_retopologise(int* err, MeshContext* ctx);

// ---- Pass helpers shared with gap filling ----------------------------------------------
//
// Stitching and filling change the mesh only at its open triangles (those
// with fewer than three neighbours) and next to them. Between their passes
// the set of every open triangle is kept, so that a rebuild and a new trace
// of the gap borders look at that region only and still give what a rebuild
// of the whole mesh gives.

struct OpenTriangles {
  TriCell* list = nullptr;  // one reference each
  int count = 0;
  float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};  // their record boxes
  int valid = 0;            // 1 once collected: the list holds every open triangle
  // 1 while the list is what a collection over the whole tree would give now
  // (either way for degenerate triangles: the tree holds none), in its order.
  int exact = 0;
};
void open_triangles_free(OpenTriangles* open, MeshContext* ctx);
// Between the stages of one run: a stage that leaves an exact open set keeps
// it (no references held), and the next stage takes it instead of walking the
// whole tree, when nothing has touched the mesh, the gap lists or the visit
// stamp since. take answers 1 with *open filled (freed first), 0 when the
// caller must walk (also when memory runs out); what was kept is dropped
// either way.
void open_triangles_keep(MeshContext* ctx, const OpenTriangles* open);
int open_triangles_take(MeshContext* ctx, OpenTriangles* open);
// Collects the open triangles of the tree, or of the records that meet
// region.
// With remove_degenerate set, degenerate triangles (two corner slots on one
// vertex) are taken out of the mesh first.
int open_triangles_collect(OpenTriangles* open, const float* region, MeshContext* ctx, int* err,
                           int remove_degenerate);
// Rebuilds the neighbour links after a pass changed the mesh next to the open
// triangles (within reach of them, or at the added triangles): the open
// triangles are collected again, their corners welded within the merge
// tolerance when merge is set, their free edges matched and searched, and
// the links checked. Afterwards open holds every open triangle and the count
// of triangles with three neighbours is stored in the run's records. Without
// a valid open set the whole tree is walked. When closed is given, the cells
// of the triangles the rebuild linked on every side move there.
int mesh_relink_open(MeshContext* ctx, int merge, OpenTriangles* open, double reach,
                     const TriCell* added, int* err, TriCell** closed = nullptr);
// 1 when a listed triangle and a neighbour (with three corners) run their
// shared edge the same way: a pair mesh_link_census counts as inconsistent.
int links_disagree(const TriCell* list);
// The open triangles without any neighbour, pushed on *out (one reference
// each) and counted.
int open_triangles_floating(const OpenTriangles* open, TriCell** out, int* count, int* err,
                            MeshContext* ctx);
// The gap borders that start at open triangles, split where they touch
// themselves, pushed on *gaps; *count gets the number of polygons in *gaps.
int open_triangles_trace(const OpenTriangles* open, PolygonNode** gaps, int* count, int* err,
                         MeshContext* ctx);
// Points of all polygons of the list.
int32_t gap_point_total(const PolygonNode* gaps);
// The pieces of the mesh joined by neighbour links, and the linked pairs that
// run their shared edge the same way. 0 when memory runs out.
int mesh_link_census(MeshContext* ctx, int32_t* components, int32_t* inconsistent);
// Orients the mesh's pieces (unless the run says not to) and stores the
// component and inconsistent pair counts in the run's records.
int mesh_orient_components(MeshContext* ctx, int* err);
// After stitching or filling: the pieces are oriented again when linked
// pairs disagree; otherwise only the counts are stored.
int mesh_check_orientation(MeshContext* ctx, int* err);
// Largest distance between two points of the polygon (0 for fewer than two);
// at_least is a known lower bound that speeds the search.
double gap_polygon_diameter(const IntersectionPolygon* plg, double at_least);

// Cuts the intersecting triangles of every error item apart along their
// intersection curves into the cut set, then rebuilds the topology.
int meshmend_fix_intersections(ErrorItemList* items, IntersectionSet* cuts, int* err,
                               MeshContext* ctx);
// Pair filter of the cutting: the two triangles differ, one belongs to the
// current item, they are no neighbours, their normals are not (anti)parallel
// and they do not overlap coplanar.
int cut_pair_accept(int32_t shell_a, int32_t shell_b, TopoTriangle* a, TopoTriangle* b,
                    RepairRunState* rs);
