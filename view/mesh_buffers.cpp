#include "view/mesh_buffers.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "core/alloc.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/io/triangle_collect.h"
#include "view/scene.h"

int scene_vertex_buffers = 1;

namespace {

// GL 1.5 buffer entry points (or their ARB names), found once per context.
struct BufferCalls {
  PFNGLGENBUFFERSPROC gen = nullptr;
  PFNGLDELETEBUFFERSPROC del = nullptr;
  PFNGLBINDBUFFERPROC bind = nullptr;
  PFNGLBUFFERDATAPROC data = nullptr;
  PFNGLMAPBUFFERPROC map = nullptr;
  PFNGLUNMAPBUFFERPROC unmap = nullptr;
};

int g_checked = 0;  // 0 not yet, 1 offered, -1 not offered
BufferCalls g_gl;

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

template <typename Fn>
Fn proc(const char* core, const char* arb, bool use_arb) {
  const char* name = use_arb ? arb : core;
  return reinterpret_cast<Fn>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

bool buffers_offered() {
  if (g_checked) return g_checked > 0;
  g_checked = -1;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!version) return false;  // no current context: ask again later
  int major = 0, minor = 0;
  std::sscanf(version, "%d.%d", &major, &minor);
  const bool core = major > 1 || (major == 1 && minor >= 5);
  const bool arb = extensions && std::strstr(extensions, "GL_ARB_vertex_buffer_object");
  if (!core && !arb) return false;
  const bool use_arb = !core;
  g_gl.gen = proc<PFNGLGENBUFFERSPROC>("glGenBuffers", "glGenBuffersARB", use_arb);
  g_gl.del = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers", "glDeleteBuffersARB", use_arb);
  g_gl.bind = proc<PFNGLBINDBUFFERPROC>("glBindBuffer", "glBindBufferARB", use_arb);
  g_gl.data = proc<PFNGLBUFFERDATAPROC>("glBufferData", "glBufferDataARB", use_arb);
  g_gl.map = proc<PFNGLMAPBUFFERPROC>("glMapBuffer", "glMapBufferARB", use_arb);
  g_gl.unmap = proc<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer", "glUnmapBufferARB", use_arb);
  if (g_gl.gen && g_gl.del && g_gl.bind && g_gl.data && g_gl.map && g_gl.unmap) g_checked = 1;
  return g_checked > 0;
}

void doom(Entry& e) {
  if (e.buffer.name) g_doomed.push_back(e.buffer.name);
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
  if (g_doomed.empty() || g_checked <= 0) {
    if (g_checked <= 0) g_doomed.clear();
    return;
  }
  g_gl.del(static_cast<GLsizei>(g_doomed.size()), g_doomed.data());
  g_doomed.clear();
}

bool build(Entry& e, int32_t* group, MeshContext* ctx, const GroupObjects& objects) {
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
  std::vector<MeshBufferRange> ranges = mesh_buffer_ranges(buckets);
  const std::size_t vertices = ranges.empty() ? 0 : static_cast<std::size_t>(ranges.back().first + ranges.back().count);
  e.tri_count = ctx->tri_count;
  e.built = true;
  e.stale = false;
  if (vertices == 0) {
    e.buffer.ranges = std::move(ranges);
    return true;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  g_gl.gen(1, &name);
  if (!name) return false;
  const auto bytes = static_cast<GLsizeiptr>(vertices * kMeshBufferStride * sizeof(float));
  g_gl.bind(GL_ARRAY_BUFFER, name);
  g_gl.data(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
  bool ok = glGetError() == GL_NO_ERROR;
  if (ok) {
    // Straight into the GL's memory; a copy when it cannot be mapped.
    if (auto* out = static_cast<float*>(g_gl.map(GL_ARRAY_BUFFER, GL_WRITE_ONLY))) {
      mesh_buffer_fill(buckets, ranges, out);
      ok = g_gl.unmap(GL_ARRAY_BUFFER) == GL_TRUE;
    } else {
      try {
        std::vector<float> copy(vertices * kMeshBufferStride);
        mesh_buffer_fill(buckets, ranges, copy.data());
        g_gl.data(GL_ARRAY_BUFFER, bytes, copy.data(), GL_STATIC_DRAW);
        ok = glGetError() == GL_NO_ERROR;
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
  }
  g_gl.bind(GL_ARRAY_BUFFER, 0);
  if (!ok) {
    g_gl.del(1, &name);
    return false;
  }
  e.buffer.name = name;
  e.buffer.ranges = std::move(ranges);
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

void mesh_buffer_fill(const std::vector<std::vector<const TopoTriangle*>>& buckets,
                      std::vector<MeshBufferRange>& ranges, float* out) {
  for (MeshBufferRange& r : ranges) {
    const std::vector<const TopoTriangle*>& tris = buckets[static_cast<std::size_t>(r.slot + 1)];
    float* base = out + static_cast<std::size_t>(r.first) * kMeshBufferStride;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 1024),
                      [&](const tbb::blocked_range<std::size_t>& span) {
                        for (std::size_t i = span.begin(); i != span.end(); ++i) {
                          const TopoTriangle* t = tris[i];
                          float n[3];
                          triangle_draw_normal(t, n);
                          float* p = base + i * 3 * kMeshBufferStride;
                          for (const MeshVertex* v : t->v) {
                            p[0] = v->x;
                            p[1] = v->y;
                            p[2] = v->z;
                            p[3] = n[0];
                            p[4] = n[1];
                            p[5] = n[2];
                            p += kMeshBufferStride;
                          }
                        }
                      });
    // The box: minima and maxima are the same in any order.
    for (int a = 0; a < 3; ++a) {
      r.lo[a] = FLT_MAX;
      r.hi[a] = -FLT_MAX;
    }
    for (const TopoTriangle* t : tris)
      for (const MeshVertex* v : t->v) {
        const float p[3] = {v->x, v->y, v->z};
        for (int a = 0; a < 3; ++a) {
          r.lo[a] = std::min(r.lo[a], p[a]);
          r.hi[a] = std::max(r.hi[a], p[a]);
        }
      }
  }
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

void bind_mesh_buffer(const MeshBuffer& b) {
  g_gl.bind(GL_ARRAY_BUFFER, b.name);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  const GLsizei stride = kMeshBufferStride * sizeof(float);
  glVertexPointer(3, GL_FLOAT, stride, nullptr);
  glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
}

void unbind_mesh_buffer() {
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  g_gl.bind(GL_ARRAY_BUFFER, 0);
}

void draw_mesh_buffer_range(const MeshBufferRange& r, unsigned mode) {
  if (r.count > 0) glDrawArrays(mode, r.first, r.count);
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
  g_checked = 0;
  g_seen_buffer = nullptr;
  g_seen_length = 0;
}

int mesh_buffer_count() {
  int n = 0;
  for (const auto& [ctx, e] : g_entries) n += e.buffer.name ? 1 : 0;
  return n;
}
