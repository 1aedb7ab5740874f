#include "view/scene.h"
#include "view/reference_grid.h"
#include "view/texture_apply_overlay.h"

#include <GL/gl.h>
#include <oneapi/tbb/combinable.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "model/edge_line_bits.h"
#include "model/model_list.h"
#include "model/io/triangle_collect.h"
#include "surfaces/view_projection.h"
#include "transform/fixpoint_draw.h"
#include "view/background_drawing.h"
#include "view/clip_curve_view.h"
#include "view/clip_state.h"
#include "view/curve_display.h"
#include "view/dimension_display.h"
#include "view/image_template.h"
#include "view/display_values.h"
#include "view/gl_materials.h"
#include "view/gl_windows.h"
#include "view/mesh_buffers.h"
#include "view/repair_colours.h"
#include "view/scene_lights.h"
#include "view/surface_display.h"
#include "view/texture_frames.h"
#include "view/scene_settings.h"
#include "view/textured_drawing.h"
#include "view/view_camera.h"

bool scene_fit_whole_drawn_groups = true;

namespace {

constexpr double kDefaultHalfHeight = 118.0;

using Vec3 = std::array<double, 3>;
// Affine 3 x 4 matrix as rows.
using Affine = PaneTransform;

ViewPanes g_panes;
int g_hold = 0;
int g_hold_locked = 0;
int g_skip_next = 0;
int g_drawing = 0;
int g_errors_only = 0;
int g_blink = 0;
int g_box_mode = 0;
int g_edge_lines = 0;
bool (*g_record_filter)(const int32_t* rec) = nullptr;
bool (*g_choice_filter)(const int32_t* rec) = nullptr;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalised(const Vec3& a) {
  const double n = std::sqrt(dot(a, a));
  if (n <= 0.0) return {0.0, 0.0, 0.0};
  return {a[0] / n, a[1] / n, a[2] / n};
}

Affine multiply(const Affine& a, const Affine& b) {
  Affine r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = (j == 3) ? a[i * 4 + 3] : 0.0;
      for (int k = 0; k < 3; ++k) v += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = v;
    }
  }
  return r;
}

Affine inverse(const Affine& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9],
               i = m[10];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  Affine r{};
  if (det == 0.0) return r;
  const double k = 1.0 / det;
  r[0] = (e * i - f * h) * k;
  r[1] = (c * h - b * i) * k;
  r[2] = (b * f - c * e) * k;
  r[4] = (f * g - d * i) * k;
  r[5] = (a * i - c * g) * k;
  r[6] = (c * d - a * f) * k;
  r[8] = (d * h - e * g) * k;
  r[9] = (b * g - a * h) * k;
  r[10] = (a * e - b * d) * k;
  for (int row = 0; row < 3; ++row)
    r[row * 4 + 3] = -(r[row * 4] * m[3] + r[row * 4 + 1] * m[7] + r[row * 4 + 2] * m[11]);
  return r;
}

Affine look_at(const PaneCamera& c) {
  const Vec3 f = normalised(sub(c.target, c.eye));
  Vec3 s = normalised(cross(f, c.up));
  if (dot(s, s) == 0.0) s = normalised(cross(f, Vec3{0.0, 1.0, 0.0}));
  const Vec3 u = cross(s, f);
  return {s[0],  s[1],  s[2],  -dot(s, c.eye), u[0],  u[1],  u[2],  -dot(u, c.eye),
          -f[0], -f[1], -f[2], dot(f, c.eye)};
}

double eye_distance(const PaneCamera& c) {
  const Vec3 d = sub(c.eye, c.target);
  return std::sqrt(dot(d, d));
}

void near_far(int pane, double& n, double& f) {
  const double dist = eye_distance(g_panes.camera[pane]);
  const double r = std::max(g_panes.depth_radius[pane], 1e-6);
  n = dist - 2.0 * r;
  f = dist + 2.0 * r;
}

Affine ortho(int pane) {
  const double hw = std::max(g_panes.half_extent[pane][0], 1e-9);
  const double hh = std::max(g_panes.half_extent[pane][1], 1e-9);
  double n, f;
  near_far(pane, n, f);
  return {1.0 / hw, 0, 0, 0, 0, 1.0 / hh, 0, 0, 0, 0, -2.0 / (f - n), -(f + n) / (f - n)};
}

Affine to_viewport(int pane) {
  const auto& vp = g_panes.viewport[pane];
  const double w = vp[2] - vp[0], h = vp[3] - vp[1];
  return {w / 2, 0, 0, vp[0] + w / 2, 0, h / 2, 0, vp[1] + h / 2, 0, 0, 0.5, 0.5};
}

void gl_load(const Affine& m) {
  const double g[16] = {m[0], m[4], m[8],  0.0, m[1], m[5], m[9],  0.0,
                        m[2], m[6], m[10], 0.0, m[3], m[7], m[11], 1.0};
  glLoadMatrixd(g);
}

// Keeps the core's view state current for the projection and window fitting
// routines: the layout, the active pane, and the pane's view direction,
// window (about its target in view coordinates) and viewport.
void publish_view_state(int pane) {
  CoreViewState& vs = core_view_state();
  vs.scene_layout = g_panes.four_view;
  vs.current_pane = g_panes.active_pane;
  const PaneCamera& c = g_panes.camera[pane];
  float dir[3], target[3];
  for (int k = 0; k < 3; ++k) {
    dir[k] = static_cast<float>(c.eye[k] - c.target[k]);
    target[k] = static_cast<float>(c.target[k]);
  }
  float m[12];
  view_matrix_from_direction(dir[0], dir[1], dir[2], m);
  transform_point3d(target, m);
  const float hx = static_cast<float>(g_panes.half_extent[pane][0]);
  const float hy = static_cast<float>(g_panes.half_extent[pane][1]);
  const float window[4] = {target[0] - hx, target[1] - hy, target[0] + hx, target[1] + hy};
  std::copy(dir, dir + 3, vs.pane_direction[pane]);
  std::copy(window, window + 4, core_pane_world_window[pane]);
  std::copy(g_panes.viewport[pane].begin(), g_panes.viewport[pane].end(), core_pane_device_window[pane]);
}

void update_transforms(int pane) {
  const Affine world_to_window = multiply(to_viewport(pane), multiply(ortho(pane), look_at(g_panes.camera[pane])));
  g_panes.world_to_window[pane] = world_to_window;
  g_panes.window_to_world[pane] = inverse(world_to_window);
  publish_view_state(pane);
}

// Keeps the pane's vertical extent and widens the horizontal one to the
// viewport's proportions.
void fit_aspect(int pane) {
  const auto& vp = g_panes.viewport[pane];
  const double w = vp[2] - vp[0], h = vp[3] - vp[1];
  if (w > 0 && h > 0) g_panes.half_extent[pane][0] = g_panes.half_extent[pane][1] * w / h;
}

void default_cameras() {
  for (int p = 0; p < 5; ++p) {
    PaneCamera& c = g_panes.camera[p];
    c = PaneCamera{};
    const Vec3 dir = normalised({0.6, -1.0, 0.8});
    const double dist = 40.0 * 2.0 * kDefaultHalfHeight;
    c.eye = {dir[0] * dist, dir[1] * dist, dir[2] * dist};
    c.light = dir;
    g_panes.half_extent[p] = {kDefaultHalfHeight, kDefaultHalfHeight};
    g_panes.depth_radius[p] = 2.0 * kDefaultHalfHeight;
  }
}

template <typename Fn>
void for_each_mesh_group(Fn&& fn) {
  if (!model_buffer) return;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (MeshContext* ctx = mesh_group_context(g)) fn(g, ctx);
    return true;
  });
}

// lo and hi taken out to a corner.
void grow_to_corner(double lo[3], double hi[3], const MeshVertex* v) {
  const double p[3] = {v->x, v->y, v->z};
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::min(lo[i], p[i]);
    hi[i] = std::max(hi[i], p[i]);
  }
}

// The box of the entity's triangles and shown curves (the whole model for
// null); false when there are none.
bool triangle_box(int32_t* entity, double lo[3], double hi[3]) {
  for (int i = 0; i < 3; ++i) {
    lo[i] = DBL_MAX;
    hi[i] = -DBL_MAX;
  }
  bool any = false;
  // The box of a part of the triangles walked on all cores: the least and
  // greatest corners come out the same in any order.
  struct RunBox {
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    bool any = false;
  };
  auto join = [&](const RunBox& b) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], b.lo[i]);
      hi[i] = std::max(hi[i], b.hi[i]);
    }
    any = any || b.any;
  };
  // A mesh group's triangles, walked on all cores; the records end stamped
  // as the collection of the whole tree leaves them. False when memory runs
  // out (the collection then takes them).
  auto add_group = [&](MeshContext* ctx) {
    try {
      tbb::combinable<RunBox> parts;
      tree_walk_records_unordered(ctx->tree, ctx, [&](TriRecord* r) {
        RunBox& b = parts.local();
        for (const MeshVertex* v : r->topo->v) grow_to_corner(b.lo, b.hi, v);
        b.any = true;
      });
      parts.combine_each(join);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  };
  // The entity's triangles.
  auto add_entity = [&](int32_t* e, MeshContext* ctx) {
    if (listdepth_of_subtype(rec_subtype(e)) == LEVEL_GROUP)
      if (MeshContext* own = mesh_group_context(e); own && add_group(own)) return;
    TriCell* list = nullptr;
    int count = 0;
    icktxt_collect_triangles(e, &list, &count, nullptr);
    for (TriCell* c = list; c; c = c->next) {
      if (!c->tri || !c->tri->topo) continue;
      for (const MeshVertex* v : c->tri->topo->v) grow_to_corner(lo, hi, v);
      any = true;
    }
    trilist_free(&list, ctx);
  };
  // A drawn group's triangles of drawn objects, walked on all cores;
  // nothing when memory runs out.
  auto add_drawn_group = [&](int32_t* g, MeshContext* ctx) {
    try {
      const GroupObjects objects = group_objects(g);
      std::vector<char> drawn(objects.by_set.size());
      for (std::size_t k = 0; k < drawn.size(); ++k) drawn[k] = record_drawn(objects.by_set[k].second);
      // Every object drawn: the filter takes every triangle, and the box
      // comes out the same from the walk that asks no set.
      if (scene_fit_whole_drawn_groups && std::find(drawn.begin(), drawn.end(), 0) == drawn.end() &&
          add_group(ctx))
        return;
      std::vector<RunBox> runs(kWalkRuns);
      tree_walk_records_runs<char, true>(
          ctx->tree, ctx,
          [&](const TriRecord* r, char*) {
            const int slot = objects.slot_of(toptri_set_id(r->topo));
            return slot < 0 || drawn[static_cast<std::size_t>(slot)] != 0;
          },
          [&](std::size_t k, const TriRecord* r, char) {
            RunBox& b = runs[k];
            for (const MeshVertex* v : r->topo->v) grow_to_corner(b.lo, b.hi, v);
            b.any = true;
          });
      for (const RunBox& b : runs) join(b);
    } catch (const std::bad_alloc&) {
    }
  };
  if (entity && entity != model_buffer) {
    MeshContext* any_ctx = nullptr;
    for_each_mesh_group([&](int32_t*, MeshContext* ctx) {
      if (!any_ctx) any_ctx = ctx;
    });
    if (any_ctx) add_entity(entity, any_ctx);
  } else {
    for_each_mesh_group([&](int32_t* g, MeshContext* ctx) {
      if (record_drawn(g)) add_drawn_group(g, ctx);
    });
  }
  // And the drawn points of its shown curves, and its shaded surfaces.
  if (shown_curves_box(entity, lo, hi)) any = true;
  if (surface_display_box(entity, lo, hi)) any = true;
  return any;
}

void set_normal(const TopoTriangle* t) {
  float n[3];
  triangle_draw_normal(t, n);
  glNormal3fv(n);
}

// The triangles of one drawn object, as its draw flags ask: from its range of
// the bound vertex buffer when range is given (no repair colours then), else
// in immediate mode.
void draw_object_triangles(const int32_t* rec, const std::vector<const TopoTriangle*>& tris,
                           const MeshBufferRange* range, bool selecting) {
  const DisplayValues& d = display_values();
  const bool repair = get_scene_repair_colours() != 0 || g_errors_only;
  const bool marked = (g_blink && g_record_filter && g_record_filter(rec)) ||
                      (!selecting && g_choice_filter && g_choice_filter(rec));
  const int flags = entity_get_draw_flags(rec, 0);
  const bool shaded = selecting || (flags & DRAW_SHADED) || !(flags & DRAW_WIREFRAME);
  const bool wire = !selecting && (flags & DRAW_WIREFRAME);
  static const RgbColour kMarked{1.0f, 1.0f, 0.0f};
  const RgbColour& front = marked ? kMarked : d.front();
  // Its material; the marked and the repair colours before it.
  apply_object_display_material(marked || repair ? nullptr : rec, front.data());
  // Box mode, and during a view drag (fast drawing): the object's box outline.
  if ((g_box_mode || scene_fast_drawing) && !selecting) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (range) {
      std::copy(range->lo, range->lo + 3, lo);
      std::copy(range->hi, range->hi + 3, hi);
    }
    for (const TopoTriangle* t : tris)
      for (const MeshVertex* v : t->v) {
        const float p[3] = {v->x, v->y, v->z};
        for (int i = 0; i < 3; ++i) {
          lo[i] = std::min(lo[i], p[i]);
          hi[i] = std::max(hi[i], p[i]);
        }
      }
    if (range ? range->count == 0 : tris.empty()) return;
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    for (int e = 0; e < 12; ++e) {
      // The box's edges: along axis e / 4, the other two corners by e % 4.
      const int axis = e / 4, a = (axis + 1) % 3, b = (axis + 2) % 3;
      float p[3], q[3];
      p[axis] = lo[axis];
      q[axis] = hi[axis];
      p[a] = q[a] = (e & 1) ? hi[a] : lo[a];
      p[b] = q[b] = (e & 2) ? hi[b] : lo[b];
      glVertex3fv(p);
      glVertex3fv(q);
    }
    glEnd();
    glEnable(GL_LIGHTING);
    return;
  }
  if (shaded) {
    // The faces a little behind their edges.
    if (wire) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.0f, 1.0f);
    }
    if (range)
      draw_mesh_buffer_range(*range, GL_TRIANGLES);
    else
      glBegin(GL_TRIANGLES);
    for (const TopoTriangle* t : tris) {
      if (repair && !marked) {
        const RepairShade shade = repair_shade(t, d);
        if (g_errors_only && shade == REPAIR_SHADE_NONE) continue;
        const RgbColour& col = repair_shade_colour(shade, d);
        glColor3f(col[0], col[1], col[2]);
      }
      set_normal(t);
      for (const MeshVertex* v : t->v) glVertex3f(v->x, v->y, v->z);
    }
    if (!range) glEnd();
    if (wire) glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (wire) {
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glColor3f(shaded ? 0.0f : front[0], shaded ? 0.0f : front[1], shaded ? 0.0f : front[2]);
    if (range) {
      // Each triangle's outline, as the line loops below draw it.
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      draw_mesh_buffer_range(*range, GL_TRIANGLES);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    for (const TopoTriangle* t : tris) {
      if (g_errors_only && repair_shade(t, d) == REPAIR_SHADE_NONE) continue;
      glBegin(GL_LINE_LOOP);
      for (const MeshVertex* v : t->v) glVertex3f(v->x, v->y, v->z);
      glEnd();
    }
    glDepthFunc(GL_LESS);
    glEnable(GL_LIGHTING);
  }
  if (get_scene_repair_colours() && d.show_gaps && !selecting) {
    // Open edges (hole outlines) as lines in the error colour over the faces.
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    glDepthFunc(GL_LEQUAL);
    glColor3f(d.errors()[0], d.errors()[1], d.errors()[2]);
    glBegin(GL_LINES);
    for (const TopoTriangle* t : tris) {
      for (int i = 0; i < 3; ++i) {
        if (!triangle_edge_open(t, i)) continue;
        const MeshVertex *a = t->v[i], *b = t->v[(i + 1) % 3];
        glVertex3f(a->x, a->y, a->z);
        glVertex3f(b->x, b->y, b->z);
      }
    }
    glEnd();
    glDepthFunc(GL_LESS);
    glLineWidth(1.0f);
    glEnable(GL_LIGHTING);
  }
}

// Whether the object's triangles are drawn textured in this frame: shaded
// only, not in box, fast, repair or selection drawing.
bool textured_now(int32_t* rec, bool selecting, bool repair) {
  if (selecting || repair || g_box_mode || scene_fast_drawing) return false;
  if (entity_get_draw_flags(rec, 0) & DRAW_WIREFRAME) return false;
  return object_drawn_textured(rec);
}

// A mesh group's drawn triangles by object, in the objects' record order;
// the group's own triangles (in no object) first.
void draw_mesh_group(int32_t* group, MeshContext* ctx, bool selecting) {
  if (!record_drawn(group)) return;
  const GroupObjects objects = group_objects(group);
  // Repair colours are per triangle: those frames draw in immediate mode.
  const bool repair = get_scene_repair_colours() != 0 || g_errors_only;
  // The triangles by object, made only when a textured object needs them.
  std::vector<std::vector<const TopoTriangle*>> by_object;
  auto textured = [&](int32_t* rec, std::size_t bucket) {
    if (!textured_now(rec, selecting, repair)) return false;
    return draw_textured_mesh_object(rec, [&] {
      if (by_object.empty()) by_object = group_object_triangles(group, ctx, objects);
      return bucket < by_object.size() ? by_object[bucket] : std::vector<const TopoTriangle*>{};
    });
  };
  if (const MeshBuffer* b = repair ? nullptr : mesh_group_buffer(group, ctx, objects)) {
    static const std::vector<const TopoTriangle*> kNone;
    if (b->ranges.empty()) return;
    bind_mesh_buffer(*b);
    for (const MeshBufferRange& r : b->ranges) {
      int32_t* rec = r.slot < 0 ? group : objects.by_set[static_cast<std::size_t>(r.slot)].second;
      if (!record_drawn(rec)) continue;
      if (selecting) glLoadName(record_gl_name(rec));
      if (textured_now(rec, selecting, repair)) {
        unbind_mesh_buffer();
        const bool drawn = textured(rec, static_cast<std::size_t>(r.slot + 1));
        bind_mesh_buffer(*b);
        if (drawn) continue;
      }
      if (!selecting && object_drawn_transparent(rec) &&
          defer_transparent_object(rec, r.lo, r.hi, [b, rec, r] {
            bind_mesh_buffer(*b);
            draw_object_triangles(rec, kNone, &r, false);
            unbind_mesh_buffer();
          }))
        continue;
      draw_object_triangles(rec, kNone, &r, selecting);
    }
    unbind_mesh_buffer();
    return;
  }
  const auto buckets = group_object_triangles(group, ctx, objects);
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    int32_t* rec = i == 0 ? group : objects.by_set[i - 1].second;
    if (buckets[i].empty() || !record_drawn(rec)) continue;
    if (selecting) glLoadName(record_gl_name(rec));
    if (textured_now(rec, selecting, repair) && draw_textured_mesh_object(rec, [&] { return buckets[i]; }))
      continue;
    if (!selecting && !repair && object_drawn_transparent(rec)) {
      float lo[3], hi[3];
      triangles_box(buckets[i], lo, hi);
      if (defer_transparent_object(rec, lo, hi,
                                   [rec, tris = buckets[i]] { draw_object_triangles(rec, tris, nullptr, false); }))
        continue;
    }
    draw_object_triangles(rec, buckets[i], nullptr, selecting);
  }
}

// The edge lines of a shown mesh group over its faces, each line edge once
// (a half without a twin on its own).
void draw_group_edge_lines(int32_t* group, MeshContext* ctx) {
  if (!record_drawn(group) || !ctx->tree) return;
  std::vector<float> xyz;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    const TopoTriangle* t = r->topo;
    for (int i = 0; i < 3; ++i) {
      if (!toptri_edge_is_line(t, i)) continue;
      const TopoTriangle* twin = t->nb[i];
      if (twin && twin < t) continue;
      for (const MeshVertex* v : {t->v[i], t->v[(i + 1) % 3]}) xyz.insert(xyz.end(), {v->x, v->y, v->z});
    }
    return true;
  });
  if (xyz.empty()) return;
  glDisable(GL_LIGHTING);
  glLineWidth(2.0f);
  glDepthFunc(GL_LEQUAL);
  glColor3fv(kEdgeLineColour);
  glBegin(GL_LINES);
  for (std::size_t k = 0; k + 2 < xyz.size(); k += 3) glVertex3fv(&xyz[k]);
  glEnd();
  glDepthFunc(GL_LESS);
  glLineWidth(1.0f);
  glEnable(GL_LIGHTING);
}

// The box of the drawn triangle models and curves; from the vertex buffers'
// range boxes where every drawn group has one, else from the triangles.
bool drawn_box(double lo[3], double hi[3]) {
  for (int i = 0; i < 3; ++i) {
    lo[i] = DBL_MAX;
    hi[i] = -DBL_MAX;
  }
  bool any = false, fast = get_scene_repair_colours() == 0 && !g_errors_only;
  for_each_mesh_group([&](int32_t* g, MeshContext* ctx) {
    if (!fast || !record_drawn(g)) return;
    const GroupObjects objects = group_objects(g);
    const MeshBuffer* b = mesh_group_buffer(g, ctx, objects);
    if (!b) {
      fast = false;
      return;
    }
    for (const MeshBufferRange& r : b->ranges) {
      const int32_t* rec = r.slot < 0 ? g : objects.by_set[static_cast<std::size_t>(r.slot)].second;
      if (r.count == 0 || !record_drawn(rec)) continue;
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], static_cast<double>(r.lo[i]));
        hi[i] = std::max(hi[i], static_cast<double>(r.hi[i]));
      }
      any = true;
    }
  });
  if (!fast) return triangle_box(nullptr, lo, hi);
  if (shown_curves_box(nullptr, lo, hi)) any = true;
  if (surface_display_box(nullptr, lo, hi)) any = true;
  return any;
}

// Eye-space z of the active pane's viewing-plane cut, from the box's corners:
// 0 percent at the nearest corner (nothing cut), 100 at the farthest.
void update_clip_depth(int pane) {
  ViewClipState& s = view_clip_state();
  if (!s.enabled || !s.box_valid || !(s.view_plane > 0.0f)) {
    s.depth_limit = 1e30;
    return;
  }
  const Affine eye = look_at(g_panes.camera[pane]);
  double nearest = -DBL_MAX, farthest = DBL_MAX;
  for (int c = 0; c < 8; ++c) {
    const double p[3] = {s.box[(c & 1) ? 3 : 0], s.box[(c & 2) ? 4 : 1], s.box[(c & 4) ? 5 : 2]};
    const double z = eye[8] * p[0] + eye[9] * p[1] + eye[10] * p[2] + eye[11];
    nearest = std::max(nearest, z);
    farthest = std::min(farthest, z);
  }
  s.depth_limit = nearest - (nearest - farthest) * std::min(s.view_plane, 100.0f) / 100.0;
  // GL keeps points on the plane: at 100 the cut lies just past the farthest
  // corner, so that a face at that depth goes too.
  if (s.view_plane >= 100.0f)
    s.depth_limit = farthest - 1e-5 * std::max({std::fabs(farthest), nearest - farthest, 1.0});
}

}  // namespace

double clip_eye_depth(const double p[3]) {
  const Affine eye = look_at(g_panes.camera[g_panes.active_pane]);
  return eye[8] * p[0] + eye[9] * p[1] + eye[10] * p[2] + eye[11];
}

namespace {

// Whether the clip state cuts anything away.
bool clipping_active(const ViewClipState& s) {
  if (!s.enabled || s.usable_planes < 6) return false;
  if (s.view_plane > 0.0f) return true;
  for (int a = 0; a < 3; ++a)
    if (s.axis[a] > 0.0f || s.axis[a + 3] < 100.0f) return true;
  return false;
}

// A GL clip plane of the clip state in model coordinates (the pane's camera
// is the model-view matrix): the six axis ends are planes 0-5, the
// viewing-plane cut plane 6.
struct ClipEquation {
  int plane = 0;
  std::array<GLdouble, 4> eq{};
};

// The planes that cut, in plane order.
std::vector<ClipEquation> clip_equations(const ViewClipState& s) {
  std::vector<ClipEquation> out;
  if (!s.box_valid) return out;
  for (int a = 0; a < 3; ++a) {
    const double lo = s.box[a], hi = s.box[a + 3], extent = hi - lo;
    if (s.axis[a] > 0.0f) {
      ClipEquation c{a, {0, 0, 0, -(lo + extent * s.axis[a] / 100.0)}};
      c.eq[static_cast<std::size_t>(a)] = 1.0;
      out.push_back(c);
    }
    if (s.axis[a + 3] < 100.0f) {
      ClipEquation c{a + 3, {0, 0, 0, lo + extent * s.axis[a + 3] / 100.0}};
      c.eq[static_cast<std::size_t>(a)] = -1.0;
      out.push_back(c);
    }
  }
  if (s.depth_limit < 1e29 && s.usable_planes > 6) {
    // Eye z <= depth_limit, in model coordinates through the pane's camera.
    const Affine eye = look_at(g_panes.camera[g_panes.active_pane]);
    out.push_back(ClipEquation{6, {-eye[8], -eye[9], -eye[10], s.depth_limit - eye[11]}});
  }
  std::sort(out.begin(), out.end(), [](const ClipEquation& a, const ClipEquation& b) { return a.plane < b.plane; });
  return out;
}

// Enables the plane; inverted keeps what it cuts away instead.
void enable_clip_plane(const ClipEquation& c, bool inverted) {
  GLdouble eq[4];
  for (std::size_t k = 0; k < 4; ++k) eq[k] = inverted ? -c.eq[k] : c.eq[k];
  const GLenum plane = static_cast<GLenum>(GL_CLIP_PLANE0 + c.plane);
  glClipPlane(plane, eq);
  glEnable(plane);
}

void disable_clip_planes() {
  for (int i = 0; i < 7; ++i) glDisable(static_cast<GLenum>(GL_CLIP_PLANE0 + i));
}

// What the planes cut away, as the display settings ask: as lines and/or
// blended over the scene. Pass i draws what plane i cuts and the planes
// before it keep, so that no part is drawn twice.
void draw_clipped_parts(const std::vector<ClipEquation>& planes) {
  const DisplayValues& d = display_values();
  if (!d.clipped_in_wireframe && !d.clipped_transparent) return;
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (d.clipped_in_wireframe) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  } else {
    glEnable(GL_BLEND);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.25f);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    glDepthMask(GL_FALSE);
  }
  for (std::size_t i = 0; i < planes.size(); ++i) {
    disable_clip_planes();
    for (std::size_t j = 0; j < i; ++j) enable_clip_plane(planes[j], false);
    enable_clip_plane(planes[i], true);
    for_each_mesh_group([&](int32_t* g, MeshContext* ctx) { draw_mesh_group(g, ctx, false); });
    draw_model_surfaces(false, false, nullptr);
  }
  glPopAttrib();
}

}  // namespace

bool scene_model_box(double lo[3], double hi[3]) { return drawn_box(lo, hi); }

ViewPanes& view_panes() { return g_panes; }

int pick_meshes_on_cpu = 1;

MeshContext* mesh_group_context(const int32_t* rec) {
  if (!rec || rec_subtype(rec) != ICKTXT) return nullptr;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(rec));
  return ctx && ctx->tree ? ctx : nullptr;
}

std::array<int, 4> pane_overlay_clip(int pane) {
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[static_cast<std::size_t>(pane)];
  return {static_cast<int>(vp[0]), v.height - static_cast<int>(vp[3]), static_cast<int>(vp[2]),
          v.height - static_cast<int>(vp[1])};
}

bool record_drawn(const int32_t* rec) {
  return rec && (entity_get_draw_flags(rec, 0) & DRAW_VISIBLE) != 0;
}

GroupObjects group_objects(int32_t* group) {
  GroupObjects g;
  rec_for_each_child(group, [&](int32_t* o) {
    if (rec_subtype(o) == ICSURF) g.by_set.emplace_back(get_record_word34(o), o);
    return true;
  });
  std::stable_sort(g.by_set.begin(), g.by_set.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return g;
}

std::vector<std::vector<const TopoTriangle*>> group_object_triangles(int32_t* group, MeshContext* ctx,
                                                                     const GroupObjects& objects) {
  TriCell* list = nullptr;
  int count = 0;
  icktxt_collect_triangles(group, &list, &count, nullptr);
  std::vector<std::vector<const TopoTriangle*>> buckets(objects.by_set.size() + 1);
  for (TriCell* c = list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    const TopoTriangle* t = c->tri->topo;
    buckets[static_cast<std::size_t>(objects.slot_of(toptri_set_id(t)) + 1)].push_back(t);
  }
  trilist_free(&list, ctx);
  return buckets;
}

int GroupObjects::slot_of(int32_t set) const {
  auto it = std::lower_bound(by_set.begin(), by_set.end(), set,
                             [](const auto& e, int32_t v) { return e.first < v; });
  return it != by_set.end() && it->first == set ? static_cast<int>(it - by_set.begin()) : -1;
}

void set_show_errors_only(int on) { g_errors_only = on ? 1 : 0; }
int get_show_errors_only() { return g_errors_only; }
void set_scene_box_mode(int on) { g_box_mode = on ? 1 : 0; }
const float kEdgeLineColour[3] = {1.0f, 0.5f, 0.0f};
void set_edge_line_display(int on) { g_edge_lines = on ? 1 : 0; }
int get_edge_line_display() { return g_edge_lines; }
int get_scene_box_mode() { return g_box_mode; }
void set_scene_record_filter(bool (*filter)(const int32_t* rec)) { g_record_filter = filter; }
void set_scene_choice_filter(bool (*filter)(const int32_t* rec)) { g_choice_filter = filter; }
void set_scene_blink(int on) { g_blink = on ? 1 : 0; }
int get_scene_blink() { return g_blink; }

uint32_t record_gl_name(const int32_t* rec) {
  if (!rec || !model_buffer) return 0;
  const std::less<const int32_t*> before;
  if (before(rec, model_buffer) || !before(rec, rec_end(model_buffer))) return 0;
  const std::ptrdiff_t offset = rec - model_buffer;
  return offset > 0 && offset <= static_cast<std::ptrdiff_t>(UINT32_MAX) ? static_cast<uint32_t>(offset)
                                                                          : 0;
}

int32_t* record_from_gl_name(uint32_t name) {
  if (!name || !model_buffer) return nullptr;
  if (static_cast<std::ptrdiff_t>(name) >= rec_end(model_buffer) - model_buffer) return nullptr;
  return model_buffer + name;
}

void view_panes_reset() {
  g_panes = ViewPanes{};
  default_cameras();
  g_hold = 0;
  g_hold_locked = 0;
  g_skip_next = 0;
  g_drawing = 0;
}

int get_active_pane() { return g_panes.active_pane; }

int select_pane(int n) {
  if (n < 0 || n > 4) n = 0;
  if (g_panes.half_extent[n][1] <= 0.0) default_cameras();
  g_panes.active_pane = n;
  update_transforms(n);
  update_clip_depth(n);
  if (gl_window_current()) {
    const auto& vp = g_panes.viewport[n];
    glViewport(static_cast<GLint>(vp[0]), static_cast<GLint>(vp[1]),
               static_cast<GLsizei>(vp[2] - vp[0]), static_cast<GLsizei>(vp[3] - vp[1]));
    glMatrixMode(GL_PROJECTION);
    gl_load(ortho(n));
    glMatrixMode(GL_MODELVIEW);
    gl_load(look_at(g_panes.camera[n]));
  }
  return g_panes.view_kind[n];
}

void remember_four_view_pane(int n) { g_panes.remembered_four_pane = n; }

int set_pane_viewports(int width, int height) {
  if (g_panes.half_extent[0][1] <= 0.0) default_cameras();
  g_panes.width = width;
  g_panes.height = height;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float hw = std::floor(w / 2), hh = std::floor(h / 2);
  g_panes.viewport[0] = {0, 0, w, h};
  g_panes.viewport[1] = {0, hh, hw, h};
  g_panes.viewport[2] = {hw, hh, w, h};
  g_panes.viewport[3] = {0, 0, hw, hh};
  g_panes.viewport[4] = {hw, 0, w, hh};
  for (int p = 0; p < 5; ++p) {
    fit_aspect(p);
    update_transforms(p);
  }
  return 1;
}

int pane_at_point(int x, int y) {
  if (!g_panes.four_view) return 0;
  const bool right = x >= g_panes.width / 2;
  const bool bottom = y >= g_panes.height / 2;
  return 1 + (right ? 1 : 0) + (bottom ? 2 : 0);
}

void pane_fit_camera(int pane, ModelNode* node, int /*recompute*/) {
  double lo[3], hi[3];
  if (!triangle_box(node ? model_node_entity(node) : nullptr, lo, hi)) return;
  pane_fit_camera_to_box(pane, lo, hi);
}

void panes_fit_camera(ModelNode* node) {
  // One box for all: a fit changes no box.
  double lo[3], hi[3];
  if (!triangle_box(node ? model_node_entity(node) : nullptr, lo, hi)) return;
  for (int pane = 0; pane < 5; ++pane) pane_fit_camera_to_box(pane, lo, hi);
}

void pane_fit_camera_to_box(int pane, const double lo[3], const double hi[3]) {
  if (pane < 0 || pane > 4) return;
  const Vec3 centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const Vec3 extent{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const double size = std::max(std::sqrt(dot(extent, extent)), 1e-3);
  PaneCamera& c = g_panes.camera[pane];
  Vec3 dir = normalised(sub(c.eye, c.target));
  if (dot(dir, dir) == 0.0) dir = normalised({0.6, -1.0, 0.8});
  c.target = centre;
  c.eye = {centre[0] + dir[0] * 40.0 * size, centre[1] + dir[1] * 40.0 * size,
           centre[2] + dir[2] * 40.0 * size};
  g_panes.half_extent[pane][1] = size * 0.6;
  g_panes.depth_radius[pane] = size;
  fit_aspect(pane);
  update_transforms(pane);
}

void pane_camera_changed(int pane) {
  if (pane < 0 || pane > 4) return;
  fit_aspect(pane);
  update_transforms(pane);
}

int scene_has_visible_objects() {
  int any = 0;
  for_each_mesh_group([&](int32_t*, MeshContext*) { any = 1; });
  if (!any) for_each_display_surface(nullptr, [&](int32_t*, int32_t*) { any = 1; });
  return any;
}

int scene_draw_hold(int op) {
  const int before = g_hold;
  switch (op) {
    case 0:
      if (!g_hold_locked && g_hold > 0) --g_hold;
      break;
    case 1:
      if (!g_hold_locked) ++g_hold;
      break;
    case 2:
      g_hold_locked = 1;
      g_hold = 2;
      break;
    case 3:
      g_hold_locked = 0;
      g_hold = 0;
      break;
    default:
      break;
  }
  return before;
}

void set_skip_next_draw() { g_skip_next = 1; }
void clear_skip_next_draw() { g_skip_next = 0; }

namespace {
GlSetupValues g_setup;
}  // namespace

const GlSetupValues& gl_setup_values() { return g_setup; }

void pane_offset_towards_eye(int pane, double factor, double out[3]) {
  const PaneCamera& cam = view_panes().camera[static_cast<std::size_t>(pane) % 5];
  for (int i = 0; i < 3; ++i) out[i] = factor * g_setup.depth_k * (cam.eye[i] - cam.target[i]);
}

void pane_head_light_direction(int pane, double out[3]) {
  const std::size_t i = static_cast<std::size_t>(pane) % 5;
  const Affine eye = look_at(g_panes.camera[i]);
  const auto& l = g_panes.eye_light[i];
  // The camera's rotation is orthonormal: its transpose takes eye
  // directions back to the model.
  Vec3 d{};
  for (int k = 0; k < 3; ++k) d[k] = eye[k] * l[0] + eye[4 + k] * l[1] + eye[8 + k] * l[2];
  d = normalised(d);
  if (dot(d, d) == 0.0) d = {0.0, 0.0, 1.0};
  for (int k = 0; k < 3; ++k) out[k] = d[k];
}

void view_offset_towards_eye(double factor, double out[3]) {
  pane_offset_towards_eye(view_panes().active_pane, factor, out);
}

void gl_init_render_state() {
  GLint depth_bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  if (depth_bits > 0) g_setup.depth_k = 1.5 / std::ldexp(1.0, depth_bits);
  GLfloat point_size = 1.0f;
  glGetFloatv(GL_POINT_SIZE, &point_size);
  g_setup.point_size = point_size > 0 ? point_size : 1.0f;
  GLboolean doubled = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubled);
  glDrawBuffer(doubled ? GL_BACK : GL_FRONT);
  const DisplayValues& d = display_values();
  glShadeModel(d.model_shaded ? GL_SMOOTH : GL_FLAT);
  glEnable(GL_LIGHTING);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, d.model_double_side ? GL_TRUE : GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  GLint planes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
  view_clip_state().usable_planes = planes >= 6 ? planes : 0;
}

void gl_set_background() {
  const RgbColour& b = display_values().background();
  glClearColor(b[0], b[1], b[2], 1.0f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
}

int draw_scene(int /*which*/) {
  if (g_hold || g_drawing) return 0;
  if (g_skip_next) {
    g_skip_next = 0;
    return 0;
  }
  g_drawing = 1;
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glEnable(GL_SCISSOR_TEST);
  glScissor(vp[0], vp[1], vp[2], vp[3]);
  gl_set_background();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!scissor) glDisable(GL_SCISSOR_TEST);
  GLint render_mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &render_mode);
  if (render_mode == GL_RENDER) draw_scene_background();

  // The scene's lights, else a head light along the pane's view direction;
  // the materials as the model defines them.
  sync_materials_with_model();
  gl_load_scene_ambient();
  glMatrixMode(GL_MODELVIEW);
  if (apply_scene_lights(model_buffer) == 0) {
    glPushMatrix();
    glLoadIdentity();
    const auto& eye_light = g_panes.eye_light[g_panes.active_pane];
    const GLfloat light_dir[4] = {eye_light[0], eye_light[1], eye_light[2], 0.0f};
    const GLfloat white[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light_dir);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glPopMatrix();
  }
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  const bool selecting = mode == GL_SELECT;
  ViewClipState& clip = view_clip_state();
  const bool clipping = clipping_active(clip);
  std::vector<ClipEquation> planes;
  if (clipping) {
    clip_state_update_box();
    update_clip_depth(g_panes.active_pane);
    planes = clip_equations(clip);
    for (const ClipEquation& c : planes) enable_clip_plane(c, false);
  }
  begin_transparent_objects();
  if (!selecting || !pick_meshes_on_cpu)
    for_each_mesh_group([&](int32_t* g, MeshContext* ctx) { draw_mesh_group(g, ctx, selecting); });
  if (!selecting && g_edge_lines && !g_box_mode && !scene_fast_drawing)
    for_each_mesh_group([](int32_t* g, MeshContext* ctx) { draw_group_edge_lines(g, ctx); });
  draw_model_surfaces(selecting, g_box_mode || scene_fast_drawing, g_blink ? g_record_filter : nullptr);
  if (!selecting) draw_model_texture_frames();
  // Transparent objects after all others, back to front, blended; then the
  // plain colour's material for what follows.
  draw_transparent_objects();
  apply_plain_material(display_values().front().data());
  draw_model_curves(selecting, g_blink ? g_record_filter : nullptr);
  if (clipping) {
    if (!selecting) draw_clipped_parts(planes);
    disable_clip_planes();
  }
  glDisable(GL_COLOR_MATERIAL);
  if (!selecting) {
    draw_immediate_entities();
    draw_texture_results();
    draw_texture_picks();
    draw_texture_frame();
    draw_texture_form_drag();
    draw_selection_boxes();
    draw_fixpoint_marker();
    draw_reference_grid();
    draw_image_template();
    draw_dimension_records();
    draw_clip_curves();
  }

  g_drawing = 0;
  return mode == GL_RENDER ? 1 : 2;
}

void draw_pane_frames() {
  if (!g_panes.four_view) return;
  const int w = g_panes.width, h = g_panes.height;
  glViewport(0, 0, w, h);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  begin_overlay_2d();
  auto frame = [](const std::array<float, 4>& vp) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(vp[0] + 0.5f, vp[1] + 0.5f);
    glVertex2f(vp[2] - 0.5f, vp[1] + 0.5f);
    glVertex2f(vp[2] - 0.5f, vp[3] - 0.5f);
    glVertex2f(vp[0] + 0.5f, vp[3] - 0.5f);
    glEnd();
  };
  glColor3f(1.0f, 1.0f, 0.0f);
  for (int p = 1; p <= 4; ++p)
    if (p != g_panes.active_pane) frame(g_panes.viewport[p]);
  if (g_panes.active_pane >= 1 && g_panes.active_pane <= 4) {
    glColor3f(1.0f, 0.0f, 0.0f);
    frame(g_panes.viewport[g_panes.active_pane]);
  }
  end_overlay_2d();
  glPopAttrib();
  select_pane(g_panes.active_pane);
}

void begin_overlay_2d() {
  int w = 0, h = 0;
  if (GlWindowNode* n = gl_window_current(); n && n->window) n->window->ClientSize(w, h);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, w, 0.0, h, 1.0, -1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void end_overlay_2d() {
  glFlush();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
