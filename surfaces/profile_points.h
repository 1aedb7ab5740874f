// Profile point files: positions taken from the first boundary curve of a
// Bezier grid surface for a turning machine. Mode 1 turns the curve about X
// step by step and writes where it crosses the half-plane y = 0, z > 0, as
// the first point and then angle steps with X/Z moves; other modes write X/Y
// points sampled along the curve. Numbers are written in the C locale.
#pragma once

#include <cstdint>
#include <string>

// Where the 3D Bezier-form curve crosses y = 0 with z > 0 (the first segment
// whose ends straddle y = 0 within 0.0001, else the last one), by Newton
// steps on y^2 from t = 0.5. 1 with the point, the segment start and t; 0
// when none is found.
int find_bezier_y0_crossing(const int32_t* curve, float* x, float* y, float* z, int* segment,
                            float* t);

// The file's text for the curve: mode 1 with the angle step in degrees,
// other modes with `steps` points per segment.
std::string profile_point_text(const int32_t* curve, int mode, float step_degrees, int steps);

// Asks the file name (message 1432), the angle step (2621, 2.0) or the
// points per segment (2622, 4), and writes "anc_NAME" under the core's
// data folder: an existing file only after Yes, a name that would leave the
// folder refused, a failed write reported and the old file kept. 1 when
// written.
int write_profile_point_file(const int32_t* surface, int mode);
