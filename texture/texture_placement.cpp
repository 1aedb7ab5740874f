#include "texture/texture_placement.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "curves/grid_surface_eval.h"
#include "model/model_list.h"
#include "model/ops/surface_paste.h"
#include "surfaces/ray_cast.h"
#include "surfaces/trim_curves.h"
#include "texture/texture_projection.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"
#include "texture/texture_space.h"

namespace {

// The area's nine points as (u, v) floats; null unless it holds them.
float* area_points(int32_t* area) {
  if (!area || rec_subtype(area) != TEXTURE_BOX || rec_datalen(area) < 18) return nullptr;
  return reinterpret_cast<float*>(rec_data(area));
}

void normalise(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

void surface_point(const int32_t* surface, float u, float v, double out[3]) {
  float p[3] = {0, 0, 0};
  if (get_record_curve_form(surface) == BSPLINE)
    bspline_grid_point_at(surface, v, u, p);
  else
    eval_surface_point_tabled(surface, v, u, p);
  for (int k = 0; k < 3; ++k) out[k] = p[k];
}

// The wrap period along u (axis 0) or v (axis 1): the whole part of the
// largest coordinate of the FRAME of the area's list; 0 without one.
int wrap_period(int32_t* area, int axis) {
  int32_t* surface = texture_area_surface(area);
  int32_t* list = find_texture_list(surface);
  if (!list) return 0;
  int32_t* frame = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    frame = c;
    return false;
  });
  if (!frame || rec_subtype(frame) != FRAME || rec_datalen(frame) < 8) return 0;
  const float* p = reinterpret_cast<const float*>(rec_data(frame));
  float top = p[axis];
  for (int k = 1; k < 4; ++k) top = std::fmax(top, p[2 * k + axis]);
  return static_cast<int>(top);
}

// Moves two corners of the area by one period along the axis; 41203 or
// 41204 (message_id) when it spans a whole period already.
int wrap_along(int32_t* area, int axis, int message_id) {
  float* p = area_points(area);
  if (!p) return 0;
  const float w = static_cast<float>(wrap_period(area, axis));
  const float c1 = p[axis], c3 = p[4 + axis];
  if (c1 + w - c3 < 0.001f || c3 + w - c1 < 0.001f) {
    const char* english = message_id == 41203 ? "The command would produce a zero width texture."
                                              : "The command would produce a zero height texture.";
    MsgBoxWarn(GetLangTextOr(message_id, english).c_str());
    return 0;
  }
  int code = axis == 0 ? texture_orientation(area, 1) : texture_orientation(area, 0);
  float lowest = p[axis];
  for (int k = 1; k < 9; ++k) lowest = std::fmin(lowest, p[2 * k + axis]);
  if (lowest < -0.1f) code += 10;
  int a = -1, b = -1;  // corners (0-based) that move
  switch (code) {
    case 0: case 12: a = 0, b = 3; break;
    case 2: case 10: a = 1, b = 2; break;
    case 4: case 16: a = 0, b = 1; break;
    case 6: case 14: a = 2, b = 3; break;
    default: break;
  }
  if (a >= 0) {
    const float step = p[2 * a + axis] < 0 ? w : -w;
    p[2 * a + axis] += step;
    p[2 * b + axis] += step;
  }
  set_texture_area_arrow(area);
  return 1;
}

// Whether side P1->P2 runs along u.
bool first_side_along_u(const float* p) { return std::fabs(p[3] - p[1]) < std::fabs(p[2] - p[0]); }

// The box change on every matched area with each surface's box.
template <class BoxOf>
int place_on_selection(int index, int count, int box_mode, BoxOf&& box_of) {
  if (index < 0 || index >= count || selection_count_surfaces() < 2) return 0;
  for (const MatchedArea& m : selection_matched_areas(index, count)) {
    double umin, umax, vmin, vmax;
    if (!get_domain_if_surface(m.surface, &umin, &umax, &vmin, &vmax)) continue;
    TextureAreaChange change;
    change.flags = kChangeBox;
    change.box_mode = box_mode;
    box_of(umax, vmax, &change.ua, &change.ub, &change.va, &change.vb);
    apply_texture_area_change_to(m.surface, m.area, change);
  }
  return 1;
}

template <class Op>
int on_selection(int index, int count, Op&& op) {
  if (index < 0 || index >= count || selection_count_surfaces() < 2) return 0;
  for (const MatchedArea& m : selection_matched_areas(index, count)) op(m.area);
  return 1;
}

bool unit(float d[3]) {
  const double l = std::sqrt(double{d[0]} * d[0] + double{d[1]} * d[1] + double{d[2]} * d[2]);
  if (!(l > 0)) return false;
  for (int k = 0; k < 3; ++k) d[k] = static_cast<float>(d[k] / l);
  return true;
}

// Casts from origin along dir, then along -dir, on the Bezier copy.
int cast_both_ways(const std::vector<int32_t>& bez, const float origin[3], float dir[3], double* u,
                   double* v) {
  if (bez.empty() || !unit(dir)) return 0;
  float hit[3], column = 0, row = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (ray_surface_nearest_hit(bez.data(), origin, dir, hit, &column, &row, 0) == 1) {
      *u = column;
      *v = row;
      return 1;
    }
    for (int k = 0; k < 3; ++k) dir[k] = -dir[k];
  }
  return 0;
}

}  // namespace

int32_t* surface_of_texture_list(int32_t* list) {
  if (!list || rec_subtype(list) != TEXTURE_SPACE || !model_buffer) return nullptr;
  int32_t* parent = find_parent_record(list, model_buffer);
  int32_t* found = nullptr;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (is_surface_like_record(c) && find_texture_list(c) == list) found = c;
    return !found;
  });
  return found;
}

int32_t* texture_area_surface(int32_t* area) {
  if (!area || rec_subtype(area) != TEXTURE_BOX || !model_buffer) return nullptr;
  const std::ptrdiff_t at = model_offset_of(area);
  if (at == kNoEntity || at >= rec_totlen(model_buffer)) return nullptr;
  return surface_of_texture_list(find_parent_record(area, model_buffer));
}

int texture_area_facing_view(int32_t* area, double ua, double ub, double va, double vb) {
  int32_t* surface = texture_area_surface(area);
  double umin, umax, vmin, vmax;
  if (!surface || !get_domain_if_surface(surface, &umin, &umax, &vmin, &vmax)) return 0;
  // Triangle models, and the facet records that have no grid to evaluate,
  // read the image the right way round as they are.
  if (is_triangle_object_kind(surface) || get_record_maintype(surface) != 400) return 1;
  const float du = static_cast<float>(std::fabs(ub - ua)) * 0.01f;
  const float dv = static_cast<float>(std::fabs(vb - va)) * 0.01f;
  float u = static_cast<float>(ua), v = static_cast<float>(va);
  if (u + du > umax) u -= du;
  if (v + dv > vmax) v -= dv;
  double a[3], b[3], c[3];
  surface_point(surface, u, v, a);
  surface_point(surface, u + du, v, b);
  surface_point(surface, u, v + dv, c);
  double ab[3], ac[3], n[3];
  for (int k = 0; k < 3; ++k) ab[k] = b[k] - a[k], ac[k] = c[k] - a[k];
  normalise(ab);
  normalise(ac);
  n[0] = ab[1] * ac[2] - ab[2] * ac[1];
  n[1] = ab[2] * ac[0] - ab[0] * ac[2];
  n[2] = ab[0] * ac[1] - ab[1] * ac[0];
  normalise(n);
  const ActivePaneView view = active_pane_view();
  double w[3] = {view.direction[0], view.direction[1], view.direction[2]};
  normalise(w);
  return n[0] * w[0] + n[1] * w[1] + n[2] * w[2] > 0 ? 1 : 2;
}

int texture_area_facing(int32_t* area, double ua, double ub, double va, double vb) {
  return texture_area_facing_view(area, ua, ub, va, vb);
}

int write_texture_area_box(int32_t* area, double ua, double ub, double va, double vb) {
  float* p = area_points(area);
  if (!p) return 0;
  const int facing = texture_area_facing_view(area, ua, ub, va, vb);
  const bool same_sign = (ub > ua && vb > va) || (ub < ua && vb < va);
  const bool order_a = facing == 1 ? same_sign : !same_sign;
  const float u1 = static_cast<float>(ua), u3 = static_cast<float>(ub);
  const float v1 = static_cast<float>(va), v3 = static_cast<float>(vb);
  const float a[8] = {u1, v1, u3, v1, u3, v3, u1, v3};
  const float b[8] = {u1, v1, u1, v3, u3, v3, u3, v1};
  for (int k = 0; k < 8; ++k) p[k] = order_a ? a[k] : b[k];
  set_texture_area_arrow(area);
  return 1;
}

int whole_domain_box(const int32_t* surface, double box[4]) {
  double umin, umax, vmin, vmax;
  if (!box || !get_domain_if_surface(surface, &umin, &umax, &vmin, &vmax)) return 0;
  box[0] = 0, box[1] = umax, box[2] = 0, box[3] = vmax;
  return 1;
}

int clamp_box_to_domain(const int32_t* surface, double box[4]) {
  double umin, umax, vmin, vmax;
  if (!box || !get_domain_if_surface(surface, &umin, &umax, &vmin, &vmax)) return 0;
  for (int k = 0; k < 4; ++k) {
    const double limit = k < 2 ? umax : vmax;
    box[k] = std::fmin(std::fmax(box[k], -limit), limit);
  }
  return 1;
}

int wrap_texture_area(int32_t* area, int direction) {
  const float* p = area_points(area);
  if (!p || (direction != 0 && direction != 1)) return 0;
  const float dx = std::fabs(p[2] - p[0]), dy = std::fabs(p[3] - p[1]);
  const bool along_u = direction == 0 ? dy < dx : dy > dx;
  return wrap_along(area, along_u ? 0 : 1, direction == 0 ? 41203 : 41204);
}

int mirror_texture_area(int32_t* area, int direction) {
  float* p = area_points(area);
  if (!p) return 0;
  float lo[2] = {p[0], p[1]}, hi[2] = {p[0], p[1]};
  for (int k = 1; k < 9; ++k)
    for (int a = 0; a < 2; ++a) lo[a] = std::fmin(lo[a], p[2 * k + a]), hi[a] = std::fmax(hi[a], p[2 * k + a]);
  const bool along_u = first_side_along_u(p);
  // Direction 1 mirrors along side P1->P2, direction 0 along side P1->P4.
  const int axis = (direction == 1) == along_u ? 0 : 1;
  const double centre = (double{lo[axis]} + hi[axis]) / 2;
  for (int k = 0; k < 9; ++k) p[2 * k + axis] = static_cast<float>(2 * centre - p[2 * k + axis]);
  return 1;
}

int rotate_texture_area(int32_t* area, int rotation) {
  float* p = area_points(area);
  if (!p) return 0;
  const int shift = rotation == 0 ? 1 : rotation == 1 ? 2 : 3;
  float c[8];
  for (int k = 0; k < 4; ++k) {
    c[2 * k] = p[2 * ((k + shift) % 4)];
    c[2 * k + 1] = p[2 * ((k + shift) % 4) + 1];
  }
  for (int k = 0; k < 8; ++k) p[k] = c[k];
  set_texture_area_arrow(area);
  return 1;
}

int page_wrap_texture_area(int32_t* area, int direction) { return area ? wrap_texture_area(area, direction) : 0; }
int page_mirror_texture_area(int32_t* area, int direction) { return area ? mirror_texture_area(area, direction) : 0; }
int page_rotate_texture_area(int32_t* area, int rotation) { return area ? rotate_texture_area(area, rotation) : 0; }

int selection_wrap_texture(int index, int count, int direction) {
  return on_selection(index, count, [&](int32_t* a) { wrap_texture_area(a, direction); });
}
int selection_mirror_texture(int index, int count, int direction) {
  return on_selection(index, count, [&](int32_t* a) { mirror_texture_area(a, direction); });
}
int selection_rotate_texture(int index, int count, int rotation) {
  return on_selection(index, count, [&](int32_t* a) { rotate_texture_area(a, rotation); });
}

int selection_place_texture_around(int index, int count, double u, double va, double vb,
                                   int box_mode) {
  return place_on_selection(index, count, box_mode,
                            [&](double umax, double, double* a, double* b, double* c, double* d) {
                              *a = u - umax, *b = u, *c = va, *d = vb;
                            });
}

int selection_place_texture_centre(int index, int count, double cu, double ub, double cv,
                                   double vb, int box_mode) {
  const auto far_end = [](double centre, double end, double period) {
    double a = 2 * centre - end;
    if (a < 0) a += period;
    else if (a > period) a -= period;
    return a;
  };
  return place_on_selection(index, count, box_mode,
                            [&](double umax, double vmax, double* a, double* b, double* c, double* d) {
                              *a = far_end(cu, ub, umax), *b = ub;
                              *c = far_end(cv, vb, vmax), *d = vb;
                            });
}

int selection_texture_domain(double* umin, double* umax, double* vmin, double* vmax) {
  const std::vector<int32_t*> surfaces = selection_collect_surfaces();
  if (surfaces.size() < 2) return 0;
  *umin = *umax = *vmin = *vmax = 0;
  for (int32_t* s : surfaces) {
    double a, b, c, d;
    if (!get_domain_if_surface(s, &a, &b, &c, &d)) continue;
    *umin = std::fmin(*umin, a), *umax = std::fmax(*umax, b);
    *vmin = std::fmin(*vmin, c), *vmax = std::fmax(*vmax, d);
  }
  return 1;
}

int get_current_surface_domain(double* umin, double* umax, double* vmin, double* vmax) {
  int32_t* e = model_node_entity(current_node);
  if (int32_t* owner = get_texture_record_mesh(e)) e = owner;
  return get_domain_if_surface(e, umin, umax, vmin, vmax);
}

int pick_selection_surface_uv(int x, int y, double* u, double* v, int32_t** surface) {
  *u = *v = 0;
  if (surface) *surface = nullptr;
  const std::vector<int32_t*> surfaces = selection_collect_surfaces();
  float pw[3], eye[3], target[3];
  if (surfaces.size() < 2 || !view_ray(x, y, pw, eye, target)) return 0;
  for (int32_t* s : surfaces) {
    float dir[3] = {eye[0] - pw[0], eye[1] - pw[1], eye[2] - pw[2]};
    if (cast_both_ways(bezier_form_copy(s), eye, dir, u, v)) {
      if (surface) *surface = s;
      return 1;
    }
    *u = *v = 0;
  }
  return 0;
}

int pick_current_surface_uv(int x, int y, double* u, double* v) {
  *u = *v = 0;
  int32_t* s = model_node_entity(current_node);
  if (int32_t* owner = get_texture_record_mesh(s)) s = owner;
  float pw[3], eye[3], target[3];
  if (!s || !is_surface_like_record(s) || !view_ray(x, y, pw, eye, target)) return 0;
  const float origin[3] = {pw[0] + eye[0] - target[0], pw[1] + eye[1] - target[1],
                           pw[2] + eye[2] - target[2]};
  float dir[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  if (cast_both_ways(bezier_form_copy(s), origin, dir, u, v)) return 1;
  *u = *v = 0;
  return 0;
}
