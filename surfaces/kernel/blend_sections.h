// The standard section hooks of the rolling-ball blends: a traced position
// (u1, v1, u2, v2 and its direction) gives the circular cross-section from
// the contact point on the first surface to the one on the second, as a cubic
// Bezier with its derivative along the march; segment_march_result fits a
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
};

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

// std::numeric_limits<double>::epsilon().
double march_machine_epsilon();

void section_fit_setup(KernelSurface* surface1, KernelSurface* surface2, int sign1, int sign2,
                       const MarchPosition* position);
// From the result's surfaces, signs and first position; insertions go to it.
void section_fit_setup_from_result(MarchCurve* result);
// The previous hook and its user data come back through the arguments.
void set_section_position_data(SectionPositionData* hook, void** user);

// The standard position data: x[1..4], tangent_out twice, tangent_in.
void section_position_data(BlendSection* section, void* user);
// The section at its position (kernel error 6 for a direction shorter than
// the machine epsilon, 7 for opposite normals, 8 for a degenerate surface
// frame).
void blend_section_fill(MarchPosition* position, BlendSection* section);
// The corner section as the end of the run from previous: the position's
// incoming direction, its parameters moved towards previous's by 100 epsilon.
void blend_section_refill(BlendSection* previous, BlendSection* corner);
// Hook forms of the standard set (user ignored).
void section_fill_hook(MarchPosition* position, BlendSection* section, void* user);
void section_refill_hook(BlendSection* previous, BlendSection* corner, void* user);
void section_insert_hook(BlendSection* section, void* user);
// 4 direction components; a gap of five (the spine cross-section blend:
// fifty) patch-fit tolerances.
int section_count_hook(void* user);
double section_gap_hook(void* user);
double section_gap_hook_wide(void* user);
SectionHooks standard_section_hooks();

// Fits result's positions first .. last with the standard hooks (set up from
// result, patch fit tolerances m_eps and 10 m_eps when result has one),
// appending as fit_section_chain does. The patch window, hooks and
// tolerances are put back on every way out.
BlendSection* segment_march_result(MarchCurve* result, MarchPosition* first, MarchPosition* last, int* count,
                                   BlendSection** sections, BlendSection** last_section, PatchCell** cells,
                                   PatchCell** last_cell);

// The single-span cell from section to its successor (into cell_buffer, or a
// local one when null), appended after *cells_link; the two sections' common
// parameters become 0 and 1.
void emit_section_span(BlendSection* section, double* cell_buffer, PatchCell** cells_link, int* count);

// A net of count patches in u and one in v (4 rows of 3 count + 1 points,
// from the kernel's current chain) from the first count cells. Fewer cells
// than count, or none, is kernel error 1.
void patch_cells_to_net(int count, const PatchCell* first, PatchNet* result);
void free_patch_cells(PatchCell* first);
