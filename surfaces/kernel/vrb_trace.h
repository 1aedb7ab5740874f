// The constant-radius rolling-ball traces of a variable-radius blend
// segment: the intersection of the two offset surfaces (each moved by the
// radius towards the ball's side), followed with SXS in its blend mode from
// the segment's start block to its end block. Blocks that coincide within
// 1e-5 in all four surface parameters trace without an end point (a closed
// blend's return to its start ends the march). A trace shorter than 10
// positions is densified pass by pass; a pass that inserts nothing ends the
// densifying with the trace as it stands.
//
// The SXS state, the offsets and the patch window are left as the trace set
// them: the next march installs its own problem.
#pragma once

struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct TerminationPoint;

// blocks: uA, vA, uB, vB and four values not read here; tangents in 3D.
// Returns 0; no position, or only the two ends, is kernel error 1.
int VRBRB_MARCH2(KernelSurface* a, KernelSurface* b, const double* start_block, const double* end_block,
                 const double* start_tangent, const double* end_tangent, double tolerance, double m_eps,
                 double radius, MarchCurve** out);

// The point's first four tangent entries from a 3D tangent: its projections
// on the offset surfaces' parameter derivatives, each pair scaled to unit
// length when longer than 0.001, components below 0.01 cleared.
void rball_start_tangent(KernelSurface* a, KernelSurface* b, TerminationPoint* point, const double* tangent);
// The start-tangent slot during these traces: the tangents are set before.
void rball_start_tangent_hook(TerminationPoint* point, void* user);

// Passes that insert a position after every position but the last until the
// curve has 10 positions or a pass inserts none.
void densify_trace(MarchCurve* curve, void (*insert)(MarchPosition* p, MarchCurve* c));
