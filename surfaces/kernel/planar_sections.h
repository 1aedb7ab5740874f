// Planar sections: one surface cut by horizontal planes z = level. Per level
// the start points where the plane crosses the edges of the patch grid (and
// of sub-patches where a closed contour may lie inside one patch), then the
// PLANARSXS march traces the curves into the level's curve list.
#pragma once

#include "surfaces/kernel/planarsxs.h"

struct KernelSurface;
struct MarchCurve;
struct PatchNet;
struct SectionLevel;

// Cuts net with the levels (ascending): march tolerance a, start tolerance b,
// accuracy c. The level list (null for no levels) goes to *out; 0.
int planar_intersection_core(PatchNet* net, double a, double b, double c, const double* levels, int count,
                             PlanarStepCallback callback, SectionLevel** out);

// The entry of the surface commands: -1 at once, nothing touched, when the
// levels are missing, the count is not above 0 or the levels are not
// ascending; else the core in the drivers' error frame with march_max_step
// 0.2: 0, or the kernel error code with *out null.
int planar_intersection_driver(PatchNet* surface, double a, double b, double c, const double* levels, int count,
                               PlanarStepCallback callback, SectionLevel** out);

// One level record a plane, linked in the order of the array; null when the
// array is missing or the count is 0.
SectionLevel* new_section_levels(const double* levels, int count);
// Fills each level's start list; the number of start points.
int seed_section_levels(KernelSurface* surface, double b, double c, SectionLevel* first);
// A start point at (u, v) pushed at the head of the level's list (none when
// memory runs out).
void add_level_start_point(SectionLevel* level, double u, double v);
// Stores a traced curve at the head of the level's curve list (made on its
// first curve). No memory: kernel error 899.
void add_level_curve(PatchNet* net, SectionLevel* level, const MarchCurve* curve, double level_value);
