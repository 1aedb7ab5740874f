#include "view/texture_frames.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/grid_surface_eval.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "surfaces/trim_curves.h"
#include "texture/texture_projection.h"
#include "texture/texture_records.h"
#include "view/display_values.h"
#include "view/surface_display.h"

namespace {

constexpr int kPieces = 32;

bool framed_form(const int32_t* surface) {
  const int form = get_record_curve_form(surface);
  return form == BSPLINE || form == BEZIER;
}

// The domain's y size (rows) and x size (points a row).
void domain_sizes(const int32_t* surface, int* y_size, int* x_size) {
  const int rows = get_surface_row_count(surface), per_row = get_surface_row_length(surface, 3);
  if (get_record_curve_form(surface) == BSPLINE) {
    *y_size = rows - 3, *x_size = per_row - 3;
  } else {
    *y_size = rows / 4, *x_size = per_row / 4;
  }
}

void area_point(const int32_t* texture, int i, float* x, float* y) {
  const int32_t* p = get_point2d(texture, i);
  *x = p ? word_float(p[0]) : 0.0f;
  *y = p ? word_float(p[1]) : 0.0f;
}

TextureSegment edge_of(const int32_t* texture, int a, int b) {
  TextureSegment s;
  area_point(texture, a, &s.x0, &s.y0);
  area_point(texture, b, &s.x1, &s.y1);
  return s;
}

void begin_frame(const int32_t* texture) {
  float rgb[3];
  texture_frame_colour(texture, rgb);
  glColor3f(rgb[0], rgb[1], rgb[2]);
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_LINES);
}

void end_frame() {
  glEnd();
  glEnable(GL_DEPTH_TEST);
}

// Division of coordinate c (0 x, 1 y) at value a.
int split_at(const TextureSegment& s, TextureSegment* p1, TextureSegment* p2, float a, int c) {
  const float s0 = c == 0 ? s.x0 : s.y0, s1 = c == 0 ? s.x1 : s.y1;
  const float o0 = c == 0 ? s.y0 : s.x0, o1 = c == 0 ? s.y1 : s.x1;
  if (a < 0 || (a > s0 && a > s1) || (a < s0 && a < s1) || s0 == s1) return 0;
  const float o = o0 == o1 ? o0 : o0 + (a - s0) * (o1 - o0) / (s1 - s0);
  const float cx = c == 0 ? a : o, cy = c == 0 ? o : a;
  *p1 = {s.x0, s.y0, cx, cy};
  *p2 = {cx, cy, s.x1, s.y1};
  return 1;
}

}  // namespace

int split_segment_at_x(const TextureSegment& s, TextureSegment* part1, TextureSegment* part2, float x) {
  return split_at(s, part1, part2, x, 0);
}

int split_segment_at_y(const TextureSegment& s, TextureSegment* part1, TextureSegment* part2, float y) {
  return split_at(s, part1, part2, y, 1);
}

void shift_segment(TextureSegment* s, float dx, float dy) {
  s->x0 += dx, s->x1 += dx;
  s->y0 += dy, s->y1 += dy;
}

std::vector<TextureSegment> texture_outline_edge_parts(TextureSegment e, float x_size, float y_size) {
  if (e.x0 < 0 || e.x1 < 0) shift_segment(&e, x_size, 0);
  if (e.y0 < 0 || e.y1 < 0) shift_segment(&e, 0, y_size);
  std::vector<TextureSegment> parts;
  TextureSegment a, b, c, d;
  auto at_y = [&](const TextureSegment& s) {
    if (split_segment_at_y(s, &c, &d, y_size)) {
      parts.push_back(c);
      parts.push_back(d);
    } else {
      parts.push_back(s);
    }
  };
  if (split_segment_at_x(e, &a, &b, x_size)) {
    at_y(a);
    at_y(b);
  } else {
    at_y(e);
  }
  for (TextureSegment& s : parts) {
    if (s.x0 > x_size || s.x1 > x_size) shift_segment(&s, -x_size, 0);
    if (s.y0 > y_size || s.y1 > y_size) shift_segment(&s, 0, -y_size);
  }
  return parts;
}

void texture_frame_colour(const int32_t* texture, float rgb[3]) {
  const ModelNode* node = texture ? model_node_find(texture) : nullptr;
  const bool selected = node && selection_contains(node);
  rgb[0] = selected ? 0.0f : 1.0f;
  rgb[1] = selected ? 1.0f : 0.75f;
  rgb[2] = selected ? 0.0f : 0.5f;
}

int eval_surface_at(const int32_t* surface, float u, float v, float out[3]) {
  if (!surface || !out) return 0;
  if (get_record_curve_form(surface) == BSPLINE) {
    if (!bspline_grid_point_at(surface, u, v, out)) out[0] = out[1] = out[2] = 0.0f;
  } else {
    eval_surface_point(surface, u, v, out);
  }
  return 1;
}

int draw_surface_segment(const int32_t* surface, float x0, float y0, float x1, float y1, int pieces) {
  if (!surface || pieces <= 0) return 0;
  const float dx = (x1 - x0) / static_cast<float>(pieces), dy = (y1 - y0) / static_cast<float>(pieces);
  float x = x0, y = y0;
  for (int i = 0; i < pieces; ++i) {
    float a[3], b[3];
    eval_surface_at(surface, y, x, a);
    eval_surface_at(surface, y + dy, x + dx, b);
    glVertex3fv(a);
    glVertex3fv(b);
    x += dx, y += dy;
  }
  return 1;
}

int draw_texture_box_frame(const int32_t* texture, const int32_t* surface, int, int) {
  if (!texture || !surface) return 0;
  static constexpr int kEdges[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}, {2, 4}};
  begin_frame(texture);
  for (const auto& e : kEdges) {
    const TextureSegment s = edge_of(texture, e[0], e[1]);
    draw_surface_segment(surface, s.x0, s.y0, s.x1, s.y1, kPieces);
  }
  end_frame();
  return 1;
}

int draw_texture_outline(const int32_t* texture, const int32_t* surface, int y_size, int x_size) {
  if (!texture || !surface) return 0;
  begin_frame(texture);
  for (int i = 1; i <= 8; ++i)
    for (const TextureSegment& s : texture_outline_edge_parts(edge_of(texture, i, i + 1), static_cast<float>(x_size),
                                                              static_cast<float>(y_size)))
      draw_surface_segment(surface, s.x0, s.y0, s.x1, s.y1, kPieces);
  end_frame();
  return 1;
}

int draw_texture_area_frame(int32_t* texture) {
  const int32_t* surface = get_texture_record_mesh(texture);
  if (!surface || !(entity_get_draw_flags(surface, 0) & DRAW_VISIBLE) || !framed_form(surface)) return 0;
  int y_size = 0, x_size = 0;
  domain_sizes(surface, &y_size, &x_size);
  if (get_record_word14(texture) == -1) return draw_texture_box_frame(texture, surface, y_size, x_size);
  return draw_texture_outline(texture, surface, y_size, x_size);
}

int draw_surface_texture_frames(int32_t* surface) {
  if (!surface || !framed_form(surface) || !display_values().show_texture_arrows) return 0;
  const int n = entity_texture_box(surface);
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) draw_texture_area_frame(get_texture_record(i, surface));
  return 1;
}

void draw_model_texture_frames() {
  if (!model_buffer || !display_values().show_texture_arrows) return;
  GLboolean lighting = glIsEnabled(GL_LIGHTING);
  glDisable(GL_LIGHTING);
  for_each_display_surface(nullptr, [](int32_t* s, int32_t*) {
    if (framed_form(s) && has_texture_list(s)) draw_surface_texture_frames(s);
  });
  if (lighting) glEnable(GL_LIGHTING);
}

int get_texture_area_box3d(int32_t* texture, float* min_x, float* min_y, float* min_z, float* max_x,
                           float* max_y, float* max_z) {
  float* lo[3] = {min_x, min_y, min_z};
  float* hi[3] = {max_x, max_y, max_z};
  const int32_t* surface = get_texture_record_mesh(texture);
  float a[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, b[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  if (!surface) {
    std::fill(a, a + 3, -10.0f);
    std::fill(b, b + 3, 10.0f);
  } else {
    for (int i = 1; i <= 8; ++i) {
      float x, y, p[3];
      area_point(texture, i, &x, &y);
      eval_surface_at(surface, y, x, p);
      for (int k = 0; k < 3; ++k) a[k] = std::min(a[k], p[k]), b[k] = std::max(b[k], p[k]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (lo[k]) *lo[k] = a[k];
    if (hi[k]) *hi[k] = b[k];
  }
  return surface ? 1 : 0;
}
