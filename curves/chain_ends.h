// Setting and removing the end conditions of point chains (the tests are
// curve2d_end_condition / curve3d_end_condition of core/point_chain.h), and the
// joint test of 2D Bezier control chains.
//
// End condition codes: 0 none, 1 clamped (end points stored three times),
// 2 closed (points 1-3 repeated at the end). Chains grow and shrink in place;
// the caller provides the room behind a chain that grows (3 points for
// closing, 2 at each end for clamping).
#pragma once

#include <cstdint>

// Code 2 appends copies of points 1-3; code 1 clamps both ends (the 2D form
// tops up ends already partly repeated, the 3D form always adds two copies at
// each end); any other code removes the present condition. Chains without
// points are left alone.
void curve2d_set_end_condition(int32_t* chain, int code);
void curve3d_set_end_condition(int32_t* chain, int code);

// Removes the present condition: 1 done or nothing to do, 0 when the chain is
// too short (2D: fewer than 6 points; 3D: clamped below 8 or closed below 6
// points, also passed to message_hook_d as message 2064), the chain unchanged.
int curve2d_remove_end_condition(int32_t* chain);
int curve3d_remove_end_condition(int32_t* chain);

// 1 when the 2D Bezier chain is tangent-continuous at the joint nearest `joint`
// (a point number), else 0. Mode 1 asks about inner joints only; mode 2 takes
// numbers outside 3..n-2 as the closing joint n. Chains of fewer than 4 points,
// and joints whose neighbours lie outside the chain, answer 0.
int bezier_joint_is_smooth(int joint, const int32_t* chain, int mode);

// Does nothing.
void bezier_joint_hook();
