#include "view/curve_display.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <unordered_map>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/curve_sets.h"
#include "view/curve_edit.h"
#include "view/mesh_buffers.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/surface_display.h"
#include "view/textured_drawing.h"

namespace {

// Kept points of one curve record, the record and the steps a span they were
// sampled from.
struct CachedCurve {
  std::vector<int32_t> source;
  int steps = 0;
  std::vector<float> points;
  bool seen = false;
};

// By the record's word offset in the model buffer.
std::unordered_map<std::ptrdiff_t, CachedCurve> g_cache;
std::vector<HeldEntity> g_held;
const std::vector<float> kNoPoints;

bool is_3d_curve(const int32_t* rec) { return rec && is_curve_list(rec_listtype(rec)); }

int depth_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

bool curve_set(const int32_t* rec) {
  return depth_of(rec) == LEVEL_OBJECT && rec_listtype(rec) == NODE && is_lineset_or_curveset(rec) &&
         rec_subtype(rec) != POLYHD;
}

// Steps a span of the curves drawn: the curve display level's, at least 1.
int display_curve_steps() { return std::max(display_level_steps(2), 1); }

bool same_record(const std::vector<int32_t>& copy, const int32_t* rec) {
  const std::size_t n = static_cast<std::size_t>(rec_totlen(rec));
  return copy.size() == n && std::memcmp(copy.data(), rec, n * sizeof(int32_t)) == 0;
}

void walk(int32_t* list, const std::function<void(int32_t*)>& fn) {
  rec_for_each_child(list, [&](int32_t* c) {
    if (!record_drawn(c)) return true;
    if (curve_set(c)) {
      rec_for_each_child(c, [&](int32_t* k) {
        if (is_3d_curve(k) && record_drawn(k) && !curve_edit_hides(k)) fn(k);
        return true;
      });
    } else if (rec_listtype(c) == NODE && depth_of(c) < LEVEL_OBJECT) {
      walk(c, fn);
    }
    return true;
  });
}

void curve_colour(const int32_t* curve, const int32_t* set, float rgb[3]) {
  if (!entity_get_color(curve, rgb) && set) entity_get_color(set, rgb);
}

void draw_points(const std::vector<float>& pts, bool closed) {
  if (pts.size() < 6) return;
  glBegin(closed ? GL_LINE_LOOP : GL_LINE_STRIP);
  for (std::size_t i = 0; i + 2 < pts.size(); i += 3) glVertex3f(pts[i], pts[i + 1], pts[i + 2]);
  glEnd();
}

// Lines unlit, over faces at the same depth.
struct LineState {
  LineState() {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_LEQUAL);
    glLineWidth(1.0f);
  }
  ~LineState() { glPopAttrib(); }
  LineState(const LineState&) = delete;
  LineState& operator=(const LineState&) = delete;
};

}  // namespace

std::vector<float> curve_display_points(const int32_t* curve) {
  std::vector<float> out;
  if (!is_3d_curve(curve) || get_record_point_dim(curve) != 3) return out;
  std::vector<int32_t> sampled;
  curve_to_polyline(curve, display_curve_steps(), sampled);
  if (sampled.empty()) return out;
  const int32_t* d = sampled.data() + rec_headlen(sampled.data());
  const int n = rec_datalen(sampled.data()) / 3;
  out.reserve(static_cast<std::size_t>(std::max(n, 0)) * 3);
  for (int i = 0; i < 3 * n; ++i) out.push_back(word_float(d[i]));
  return out;
}

bool curve_display_closed(const int32_t* curve) { return curve && rec_listtype(curve) == POLYG3; }

const std::vector<float>& cached_curve_points(const int32_t* curve) {
  // Keyed by the record's offset in the model buffer (0 outside it).
  const std::ptrdiff_t at = record_gl_name(curve);
  if (at == 0 || !is_3d_curve(curve)) return kNoPoints;
  CachedCurve& e = g_cache[at];
  const int steps = display_curve_steps();
  if (e.steps != steps || !same_record(e.source, curve)) {
    e.source.assign(curve, rec_end(curve));
    e.steps = steps;
    e.points = curve_display_points(curve);
  }
  e.seen = true;
  return e.points;
}

void curve_display_forget(const int32_t* rec) {
  const std::ptrdiff_t at = record_gl_name(rec);
  if (at == 0) {
    g_cache.clear();
    return;
  }
  const std::ptrdiff_t end = at + rec_totlen(rec);
  std::erase_if(g_cache, [&](const auto& e) { return e.first >= at && e.first < end; });
}

int curve_display_cached_count() { return static_cast<int>(g_cache.size()); }

void forget_record_display(int32_t* rec) {
  mesh_buffers_forget(rec);
  curve_display_forget(rec);
  surface_display_forget(rec);
  textured_drawing_forget(rec);
}

void for_each_shown_curve(int32_t* entity, const std::function<void(int32_t* curve)>& fn) {
  if (!model_buffer) return;
  if (!entity || entity == model_buffer) {
    walk(model_buffer, fn);
  } else if (is_3d_curve(entity)) {
    if (record_drawn(entity) && !curve_edit_hides(entity)) fn(entity);
  } else if (record_drawn(entity) && rec_listtype(entity) == NODE) {
    if (curve_set(entity)) {
      rec_for_each_child(entity, [&](int32_t* k) {
        if (is_3d_curve(k) && record_drawn(k) && !curve_edit_hides(k)) fn(k);
        return true;
      });
    } else if (depth_of(entity) < LEVEL_OBJECT) {
      walk(entity, fn);
    }
  }
}

bool shown_curves_box(int32_t* entity, double lo[3], double hi[3]) {
  bool any = false;
  for_each_shown_curve(entity, [&](int32_t* c) {
    const std::vector<float>& pts = cached_curve_points(c);
    for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], static_cast<double>(pts[i + k]));
        hi[k] = std::max(hi[k], static_cast<double>(pts[i + k]));
        any = true;
      }
  });
  return any;
}

void draw_model_curves(bool selecting, bool (*marked)(const int32_t* rec)) {
  if (!model_buffer) return;
  for (auto& e : g_cache) e.second.seen = false;
  {
    LineState lines;
    const int32_t* set = nullptr;
    float colour[3] = {0, 0, 0};
    for_each_shown_curve(nullptr, [&](int32_t* c) {
      const std::vector<float>& pts = cached_curve_points(c);
      if (selecting) {
        glLoadName(record_gl_name(c));
      } else {
        if (marked && marked(c)) {
          colour[0] = colour[1] = 1.0f;
          colour[2] = 0.0f;
        } else {
          if (!set || !(set < c && c < rec_end(set))) set = find_parent_record(c, model_buffer);
          curve_colour(c, set, colour);
        }
        glColor3fv(colour);
      }
      draw_points(pts, curve_display_closed(c));
    });
    // What is drawn next names itself.
    if (selecting) glLoadName(0);
  }
  // Points of records no longer drawn are not kept.
  if (!selecting) std::erase_if(g_cache, [](const auto& e) { return !e.second.seen; });
}

int draw_entity_immediate(const int32_t* entity, int mode, const float colour[3]) {
  if (!entity || (mode != 1 && mode != 2) || (mode == 2 && !colour)) return 0;
  bool curves = is_3d_curve(entity);
  if (!curves && rec_listtype(entity) == NODE)
    rec_for_each_child(entity, [&](const int32_t* k) {
      curves = curves || is_3d_curve(k);
      return !curves;
    });
  if (!curves) return 0;
  HeldEntity held;
  held.record.assign(entity, rec_end(entity));
  if (mode == 2)
    std::copy(colour, colour + 3, held.colour);
  else
    curve_colour(entity, nullptr, held.colour);
  held.own_colours = mode == 1;
  g_held.push_back(std::move(held));
  redraw_all_views("draw_entity_immediate");
  return 1;
}

void clear_immediate_entities() {
  if (g_held.empty()) return;
  g_held.clear();
  redraw_all_views("clear_immediate_entities");
}

const std::vector<HeldEntity>& immediate_entities() { return g_held; }

void draw_immediate_entities() {
  if (g_held.empty()) return;
  LineState lines;
  for (const HeldEntity& h : g_held) {
    glColor3fv(h.colour);
    const int32_t* rec = h.record.data();
    if (is_3d_curve(rec)) {
      draw_points(curve_display_points(rec), curve_display_closed(rec));
    } else {
      rec_for_each_child(rec, [&](const int32_t* k) {
        if (!is_3d_curve(k)) return true;
        if (h.own_colours) {
          float rgb[3];
          curve_colour(k, rec, rgb);
          glColor3fv(rgb);
        }
        draw_points(curve_display_points(k), curve_display_closed(k));
        return true;
      });
    }
  }
}
