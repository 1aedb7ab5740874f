#include "mesh/repair_stages.h"

int meshmend_reconstruct(MeshContext*, int, int, int*) { return 1; }
void topology_report(MeshContext*) {}
int meshmend_find_gaps(MeshContext*, int*) { return 1; }
void gap_report_longest_edge(const PolygonNode*) {}
int remove_unconnected_triangles(TriCell*, MeshContext*) { return 1; }
int meshmend_stitch(MeshContext*, int*, int) { return 1; }
int meshmend_find_item_gaps(MeshContext*, ErrorItemList*, int*, int*) { return 1; }
int meshmend_refine(ErrorItemList*, int* changed, int*, MeshContext*) {
  if (changed) *changed = 0;
  return 1;
}
int meshmend_retopologise(int*, MeshContext*) { return 1; }
int meshmend_fix_intersections(ErrorItemList*, IntersectionSet*, int*, MeshContext*) { return 1; }
int cut_pair_accept(int32_t, int32_t, TopoTriangle*, TopoTriangle*, RepairRunState*) { return 1; }
