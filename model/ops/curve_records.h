// Small services the curve operations share: a curve's point layout and
// form, word copies of records, and replacing or inserting records of
// model_buffer by word offsets re-resolved after the buffer grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ops/trim_groups.h"  // record_words

using CurveWords = std::vector<int32_t>;

// Floats a point of a curve listtype (21-26: 2, 31-36: 3); 0 for others.
int curve_dim(int32_t listtype);
// 1 polyline, 2 polygon, 3 B-spline, 4 Bezier (control lists as their
// curves); 0 for a listtype that is no curve.
int curve_form(int32_t listtype);
// A curve record: a SUBOBJECT of a curve listtype.
bool is_curve_record(const int32_t* rec);
int curve_points(const int32_t* rec);
// The curves an operation on the record handles, as word offsets into
// model_buffer: the record itself when it is a curve, else its curve children.
std::vector<std::ptrdiff_t> curve_offsets_of(int32_t* record);
float* curve_point(CurveWords& w, int k);  // 1-based, layout of w's listtype
// Drops point k (1-based) .. k + count - 1, or appends points, in w's layout.
void erase_curve_points(CurveWords& w, int k, int count);
void append_curve_point(CurveWords& w, const float* p);
// The points of w in reverse order.
void reverse_curve_points(CurveWords& w);
// Point list rotated so that old point a (1-based) comes first.
void rotate_curve_points(CurveWords& w, int a);

// Puts w in rec's place in model_buffer (grown when needed); the new position
// or null when no room (nothing changed).
int32_t* replace_model_record(int32_t* rec, const CurveWords& w);
// Inserts w right after rec; the new record or null (nothing changed).
int32_t* insert_model_record_after(int32_t* rec, const CurveWords& w);
