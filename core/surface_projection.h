// Polyline records projected onto SURFACE records: the record side of
// project_curve_to_surface_domain (util/curveproj.h). A surface becomes a
// SurfaceDomain, a 3D polyline a curve of linear segments, and the resulting
// parameter-space curves 2D polyline records (x = v, y = u, as trim groups
// keep their points) under an INTERSET2 list.
#pragma once

#include <cstdint>

struct CurveSegmentList;
struct RecordBuffer;
struct SurfaceDomain;

// 1 and the domain of the surface (the caller frees domain->surface with
// free_util_handle), or 0 with the domain all zero.
int surface_record_domain(const int32_t* surface, SurfaceDomain* domain);

// A new curve of linear segments along a POLYL3 or POLYG3 record (closed for
// a POLYG3), or null.
CurveSegmentList* polyline_record_to_curve(const int32_t* polyline);
// Appends a linear segment from a to b; 1, or 0 on failure.
int add_line_segment(CurveSegmentList* curve, const float a[3], const float b[3]);

// Append a POLYL3 / POLYG3 (3D: x, y, z) or POLYL2 / POLYG2 (2D: second
// coordinate, then first) record of the curve's vertices to the buffer; a
// curve that ends where it starts gives the closed kind. 1, or 0 for a curve
// of a degree above 1 or on failure.
int curve_to_record3d(const CurveSegmentList* curve, RecordBuffer* buffer);
int curve_to_record2d(const CurveSegmentList* curve, RecordBuffer* buffer);

// 1 and *tree = a new INTERSET2 list (from mm_malloc; the caller frees it
// with mm_free) of the polyline's 2D images on the surface; 0 and null.
int project_polyline_onto_surface(const int32_t* surface, const int32_t* polyline, double tolerance,
                                  int32_t** tree);
