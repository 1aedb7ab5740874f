#include "view/mesh_buffers.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "view/gl_buffer_calls.h"
#include "view/scene.h"

int scene_vertex_buffers = 1;

namespace {

// GL 1.5 buffer entry points (or their ARB names), found once per context.


struct Entry {
  MeshBuffer buffer;
  uint32_t tri_count = 0;
  bool built = false;
  bool stale = false;
};

std::map<const MeshContext*, Entry> g_entries;
std::vector<unsigned> g_doomed;  // names of stale buffers, deleted at the next draw
const int32_t* g_seen_buffer = nullptr;
int32_t g_seen_length = 0;

bool buffers_offered() { return gl_buffer_calls() != nullptr; }
// Only called once buffers_offered said yes.
const GlBufferCalls& gl() { return *gl_buffer_calls_found(); }

void doom(Entry& e) {
  if (e.buffer.name) g_doomed.push_back(e.buffer.name);
  if (e.buffer.elements) g_doomed.push_back(e.buffer.elements);
  e.buffer = MeshBuffer{};
  e.stale = true;
}

void doom_all() {
  for (auto& [ctx, e] : g_entries) doom(e);
  g_entries.clear();
}

// A model read anew or grown moves or lengthens the buffer: every group may
// have changed.
void check_model() {
  const int32_t length = model_buffer ? rec_totlen(model_buffer) : 0;
  if (model_buffer != g_seen_buffer || length != g_seen_length) {
    g_seen_buffer = model_buffer;
    g_seen_length = length;
    doom_all();
  }
}

void delete_doomed() {
  if (g_doomed.empty() || !gl_buffer_calls_found()) {
    if (!gl_buffer_calls_found()) g_doomed.clear();
    return;
  }
  gl().del(static_cast<GLsizei>(g_doomed.size()), g_doomed.data());
  g_doomed.clear();
}

bool build(Entry& e, int32_t* group, MeshContext* ctx, const GroupObjects& objects) {
  auto buckets = group_object_triangles(group, ctx, objects);
  std::vector<MeshBufferRange> ranges = mesh_buffer_ranges(buckets);
  bool coloured = false;
  for (MeshBufferRange& r : ranges) {
    const int32_t* rec = r.slot < 0 ? group : objects.by_set[static_cast<std::size_t>(r.slot)].second;
    r.coloured = triangles_carry_colours(buckets[static_cast<std::size_t>(r.slot + 1)], rec);
    coloured = coloured || r.coloured;
  }
  const int stride = coloured ? kMeshBufferColouredStride : kMeshBufferStride;
  const std::size_t indices = ranges.empty() ? 0 : static_cast<std::size_t>(ranges.back().first + ranges.back().count);
  e.tri_count = ctx->tri_count;
  e.built = true;
  e.stale = false;
  if (indices == 0) {
    e.buffer.ranges = std::move(ranges);
    return true;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint names[2] = {0, 0};
  gl().gen(2, names);
  if (!names[0] || !names[1]) {
    gl().del(2, names);
    return false;
  }
  // Each straight into the GL's memory; from a copy when it cannot be mapped.
  const auto load = [](GLenum target, GLuint name, std::size_t bytes, const auto& write) {
    gl().bind(target, name);
    gl().data(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok) {
      if (void* out = gl().map(target, GL_WRITE_ONLY)) {
        write(out);
        ok = gl().unmap(target) == GL_TRUE;
      } else {
        try {
          std::vector<unsigned char> copy(bytes);
          write(copy.data());
          gl().data(target, static_cast<GLsizeiptr>(bytes), copy.data(), GL_STATIC_DRAW);
          ok = glGetError() == GL_NO_ERROR;
        } catch (const std::bad_alloc&) {
          ok = false;
        }
      }
    }
    gl().bind(target, 0);
    return ok;
  };
  std::vector<MeshVertexSource> vertices;
  bool ok = load(GL_ELEMENT_ARRAY_BUFFER, names[1], indices * sizeof(uint32_t), [&](void* out) {
    vertices = mesh_buffer_index(buckets, ranges, static_cast<uint32_t*>(out));
  });
  buckets = {};
  ok = ok && load(GL_ARRAY_BUFFER, names[0], vertices.size() * static_cast<std::size_t>(stride) * sizeof(float),
                  [&](void* out) { mesh_buffer_fill(vertices, static_cast<float*>(out), coloured); });
  if (!ok) {
    gl().del(2, names);
    return false;
  }
  e.buffer.name = names[0];
  e.buffer.elements = names[1];
  e.buffer.ranges = std::move(ranges);
  e.buffer.coloured = coloured;
  return true;
}

}  // namespace

void triangle_draw_normal(const TopoTriangle* t, float n[3]) {
  const float* s = t->normal;
  if (s[0] != 0.0f || s[1] != 0.0f || s[2] != 0.0f) {
    std::copy(s, s + 3, n);
    return;
  }
  const MeshVertex *a = t->v[0], *b = t->v[1], *c = t->v[2];
  const float u[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
  const float w[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
  n[0] = u[1] * w[2] - u[2] * w[1];
  n[1] = u[2] * w[0] - u[0] * w[2];
  n[2] = u[0] * w[1] - u[1] * w[0];
}

void triangles_box(const std::vector<const TopoTriangle*>& tris, float lo[3], float hi[3]) {
  for (int a = 0; a < 3; ++a) {
    lo[a] = FLT_MAX;
    hi[a] = -FLT_MAX;
  }
  for (const TopoTriangle* t : tris)
    for (const MeshVertex* v : t->v) {
      const float p[3] = {v->x, v->y, v->z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
}

std::vector<MeshBufferRange> mesh_buffer_ranges(const std::vector<std::vector<const TopoTriangle*>>& buckets) {
  std::vector<MeshBufferRange> ranges;
  int first = 0;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    if (buckets[i].empty()) continue;
    MeshBufferRange r;
    r.slot = static_cast<int>(i) - 1;
    r.first = first;
    r.count = static_cast<int>(buckets[i].size()) * 3;
    first += r.count;
    ranges.push_back(r);
  }
  return ranges;
}

namespace {

// Vertex numbers by corner, open addressing, grown at half full.
class CornerNumbers {
 public:
  CornerNumbers() : keys_(1u << 12, nullptr), values_(1u << 12, 0) {}
  // The corner's number, or `next` given to it when new (then `added`).
  uint32_t find_or_add(const MeshVertex* v, uint32_t next, bool& added) {
    if (2 * (size_ + 1) > keys_.size()) grow();
    std::size_t i = slot(v, keys_.size());
    while (keys_[i]) {
      if (keys_[i] == v) {
        added = false;
        return values_[i];
      }
      i = (i + 1) & (keys_.size() - 1);
    }
    keys_[i] = v;
    values_[i] = next;
    ++size_;
    added = true;
    return next;
  }

 private:
  static std::size_t slot(const MeshVertex* v, std::size_t size) {
    const auto k = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(k >> 32) & (size - 1);
  }
  void grow() {
    std::vector<const MeshVertex*> keys(keys_.size() * 2, nullptr);
    std::vector<uint32_t> values(values_.size() * 2, 0);
    for (std::size_t j = 0; j < keys_.size(); ++j) {
      if (!keys_[j]) continue;
      std::size_t i = slot(keys_[j], keys.size());
      while (keys[i]) i = (i + 1) & (keys.size() - 1);
      keys[i] = keys_[j];
      values[i] = values_[j];
    }
    keys_.swap(keys);
    values_.swap(values);
  }
  std::vector<const MeshVertex*> keys_;
  std::vector<uint32_t> values_;
  std::size_t size_ = 0;
};

}  // namespace

std::vector<MeshVertexSource> mesh_buffer_index(const std::vector<std::vector<const TopoTriangle*>>& buckets,
                                                std::vector<MeshBufferRange>& ranges, uint32_t* indices) {
  std::vector<MeshVertexSource> vertices;
  std::vector<bool> last;  // the vertex is some triangle's last
  CornerNumbers numbers;
  for (MeshBufferRange& r : ranges) {
    const std::vector<const TopoTriangle*>& tris = buckets[static_cast<std::size_t>(r.slot + 1)];
    uint32_t* out = indices + r.first;
    uint32_t least = UINT32_MAX, greatest = 0;
    for (int a = 0; a < 3; ++a) {
      r.lo[a] = FLT_MAX;
      r.hi[a] = -FLT_MAX;
    }
    const auto grow = [&r](const MeshVertex* v) {
      const float p[3] = {v->x, v->y, v->z};
      for (int a = 0; a < 3; ++a) {
        r.lo[a] = std::min(r.lo[a], p[a]);
        r.hi[a] = std::max(r.hi[a], p[a]);
      }
    };
    for (const TopoTriangle* t : tris) {
      if (r.coloured) {
        // Three vertices of its own, each with its corner's colour.
        for (int k = 0; k < 3; ++k) {
          const MeshVertex* v = t->v[k];
          out[k] = static_cast<uint32_t>(vertices.size());
          vertices.push_back({v, t, k});
          last.push_back(true);
          grow(v);
          least = std::min(least, out[k]);
          greatest = std::max(greatest, out[k]);
        }
        out += 3;
        continue;
      }
      uint32_t n[3];
      for (int k = 0; k < 3; ++k) {
        const MeshVertex* v = t->v[k];
        bool added = false;
        n[k] = numbers.find_or_add(v, static_cast<uint32_t>(vertices.size()), added);
        if (added) {
          vertices.push_back({v, t});
          last.push_back(false);
        }
        grow(v);
      }
      // The last corner, else the first, else the second; else a vertex of its own.
      int k = 2;
      while (k != 1 && last[n[k]]) k = (k + 1) % 3;
      if (last[n[k]]) {
        k = 2;
        n[k] = static_cast<uint32_t>(vertices.size());
        vertices.push_back({t->v[k], t});
        last.push_back(false);
      }
      last[n[k]] = true;
      vertices[n[k]].face = t;
      out[0] = n[(k + 1) % 3];
      out[1] = n[(k + 2) % 3];
      out[2] = n[k];
      for (int j = 0; j < 3; ++j) {
        least = std::min(least, out[j]);
        greatest = std::max(greatest, out[j]);
      }
      out += 3;
    }
    r.least = least;
    r.greatest = greatest;
  }
  return vertices;
}

bool triangles_carry_colours(const std::vector<const TopoTriangle*>& tris, const int32_t* rec) {
  constexpr uint32_t kMask = 0xFFFFFF00u;
  // Words that are no colour of the triangle's own: the initial word and the
  // grey of filled gaps; and colours within one step of the record's colour,
  // of the colour of records without one (what a triangle made from a plain
  // FACE record takes) or of white (what the readers give triangles without
  // colours); the float and byte forms round apart.
  const uint32_t initial = TOPTRI_DEFAULT_RGB & kMask, gap_grey = 0x7f7f7f00u;
  int plain[3][3] = {{0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
  for (int which = 0; which < 2; ++which) {
    float rgb[3];
    entity_get_color(which == 0 ? rec : nullptr, rgb);
    for (int k = 0; k < 3; ++k) plain[which][k] = static_cast<int>(std::lround(std::clamp(rgb[k], 0.0f, 1.0f) * 255.0f));
  }
  const auto own_colour = [&](uint32_t w) {
    if ((w & kMask) == initial || (w & kMask) == gap_grey) return false;
    int c[3];
    rgb_unpack(w, &c[0], &c[1], &c[2]);
    for (const auto& p : plain)
      if (std::abs(c[0] - p[0]) <= 1 && std::abs(c[1] - p[1]) <= 1 && std::abs(c[2] - p[2]) <= 1) return false;
    return true;
  };
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, tris.size(), 4096), false,
      [&](const tbb::blocked_range<std::size_t>& span, bool found) {
        for (std::size_t i = span.begin(); i != span.end() && !found; ++i)
          for (const uint32_t w : toptri_rgb(tris[i]))
            if (own_colour(w)) found = true;
        return found;
      },
      [](bool a, bool b) { return a || b; });
}

void mesh_buffer_fill(const std::vector<MeshVertexSource>& vertices, float* out, bool coloured) {
  const std::size_t stride = coloured ? kMeshBufferColouredStride : kMeshBufferStride;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertices.size(), 1024),
                    [&](const tbb::blocked_range<std::size_t>& span) {
                      for (std::size_t i = span.begin(); i != span.end(); ++i) {
                        const MeshVertexSource& s = vertices[i];
                        float* p = out + i * stride;
                        p[0] = s.at->x;
                        p[1] = s.at->y;
                        p[2] = s.at->z;
                        triangle_draw_normal(s.face, p + 3);
                        if (!coloured) continue;
                        unsigned char c[4] = {255, 255, 255, 255};
                        if (s.corner >= 0) {
                          int r = 255, g = 255, b = 255;
                          rgb_unpack(toptri_rgb(s.face)[s.corner], &r, &g, &b);
                          c[0] = static_cast<unsigned char>(r);
                          c[1] = static_cast<unsigned char>(g);
                          c[2] = static_cast<unsigned char>(b);
                        }
                        std::memcpy(p + 6, c, sizeof c);
                      }
                    });
}

const MeshBuffer* mesh_group_buffer(int32_t* group, MeshContext* ctx, const GroupObjects& objects) {
  if (!scene_vertex_buffers || !ctx || !buffers_offered()) return nullptr;
  check_model();
  delete_doomed();
  Entry& e = g_entries[ctx];
  if (!e.built || e.stale || e.tri_count != ctx->tri_count) {
    doom(e);
    delete_doomed();
    if (!build(e, group, ctx, objects)) {
      g_entries.erase(ctx);
      return nullptr;
    }
  }
  return &e.buffer;
}

namespace {
GLint g_shading = GL_SMOOTH;  // the shading before bind_mesh_buffer
bool g_bound_coloured = false;  // the bound buffer has colours
}  // namespace

void bind_mesh_buffer(const MeshBuffer& b) {
  gl().bind(GL_ARRAY_BUFFER, b.name);
  gl().bind(GL_ELEMENT_ARRAY_BUFFER, b.elements);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  const GLsizei stride = (b.coloured ? kMeshBufferColouredStride : kMeshBufferStride) * sizeof(float);
  glVertexPointer(3, GL_FLOAT, stride, nullptr);
  glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
  g_bound_coloured = b.coloured;
  if (b.coloured) glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
  // Each triangle takes the colour of its last vertex, the one with its normal.
  glGetIntegerv(GL_SHADE_MODEL, &g_shading);
  glShadeModel(GL_FLAT);
}

void unbind_mesh_buffer() {
  g_bound_coloured = false;
  glShadeModel(static_cast<GLenum>(g_shading));
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  gl().bind(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl().bind(GL_ARRAY_BUFFER, 0);
}

void draw_mesh_buffer_range(const MeshBufferRange& r, unsigned mode) {
  if (r.count <= 0) return;
  bool colours = false;
  if (g_bound_coloured && r.coloured && mode == GL_TRIANGLES) {
    GLint polygon_mode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
    colours = polygon_mode[0] == GL_FILL;
  }
  if (colours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_SMOOTH);
  }
  glDrawRangeElements(mode, r.least, r.greatest, r.count, GL_UNSIGNED_INT,
                      reinterpret_cast<const void*>(static_cast<std::size_t>(r.first) * sizeof(uint32_t)));
  if (colours) {
    glDisableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_FLAT);
  }
}

void mesh_buffers_forget(int32_t* rec) {
  if (const MeshContext* ctx = mesh_group_context(rec)) {
    auto it = g_entries.find(ctx);
    if (it != g_entries.end()) doom(it->second);
    return;
  }
  doom_all();
}

void mesh_buffers_release() {
  doom_all();
  if (glXGetCurrentContext()) delete_doomed();
  g_doomed.clear();
  gl_buffer_calls_forget();
  g_seen_buffer = nullptr;
  g_seen_length = 0;
}

int mesh_buffer_count() {
  int n = 0;
  for (const auto& [ctx, e] : g_entries) n += e.buffer.name ? 1 : 0;
  return n;
}
