#include "mesh/gap_fill.h"

int meshmend_fill_gaps(MeshContext*, int*) { return 1; }
int gap_fill_pass(MeshContext*, GapFillParams*, TreeNode*, PolygonNode**, int, TriCell**,
                  int* filled, int* merge_needed, int*) {
  if (filled) *filled = 0;
  if (merge_needed) *merge_needed = 0;
  return 1;
}
int gap_report_remaining(const PolygonNode*, TreeNode*, const GapFillParams*, int*,
                         MeshContext*) {
  return 1;
}
int trilist_append_refs(const TriCell*, MeshContext*, TriCell**, int*) { return 1; }
void gap_fill_report(int, const GapFillParams*) {}
