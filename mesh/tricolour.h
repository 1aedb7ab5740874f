// Triangle colours and texture coordinates.
//
// A FACE record (one triangle: nine corner floats as data) keeps its per-face
// attributes in the header, placed by header length:
//
//   headlen   attribute bytes   (u, v) pairs   corner colours
//   <= 6      -                 -              -
//   7-12      word 6, bytes 0-1 -              -
//   13-15     -                 words 6-11     -
//   16        -                 words 6-11     words 13-15
//   >= 17     word 6, bytes 0-1 words 7-12     words 14-16
//
// Headers of 13 to 16 words have no room for the attribute bytes (word 6 is
// corner 0's u): they read as absent and are never written there. New FACE
// records have 7 or 17 words. The (u, v) pairs are u, v of corner 0, 1, 2.
//
// Colour words, in records and in TopoTriangle::corner_rgb: red in bits 24-31,
// green 16-23, blue 8-15; writing a colour keeps bits 0-7. Float colours run
// 0-1: a channel is byte / 255, and a byte is the float times 255, cut to an
// integer and held to 0-255.
//
// A facet is 12 floats: unit normal, then the three corners, as in STL.
#pragma once

#include <cstdint>

#include "mesh/triangles.h"

// Coordinate transform of the tools, applied to corners on input and output:
// a corner c becomes (c * scale) - offset per axis, each step only when its
// flag is set.
struct CoordTransform {
  int32_t offset_flag;
  double offset[3];
  int32_t scale_flag;
  double scale[3];
};

// ---- FACE records -----------------------------------------------------------

// The long FACE header switch (extended_face_headers) on for the guard's
// life: FACE records made meanwhile have room for pairs and corner colours.
class LongFaceHeaders {
 public:
  LongFaceHeaders();
  ~LongFaceHeaders();
  LongFaceHeaders(const LongFaceHeaders&) = delete;
  LongFaceHeaders& operator=(const LongFaceHeaders&) = delete;

 private:
  int saved_;
};

// 1 and the two attribute bytes when the header holds them; else 0 and out
// unchanged.
int trirec_get_attr_bytes(const int32_t* face, uint8_t out[2]);
// 1 when written; 0 (nothing written) when the header has no room for them.
int trirec_set_attr_bytes(int32_t* face, const uint8_t bytes[2]);

// Channels 0-255 of corner 0-2; 124, 124, 124 when the header holds no corner
// colours (or the corner is not 0-2).
void trirec_get_corner_rgb(const int32_t* face, int corner, int* r, int* g, int* b);
// Packs the channels (held to 0-255) into the corner's colour word when the
// header holds corner colours; 1 when written.
int trirec_set_corner_rgb(int32_t* face, int corner, int r, int g, int b);

// 1 and the three corner colours with a header of 16 words or more; else 0 and
// the record's colour (entity_get_color) for all three corners.
int trirec_get_vertex_colors(const int32_t* face, float rgb[3][3]);
// Writes the three corner colours with a header of 16 words or more; 1 when
// written.
int trirec_set_vertex_colors(int32_t* face, const float rgb[3][3]);

// 1 and the three (u, v) pairs with a header over 12 words; else 0 and zeros.
int trirec_get_uvs(const int32_t* face, float uv[6]);
// Writes the pairs with a header of 13 words or more; 1 when written.
int trirec_set_uvs(int32_t* face, const float uv[6]);

// Sets datalen to 9 and writes the corners as the data; the caller owns the
// nine data words.
void trirec_set_corners(int32_t* face, const float c[9]);
// Facet of the record: corners in stored order, or with corners 0 and 2
// exchanged when reverse is set; the normal is the unit (c1 - c0) x (c2 - c0)
// of the stored order, (0, 0, 1) for a zero vector. 0 (facet unchanged) when
// the record does not hold nine data words.
int trirec_to_facet(const int32_t* face, int reverse, float facet[12]);
// Scales, then offsets the facet's corners as the transform says; the normal
// is left alone. A null transform does nothing.
void facet_transform(const CoordTransform* tr, float facet[12]);

// ---- Colour words -----------------------------------------------------------

void rgb_unpack(uint32_t word, int* r, int* g, int* b);
// Channels held to 0-255; bits 0-7 of *word kept.
void rgb_pack(uint32_t* word, int r, int g, int b);
// Channels / 255; a null word gives 0, 0, 0.
void rgb_to_float(const uint32_t* word, float rgb[3]);
void rgb_from_float(uint32_t* word, const float rgb[3]);

// ---- Triangles --------------------------------------------------------------

void toptri_set_corner_colors(TopoTriangle* t, const float rgb[3][3]);
void toptri_get_corner_colors(const TopoTriangle* t, float rgb[3][3]);
// The same as three vectors. A topological triangle always carries corner
// colours: get answers 1.
int toptri_get_corner_vectors(const TopoTriangle* t, float c0[3], float c1[3], float c2[3]);
void toptri_set_corner_vectors(TopoTriangle* t, const float c0[3], const float c1[3],
                               const float c2[3]);
// All three corners from a 16-bit STL attribute: red bits 10-14, green 5-9,
// blue 0-4, each / 31. The _bgr form reads red from bits 0-4, blue 10-14.
void toptri_set_color_15bit(uint16_t attr, TopoTriangle* t);
void toptri_set_color_15bit_bgr(uint16_t attr, TopoTriangle* t);

// (u, v) at parameter s along edge a (corner a to corner a+1). 0 and uv
// unchanged when the triangle has no texture block, its texture is -1 or the
// edge is not 0-2.
int toptri_uv_on_edge(const TopoTriangle* t, int a, double s, float uv[2]);
// Attributes at a point on or inside the triangle: a point within
// point_tolerance of a corner takes that corner's; otherwise each corner is
// weighted by the area of the triangle the point makes with the other two
// corners, the weights normalised. Pairs are zeros without a texture block;
// colour channels are held to 0-1. Either output may be null.
void toptri_attrs_at_point(const TopoTriangle* t, const float p[3], float uv[2], float rgb[3]);
void toptri_uv_at_point(const TopoTriangle* t, const float p[3], float uv[2]);
// For the first edge i whose line passes within point_tolerance of p, whose
// foot lies at or after corner i and at parameter s in [-tol, 1 + tol]: the
// foot, and (u, v) and colour interpolated at s between corners i and i+1
// (pairs zeros without a texture block). 0 and outputs unchanged when p lies
// on no edge.
int toptri_attrs_on_edge(const float p[3], const TopoTriangle* t, float foot[3], float uv[2],
                         float rgb[3]);

// Corners between a facet and the triangle's vertices (into a context's
// triangle: the caller drops its weld record); the triangle's normal into the
// facet.
void facet_to_toptri_corners(const float facet[12], TopoTriangle* t);
void toptri_to_facet_corners(float facet[12], const TopoTriangle* t);
void toptri_to_facet_normal(float facet[12], const TopoTriangle* t);

// Recomputes the normal as the unit cross product of the unit edges at the
// corner whose edges are closest to perpendicular (smallest |cos|, first on
// ties). 1 for a finite normal; 0 and (0, 0, 0) when there is none.
int toptri_best_corner_normal(TopoTriangle* t);
