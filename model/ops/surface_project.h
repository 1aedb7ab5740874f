// Project to Surface: the control points of a surface, or of every surface
// of a group, moved onto another surface that the user picks in the view or
// names by its part and number. A 3D curve that is not a polyline, or a 3D
// curve object of such curves, is projected curve by curve instead.
//
// A point moves to the nearest hit of its line on the target: along an axis
// (Orthogonal), horizontally towards the target's fix point's vertical axis
// (Towards z-axis), or towards the fix point itself (Towards fixpoint and the
// Normal direction). A point whose line misses the target stays. Nothing
// changes before the questions are answered; a surface that cannot be
// projected stays as it was while the others move.
#pragma once

#include <cstdint>

// Messages and texts.
constexpr int32_t kProjectWhat = 176;        // neither a group nor a surface
constexpr int32_t kNoSuchPart = 268;
constexpr int32_t kNoTargetSurface = 269;
constexpr int32_t kTargetIsSelected = 270;   // onto itself or into the selected group
constexpr int32_t kProjecting = 844;         // status text
constexpr int32_t kProjectionFailed = 1139;
constexpr int32_t kUnflaggedBezier = 3329;   // silent
constexpr int32_t kSameFixPoints = 3610;     // Normal with fix points equal in x and y
constexpr int32_t kNot3dCurve = 2700;
constexpr int32_t kPickTargetPrompt = 2246;  // silent
constexpr const char* kSelectSurfaceModel = "Please select a surface model.";
constexpr const char* kFixPointOutside =
    "NOTE: fix point is outside of objects extents.\n Do you want to continue?";

// Directions and methods.
enum : int { kProjectX = 1, kProjectY = 2, kProjectZ = 3, kProjectNormal = 4 };
enum : int { kOrthogonal = 1, kTowardsZAxis = 2, kTowardsFixPoint = 3 };

// Moves every control point of the grid surface onto the target as the
// direction code and method say (direction: the axis vector for codes 1 to
// 3); f2 is the target's fix point. first builds the target's patch cache,
// later calls reuse it. 1 when at least one point hit the target, else 0
// (nothing moved).
int project_points_to_surface(int32_t* surface, const int32_t* target, const float f2[3],
                              const float direction[3], int code, int method, int first);

// The target surface of the part named `part`: its n-th SURFACE-class
// record, counting on from the first again past the last. Null with message
// kNoSuchPart or kNoTargetSurface.
int32_t* find_named_target_surface(const char* part, int number);

// Curve projection directions.
enum : int { kCurveAlongView = 4, kCurveFromFixPoint = 5 };

// The 3D curve, or every 3D curve of the curve object, projected onto a
// picked or named surface (project_curve_onto_surface, surfaces/ray_cast.h)
// along x, y or z, along the view, or from the record's fix point (x and y,
// asked about when it lies outside the target's box grown by 10 %); each
// keeps its colour and fix point. A curve that cannot be projected gives
// message kProjectionFailed and the next follows. The record, or null with
// kNot3dCurve, a naming message, Cancel or No, nothing changed then.
int32_t* project_curves_onto_surface(int32_t* record);

// The command's core on the selected record: the record, or null.
int32_t* project_to_surface(int32_t* record);
