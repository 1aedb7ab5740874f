// The standard section hooks of the rolling-ball blends: a traced position
// (u1, v1, u2, v2 and its direction) gives the circular cross-section from
// the contact point on the first surface to the one on the second, as a cubic
// Bezier with its derivative along the march; blend_sections_run fits a
// traced result with them into sections and patch cells. Also the patch-net
// descriptor of a chain of cells.
//
// The set-up (surfaces, their side signs, the handle constant from the ball
// radius at the first position) is module state in the kernel context.
#pragma once

#include "surfaces/kernel/blend_types.h"

struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct PatchNet;

struct BlendSectionState {
  KernelSurface* surface[2] = {nullptr, nullptr};
  int sign[2] = {1, 1};
  double eps = 0.0;
  double handle = 0.0;  // (4/3) r0, r0 the ball radius at the set-up position
  MarchCurve* result = nullptr;  // where insertions go
  SectionPositionData position_data = nullptr;  // null: the standard copy
  void* position_user = nullptr;
  // 0 the constant-radius ball; 1 the arc about a centre that the positions
  // carry (x[5..7], 9 components: the curve blend); the variable-radius
  // sections (5) have fillers of their own and are kernel error 1 here.
  int kind = 0;
};

// The section kind; the previous one.
int set_section_kind(int kind);

// Switches the patch window off and keeps it, the section hooks and the
// patch-fit tolerances; puts them back when the scope ends, by any way.
class SectionFitScope {
 public:
  SectionFitScope();
  ~SectionFitScope();
  SectionFitScope(const SectionFitScope&) = delete;
  SectionFitScope& operator=(const SectionFitScope&) = delete;

 private:
  int window_;
  SectionHooks hooks_;
  double tol_ = 0, angtol_ = 0;
};

// The machine epsilon as halving 1 finds it (the last x with 1 + x == 1).
double section_epsilon();

// The contact frame at (u, v): point, derivatives, the unit normal times side
// and its derivatives (Weingarten). Kernel error 8 for a first fundamental
// form with D = EG - F^2 not above 0 or below 0.001 F^2.
void contact_frame(const KernelSurface* s, double u, double v, int side, double p[3], double su[3], double sv[3],
                   double n[3], double dn_du[3], double dn_dv[3]);
// Negates q's four row derivatives when they point against P0 of p to r.
void orient_section_derivatives(BlendSection* p, BlendSection* q, const BlendSection* r);
// A section from its chord alone: rows 0 and 3 and the normals as they are,
// handles perpendicular to the normals and to the part of direction
// perpendicular to the chord, of length |chord| 2 / (3 (1 + cos(theta / 2))).
// Kernel error 1 for a chord not above 0.001.
void section_from_chord(BlendSection* section, const double direction[3]);

void blend_sections_init_surfaces(KernelSurface* surface1, KernelSurface* surface2, int sign1, int sign2,
                       const MarchPosition* position);
// From the result's surfaces, signs and first position; insertions go to it.
void section_fit_setup_from_result(MarchCurve* result);
// The previous hook and its user data come back through the arguments.
void set_section_position_data(SectionPositionData* hook, void** user);

// The standard position data: x[1..4], tangent_out twice, tangent_in.
void copy_position_to_section(BlendSection* section, void* user);
// The section at its position (kernel error 6 for a direction shorter than
// the machine epsilon, 7 for opposite normals (kind 1: |nA + nB|^2 below
// 0.001), 8 for a degenerate surface frame).
void section_at_position(MarchPosition* position, BlendSection* section);
// The corner section as the end of the run from previous: the position's
// incoming direction, its parameters moved towards previous's by 100 epsilon.
void section_at_interval_end(BlendSection* previous, BlendSection* corner);
// Hook forms of the standard set (user ignored).
void section_fill_hook(MarchPosition* position, BlendSection* section, void* user);
void section_refill_hook(BlendSection* previous, BlendSection* corner, void* user);
void insert_position_for_sections(BlendSection* section, void* user);
// 4 direction components; a gap of five (the spine cross-section blend:
// fifty) patch-fit tolerances.
int section_dimension(void* user);
double section_tolerance(void* user);
double section_gap_hook_wide(void* user);
SectionHooks standard_section_hooks();

// Fits result's positions first .. last with the standard hooks (set up from
// result, patch fit tolerances m_eps and 10 m_eps when result has one),
// appending as fit_section_chain does. The patch window, hooks and
// tolerances are put back on every way out.
BlendSection* blend_sections_run(MarchCurve* result, MarchPosition* first, MarchPosition* last, int* count,
                                   BlendSection** sections, BlendSection** last_section, PatchCell** cells,
                                   PatchCell** last_cell);

// The single-span cell from section to its successor (into cell_buffer, or a
// local one when null), appended after *cells_link; the two sections' common
// parameters become 0 and 1 (an interval closed).
void close_section_interval(BlendSection* section, double* cell_buffer, PatchCell** cells_link, int* count);

// A net of count patches in u and one in v (4 rows of 3 count + 1 points,
// from the kernel's current chain) from the first count cells. Fewer cells
// than count, or none, is kernel error 1.
void patch_cells_to_net(int count, const PatchCell* first, PatchNet* result);
void free_patch_cells(PatchCell* first);

// The section builder by the names the blend construction uses, over the
// section chain fit: build_section_chain is fit_section_chain,
// make_section_patch hermite_patch_cell, append_section_patch
// append_patch_cell, set_segment_tolerances set_patch_fit_tolerances,
// segment_tolerance_sq patch_fit_tolerance2; set_segment_hook takes only
// null (no hook); bridge_blend_gap bridges a bump from its trimmed start to
// its trimmed end (bridge_curve_gap), the lists' last section and patch
// going in and out; write_blend_net and free_patch_list are
// patch_cells_to_net and free_patch_cells.
BlendSection* build_section_chain(int direction, MarchPosition* first, MarchPosition* last, int* count,
                                  BlendSection** sections, BlendSection** last_section, PatchCell** patches,
                                  PatchCell** last_patch);
void make_section_patch(const BlendSection* section, double* patch);
void append_section_patch(PatchCell** last_patch, int* count, const double* patch);
void set_segment_tolerances(double a, double b);
void set_segment_hook(void* hook);
double segment_tolerance_sq();
void bridge_blend_gap(MarchCurve* curve, BUMP* bump, int* count, BlendSection** last_section,
                      PatchCell** last_patch);
void write_blend_net(int count, const PatchCell* patches, PatchNet* net);
void free_patch_list(PatchCell* patches);
