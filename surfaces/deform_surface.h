// Deformations of a record of the main model along a coordinate axis: taper,
// twist, bend and stretch of a plain curve set, a surface or a group of
// surfaces (inside a group only its 3D surface-like children move; curves
// stay). The commands ask their axis and values through the surface dialogs
// (core/surface_dialogs.h) or let the view drag them (run_interactive_deform);
// a Cancel, a refused record (message 166 for a 2D record, 176 for a kind
// that cannot be deformed) or a record without extent along the axis (9020)
// answers null with nothing changed. Axes are 1 x, 2 y, 3 z.
//
// Before deforming, surfaces whose control net is coarse against the
// record's size are subdivided (refine_surfaces_for_deform), and Bezier
// surfaces flagged as refined (word 22) are replaced by the B-spline surface
// through their patch corners; unflagged Bezier surfaces move through their
// control points (message hook 3329).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Kept between commands: the refine flag (on at start; the interactive mode
// switches it off) and the bend angle in degrees (360 at start).
struct DeformSettings {
  int refine = 1;
  float bend_angle = 360.0f;
};
DeformSettings& deform_settings();
void deform_settings_reset();

// The axis of the longest extent of a box (xmin, ymin, zmin, xmax, ymax,
// zmax): x when dx > dy and dx > dz, else y when dy > dz, else z.
int longest_box_axis(const float box[6]);

// Subdivides the surface (or each SURFACE-class child of a GROUP) whose
// longest net edge along u or v exceeds a sixteenth of the record's box
// diagonal T: once up to 2T, twice beyond; the trim and texture sets behind
// it scale with it. Up to four passes. The record lies in the main model.
// 1; 0 for a record that is neither a GROUP nor a surface, or with message
// 9021 when the refined surfaces find no room.
int refine_surfaces_for_deform(int32_t* record);
// Halves the patches of the surface at word offset o of the main model
// `along` times along its rows and `across` times across them (0 or 1
// each): Bezier grids subdivided, trimmed B-spline grids converted to Bezier
// form first, other B-spline grids refined; the kind, colour, material and
// fix point kept, the trim and texture sets behind it rescaled. 1 refined,
// 0 not (no grid surface), -1 when the model buffer has no room for it.
int refine_surface_at(std::ptrdiff_t o, int along, int across);

// The commands on a record of the main model: numeric 1 asks the values in
// the dialog at once, 0 lets the view drag them first. Answer the record
// (where it now lies in the model buffer), or null.
int32_t* taper_record(int32_t* record, int numeric);
int32_t* twist_record(int32_t* record, int numeric);
int32_t* bend_record(int32_t* record, int numeric);

// A bend's default axes from the record's box: along the longest extent,
// around the axis that is neither that nor the shortest one (the
// lower-numbered other axis when the longest is also the shortest).
void bend_default_axes(const float box[6], int* along, int* around);

// The trees a taper, twist or stretch moves: the record itself, or for a
// GROUP its 3D surface-like children (a stretch: all its surface-like
// children); its curves stay.
std::vector<int32_t*> deformed_trees(int32_t* record, bool stretch);

// The point moves themselves, on every 3D point list of a tree (2D lists
// stay), as the view shows them while dragging. `length` is the record's
// extent along the axis (not 0).
// Taper: the two cross-axis coordinates (in axis order) scaled about `fix`
// by 1 + d (factor - 1) / length, d the distance from fix along the axis.
void taper_points(int32_t* tree, int axis, const float fix[3], float length, float factor1,
                  float factor2);
// Twist: each point turned about the axis line through `fix` by
// angle (radians) x (signed distance from fix along the axis) / length.
void twist_points(int32_t* tree, int axis, const float fix[3], float length, double angle);
// Bend: the tree's length along `along` wrapped by `degrees` round a cylinder
// whose axis runs along `around`, the tree's middle and lowest point staying
// where they are. Nothing changes for |degrees| < 0.001, equal axes or no
// extent along the bend.
void bend_points(int32_t* tree, int along, int around, float degrees);
// Stretch: a point below `position` on the axis moves by -distance, every
// other point by +distance.
void stretch_points(int32_t* tree, float position, float distance, int axis);
