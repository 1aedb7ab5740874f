// Closed polygon filling and loop triangulation.
//
// One entry to fill a region bounded by a closed polyline with triangles, for
// the skin's holes and caps, planar closed curves and the polygon faces of a
// VRML scene, and two converters around it: loops of double points to an
// array of double triangles, and attributed face polygons (colour and texture
// coordinates per corner) to an array of attributed corners.
//
// The fill first tries its special case, the planar triangulation
// (plg_triangulate along the dominant axis of the polygon's plane), when the
// polygon is flat within the options' factor of its extent and does not cross
// itself in that projection; otherwise, or when that triangulation refuses,
// it clips ears in 3D: among the corners that turn the polygon's way (against
// its Newell normal) the one whose new edge is shortest, the lower corner on
// ties; any corner when none turns that way. Either way the new triangles run
// the polygon's way round (triangle (a, b, c) for consecutive corners a, b,
// c), get new vertices at the points, the points' colours and, where all
// three points carry texture coordinates, a texture block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"

// Result codes of the fill (PolyFillOptions::result).
enum PolyFillResult : int32_t {
  PFILL_DONE = 1,            // filled
  PFILL_TOO_FEW_POINTS = 3,  // three points or fewer: nothing to fill
  PFILL_NOT_CLOSED = 9,      // four points or more whose last differs from the first
  PFILL_TOO_LONG = 11,       // a new edge would be longer than max_edge (part filled)
};

// Options of the fill; every caller of this module uses these defaults.
struct PolyFillOptions {
  double max_edge = 1e20;         // longest new edge of the ear path
  double planar_max_edge = -1.0;  // longest new edge of the planar path; 0 or less: none
  int32_t planar_first = 1;       // try the planar special case first
  double planar_factor = 0.1;     // flat: every point within this share of the
                                  // polygon's largest box side from its plane
  int32_t result = 0;             // out: PolyFillResult
};

// Fills the region the closed polygon bounds (a last point repeating the
// first is not used; corners within point_tolerance of the one before are
// skipped). The new triangles are pushed on *list, their number added to
// *count and *special set to 1 when the planar special case made them (each
// of count and special may be null). 1; 0 with *err = 1 (err may be null)
// when memory ran out (triangles made stay on the list).
int plg_fill_triangulate(const IntersectionPolygon* plg, TriCell** list, PolyFillOptions* opt,
                         int* count, int* special, int* err, MeshContext* ctx);

// result := 1; a polygon of 4 points or more whose last point differs from
// its first (point_tolerance) is not filled: result 9 and success. A polygon
// of 3 points or fewer gives result 3 and no triangles. Otherwise
// plg_fill_triangulate.
int plg_fill_closed(const IntersectionPolygon* plg, TriCell** list, PolyFillOptions* opt,
                    int* count, int* special, int* err, MeshContext* ctx);

// ---- Loops of double points -----------------------------------------------------------

// Loop input in words: [0] loop count, [1] reserved, then per loop a point
// count and a reserved word followed by its points as three doubles (x, y, z)
// of two words each (low word first). Loops are meant to be closed (last
// point = first point). Each loop becomes a polygon (points converted to
// floats, a point within point_tolerance (3D distance) of the last one kept
// left out) and is filled. *triangles holds 9 doubles per triangle, corners
// in vertex order. 1 with *tri_count set; 0 (outputs untouched) when the
// input does not fit its word count or memory ran out.
int triangulate_loops(const int32_t* words, std::size_t word_count, int* tri_count,
                      std::vector<double>* triangles);

// ---- Attributed face polygons ---------------------------------------------------------

// A list with one new empty polygon; 1 or 0.
int face_poly_new(PolygonNode** list);
// Adds a point to the list's first polygon with its colour (red, green, blue
// in 0..1, packed as bytes red 31-24, green 23-16, blue 15-8 of the point's
// colour word; each channel the integer part of 255 x the value, clamped)
// and texture coordinates; a point within point_tolerance of the last one is
// skipped (with success). 1 or 0.
int face_poly_add_point(PolygonNode* list, const float point[3], const float colour[3],
                        const float uv[2]);
// Adds the first point again at the end with its texture coordinates and
// colour. 1 or 0 (also for an empty polygon).
int face_poly_close(PolygonNode* list);
// Fills every polygon of the list; *corners holds per triangle 3 corners of
// 8 floats: x, y, z, red, green, blue (0..1, from the corner colour's bytes /
// 255), u, v (0, 0 without a texture block). 1 with *tri_count set; 0
// (outputs untouched) when memory ran out.
int face_poly_triangulate(PolygonNode* list, std::vector<float>* corners, int* tri_count);
// Frees the list; *list := null.
void face_poly_free(PolygonNode** list);

// Packs a colour as the face points keep it.
uint32_t face_colour_pack(const float colour[3]);

// ---- Shape test -----------------------------------------------------------------------

// 1 when two corners of the triangle (9 doubles) coincide within
// point_tolerance, or a corner's angle has a cosine above cos_limit; else 0.
int tri_is_sliver(const double tri[9], double cos_limit);
