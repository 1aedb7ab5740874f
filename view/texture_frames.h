// Texture area frames: the outline of every texture area (TEXTURE_BOX, nine
// 2D points: four corners and the orientation arrow) drawn on its surface as
// polylines through the surface, 32 pieces an edge. Point (x, y) of an area
// lies at surface parameters (u, v) = (y, x). An area defined through a
// bounding surface shows its four corners and diagonals; any other its eight
// outline edges, shifted into the domain and cut where they cross its end, so
// that an area over the domain's seam is drawn on both sides. Selected areas
// are green, others (1, 0.75, 0.5); frames are drawn without depth test.
#pragma once

#include <cstdint>
#include <vector>

struct TextureSegment {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Frames of every shown B-spline or Bezier surface of the model with texture
// areas, while STG_VIEW_SHOW_TEXARROWS is on (after the surfaces).
void draw_model_texture_frames();
// 1 when drawn; 0 for no surface, another form, frames off or no areas.
int draw_surface_texture_frames(int32_t* surface);
// 1 when drawn; 0 for no texture record, no owning surface, a hidden surface
// or another form.
int draw_texture_area_frame(int32_t* texture);
int draw_texture_box_frame(const int32_t* texture, const int32_t* surface, int y_size, int x_size);
int draw_texture_outline(const int32_t* texture, const int32_t* surface, int y_size, int x_size);
// pieces lines along the segment from (x0, y0) to (x1, y1) through the
// surface. 0 without surface or with pieces <= 0.
int draw_surface_segment(const int32_t* surface, float x0, float y0, float x1, float y1, int pieces);
// The surface point at (u, v); 0 when a record or the output is missing.
int eval_surface_at(const int32_t* surface, float u, float v, float out[3]);
// 1 when the segment divides at x (y): the parts in part1 and part2.
int split_segment_at_x(const TextureSegment& s, TextureSegment* part1, TextureSegment* part2, float x);
int split_segment_at_y(const TextureSegment& s, TextureSegment* part1, TextureSegment* part2, float y);
void shift_segment(TextureSegment* s, float dx, float dy);
// The parts of one outline edge drawn on a domain of x size X and y size Y.
std::vector<TextureSegment> texture_outline_edge_parts(TextureSegment edge, float x_size, float y_size);
// The frame colour of a texture record: green when selected.
void texture_frame_colour(const int32_t* texture, float rgb[3]);
// The box of the area's points 1 to 8 on its surface; 0 and the box -10..10
// for no texture record or one without surface.
int get_texture_area_box3d(int32_t* texture, float* min_x, float* min_y, float* min_z, float* max_x,
                           float* max_y, float* max_z);
