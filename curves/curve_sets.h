// Curve sets: OBJECT records of the CURVESET class inside a part (GROUP).
// DPROJSET 314 (object kind 78), SECTIONSET 305 (79), SPROJSET 316 (104),
// TMPSET 312 (31).
#pragma once

#include <cstdint>

// Makes a new empty set in the GROUP that holds start (a record of the model
// buffer): 305 and 314 give that subtype, every other type TMPSET. The model
// buffer grows as needed. Answers the set, or null (catalogue message 168 for
// the ROOT).
int32_t* make_curve_set(int32_t* start, int set_type);
// The object kind (header word 20) of a curve set of the subtype: 79 for a
// SECTIONSET, 78 for a DPROJSET, 104 for an SPROJSET, 31 for the others.
int32_t curve_set_object_kind(int32_t subtype);
// 314, 316, 305 or 312 when the OBJECT holding rec (or rec itself at OBJECT
// level) has that subtype, else 0.
int curve_set_kind_of(const int32_t* rec);
// 2 when rec's GROUP holds a DPROJSET and no SECTIONSET, else 1.
int group_curve_set_hint(const int32_t* rec);
// The plane code of a view kind: 1 YZ (kinds 0 and 3), 2 XZ (1 and 4), 3 XY
// (2 and 5); 0 for any other kind.
int view_kind_plane(int view_kind);
// The plane of new curves: 1 YZ, 2 XZ, 3 XY; from the view kind (other kinds
// give 3), or from the record's box when the view is free (-1) and a record
// is given.
int curve_plane_of(int view_kind, const int32_t* rec);
