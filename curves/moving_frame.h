// The moving frame along a 3D Bezier-form path: tangents with a mitre factor
// at corners, the frame normal carried from joint to joint, and the slope
// direction that lies in a coordinate plane, tilted by an angle.
//
// The path is a BEZ_CURV3 point list of n points, 4 a segment; a joint index
// is the first point of a segment (1, 5, 9, ...) and n + 1 stands for the end
// of the last segment. The frame normal and binormal of the last placed
// section live in sweep_context().
#pragma once

#include <cstdint>

// Unit tangent at joint a (zero when the path has none there). At a corner
// (an inner joint, or any joint of a closed path, that is not smooth) the mean
// of the incoming and outgoing directions, and *mitre becomes 1 / cos of half
// the turn; elsewhere *mitre is left as it was.
void path_tangent_at_point(const int32_t* path, int a, float T[3], float* mitre);

// Frame normal at joint a for the unit tangent T. N is read as the previous
// normal and replaced; *flip is the caller's flip state (0 or 1). Mode 3 ends
// with a transport of the current frame normal; flip mode 1 or 2 tracks
// reversals at inflections. Sets the frame normal and binormal of the sweep
// context. 1, or 0 when the normal at a corner cannot be found.
int path_frame_normal(float N[3], const float T[3], const int32_t* path, int a, int* flip,
                      int mode, int flip_mode);

// The previous normal P projected across T (after projecting it across the
// incoming direction at a corner), turned to the side of the current frame
// binormal, into N. P is left projected. 1.
int transport_frame_normal(const float T[3], float N[3], float P[3], const int32_t* path, int a);

// A unit direction across the tangent's projection into plane 1 (XY), 2 (XZ)
// or any other (YZ), tilted out of the plane by angle degrees. D is read as
// the previous direction and replaced. 1.
int slope_direction(float D[3], const float T[3], const int32_t* path, int a, int plane,
                    float angle);
// The in-plane part of slope_direction.
void slope_direction_xy(float D[3], const float T[3], const int32_t* path, int a);
void slope_direction_xz(float D[3], const float T[3], const int32_t* path, int a);
void slope_direction_yz(float D[3], const float T[3], const int32_t* path, int a);

// Whether the segment at point index a has its legs on one line. On an open
// path an index outside 0..n - 1 counts as straight; legs of zero length are
// passed over.
bool bezier_segment_is_straight(const int32_t* path, int a);
// Whether the binormal turns by more than a right angle across joint a.
bool binormal_flips_at_joint(const int32_t* path, int a);
// Whether the frame normal must be reversed after the segment at a.
bool frame_flip_needed(const int32_t* path, int a);
