// Shaded surfaces in the 3D view. Every surface-like object of a model (the
// Bezier and B-spline grids of any SURFACE-class kind, trimmed by the trim set
// after it, and the facet sets) becomes one vertex buffer of triangles with
// corner normals and parameter coordinates, triangulated at the model's
// display tolerance. A buffer is kept until its object's modification stamp
// or words change, the tolerance changes or free_entity_display_lists names
// the object; the stale objects of a frame are triangulated on all cores, each
// into a buffer of its own, so the buffers are the same for any thread count.
// A corner normal that is not a unit vector (a degenerate patch) takes
// another corner's, the triangle's own, else the last good normal before it,
// never NaN; every normal is turned to the side the corners' order faces
// (outwards on the closed primitives). An object
// whose triangulation fails is drawn as its wireframe and named once in the
// status bar; the wireframe and box display modes and the trim curves use the
// wireframe builders of the curve and surface libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Floats of one vertex: x, y, z, nx, ny, nz, u, v.
constexpr int kSurfaceVertexFloats = 8;

// One object's triangles, three vertices a triangle.
struct SurfaceTriangles {
  std::vector<float> vertices;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool failed = false;
  int triangle_count() const { return static_cast<int>(vertices.size() / (3 * kSurfaceVertexFloats)); }
};

// Whether the record is an object the view shades as a surface: a
// SURFACE-class grid or a facet set (POLYHD).
bool is_display_surface(const int32_t* rec);
// Calls fn(surface, trim set or null) for every display surface under entity
// (the whole model for null or the root; a group; a surface itself) whose
// group and own draw flags show it, in record order.
void for_each_display_surface(int32_t* entity, const std::function<void(int32_t* surface, int32_t* trim)>& fn);

// The triangles of one object at the tolerance (a grid through
// triangulate_surface; a facet set's polygons as fans). failed when the
// triangulation failed or gave no triangle.
SurfaceTriangles surface_display_triangles(const int32_t* surface, const int32_t* trim, double tolerance);

// The GL calls of the surface drawing; tests put logging ones in.
struct SurfaceGlCalls {
  // A buffer of the vertices; 0 when none is made (drawn from memory then).
  unsigned (*make_buffer)(const float* vertices, std::size_t floats);
  void (*delete_buffer)(unsigned name);
  // Triangles from the buffer (name != 0) or from the vertices in memory.
  void (*draw_triangles)(unsigned name, const float* vertices, int vertex_count);
  // One polyline of count points (x, y, z).
  void (*draw_polyline)(const float* points, int count);
};
SurfaceGlCalls& surface_gl_calls();
// Back to the GL's own calls.
void surface_gl_calls_reset();

// Brings the buffers of every shown surface up to date (the stale ones made on
// all cores) and draws them, lit on both sides, as their draw flags and the
// box mode ask; in a
// selection pass each named by its record (while the CPU pick finds the
// shaded ones, only those drawn as wireframes). Curves the marked test accepts are
// drawn in the marking yellow.
void draw_model_surfaces(bool selecting, bool box_mode, bool (*marked)(const int32_t* rec));
// Brings the buffers up to date without drawing (the stale ones on all cores).
void update_surface_displays();

// Widens lo / hi by the boxes of the shown surfaces under entity (all for
// null); false when there are none.
bool surface_display_box(int32_t* entity, double lo[3], double hi[3]);

// Calls fn(object, corners) for every triangle of the shown surfaces' buffers
// (for the CPU pick); corners 9 floats.
void for_each_surface_triangle(const std::function<void(const int32_t* object, const float* corners)>& fn);

// The buffers of the objects inside rec (all of them for null, the root or a
// record outside the model) are dropped: made anew at the next draw; their GL
// names go at the next draw.
void surface_display_forget(const int32_t* rec);
// Deletes every buffer on the current context (the last view goes).
void surface_display_release();
// Objects with a kept buffer; triangulations run since the start.
int surface_display_count();
// Triangles of the kept buffers.
int64_t surface_display_triangle_count();
int surface_triangulation_runs();
// The curve-direction display: an arrow at the end of each trim curve drawn
// over its surface while on.
void set_curve_direction_display(int on);
int get_curve_direction_display();

// Frees the display data of all model objects and redraws every view.
void rebuild_all_displays();
