#include "view/surface_display.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/bezier_wireframe.h"
#include "curves/triangulation_values.h"
#include "model/display_tolerance.h"
#include "model/ops/surface_triangulate.h"
#include "view/display_lists.h"
#include "view/display_values.h"
#include "view/gl_buffer_calls.h"
#include "view/gl_materials.h"
#include "view/mesh_buffers.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/textured_drawing.h"

namespace {

using Polylines = std::vector<std::vector<float>>;

struct Entry {
  uint32_t stamp = 0, trim_stamp = 0;
  uint64_t words = 0;  // hash of the surface's and the trim set's words
  float tolerance = 0;
  SurfaceTriangles tris;
  unsigned name = 0;
  bool uploaded = false;
  bool wire_built = false, trims_built = false;
  Polylines wire, trims;
  bool named = false;  // a failure was named in the status bar
  bool seen = false;
};

// Keyed by the surface's offset in the model buffer.
std::map<std::ptrdiff_t, Entry> g_cache;
std::vector<unsigned> g_doomed;
int g_runs = 0;
int g_direction_display = 0;

// A hash of the record's words but its colour and draw flags (no shape).
uint64_t hash_words(const int32_t* rec, uint64_t h) {
  if (!rec) return h;
  const int32_t* end = rec_end(rec);
  for (const int32_t* w = rec; w < end; ++w) {
    if (w == rec + W_COLOUR || w == rec + W_DISPLAY) continue;
    h ^= static_cast<uint32_t>(*w);
    h *= 1099511628211ull;
  }
  return h;
}

// ---- GL calls ---------------------------------------------------------------------------

bool buffers_offered() { return scene_vertex_buffers && gl_buffer_calls() != nullptr; }
// Only called once buffers_offered said yes.
const GlBufferCalls& gl() { return *gl_buffer_calls_found(); }

unsigned gl_make_buffer(const float* vertices, std::size_t floats) {
  if (floats == 0 || !buffers_offered()) return 0;
  GLuint name = 0;
  gl().gen(1, &name);
  if (!name) return 0;
  gl().bind(GL_ARRAY_BUFFER, name);
  while (glGetError() != GL_NO_ERROR) {
  }
  gl().data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), vertices, GL_STATIC_DRAW);
  const bool ok = glGetError() == GL_NO_ERROR;
  gl().bind(GL_ARRAY_BUFFER, 0);
  if (!ok) {
    gl().del(1, &name);
    return 0;
  }
  return name;
}

void gl_delete_buffer(unsigned name) {
  if (name && gl_buffer_calls_found() && glXGetCurrentContext()) gl().del(1, &name);
}

void gl_draw_triangles(unsigned name, const float* vertices, int count) {
  if (count <= 0) return;
  const char* base = reinterpret_cast<const char*>(vertices);
  if (name) {
    gl().bind(GL_ARRAY_BUFFER, name);
    base = nullptr;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  const GLsizei stride = kSurfaceVertexFloats * sizeof(float);
  glVertexPointer(3, GL_FLOAT, stride, base);
  glNormalPointer(GL_FLOAT, stride, base + 3 * sizeof(float));
  // The parameter (or texture) coordinates, for a textured buffer.
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, stride, base + 6 * sizeof(float));
  glDrawArrays(GL_TRIANGLES, 0, count);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (name) gl().bind(GL_ARRAY_BUFFER, 0);
}

void gl_draw_polyline(const float* points, int count) {
  if (count < 2) return;
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i) glVertex3fv(points + 3 * i);
  glEnd();
}

constexpr SurfaceGlCalls kGlCalls{gl_make_buffer, gl_delete_buffer, gl_draw_triangles, gl_draw_polyline};
SurfaceGlCalls g_calls = kGlCalls;

// ---- Triangles ----------------------------------------------------------------------------

using V3 = std::array<double, 3>;

V3 at3(const double* p) { return {p[0], p[1], p[2]}; }
V3 sub3(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross3(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The unit vector of a, or false for a zero or not finite one.
bool unit3(V3& a) {
  const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (!std::isfinite(n) || n < 1e-20) return false;
  for (double& c : a) c /= n;
  return true;
}

// Gathers triangles, mending the normals that are no unit vectors.
struct Collector {
  SurfaceTriangles* out;
  V3 last{0.0, 0.0, 1.0};  // the last good normal

  void add(const double corners[9], const double normals[9], const double params[6]) {
    V3 face = cross3(sub3(at3(corners + 3), at3(corners)), sub3(at3(corners + 6), at3(corners)));
    const bool face_ok = unit3(face);
    for (int k = 0; k < 3; ++k) {
      V3 n = normals ? at3(normals + 3 * k) : V3{0, 0, 0};
      if (!unit3(n)) {
        // Another corner's, else the triangle's own, else the neighbour's.
        bool found = false;
        for (int j = 0; j < 3 && normals && !found; ++j) {
          n = at3(normals + 3 * j);
          found = unit3(n);
        }
        if (!found) n = face_ok ? face : last;
      }
      // On the side the corners' order faces.
      if (face_ok && n[0] * face[0] + n[1] * face[1] + n[2] * face[2] < 0.0)
        for (double& c : n) c = -c;
      last = n;
      for (int c = 0; c < 3; ++c) out->vertices.push_back(static_cast<float>(corners[3 * k + c]));
      for (int c = 0; c < 3; ++c) out->vertices.push_back(static_cast<float>(n[static_cast<std::size_t>(c)]));
      out->vertices.push_back(params ? static_cast<float>(params[2 * k]) : 0.0f);
      out->vertices.push_back(params ? static_cast<float>(params[2 * k + 1]) : 0.0f);
    }
  }
};

void collect_triangle(const double corners[9], const double normals[9], const double params[6], void* data) {
  static_cast<Collector*>(data)->add(corners, normals, params);
}

// A facet set's polygons as fans, with their face normals.
void facet_set_triangles(const int32_t* set, Collector& c) {
  rec_for_each_child(set, [&](const int32_t* face) {
    if (rec_subtype(face) != FACE || rec_headlen(face) < 4) return true;
    const int n = rec_datalen(face) / 3;
    const int32_t* d = face + rec_headlen(face);
    for (int k = 1; k + 1 < n; ++k) {
      double corners[9];
      for (int i = 0; i < 3; ++i) {
        corners[i] = word_float(d[i]);
        corners[3 + i] = word_float(d[3 * k + i]);
        corners[6 + i] = word_float(d[3 * (k + 1) + i]);
      }
      c.add(corners, nullptr, nullptr);
    }
    return true;
  });
}

void box_of(SurfaceTriangles& t) {
  for (int i = 0; i < 3; ++i) {
    t.lo[i] = FLT_MAX;
    t.hi[i] = -FLT_MAX;
  }
  for (std::size_t v = 0; v < t.vertices.size(); v += kSurfaceVertexFloats)
    for (std::size_t i = 0; i < 3; ++i) {
      t.lo[i] = std::min(t.lo[i], t.vertices[v + i]);
      t.hi[i] = std::max(t.hi[i], t.vertices[v + i]);
    }
}

// ---- The model's surfaces ---------------------------------------------------------------

bool is_mesh_group(const int32_t* g) { return rec_subtype(g) == ICKTXT; }

int32_t* trim_after(int32_t* parent, int32_t* surface) {
  int32_t* next = rec_end(surface);
  if (next >= rec_end(parent) || rec_headlen(next) < 4) return nullptr;
  return rec_subtype(next) == INTERSET2 ? next : nullptr;
}

// fn(group, surface, trim) for the shown surfaces under entity.
template <class Fn>
void walk_surfaces(int32_t* entity, Fn&& fn) {
  if (!model_buffer) return;
  auto group_walk = [&](int32_t* g, int32_t* only) {
    if (rec_listtype(g) != NODE || is_mesh_group(g) || !record_drawn(g)) return;
    rec_for_each_child(g, [&](int32_t* o) {
      if ((!only || o == only) && is_display_surface(o) && record_drawn(o)) fn(g, o, trim_after(g, o));
      return true;
    });
  };
  if (!entity || entity == model_buffer) {
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      group_walk(g, nullptr);
      return true;
    });
    return;
  }
  const int depth = listdepth_of_subtype(rec_subtype(entity));
  if (depth == LEVEL_GROUP) {
    group_walk(entity, nullptr);
  } else if (depth == LEVEL_OBJECT && is_display_surface(entity)) {
    if (int32_t* g = find_parent_record(entity, model_buffer)) group_walk(g, entity);
  }
}

float group_tolerance(const int32_t* group) {
  float t = 0.0f;
  if (!model_display_tolerance(group, display_values().shading_accuracy, &t) || !(t > 0.0f))
    t = triangulation_values().surface_accuracy;
  return t;
}

void doom(Entry& e) {
  if (e.name) g_doomed.push_back(e.name);
  e.name = 0;
  e.uploaded = false;
}

void delete_doomed() {
  for (unsigned n : g_doomed) g_calls.delete_buffer(n);
  g_doomed.clear();
}

// The entries of the shown surfaces made current; stale ones triangulated
// on all cores. Entries of surfaces not shown are dropped.
void update_entries() {
  for (auto& [at, e] : g_cache) e.seen = false;
  struct Job {
    Entry* entry;
    const int32_t* surface;
    const int32_t* trim;
  };
  std::vector<Job> jobs;
  const int32_t* group_seen = nullptr;
  float tolerance = 0.0f;
  walk_surfaces(nullptr, [&](int32_t* g, int32_t* s, int32_t* trim) {
    if (g != group_seen) {
      group_seen = g;
      tolerance = group_tolerance(g);
    }
    Entry& e = g_cache[s - model_buffer];
    e.seen = true;
    const uint32_t stamp = get_record_modification_stamp(s);
    const uint32_t trim_stamp = trim ? get_record_modification_stamp(trim) : 0;
    const uint64_t words = hash_words(trim, hash_words(s, 14695981039346656037ull));
    if (e.tris.failed || !e.tris.vertices.empty() || e.wire_built) {
      if (e.stamp == stamp && e.trim_stamp == trim_stamp && e.words == words && e.tolerance == tolerance) return;
    }
    doom(e);
    e = Entry{};
    e.seen = true;
    e.stamp = stamp;
    e.trim_stamp = trim_stamp;
    e.words = words;
    e.tolerance = tolerance;
    jobs.push_back({&e, s, trim});
  });
  for (auto it = g_cache.begin(); it != g_cache.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    doom(it->second);
    it = g_cache.erase(it);
  }
  if (jobs.empty()) return;
  g_runs += static_cast<int>(jobs.size());
  tbb::parallel_for(std::size_t{0}, jobs.size(), [&](std::size_t k) {
    Job& j = jobs[k];
    try {
      j.entry->tris = surface_display_triangles(j.surface, j.trim, j.entry->tolerance);
    } catch (const std::bad_alloc&) {
      j.entry->tris = SurfaceTriangles{};
      j.entry->tris.failed = true;
    }
  });
}

// ---- Wireframes -------------------------------------------------------------------------

void add_pieces(const int32_t* list, Polylines& out) {
  if (!list) return;
  rec_for_each_child(list, [&](const int32_t* p) {
    const int32_t lt = rec_listtype(p);
    if ((lt != POLYL3 && lt != POLYG3) || rec_headlen(p) < 4) return true;
    const int n = rec_datalen(p) / 3;
    if (n < 2) return true;
    std::vector<float> pts;
    pts.reserve(static_cast<std::size_t>(n + 1) * 3);
    const int32_t* d = p + rec_headlen(p);
    for (int i = 0; i < 3 * n; ++i) pts.push_back(word_float(d[i]));
    if (lt == POLYG3)
      for (int i = 0; i < 3; ++i) pts.push_back(pts[static_cast<std::size_t>(i)]);
    out.push_back(std::move(pts));
    return true;
  });
}

// The iso-curve wireframe of a grid (with its trim curves), or the outlines
// of a facet set's polygons.
Polylines build_wireframe(const int32_t* surface, const int32_t* trim) {
  Polylines out;
  if (rec_subtype(surface) == POLYHD) {
    rec_for_each_child(surface, [&](const int32_t* face) {
      if (rec_subtype(face) != FACE) return true;
      const int n = rec_datalen(face) / 3;
      if (n < 2) return true;
      const int32_t* d = face + rec_headlen(face);
      std::vector<float> pts;
      for (int i = 0; i <= 3 * n + 2; ++i) pts.push_back(word_float(d[i % (3 * n)]));
      out.push_back(std::move(pts));
      return true;
    });
    return out;
  }
  const int su = display_level_steps(0), sv = display_level_steps(1), sc = display_level_steps(2);
  const bool bspline = get_record_curve_form(surface) == BSPLINE;
  std::vector<int32_t> buffer(kSurfaceBufferWords);
  for (int tries = 0; tries < 12; ++tries) {
    const int done = bspline ? hook::bspline_surface_wireframe(surface, su, sv, sc, trim, nullptr, buffer.data(),
                                                         buffer.size())
                             : hook::bezier_surface_wireframe(surface, su, sv, sc, trim, nullptr, buffer.data(),
                                                        buffer.size());
    if (done < 0) return out;
    if (done) {
      add_pieces(buffer.data(), out);
      return out;
    }
    buffer.assign(buffer.size() * 2, 0);
  }
  return out;
}

// The trim set's curves mapped onto the surface.
Polylines build_trim_curves(const int32_t* surface, const int32_t* trim) {
  Polylines out;
  if (!trim || rec_subtype(surface) == POLYHD) return out;
  const std::vector<int32_t> empty = new_wireframe_group();
  std::vector<int32_t> buffer(std::max<std::size_t>(empty.size() * 2, 4096));
  for (int tries = 0; tries < 12; ++tries) {
    std::copy(empty.begin(), empty.end(), buffer.begin());
    if (append_mapped_curves(surface, trim, false, buffer.data(), buffer.size())) {
      add_pieces(buffer.data(), out);
      return out;
    }
    buffer.assign(buffer.size() * 2, 0);
  }
  return out;
}

void draw_polylines(const Polylines& lines) {
  for (const std::vector<float>& l : lines) g_calls.draw_polyline(l.data(), static_cast<int>(l.size() / 3));
}

// An arrow head at the end of each curve, in the view plane.
void draw_direction_arrows(const Polylines& lines) {
  const ViewPanes& v = view_panes();
  const PaneCamera& cam = v.camera[static_cast<std::size_t>(v.active_pane) % 5];
  V3 view = sub3(V3{cam.eye[0], cam.eye[1], cam.eye[2]}, V3{cam.target[0], cam.target[1], cam.target[2]});
  if (!unit3(view)) return;
  for (const std::vector<float>& l : lines) {
    const std::size_t n = l.size() / 3;
    if (n < 2) continue;
    double length = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
      const double d[3] = {l[3 * i] - l[3 * i - 3], l[3 * i + 1] - l[3 * i - 2], l[3 * i + 2] - l[3 * i - 1]};
      length += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    const V3 end{l[3 * n - 3], l[3 * n - 2], l[3 * n - 1]};
    V3 dir = sub3(end, V3{l[3 * n - 6], l[3 * n - 5], l[3 * n - 4]});
    if (!unit3(dir)) continue;
    V3 side = cross3(dir, view);
    if (!unit3(side)) continue;
    const double s = 0.08 * length;
    for (int sign : {-1, 1}) {
      const float head[6] = {
          static_cast<float>(end[0] - s * dir[0] + sign * 0.5 * s * side[0]),
          static_cast<float>(end[1] - s * dir[1] + sign * 0.5 * s * side[1]),
          static_cast<float>(end[2] - s * dir[2] + sign * 0.5 * s * side[2]),
          static_cast<float>(end[0]),
          static_cast<float>(end[1]),
          static_cast<float>(end[2])};
      g_calls.draw_polyline(head, 2);
    }
  }
}

void draw_box_lines(const float lo[3], const float hi[3]) {
  for (int e = 0; e < 12; ++e) {
    // The box's edges: along axis e / 4, the other two corners by e % 4.
    const int axis = e / 4, a = (axis + 1) % 3, b = (axis + 2) % 3;
    float p[6];
    p[axis] = lo[axis];
    p[3 + axis] = hi[axis];
    p[a] = p[3 + a] = (e & 1) ? hi[a] : lo[a];
    p[b] = p[3 + b] = (e & 2) ? hi[b] : lo[b];
    g_calls.draw_polyline(p, 2);
  }
}

bool polylines_box(const Polylines& lines, float lo[3], float hi[3]) {
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    lo[i] = FLT_MAX;
    hi[i] = -FLT_MAX;
  }
  for (const std::vector<float>& l : lines)
    for (std::size_t k = 0; k + 2 < l.size(); k += 3) {
      for (std::size_t i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], l[k + i]);
        hi[i] = std::max(hi[i], l[k + i]);
      }
      any = true;
    }
  return any;
}

void ensure_wireframe(Entry& e, const int32_t* s, const int32_t* trim) {
  if (e.wire_built) return;
  e.wire_built = true;
  try {
    e.wire = build_wireframe(s, trim);
  } catch (const std::bad_alloc&) {
    e.wire.clear();
  }
}

void name_failure(Entry& e, const int32_t* s) {
  if (e.named) return;
  e.named = true;
  const std::string name(get_record_name(s), strnlen(get_record_name(s), 32));
  const std::string text = "Surface \"" + name + "\" could not be shaded: drawn as its wireframe";
  SetStatusText(text.c_str());
}

// The surface's material; without one, its record's colour (the display
// front colour when it has none).
void apply_surface_material(const int32_t* object) {
  float rgb[3];
  if (!object || !entity_get_color(object, rgb)) {
    const RgbColour& f = display_values().front();
    std::copy(f.begin(), f.end(), rgb);
  }
  apply_object_display_material(object, rgb);
}


void draw_one(Entry& e, const int32_t* s, const int32_t* trim, bool selecting, bool box_mode, bool marked) {
  const int flags = entity_get_draw_flags(s, 0);
  const bool shaded = selecting || (flags & DRAW_SHADED) || !(flags & DRAW_WIREFRAME);
  const bool wire = !selecting && (flags & DRAW_WIREFRAME);
  const DisplayValues& d = display_values();
  if (selecting) {
    glLoadName(record_gl_name(s));
  } else if (marked) {
    glColor3f(1.0f, 1.0f, 0.0f);
  } else {
    apply_surface_material(s);
  }
  const bool failed = e.tris.failed;
  if (failed) {
    ensure_wireframe(e, s, trim);
    if (!selecting) name_failure(e, s);
  }
  if (box_mode && !selecting) {
    float lo[3], hi[3];
    const bool any = failed ? polylines_box(e.wire, lo, hi) : true;
    if (!any) return;
    glDisable(GL_LIGHTING);
    draw_box_lines(failed ? lo : e.tris.lo, failed ? hi : e.tris.hi);
    glEnable(GL_LIGHTING);
    return;
  }
  if (failed) {
    glDisable(GL_LIGHTING);
    draw_polylines(e.wire);
    glEnable(GL_LIGHTING);
    return;
  }
  const int count = static_cast<int>(e.tris.vertices.size() / kSurfaceVertexFloats);
  if (shaded) {
    if (!e.uploaded) {
      e.uploaded = true;
      e.name = g_calls.make_buffer(e.tris.vertices.data(), e.tris.vertices.size());
    }
    // A transparent surface is drawn in the frame's blended pass, with the
    // others kept there, farthest first.
    const unsigned name = e.name;
    const float* vertices = e.tris.vertices.data();
    const bool deferred = !selecting && !marked && !wire && object_drawn_transparent(s) &&
                          defer_transparent_object(s, e.tris.lo, e.tris.hi, [name, vertices, count] {
                            g_calls.draw_triangles(name, vertices, count);
                          });
    // A textured surface draws from its own buffers (texture images shown).
    const bool textured = !deferred && !selecting && !marked && !wire &&
                          draw_textured_surface(model_buffer + (s - model_buffer), vertices,
                                                static_cast<std::size_t>(count), vertices);
    if (!deferred && !textured) {
      if (wire) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
      }
      g_calls.draw_triangles(name, vertices, count);
      if (wire) glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }
  if (selecting) return;
  glDisable(GL_LIGHTING);
  glDepthFunc(GL_LEQUAL);
  if (wire) {
    ensure_wireframe(e, s, trim);
    if (shaded) glColor3f(0.0f, 0.0f, 0.0f);
    draw_polylines(e.wire);
  } else if (trim) {
    if (!e.trims_built) {
      e.trims_built = true;
      try {
        e.trims = build_trim_curves(s, trim);
      } catch (const std::bad_alloc&) {
        e.trims.clear();
      }
    }
    glColor3f(d.front()[0] * 0.3f, d.front()[1] * 0.3f, d.front()[2] * 0.3f);
    draw_polylines(e.trims);
  }
  if (g_direction_display && trim) {
    if (!e.trims_built) {
      e.trims_built = true;
      e.trims = build_trim_curves(s, trim);
    }
    glColor3f(1.0f, 1.0f, 0.0f);
    draw_direction_arrows(e.trims);
  }
  glDepthFunc(GL_LESS);
  glEnable(GL_LIGHTING);
}

}  // namespace

bool is_display_surface(const int32_t* rec) {
  if (!rec || rec_headlen(rec) < 4 || rec_listtype(rec) != NODE) return false;
  return get_record_maintype(rec) == SURFACE || rec_subtype(rec) == POLYHD;
}

void for_each_display_surface(int32_t* entity, const std::function<void(int32_t* surface, int32_t* trim)>& fn) {
  walk_surfaces(entity, [&](int32_t*, int32_t* s, int32_t* trim) { fn(s, trim); });
}

SurfaceTriangles surface_display_triangles(const int32_t* surface, const int32_t* trim, double tolerance) {
  SurfaceTriangles t;
  Collector c{&t};
  if (rec_subtype(surface) == POLYHD) {
    facet_set_triangles(surface, c);
  } else {
    ScopedSurfaceTriangleCallback slot(collect_triangle, &c);
    if (!triangulate_surface(surface, trim, tolerance, 0.0, 1, nullptr)) t.failed = true;
  }
  if (t.vertices.empty()) t.failed = true;
  box_of(t);
  return t;
}

SurfaceGlCalls& surface_gl_calls() { return g_calls; }
void surface_gl_calls_reset() { g_calls = kGlCalls; }


void update_surface_displays() {
  update_entries();
  delete_doomed();
}

void draw_model_surfaces(bool selecting, bool box_mode, bool (*marked)(const int32_t* rec)) {
  if (!model_buffer) return;
  update_surface_displays();
  // A surface is lit on both its sides.
  GLint two_side = GL_FALSE;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two_side);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  walk_surfaces(nullptr, [&](int32_t*, int32_t* s, int32_t* trim) {
    auto it = g_cache.find(s - model_buffer);
    // The CPU pick finds the shaded ones (for_each_surface_triangle).
    if (it == g_cache.end() || (selecting && pick_meshes_on_cpu && !it->second.tris.failed)) return;
    draw_one(it->second, s, trim, selecting, box_mode, marked && marked(s));
  });
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, two_side);
  if (selecting) glLoadName(0);
}

bool surface_display_box(int32_t* entity, double lo[3], double hi[3]) {
  if (!model_buffer) return false;
  update_entries();
  bool any = false;
  walk_surfaces(entity, [&](int32_t*, int32_t* s, int32_t* trim) {
    auto it = g_cache.find(s - model_buffer);
    if (it == g_cache.end()) return;
    Entry& e = it->second;
    float a[3], b[3];
    if (e.tris.failed) {
      ensure_wireframe(e, s, trim);
      if (!polylines_box(e.wire, a, b)) return;
    } else {
      std::copy(e.tris.lo, e.tris.lo + 3, a);
      std::copy(e.tris.hi, e.tris.hi + 3, b);
    }
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], static_cast<double>(a[i]));
      hi[i] = std::max(hi[i], static_cast<double>(b[i]));
    }
    any = true;
  });
  return any;
}

void for_each_surface_triangle(const std::function<void(const int32_t* object, const float* corners)>& fn) {
  if (!model_buffer) return;
  update_entries();
  walk_surfaces(nullptr, [&](int32_t*, int32_t* s, int32_t*) {
    auto it = g_cache.find(s - model_buffer);
    if (it == g_cache.end() || it->second.tris.failed) return;
    const std::vector<float>& v = it->second.tris.vertices;
    float corners[9];
    for (std::size_t t = 0; t + 3 * kSurfaceVertexFloats <= v.size(); t += 3 * kSurfaceVertexFloats) {
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 3; ++i) corners[3 * k + i] = v[t + k * kSurfaceVertexFloats + i];
      fn(s, corners);
    }
  });
}

void surface_display_forget(const int32_t* rec) {
  const std::ptrdiff_t at = record_gl_name(rec);
  if (at == 0) {
    for (auto& [k, e] : g_cache) doom(e);
    g_cache.clear();
    return;
  }
  // The record, and a surface whose trim set it is or lies in.
  const std::ptrdiff_t end = at + rec_totlen(rec);
  const std::ptrdiff_t model_end = rec_totlen(model_buffer);
  for (auto it = g_cache.begin(); it != g_cache.end();) {
    if (it->first >= model_end) {  // the model shrank past it
      doom(it->second);
      it = g_cache.erase(it);
      continue;
    }
    const int32_t* s = model_buffer + it->first;
    // An entry whose place no longer holds a whole record (the records
    // behind an edit moved) is dropped.
    const std::int64_t s_len = model_end - it->first >= 4 && s[W_HEADLEN] >= 4 && s[W_DATALEN] >= 0
                                   ? std::int64_t{s[W_HEADLEN]} + s[W_DATALEN]
                                   : -1;
    if (s_len < 0 || s_len > model_end - it->first) {
      doom(it->second);
      it = g_cache.erase(it);
      continue;
    }
    const std::ptrdiff_t s_end = it->first + static_cast<std::ptrdiff_t>(s_len);
    const int32_t* next = model_buffer + s_end;
    const bool trim_hit = model_end - s_end >= 4 && next[W_HEADLEN] >= 4 && next[W_DATALEN] >= 0 &&
                          rec_subtype(next) == INTERSET2 && at >= s_end &&
                          at < s_end + std::int64_t{next[W_HEADLEN]} + next[W_DATALEN];
    if ((it->first >= at && it->first < end) || (at >= it->first && at < s_end) || trim_hit) {
      doom(it->second);
      it = g_cache.erase(it);
    } else {
      ++it;
    }
  }
}

void surface_display_release() {
  for (auto& [k, e] : g_cache) doom(e);
  g_cache.clear();
  if (g_calls.delete_buffer != gl_delete_buffer || glXGetCurrentContext()) delete_doomed();
  g_doomed.clear();
  gl_buffer_calls_forget();
}

int surface_display_count() {
  int n = 0;
  for (const auto& [k, e] : g_cache)
    if (!e.tris.vertices.empty() || e.tris.failed) ++n;
  return n;
}

int64_t surface_display_triangle_count() {
  int64_t n = 0;
  for (const auto& [k, e] : g_cache) n += e.tris.triangle_count();
  return n;
}

int surface_triangulation_runs() { return g_runs; }

void set_curve_direction_display(int on) { g_direction_display = on ? 1 : 0; }
int get_curve_direction_display() { return g_direction_display; }

void rebuild_all_displays() {
  free_entity_display_lists(model_buffer);
  surface_display_forget(nullptr);
  redraw_all_views("rebuild_all_displays");
}
