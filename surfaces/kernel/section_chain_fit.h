// Fitting a traced blend with a strip of bicubic patches. Every position of
// the traced chain becomes a BlendSection (through the installed fill hook);
// the longest runs of sections that one PatchCell represents within the
// position tolerance (and whose side planes stay perpendicular to the surface
// normals within the angle tolerance) become cells, found by a galloping
// search and a bisection. New positions are traced where neighbouring
// sections lie too far apart, at most kSectionMaxInserts deep in one gap
// (then kernel error 1); the strip is split at corners of the trace. A run of
// sections that fits no longer cell is emitted one span at a time.
//
// One fit at a time; its tolerances, hooks and sums are in the kernel
// context (SectionFitState).
#pragma once

#include "surfaces/kernel/blend_types.h"

struct MarchPosition;

constexpr int kSectionMaxInserts = 20;

struct SectionFitState {
  double tol = 0.0, tol2 = 0.0, angtol = 0.0, angtol2 = 0.0;
  int skip_side2 = 0;
  int count = 4;          // direction components the corner test compares
  double gap2_max = 0.0;  // squared gap above which a section is inserted
  SectionHooks hooks;
  // The sums of the run being fitted: Sp0t0, Sp0t1, Sp1t0, Sp1t1, St0t0,
  // St0t1, St1t1.
  double sums[7] = {};
  // Cells appended by the fit under way.
  PatchCell* head = nullptr;
  PatchCell* tail = nullptr;
  int appended = 0;
};

void set_patch_fit_tolerances(double tol, double angtol);
void set_patch_fit_skip_side2(int flag);
double patch_fit_tolerance2();
// The previous hooks.
SectionHooks set_section_hooks(const SectionHooks& hooks);

// Fits the positions first .. last (one traced chain) with sections and
// cells. The new sections follow the section *sections holds (or go into it
// when null), the new cells the cell *cells holds; count grows by the cells
// made. last_section and last_cell (either may be null) get the chain's last
// section and last new cell. Returns the last section.
BlendSection* fit_section_chain(int ignored, MarchPosition* first, MarchPosition* last, int* count,
                                BlendSection** sections, BlendSection** last_section, PatchCell** cells,
                                PatchCell** last_cell);

void insert_section_after(BlendSection* section);
int section_is_corner(const BlendSection* section);
int refine_largest_gap(BlendSection* section);
double section_gap2(const BlendSection* a, const BlendSection* b);
// Allocates a cell with the 48 doubles, links it after *tail_link (when it
// holds one), stores it there and counts it.
void append_patch_cell(PatchCell** tail_link, int* count, const double* control_points);

// One cell for the run start .. end (steps section steps): 0 and the cell's
// 48 doubles when it fits, 1 otherwise.
int try_patch_fit(BlendSection* start, BlendSection* end, int steps, int ignored, double* cell);
void parameterise_run(BlendSection* start, BlendSection* end);
void chord_parameters(BlendSection* start, BlendSection* end, int r);
int fit_patch_cell(BlendSection* start, BlendSection* end, double* cell);
// The shared tangent lengths; kernel error 4 when the system is too
// ill-conditioned to solve.
void solve_tangent_lengths(BlendSection* start, BlendSection* end, double* alpha, double* beta);
bool patch_fit_error_exceeds(const BlendSection* start, const BlendSection* end, double alpha, double beta,
                             double tol2);
void reparameterise_run(BlendSection* start, BlendSection* end, double alpha, double beta);
// 0, or 3 + side when a side plane leaves the surface normal.
int check_side_planes(const BlendSection* start, int steps, int side, const double* cell);
void side_plane_normal(const double* cell, double t, int side, double* out);
// The single-span cell from a section to its successor.
void hermite_patch_cell(const BlendSection* section, double* cell);
