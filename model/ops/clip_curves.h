// Plane sections of the visible models: where a plane perpendicular to a
// coordinate axis (0 X, 1 Y, 2 Z) cuts the triangle meshes, as straight line
// segments. A triangle is cut when one of its corners lies strictly below
// the level and another at or above it, so a corner on the level with the
// rest above gives nothing and a face lying in the plane gives nothing.
// Pieces that continue each other in a straight line (cross value within
// 0.0001) are joined into one segment; overlapping and repeated pieces stay.
//
// Each section works in a space where the axis is Z: for X the X and Z
// coordinates swap, for Y the Y and Z coordinates swap. The 2D results are
// the first two coordinates of that space: (Z, Y) for X, (X, Z) for Y and
// (X, Y) for Z. Results are the same whatever the number of threads: ties
// of the sorts are broken by every coordinate, then by input order.
//
// A clip-curve record is a COLLECTION list holding one INTERSET3 list per cut
// model, each holding one 3D point list of two points per segment, in model
// coordinates; an empty vector stands for no record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct RecordBuffer;

using ClipCurves = std::vector<int32_t>;

// Cuts one mesh record (a POLYHD facet set, or an ICSURF object of a
// triangle-model group, whose triangles come from the group's spatial tree)
// at the level; any other record gives nothing. Appends one 2D point list of
// two points per segment to the buffer's root. 1, or 0 when the buffer
// cannot grow (the buffer then holds what was appended before).
int slice_mesh_at(int32_t* mesh, int axis, double level, RecordBuffer* out);

// The 2D segments (x0, y0, x1, y1 each) of the mesh at the level, in the
// order slice_mesh_at writes them.
std::vector<float> section_segments(int32_t* mesh, int axis, double level);

// The visible models of the model list cut at the level into *record (freed
// first; left empty when nothing is cut). The meshes are the visible POLYHD
// and ICSURF records and, for visible surfaces, their cached triangulations
// (made when missing; a surface that cannot be triangulated is skipped).
// 1, or 0 when memory runs out.
int make_clip_curves(ClipCurves* record, int axis, double level);
void free_clip_curves(ClipCurves* record);

// The clip curves of the visible models at each level, one record per level
// (empty where nothing is cut). Levels run on all cores for big meshes.
std::vector<ClipCurves> clip_curves_at_levels(int axis, std::span<const double> levels);

// The box (minimum x, y, z, maximum x, y, z) of the meshes make_clip_curves
// cuts; false when there is none.
bool visible_section_box(float box[6]);

// A copy of the record as the last child of the model's ROOT, named "Clip
// curves" followed by a blank and the suffix when there is one; the copy, or
// null for an empty record or without a model buffer.
int32_t* add_clip_curves_to_model(const ClipCurves& record, const char* suffix);

// The levels slice_visible cuts at: every multiple of step within the
// visible models' box on the axis, bounds included (none for a step that is
// not positive).
std::vector<double> slice_visible_levels(int axis, double step);

// The clip curves at every multiple of step within the visible models' box
// on the axis, their INTERSET3 lists gathered under one COLLECTION in *out
// (empty when nothing is cut). 1, or 0 for a step that is not positive or
// when memory runs out.
int slice_visible(ClipCurves* out, int axis, double step);

// Sum of the lengths of the record's segments.
double clip_curves_length(const ClipCurves& record);
// Number of segments (two-point lists) in the record.
std::size_t clip_curves_segment_count(const ClipCurves& record);
