// Building, testing and replacing the 3D curve records of the model (PDATA
// SUBOBJECTs of list type 31 POLYL3, 32 POLYG3, 33 BSP_CURV3, 34 BEZ_CURV3).
#pragma once

#include <cstdint>

// A fresh PDATA record holding count points (x, y, z triples): form 0 gives
// POLYG3 when closed, else POLYL3; form 1 gives BSP_CURV3. The caller frees
// it with free_words. Null for a negative count or null points with count > 0.
int32_t* new_point_chain(const float* points, int count, int form, int closed);

// The current record is a 3D curve with a point, or a plain curve OBJECT
// holding one.
bool current_has_editable_curve();
// The first non-empty curve of a plain curve OBJECT, or a SUBOBJECT curve
// itself; else null.
int32_t* find_curve_in_record(int32_t* rec);
// A SUBOBJECT of list type 31 to 34 with at least one point.
bool is_nonempty_curve(const int32_t* rec);

// The current record holds a linear 3D polyline or polygon of more than one
// point: itself, in a plain curve OBJECT or in such objects of a GROUP.
bool current_has_polyline();
// The first linear polyline of a GROUP's curve OBJECTs, of a curve OBJECT,
// or a SUBOBJECT itself; else null.
int32_t* find_polyline_in_record(int32_t* rec);
// A SUBOBJECT of linear form, list type 31 or 32, with more than one point.
bool is_linear_polyline(const int32_t* rec);

// Subtype TMPSET (312) or INTERSET3 (203).
bool is_tmpset_or_interset3(const int32_t* rec);
// The model's ROOT has at least one child.
bool model_has_children();

// Replaces the points of a curve record of the model buffer by count points
// (x, y, z triples); a POLYL3/POLYG3 becomes POLYG3 when closed, else
// POLYL3. Refreshes its box, display and tree entry and marks the document
// modified. Answers the record's (possibly moved) address; null for a null
// record or one outside the model's tree. `reserved` is not used.
int32_t* replace_curve_points(int32_t* rec, const float* points, int count, int reserved,
                              int closed);
