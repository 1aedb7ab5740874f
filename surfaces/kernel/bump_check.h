// The bump check of a rolling-ball trace. Where a surface curves more
// tightly than the ball, its offset surface folds and the trace runs through
// the fold: the contact curve on that surface turns back twice and crosses
// itself. bump_check finds such loops in the parameter domains, computes at
// each crossing the two ball positions that bridge it (the roots: both touch
// the looping surface at the crossing, the other surface at two points),
// inserts them into the trace and lists them as BUMP records; the caller
// removes the positions between the two roots.
//
// The crossing search keeps its order (the segment pairs nearest the loop
// first, the first crossing wins) and skips pairs whose parameter boxes do
// not meet. The SXS state in force (blend mode, radius, offsets) is the one
// the roots are refined and stored with. The run's tables are in the kernel
// context.
#pragma once

struct BUMP;
struct MarchCurve;
struct MarchPosition;

// Parameter tables of one run: u, v of the first surface, u, v of the second.
struct BumpCheckState {
  MarchCurve* curve = nullptr;
  bool periodic[4] = {false, false, false, false};
  double first[4] = {0, 0, 0, 0};
  double last[4] = {0, 0, 0, 0};
  double period[4] = {0, 0, 0, 0};
};

// Writes the BUMP list (null: nothing to report) to *out. Inserted roots stay
// in the curve; its position count is not updated.
void bump_check(MarchCurve* curve, BUMP** out);

// The pieces, for the tests. The tables come from the curve's surfaces.
void bump_check_tables(MarchCurve* curve);
// Difference b - a of variable k (0-based), periodic ones wrapped into half a
// period.
double bump_param_delta(int k, double b, double a);
// Whether p and q are one crossing of a patch border (exactly one of the four
// border conditions holds).
bool bump_merge_on_border(const MarchPosition* p, const MarchPosition* q);
// Bit 1 where the first surface's contact curve turns back at node, bit 2
// the second's; both bits together give 0.
int bump_breakpoint_kind(const MarchPosition* previous, const MarchPosition* node, const MarchPosition* next);
// Segments [a0, a1] and [b0, b1] in the pair (0 first surface, 1 second):
// true with the segment parameters when they cross.
bool bump_segment_intersection(int pair, const MarchPosition* a0, const MarchPosition* a1,
                               const MarchPosition* b0, const MarchPosition* b1, double* s, double* t);
// Joins each bump with its successors of the same surface while their outer
// contact points on that surface lie closer than 1/200 of the contact path
// on the other surface between them.
void bump_join(BUMP* list);
// The seven-variable refinement of one bump (which: 1 the first surface
// solves, else the second); solve_refine's code, the solution in result[1..7].
int refine_bump_roots(const double* first, const double* last, int which, double* result);
