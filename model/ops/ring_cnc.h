// Ring CNC path files (".anc") for a machine with a rotary axis: the
// trajectory of a ring surface's profile, or the drill coordinates where drill
// surfaces pierce a ring surface. Numbers are written in the C locale.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int kRingTrajectory = 0, kRingDrill = 1;
constexpr int kRingAngle = 0, kRingAbsolute = 1, kRingIncremental = 2;
// Catalogue messages: trajectory needs a surface, drill coordinates a surface
// or a group.
constexpr int32_t kMsgRingNeedsSurface = 126, kMsgRingNeedsGroup = 122;
// Error codes of the drill walk.
constexpr int32_t kErrRingNoPart = 37, kErrRingPartNoSurface = 38, kErrRingDrillType = 2623;
// Step angles below this (degrees) are refused: they never end the sweep.
constexpr float kRingMinStepAngle = 0.01f;

using RingPoint = std::array<float, 3>;

// Writes the file for the first selected model-tree record; 1 when written.
int ring_cnc_export(int kind, int output_type, const char* path, int points_per_segment,
                    float step_angle);
// Opens, fills and closes a trajectory file of the Bezier-form surface.
int ring_trajectory_file(const int32_t* surface, int output_type, const char* path,
                         int points_per_segment, float step_angle);
// Opens, fills and closes a drill coordinate file of the group's drills.
int ring_drill_file(int32_t* group, int32_t* model, int output_type, const char* path);

// The trajectory and its lines; the steps without a crossing are left out of
// the file and counted in *missing (may be null). 1, or 0 for a profile
// without points or a refused step angle.
int ring_trajectory_points(std::FILE* file, const int32_t* surface, int output_type,
                           int points_per_segment, float step_angle, int* missing = nullptr);
// The lines: the sampled points (types 1, 2) or the trajectory (type 0, n the
// signed step count; entries with x = 1e30 are steps without a crossing).
// Answers how many steps were left out.
int ring_trajectory_write(std::FILE* file, int output_type, int n, const std::vector<RingPoint>& sampled,
                          const std::vector<RingPoint>& trajectory);
// The drill walk; 0 when the user cancelled, else 1.
int ring_drill_points(std::FILE* file, int32_t* group, int32_t* model, float hit[3], float normal[3],
                      int output_type);
// Where the Bezier profile (a 3D point list) crosses y = 0 with z > 0: 1 and
// the point, the segment's first point (1-based) and its parameter; else 0.
int profile_zero_crossing(const int32_t* profile, float* x, float* y, float* z, int* segment,
                          float* t);
