// Gap filling of the verify/repair tool meshmend: the gap borders left after
// stitching are closed with new triangles by the kernel's hole filler
// (mesh/holes.h), pass after pass, while each pass leaves at most nine tenths
// of the gaps it began with. Floating triangles are reported and removed or
// listed as erroneous; the gaps left are examined by a dry run that reports
// what tolerance and angle would close them.
//
// Operations answer 1 on success and 0 on failure or user stop; *err is set
// to 1 when memory ran out.
#pragma once

#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/repair/repair_run.h"
#include "mesh/triangles.h"

// The driver (-g): floating triangles, passes of filling, reports.
int meshmend_fill_gaps(MeshContext* ctx, int* err);
// One pass over every gap polygon of *gaps with the parameters; the new
// triangles (filled and, without the open-model switch, partial fills) are
// appended to *new_tris; filled gaps are purged from *gaps. *filled counts
// the gaps filled; *merge_needed is 1 when the last filled gap needs its
// points merged. With report the reason of every gap not filled is printed.
int gap_fill_pass(MeshContext* ctx, GapFillParams* fp, TreeNode* tree, PolygonNode** gaps,
                  int report, TriCell** new_tris, int* filled, int* merge_needed, int* err);
// Dry run for the gaps left: fills copies with unlimited tolerance and angle
// and reports the tolerance and angle that would close them.
int gap_report_remaining(const PolygonNode* gaps, TreeNode* tree, const GapFillParams* fp,
                         int* err, MeshContext* ctx);
// Pushes every triangle of list onto *target with an added reference and
// sets its corner colours to (0.5, 0.5, 0.5).
int trilist_append_refs(const TriCell* list, MeshContext* ctx, TriCell** target, int* err);
// Whether another pass follows one that began with `before` gaps and left
// `after`: while after is not 0 and at most the integer part of 0.9 x before.
bool gap_fill_goes_on(int32_t before, int32_t after);
// The reason why gap number gap (counting from 1) was not filled, from the
// result code and measures in the parameters.
void gap_fill_report(int gap, const GapFillParams* fp);
// Tests: the fills of a pass search the tree's big leaves through one index
// of their corners (true, the default) or walk the tree (false); same fills.
void gap_fill_leaf_index(bool on);
