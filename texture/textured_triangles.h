// Textured triangles: each triangle of the object is cut along the split
// lines (where texture areas begin or end and images repeat); a piece inside
// a record's area is claimed by the first such record and goes, with its
// texture coordinates, into that record's buffer; the rest goes back to the
// caller untextured. The buffers are then drawn or handed to a callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "util/unfilled_vector.h"
#include "texture/texture_projection.h"

struct TextureImage;

// Vertex flags: corner of the source triangle, made on a split line or as a
// fan centre, and the slot bits 1, 2, 4.
constexpr int32_t kTexturedCorner = 8, kTexturedMade = 16, kTexturedSlots = 7;

// Plain data: `TexturedVertex v{}` is all zeros; the buffers leave new
// vertices unset until they are written.
// The normal and the flags share 16 bytes: 88 bytes a vertex, no padding.
struct TexturedVertex {
  double position[3];
  double uv[2];  // in the buffers: the texture coordinates
  double colour[3];
  const void* source_tag;
  float normal[3];  // in the buffers: negated, ready to draw
  int32_t flags;
};
static_assert(sizeof(TexturedVertex) == 88);

using TexturedVertexBuffer = UnfilledVector<TexturedVertex>;
using TexturePolygon = std::vector<TexturedVertex>;

// Triangles given to and taken back from the splitter, triangle-wise: 9
// position, 9 normal, 6 u v and (with colours) 9 colour values each.
struct TriangleArrays {
  std::vector<double> positions, normals, uv, colours;
  bool has_colours = false;
  std::size_t count() const { return uv.size() / 6; }
  void clear();
  // Makes the arrays hold this one triangle (colours may be null).
  void set_one(const double position[9], const double normal[9], const double uv_values[6],
               const double* colour);
};

// Claimed triangles per projection record: three vertices each.
struct TexturedTriangleBuffers {
  std::vector<TexturedVertexBuffer> vertices;
  std::vector<char> present;  // 0: the record has no buffer (its triangles are dropped)
};

// Working storage of one splitter; the program-wide one serves the texturing
// cycle, others let threads split apart (each into its own buffers, merged
// afterwards in a fixed order).
struct TextureSplitWork {
  TexturedTriangleBuffers* buffers = nullptr;  // null: the program-wide buffers
  int filter = -1;                             // the record being processed
  std::vector<TexturePolygon> first, second, pieces;
  TexturePolygon parts[2], clip;
  TriangleArrays current, next, single;
};
TextureSplitWork& texture_split_work();

// Split lines of every record from its box (or the given one: umin, vmin,
// umax, vmax), wrapping around the parameter origin with wrap; also sets each
// record's repeat_axis. 1.
int build_texture_split_lines(const double* box, int wrap);
// The one triangle in tris is cut and claimed record by record; the
// unclaimed pieces are left in tris and counted (1 and the triangle unchanged
// without records).
int split_triangles_by_texture(TriangleArrays& tris, const void* source_tag);
int split_triangles_by_texture(TextureSplitWork& work, TriangleArrays& tris,
                               const void* source_tag);
// The same for the work's one record (its filter).
int build_textured_triangles(TextureSplitWork& work, TriangleArrays& tris, const void* source_tag);
// Cuts the polygon at value t of coordinate (0 u, 1 v) into out[0] and out[1];
// lower gets the output holding the lowest vertex. The non-empty outputs.
int split_polygon_at_line(const TexturePolygon& polygon, TexturePolygon out[2], double t,
                          int coordinate, int* lower);
// 0 apart, 1 inside or spanning, 3 crossing; origin and size (surface mode)
// may be null.
int triangle_touches_box(const double uv[3][2], const double box[4], const double* origin,
                         const double* size);
// 1 with the parameters on both segments, 0 when nearly parallel.
int segments_intersect2d(const double p1[2], const double p2[2], const double q1[2],
                         const double q2[2], double* s, double* t);
// Surface mode: the triangle's texture coordinates for the record.
void compute_texture_coordinates(const TextureProjection& p, TexturedVertex tri[3]);
// The piece's u v values (and colours) from the source triangle's by area
// weights.
void interpolate_piece_attributes(TexturedVertex* piece, int count, const double positions[3][3],
                                  const double uv[3][2], const double (*colours)[3]);
// Empties the split lines and polygon lists and gives their memory back.
void free_texture_split_work();

// Buffers of records 0 to get_current_projection(); 0 without records.
int alloc_textured_triangle_buffers();
// Frees them and empties the table.
void free_textured_triangle_buffers();
TexturedTriangleBuffers& textured_triangle_buffers();
// The triangles of a split on all threads: source fills triangle i (u v
// and colours may be left; colours are not used), unclaimed takes the pieces
// of triangle i that no record claimed, from any thread.
struct ParallelTriangles {
  std::size_t count = 0;
  std::function<void(std::size_t i, double position[9], double normal[9], double uv[6],
                     const void** tag)>
      source;
  std::function<void(std::size_t i, const TriangleArrays& pieces)> unclaimed;
  // Optional, two passes only: before unclaimed is first called, the number
  // of unclaimed pieces of each chunk, in chunk order.
  std::function<void(const std::vector<std::size_t>& pieces)> unclaimed_room;
};
// Triangles go in chunks of this many: chunk c holds c * size on.
constexpr std::size_t kTextureSplitChunk = 6144;
// split_triangles_by_texture for every triangle, on all threads, the claimed
// ones appended to the program-wide buffers in triangle order: the same
// buffers for any thread count. Each chunk is split twice: first to size the
// buffers, then written straight into them.
void split_triangles_in_parallel(const ParallelTriangles& triangles);
// false: each chunk split once into buffers of its own and appended in chunk
// order (the same buffers; slower and larger on a whole 1M-triangle run, so
// not the default).
extern bool texture_split_in_two_passes;
// Test hook: the one-pass split grows a buffer to just the room it needs, so
// that every chunk moves it.
extern bool texture_split_exact_room;

using TexturedTrianglesCallback =
    std::function<void(const int32_t* object, TextureImage* image, const TexturedVertex* vertices,
                       std::size_t count)>;
// A callback may zero the vertices it has read: the buffers are freed after it.
// Drawing of one buffer, installed by the drawing code; none: nothing drawn.
struct TexturedDrawingHooks {
  void (*set_texturing)(bool on) = nullptr;
  void (*draw_buffer)(int draw, const int32_t* object, const TextureProjection& record,
                      const TexturedVertex* vertices, std::size_t count) = nullptr;
};
TexturedDrawingHooks& textured_drawing_hooks();
// Visits the non-empty buffers, records without image (kind 10) first, each
// handed to the callback or, without one, to the drawing hooks; then ends the
// cycle: buffers freed, table emptied, split lines cleared. The vertices
// visited.
std::size_t draw_textured_triangles(int draw, const int32_t* object,
                                    const TexturedTrianglesCallback& callback);
