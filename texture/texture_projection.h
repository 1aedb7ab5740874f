// Texture projection records: one TextureProjection per texture of the
// object being drawn or exported, in one program-wide table rebuilt for each
// object (the texturing cycle):
//   1. find_surface_texture, the first call with reset, each next one below
//      the record the previous one gave (its method record when there is one);
//   2. per texture: set_current_texture_image, then set_texture_projection
//      (or drop_texture_projection when the image cannot be had);
//   3. set_texture_split_option, build_texture_split_lines and
//      alloc_textured_triangle_buffers (textured_triangles.h);
//   4. split_triangles_by_texture per triangle, then draw_textured_triangles.
//
// Records are kept as word offsets from the searched tree (the model buffer
// follows its moves), never as addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "texture/texture_cache.h"

struct TextureImage;

// A mesh projection prepared from a ProjectionBlock (types 1, 2 and 10).
struct MeshProjection {
  int32_t type = 0;  // 0: none or unusable (concerns no triangle)
  // Planar (types 1 and 2).
  double plane[4] = {};     // A, B, C, D
  double rows[3][3] = {};   // X, E, N
  double c0[3] = {};        // frame point P0 in the frame
  double u_scale = 0, v_scale = 0;  // 1 / (C3'.x - C0'.x), 1 / (C1'.y - C0'.y)
  double local_box[4] = {};  // umin, vmin, umax, vmax
  int32_t restrict_depth = 0, perpendicular = 0, visible_only = 0, invert_or_tile = 0;
  double depth_lo = 0, depth_hi = 0;
  double cutoff = 0;  // |cos| of the cutoff angle
  // Cylindrical (type 10): the block's values; the view state is computed at
  // its setup (mesh_projection.h).
  double axis_point[3] = {};
  int32_t wrap = 0, keep = 0;
  double radius = 0, height = 0;
  double frame[4][3] = {};
};

struct TextureProjection {
  TextureImage* image = nullptr;
  std::ptrdiff_t texture_record = -1;  // word offsets; -1 none
  double box[4] = {};                  // umin, vmin, umax, vmax
  double origin[2] = {};
  double domain_size[2] = {};
  double box_copy[4] = {};
  int32_t orientation[2] = {};
  int32_t repeats[2] = {1, 1};
  int32_t repeat_axis[2] = {0, 1};
  std::ptrdiff_t area_record = -1;
  int32_t projection_method = 0;
  std::ptrdiff_t method_record = -1;
  double frame_corners[4][3] = {};
  MeshProjection mesh;
};

// A line where a texture area begins or ends or its image repeats: a value of
// u (direction 0) or v (1), and the record it belongs to.
struct TextureSplitLine {
  double value = 0;
  int32_t record = 0;
};

// The program-wide texturing state of the object being drawn.
struct TexturingState {
  std::vector<TextureProjection> projections;  // 0 to current_projection in use
  int current_projection = -1;
  int split_option = 1;                         // 0 mesh mode, else surface mode
  std::vector<TextureSplitLine> split_lines[2];  // ascending by value, then record
  int32_t* base = nullptr;                      // what record offsets count from
  bool base_is_model = false;                   // base is the model buffer, wherever it is
};
TexturingState& texturing_state();

// Index of the last record counted; -1 when the table is empty.
int get_current_projection();
// Record i of the table (0 to get_current_projection()), or null.
TextureProjection* texture_projection_at(int i);
// The record a stored offset names, or null for -1.
int32_t* projection_record(std::ptrdiff_t offset);
// The record projection_filter names (-1: none, set while splitting).
int get_projection_filter();
void set_projection_filter(int index);

// The next texture of the object (see above); root bounds the search (null:
// the model buffer when the object lies in it, else nothing is found); below,
// when given, admits only list children before it. area_out, method_out and
// whole_out are optional and cleared first. Bounding surfaces that name each
// other are searched once each.
int32_t* find_surface_texture(int32_t* root, const int32_t* below, int32_t* object,
                              int32_t** area_out, int32_t** method_out, int reset,
                              int* whole_out);
// Fills the record at get_current_projection() from the current texture
// image; nothing without one.
void set_texture_projection(const int32_t* surface, int32_t* texture, int32_t* area,
                            int32_t* method_source);
// The current record, or null when the table is empty.
const TextureProjection* get_texture_projection();
// 1 when the area covers the surface's whole domain; sizes (x extent, y
// extent) replace the surface's. 0 without both.
int texture_area_is_whole_domain(const int32_t* surface, const double* sizes,
                                 const int32_t* texture);
void drop_texture_projection();
// The object's textures into the table, each with the image image_of gives
// it (null skips that texture); when none applies the current projection is
// -1. True when one does.
bool fill_object_projections(int32_t* object, const std::function<TextureImage*(int32_t* texture)>& image_of);
int set_texture_split_option(int value);
int get_texture_split_option();

// ProjectionBlock values of a projection area (word 14 -1, word 17 7) by
// key: the integers of 3456, 3458, 3461, 3462, 3464 and 3465 (1), else 0;
// the floats of 3457 (4), 3459 (2), 3460 (3), 3463 (1) and 3466 (3 x the
// value of 3461), never more than the record holds nor than capacity: the
// number copied.
int get_projection_block_value(const int32_t* record, int id, int32_t* out);
int get_projection_block_values(const int32_t* record, int id, float* out, int capacity);
// The surface or mesh that owns a texture area of the model; null otherwise.
int32_t* get_texture_record_mesh(int32_t* record);

// The texture records of the model's objects for collect_texture_files (the
// start value of texture_file_refs).
std::vector<TextureFileRef> model_texture_file_refs();

// Tests: an empty table, filter -1, split option 1.
void texture_projection_reset();
