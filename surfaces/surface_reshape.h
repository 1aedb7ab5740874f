// The surface commands that reshape a grid surface of the main model or
// make surfaces beside it: Fillet, Offset, Refine, Extend and Fix Touching.
//
// Each takes the current record (a SURFACE, or a GROUP where the command
// works on groups), asks its values through the surface dialogs, and answers
// the record to refresh, or null when nothing changed: a wrong record kind
// (the message named below), Cancel, or a failure with its message. Records
// are held as word offsets from model_buffer across inserts and growth.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kMsgFilletNeedsSurface = 261;
constexpr int32_t kMsgOffsetNeedsSurface = 200;
constexpr int32_t kMsgNeedsSurface = 176;
constexpr int32_t kMsgExtendClosed = 2790;
constexpr int32_t kMsgExtendZeroTangent = 2840;
constexpr int32_t kMsgNoTrimSet = 191;
constexpr int32_t kMsgTrimsNotInParameters = 2675;

// The fillet radius kept between runs (5.0 at start).
float& fillet_radius_setting();

// Rounds the creases between the patch columns and then between the patch
// rows of a SURFACE (a B-spline surface is put in Bezier form first) with the
// asked radius. A crease that cannot be rounded keeps it, and one warning
// says so at the end. Answers the surface (message 261 and null for another
// record, null on Cancel).
int32_t* fillet_surface(int32_t* record);

// An offset surface (OFFSURF) at the asked distance along the normals
// ("Normal (outside)" negates it), after the surface and its trim and
// texture records, or for every SURFACE of a GROUP in a new group named
// group name + ".off" after it (computed on all cores, in model order). A
// single untrimmed surface may be joined to it by side walls; a trimmed one
// passes its trim set on to the offset. A surface whose offset fails is
// named in one message and nothing is made for it. Answers the offset
// surface or the new group; null after message 200 for another record, on
// Cancel, on No to the group's question, or when nothing was made.
int32_t* offset_surface(int32_t* record);

// Halves the patches of a SURFACE (levels asked when ask_levels is set, else
// both) or of the SURFACE children of a GROUP ("All surfaces", or "Large
// patches only": a direction whose largest net length exceeds the maximum
// patch size), rescaling the trim and texture records behind each. Answers
// the record, or null (message 176 for another record, Cancel, no room).
int32_t* refine_surface(int32_t* record, int ask_levels);

// The source extended at both ends across its rows by `length` into *out, in
// Bezier form: a straight patch row along the end tangents, its control rows
// at length, 2/3 and 1/3 of it beyond each edge. 0 after message 2790 (a
// positive length on a surface closed across its rows) or 2840 (a zero end
// tangent; *out then holds the Bezier form of the source).
int extend_surface_ends(const int32_t* surface, float length, std::vector<int32_t>* out);

// 1 when every two consecutive points of a 3D point record are equal within
// 0.001 per coordinate (all points coincide); 1 for a record of 0 or 1 point.
int chain3d_all_points_equal(const int32_t* chain);

// Closes both open ends of a tube (rows closed, open across the rows) into
// *out: each end row that is not a single point is pulled into the centre of
// its box, by three rows at the centre (B-spline form: a clamped end) or a
// patch row fanning straight from the centre to the edge (Bezier form). 1;
// 0 without a message for a surface that is not a tube of that form (*out
// then holds a copy of it).
int cap_bspline_surface_ends(const int32_t* surface, std::vector<int32_t>* out);
int cap_bezier_surface_ends(const int32_t* surface, std::vector<int32_t>* out);

// Extends a SURFACE at both open ends by the asked distance, crosswise (its
// first and last rows) or lengthwise (its first and last columns; forced by
// a closed direction); its trim and texture records are deleted (after a
// question). Answers the surface or null (messages 176, 2790, 2840).
int32_t* extend_surface(int32_t* record);

// Whether two curves of a trim set touch: for a GROUP every trimmed surface
// is checked through its first trim set, and each one whose trims touch is
// moved with its trim and texture records into a new group "Touching trims"
// after the source group, which is answered (the source group when none
// touch). For a SURFACE followed by a trim set, or a curve inside one, that
// trim set is checked and answered. Null after message 191 when no trim set
// is found, or for a single trim set not in parameter form (message 2675).
int32_t* fix_touching_trims(int32_t* record);

// The loops of an INTERSET2 trim set (or one INTER curve inside it) mapped
// onto the surface before the set as 3D polylines, in an INTERSET3 group
// inserted after the surface's trim and texture records. The group, or null
// after message 191 for any other record.
int32_t* trim_set_to_curves_3d(int32_t* record);
