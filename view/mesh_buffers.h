// Vertex buffers of the triangle models: per mesh group one GL buffer of
// vertices (position and normal, six floats) and one of corner indices, three
// a triangle, the group's own triangles first, then the objects' by set
// number. The triangles are drawn flat: each triangle's last index is a vertex
// of its own carrying its normal, the corners rotated to put it last (winding
// kept); other triangles share that vertex as a plain corner. A vertex is
// added only where all three corners are some other triangle's last. The
// indices are assigned in triangle order and the vertices filled on all cores,
// the same bytes for any thread count. A changed record makes the buffers
// stale (free_entity_display_lists); a stale buffer is rebuilt at the next
// draw. Without GL 1.5 or ARB_vertex_buffer_object none are made and the
// scene draws in immediate mode.
//
// Colours: an object whose triangles carry colours of their own (corner
// colours other than the initial word, the grey of filled gaps, white, the
// object's record colour and the colour of records without one: STL attribute colours,
// VRML colours per face or per vertex) gets three vertices
// of its own per triangle, each with its corner's colour, and is drawn smooth
// with the colour array while faces are filled; a buffer holding such an
// object has kMeshBufferColouredStride floats a vertex, the last one the
// colour's four bytes (red, green, blue, 255).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MeshContext;
struct MeshVertex;
struct TopoTriangle;
struct GroupObjects;

// Floats of one vertex: x, y, z, nx, ny, nz; and the colour's bytes.
constexpr int kMeshBufferStride = 6;
constexpr int kMeshBufferColouredStride = 7;

// The indices of one object in its group's buffer, the least and greatest
// vertex they name and the box of its corners.
struct MeshBufferRange {
  int slot = -1;  // the object's position in GroupObjects::by_set, -1 the group
  int first = 0, count = 0;  // indices
  uint32_t least = 0, greatest = 0;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool coloured = false;  // its triangles carry colours: vertices of their own
};

// Where a vertex of the buffer comes from: the corner's position and the
// normal of the triangle (the one that draws with it last, else the first that
// names it).
struct MeshVertexSource {
  const MeshVertex* at = nullptr;
  const TopoTriangle* face = nullptr;
  int corner = -1;  // the corner of face whose colour it takes; -1 none
};

// The normal drawn for a triangle: its stored normal, or while that is not
// computed yet the cross product of its edges in corner order.
void triangle_draw_normal(const TopoTriangle* t, float n[3]);

// The box of the triangles' corners (lo above hi for none).
void triangles_box(const std::vector<const TopoTriangle*>& tris, float lo[3], float hi[3]);

// The ranges of the buckets (bucket 0 the group's own triangles, bucket i the
// object at slot i - 1) in bucket order; empty buckets get no range.
std::vector<MeshBufferRange> mesh_buffer_ranges(const std::vector<std::vector<const TopoTriangle*>>& buckets);
// Writes the buckets' indices at their ranges (three a triangle, the last one
// a vertex of the triangle's own) and the ranges' vertex bounds and boxes;
// returns the vertices. In triangle order: the same for any thread count.
std::vector<MeshVertexSource> mesh_buffer_index(const std::vector<std::vector<const TopoTriangle*>>& buckets,
                                                std::vector<MeshBufferRange>& ranges, uint32_t* indices);
// Whether some triangle has a corner colour of its own (see above; a null
// record has the colour of records without one).
bool triangles_carry_colours(const std::vector<const TopoTriangle*>& tris, const int32_t* rec);
// Writes the vertices (kMeshBufferStride floats each, or
// kMeshBufferColouredStride with the colours), in parallel.
void mesh_buffer_fill(const std::vector<MeshVertexSource>& vertices, float* out, bool coloured = false);

// 1 (the default): buffers are used where the GL offers them; 0: immediate
// mode always.
extern int scene_vertex_buffers;

struct MeshBuffer {
  unsigned name = 0;      // the vertices
  unsigned elements = 0;  // the indices
  std::vector<MeshBufferRange> ranges;
  bool coloured = false;  // kMeshBufferColouredStride floats a vertex
};

// On the current context: the group's buffer, made when missing or stale.
// Null when buffers are off or not offered, or the buffer could not be made.
const MeshBuffer* mesh_group_buffer(int32_t* group, MeshContext* ctx, const GroupObjects& objects);
// Vertex and normal arrays and indices from the buffer, flat shading / back to
// none and the shading before.
void bind_mesh_buffer(const MeshBuffer& b);
void unbind_mesh_buffer();
// glDrawRangeElements of the range's indices in the mode; a coloured range
// with its colours while polygons are filled.
void draw_mesh_buffer_range(const MeshBufferRange& r, unsigned mode);

// The buffers of the record's group (of every group for the model root or any
// record not in a group) become stale; their GL names go at the next draw.
void mesh_buffers_forget(int32_t* rec);
// Deletes every buffer on the current context (the last view goes).
void mesh_buffers_release();
// Buffers held (made and not yet deleted).
int mesh_buffer_count();
