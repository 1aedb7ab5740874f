// Tessellation of the record at the start of the work buffer (the surface or
// quad set a builder made there) into triangle facets, in place.
#pragma once

#include <cstdint>
#include <vector>

// What a tessellation of the work record did.
struct WorkTessellation {
  // The model buffer's tree plus the work record take at most half of the
  // model buffer's capacity: the caller may append without growing it.
  bool fits = false;
  // A surface could not be triangulated (or gave no triangle): the record
  // was left as it was, still a surface.
  bool failed = false;
};

// A B-spline surface (through its Bezier form) or a Bezier grid surface
// becomes one facet set (NODE / POLYHD of POLYG3 / FACE) by the chord
// tolerance; any other record whose first child has 4 points becomes the
// triangles (1, 2, 3) and (3, 4, 1) of each child, each with the first
// child's header. An empty record, or one whose first child has not 4 points,
// stays as it is. False (record unchanged) when the triangulation failed.
bool tessellate_surface_record(std::vector<int32_t>* rec, float chord_tolerance);

// tessellate_surface_record on the work buffer's first record, which takes
// the result (the work buffer grows when it must).
WorkTessellation tessellate_work_surface(float chord_tolerance);
