// Bridging the gap between two traced stretches of a blend: between one
// piece's last position and the next piece's first (bridge_section_gap), or
// across a bump of a trace (bridge_curve_gap). On each side a rational cubic
// runs from the earlier contact point to the later one, tangent to the traced
// directions; the bump march traces the side that jumps (side p) by central
// projection from the bridge centre and the other (side q) by orthogonal
// projection; the trace is made to end exactly on the later position and is
// fitted with sections and cells, which are spliced into the caller's lists
// without their first and last section (those duplicate the neighbours').
//
// Side p is the second surface unless the piece or bump is swapped (side 1):
// then p is the first surface and the bridge positions hold the second
// surface's parameters first. One bridge at a time; its state is in the
// kernel context. The patch window, section hooks and patch-fit tolerances
// come back on every way out.
#pragma once

#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/bump_march.h"

struct BezierHodograph;
struct KernelSurface;
struct MarchCurve;
struct MarchPosition;

// One end of one side: (u, v), the parameter direction (du, dv), the surface
// point X, V = du Su + dv Sv, its unit vector V1 and the unit normal N1.
struct BridgeFrame {
  double uv[2];
  double duv[2];
  double X[3];
  double V[3];
  double V1[3];
  double N1[3];
};

struct BridgeSide {
  KernelSurface* surface = nullptr;
  BridgeFrame start{};
  BridgeFrame end{};
};

struct BridgeState {
  KernelSurface* s1 = nullptr;
  KernelSurface* s2 = nullptr;
  int not_swapped = 1;
  BumpContext context;
  double control[2][16] = {};  // homogeneous control points of sides p and q
  MarchCurve* result = nullptr;
};

void bridge_section_gap(BlendSpecialPoint* piece, int sign_a, int sign_b);
void bridge_curve_gap(MarchCurve* result, BUMP* bump, int* count, BlendSection** sections,
                      BlendSection** last_section, PatchCell** cells, PatchCell** last_cell);

void bridge_setup_section(BlendSpecialPoint* piece, int sign_a, int sign_b);
void bridge_setup_curve(MarchCurve* result, BUMP* bump);
// Fill the bump context from P (its outgoing tangent) to Q (its incoming one).
void build_bridge_curves(BumpContext* context, BlendSpecialPoint* piece);
void build_bridge_curves_for_bump(BUMP* bump, BumpContext* context);

void bridge_end_frame(KernelSurface* surface, BridgeFrame* frame);
void bridge_end_frames(BridgeSide* side);
// R0 .. R3 of the side (weights 1): inner points halfway to the feet of the
// common perpendicular of the end tangent lines, or at a third of the chord
// along the tangents when those lines are parallel.
void bridge_cubic(const BridgeSide* side, BumpHalf* half, double* control_points);
// The midpoint of the common perpendicular of the end normal lines; for
// nearly parallel normals 1000 along the start normal from the chord midpoint.
void bridge_centre(const BridgeSide* side, double* centre);

void bridge_close_section(MarchPosition* target, BlendSpecialPoint* piece, MarchCurve* bridge);
void bridge_close_curve(BUMP* bump, MarchCurve* bridge);
// A copy of position linked after the result's last (count unchanged).
MarchPosition* append_position_copy(MarchCurve* result, const MarchPosition* position);
void swap_doubles(double* a, double* b);

// Section hooks of the bridge fit.
void bridge_copy_params(BlendSection* section, void* user);
void bridge_insert_position(BlendSection* section, void* user);
double bridge_gap_threshold(void* user);
int bridge_component_count(void* user);
