// The rolling-ball blend surface from a traced ball curve: cross-sections
// along the trace become one strip of n x 1 bicubic patches (a patch net
// closed along the strip when the trace is closed), bridged across the gaps
// the bump check marked, each gap trimmed by a third of its shortest free
// stretch (at most r0 / 3) on both sides. The contact curves on both
// surfaces come back as a result curve with their parameter curves fitted.
// Also the row weights of a blend net.
#pragma once

struct BlendSection;
struct BUMP;
struct KernelResultCurve;
struct MarchCurve;
struct MarchPosition;
struct PatchNet;

// The whole construction. The net's points come from the current chain;
// the result curve's arrays are its own.
void assemble_blend_surface(MarchCurve* curve, BUMP* bumps, KernelResultCurve* result, PatchNet* net);
// The gap's trimmed start and end from its free stretches.
void trim_gap(BUMP* gap, double r0);
// Distance from the position's contact point on side 0 (A) or 1 (B) to its
// successor's; kernel error 21 without a successor.
double chord_length(const MarchPosition* p, int side);
// The sum of chord_length from `from` up to, not including, `to`.
double arc_length(const MarchPosition* from, const MarchPosition* to, int side);
// The position whose arc length from p is within accuracy of target,
// inserting positions into the curve under construction where needed.
MarchPosition* locate_by_arc_length(MarchPosition* p, double target, double accuracy, int side);
// The result curve from the sections: per section the parameters on both
// sides with their tangents, and the contact points with unit derivatives.
void make_blend_boundary(const BlendSection* sections, const MarchCurve* curve, KernelResultCurve* result);
// Pulls the two inner rows of a one-patch-wide net towards the outer rows:
// R1 = a R1 + (1 - a) R0, R2 = b R2 + (1 - b) R3. Weights 1 change nothing.
void weight_blend_rows(double a, double b, PatchNet* net);
