// The surface pair trimming driver of Trim Surface/Surface ("int") and Trim
// Surface/All ("mul"): both surfaces go to the surface kernel, their
// intersection comes back as trim groups (model/ops/trim_groups.h), and the
// user chooses the kept sides. The blends share the preparation: the
// rolling ball ("rol") and the variable radius ("vrb", its radii picked
// along the chosen intersection curve) run along an intersection curve and
// trim both surfaces back to the blend; the free-form blend ("des") joins the
// curved trim loops of the two surfaces and trims nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/ops/trim_groups.h"
#include "surfaces/kernel/kernel_surface.h"

struct KernelResultList;

// Whether the mode text selects the literal: its first three characters.
bool trim_mode_is(const char* mode, const char* literal);

// The operating tolerance of two surfaces: the smaller of trim_tolerance and
// the smaller control-box diagonal / 2000, at least 1e-6.
double trim_operating_tolerance(double trim_tolerance, double diagonal_a, double diagonal_b);

// The diagonal of the surface's untrimmed 3D box; the record is not changed.
double surface_box_diagonal(const int32_t* surface);

// Runs the operation on the first selected surface (a record of the main
// model). Answers the first surface's record (where it now is) when the
// operation completed, null when it failed or was cancelled.
int32_t* trim_or_blend_surfaces(int32_t* first, const char* mode);

// Union All/All: every shown surface trimmed with every later one along
// their intersection, each keeping the side its decision gives; the whole
// model, whatever is selected. After "Are all the surfaces oriented
// properly?" is answered Yes: the last surface worked on, null when there is
// no surface (error 126) or on No (nothing changed). The hint is not used.
int32_t* trim_all_surfaces(int grow_hint);

// Multiple Blend: rolling-ball blends of radius 0.95 x the asked radius
// between the chosen grid surface and every other shown surface older than
// the run, along each of their intersection curves; both trimmed back to
// them, then "Invert selected surface?". 1 when the run ended (a Stop ends
// it early and says so), 0 on Cancel (nothing left behind); error reports
// 126 (no grid surface) or 269 (no other surface) answer 0.
int multiple_blend(int32_t* first);

// Puts a B-spline surface of the main model (a word offset) into Bezier form
// in place; the tracked offset follows. False when it could not be
// converted (a Bezier surface answers true unchanged).
bool surface_to_bezier_form(std::ptrdiff_t surface, std::ptrdiff_t* tracked);

// The children of the surface's trim group from first_child on clipped to
// its domain: one piece replaces a child, several go in its place in order.
// With long_only only 2D polylines and polygons of more than 4 points.
void clip_trim_children(std::ptrdiff_t surface, int first_child, bool long_only);

// A surface converted to its kernel net, released on every path.
struct KernelNet {
  PatchNet net;
  bool made = false;
  KernelNet() = default;
  KernelNet(const KernelNet&) = delete;
  KernelNet& operator=(const KernelNet&) = delete;
  ~KernelNet() { release(); }
  void release();
  bool make(const int32_t* surface);
};

// The surface's trim group snapped to its domain when it lies inside it; the
// tracked offset follows.
void snap_surface_trims(std::ptrdiff_t surface, std::ptrdiff_t* tracked);

// The kernel's result as a trim group (side 1 or 2) or 3D curves (side 3);
// empty when nothing came.
Words kernel_result_group(KernelResultList* list, int side, int option);

// Status 3191 when the intersection tolerance went below 0.999 of the trim
// tolerance: its text and the ratio tol / trim_tolerance.
constexpr int32_t kMsgToleranceRefined = 3191;
void report_refined_tolerance(double tol, double trim_tolerance);

// The intersection of two kernel surfaces at *tol (1e-5 the second pair),
// run again at the smallest curve's diagonal / 2000 (at least 1e-5) while
// *tol is more than five times that; *tol ends as the one used. The
// kernel's code (0: curves or none).
int intersect_with_refinement(PatchNet* a, PatchNet* b, double* tol, KernelResultList* result);
