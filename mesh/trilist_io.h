// Triangle list input and output of the mesh tools.
//
// Readers build lists of fresh triangles, each with its own three vertices
// (welding and topology come later), from an STL stream, an array of 52-byte
// facet records or a small text mesh file, and give the box of what they
// read. Every new triangle is a cell pushed at the head of the list with a new
// record; the triangle has status bit 1 set, corner coordinates below 1e-10 in
// magnitude become 0, and the record box is the triangle's box widened by
// q = 1.415 x point_tolerance. The reader's box is widened by 2q at the end.
//
// Writers put triangle lists to an STL stream, optionally as normal needles
// for inspection.
//
// Text mesh file (numbers in the C locale, any white space between them):
//   n t                 point and triangle counts
//   4 lines of 4 reals  not used
//   n lines x y z       the points, numbered from 0
//   n lines of 3 reals  not used
//   t lines a b c       point numbers of the corners
// The whole file is checked before any triangle is made: a count that is
// negative, a number that does not parse, a file that ends early, a point
// coordinate that is not finite or a point number outside 0 to n - 1 refuses
// the file (result 0, error 5) and leaves the list as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "mesh/stl_stream.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

// trilist_fill_read on a triangle whose side fields are initial already.
inline void trilist_fill_read_cleared(TopoTriangle* t, TriRecord* rec, TriCell* c, TriCell* next, double w) {
  t->refs = 1;
  toptri_set_bit(t, TRI_BIT_LOADED);
  t->rec = rec;
  rec->refs = 1;
  rec->topo = t;
  // toptri_box and box_widen, inline.
  float* box = rec->box;
  box[0] = box[1] = box[2] = BOX_EMPTY_MIN;
  box[3] = box[4] = box[5] = BOX_EMPTY_MAX;
  for (const MeshVertex* v : t->v) {
    const float* p = vertex_point(v);
    for (int i = 0; i < 3; ++i) {
      if (p[i] < box[i]) box[i] = p[i];
      if (p[i] > box[i + 3]) box[i + 3] = p[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    box[i] = static_cast<float>(box[i] - w);
    box[i + 3] = static_cast<float>(box[i + 3] + w);
  }
  if (c) {
    c->tri = rec;
    c->next = next;
  }
}

// Fills a fresh read triangle whose corners are set: default colours, loaded,
// one reference, its record (the triangle's box widened by w) and, when c is
// given, its list cell in front of next.
inline void trilist_fill_read(TopoTriangle* t, TriRecord* rec, TriCell* c, TriCell* next, double w) {
  toptri_clear_side_fields(t);
  trilist_fill_read_cleared(t, rec, c, next, w);
}

// Error codes written to the readers' and writers' error output.
inline constexpr int TRILIST_ERR_MEMORY = 1;
inline constexpr int TRILIST_ERR_WRITE = 4;
inline constexpr int TRILIST_ERR_READ = 5;

// Bytes of a facet record of trilist_read_facets: 12 floats (normal, three
// corners) in the machine's order, then 4 bytes not used.
inline constexpr std::size_t TRILIST_FACET_RECORD_BYTES = 52;

// Reads facets while the stream delivers them and fewer than max_count were
// taken (the facet read at the maximum is dropped). A facet with a corner
// coordinate whose magnitude is not within coordinate_limit (tested before the
// transform; not-a-number counts as beyond) is ignored; the number ignored is
// reported on stderr. With the stream's attribute switch on, the corner
// colours come from the 16-bit attribute (red and blue exchanged when the
// stream's stored int is 1). 1, also after a stream error (error 5); 0 when
// memory runs out (error 1; the triangles made stay listed). With the switch
// off and default_rgb given, every corner takes that colour instead.
int trilist_read_stl(TriCell** list, float* box, int max_count, int* count, StlStream* stream,
                     const CoordTransform* tr, int* err, MeshContext* ctx,
                     const float* default_rgb = nullptr);

// The same over `n` facet records of TRILIST_FACET_RECORD_BYTES bytes (no
// colours, no message).
int trilist_read_facets(const void* facets, std::size_t n, TriCell** list, float* box,
                        int* count, const CoordTransform* tr, int* err, MeshContext* ctx);

// Reads a text mesh file (see above): no transform, no coordinate limit.
// 0 with "File not found: <path>" on stderr when it does not open; 0 and
// error 5 for a malformed file; 0 and error 1 when memory runs out.
int trilist_read_text_mesh(TriCell** list, float* box, int* count,
                           const std::filesystem::path& path, int* err, MeshContext* ctx);

// Writes the triangle as an STL facet, its corners transformed. A triangle
// two of whose corners are one vertex, or with a corner coordinate that is not
// a number, is skipped (answer 1). The normal is recomputed first
// (toptri_best_corner_normal) when it is not marked valid, the triangle is
// degenerate (bit 9) or a component is not a number. 0 and error 4 when the
// write fails.
int toptri_write_stl(TopoTriangle* t, const CoordTransform* tr, int* err, StlStream* stream);
// toptri_write_stl for each listed triangle; 0 at the first failed write.
int trilist_write_stl(TriCell* list, const CoordTransform* tr, int* err, StlStream* stream);

// One needle facet for every triangle whose position in the list is a
// multiple of step (below 1 taken as 1) and whose corners are three different
// vertices: corners c, c + (L / 50) n and c + L / 2500 in each coordinate, c
// the centroid, n the normal (recomputed when not valid or degenerate), L the
// box's largest side. 0 and error 4 when a write fails.
int trilist_write_normal_needles(TriCell* list, const float* box, int step, int* err,
                                 StlStream* stream);

// Clears the mark of every marked corner vertex of the listed triangles, and
// with also_triangles each triangle's mark.
void trilist_clear_corner_marks(TriCell* list, int also_triangles);
