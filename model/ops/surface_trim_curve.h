// Changes to the trimming of one surface: Invert Cut Part swaps the kept and
// the cut side of its trim, Delete Trim removes one trim loop (clicked in
// the view), all trims of a surface, or all trims and blends of a shell.
// Records of the main model; each answers the changed record, or null (the
// model as it was) after its message.
#pragma once

#include <cstdint>

// Trim Curve/Surface: the 3D curve sampled into a polyline, projected onto
// the surface clicked in the view within the asked tolerance, and put in
// front of the surface's trims as the group "trim3D" (the domain frame
// first, open pieces joined, pieces clipped to the domain), then "Do you
// want to invert cut part?" and the groups merged. The surface, or null: a
// curve that is no 3D curve (message 3435), no surface clicked ("No surface
// found."), Cancel, a failed projection (message 22; a B-spline surface
// stays in Bezier form).
int32_t* trim_surface_with_curve(int32_t* curve);

// Catalogue messages.
constexpr int32_t kMsgCurveNot3d = 3435;
constexpr int32_t kMsgProjectionFailed = 22;
constexpr int32_t kMsgWrongRecord = 176;
constexpr int32_t kMsgNoTrimGroup = 177;
constexpr int32_t kMsgNoLoopPicked = 2231;
constexpr int32_t kMsgNothingToDelete = 3685;

// A surface, its trim group (INTERSET2) or a curve inside one. A surface's
// trim is inverted as toggle_trim_inversion does; a trim group loses a
// second domain boundary loop, or gets one as its first child. The owning
// surface, or null after message 177 when no trim group follows it.
int32_t* invert_cut_part(int32_t* record);

// A surface with trims: its loops that lie wholly outside the domain become
// the domain boundary; of the others, a single one (or a right click) takes
// every trim group away, else the loop clicked in the view goes (none hit:
// message 2231, the trims stay). No loop inside: message 3685 and null. A
// GROUP, after "Do you want to delete all trim curves and blend surfaces?"
// is answered Yes: rebuilt without its trim groups and blend surfaces
// (No: null). Another record: message 176 and null.
int32_t* delete_trim(int32_t* record);

// The child of the trim group whose curve on the surface lies nearest to
// the pixel, or null after message 2231.
int32_t* pick_trim_loop(int32_t* trim_group, const int32_t* surface, int x, int y);
