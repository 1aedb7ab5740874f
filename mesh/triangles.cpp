#include "mesh/triangles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_arena.h>

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/kernel_values.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/treequery.h"
#include "mesh/tricolour.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"
#include "util/utilmem.h"

namespace {

void set_err(int* err) {
  if (err) *err = 1;
}

void init_triangle(TopoTriangle* t) {
  // The pool hands out zeroed objects; only the non-zero initial values remain.
  toptri_clear_side_fields(t);
}

MeshVertex* new_vertex() { return pool_new<MeshVertex>(POOL_VERTEX); }

static_assert(sizeof(TopoTriangle) == 96, "TopoTriangle grew: the mesh footprint counts on 96 bytes");

// Cut links beside the triangles; `linked` lets the many triangles without
// one pass without the lock.
struct CutLinks {
  std::mutex lock;
  std::unordered_map<const TopoTriangle*, void*> blocks;
  std::atomic<std::size_t> linked{0};
};

CutLinks& cut_links() {
  static CutLinks links;
  return links;
}

void free_triangle_memory(TopoTriangle* t) {
  mesh_pool_free(POOL_TEX, toptri_tex(t));
  toptri_clear_side_fields(t);
  mesh_pool_free(POOL_TRIANGLE, t);
}

// ---- FACE record attributes -------------------------------------------------

void face_corners(const int32_t* face, float c[9]) {
  const int32_t* d = face + rec_headlen(face);
  for (int i = 0; i < 9; ++i) c[i] = word_float(d[i]);
}

bool face_readable(const int32_t* face) {
  return face && rec_headlen(face) >= 4 && rec_datalen(face) >= 9;
}

// ---- Edges ------------------------------------------------------------------

// Edge of t joining vertex objects a and b in either direction; -1 when none.
int edge_of_vertices(const TopoTriangle* t, const MeshVertex* a, const MeshVertex* b) {
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* p = t->v[i];
    const MeshVertex* q = t->v[(i + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) return i;
  }
  return -1;
}

bool triangle_has_edge_near(const TopoTriangle* t, const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) {
    const float* p = vertex_point(t->v[i]);
    const float* q = vertex_point(t->v[(i + 1) % 3]);
    if ((points_equal_tol(p, a, 3) && points_equal_tol(q, b, 3)) ||
        (points_equal_tol(p, b, 3) && points_equal_tol(q, a, 3)))
      return true;
  }
  return false;
}

// The slots through relaxed atomics: many triangles are detached on all
// cores at once (records_detach_triangles), each clearing only slots that
// point to it or are its own, so the order changes nothing.
void clear_slots_pointing_to(TopoTriangle* n, const TopoTriangle* t) {
  using Slot = std::atomic_ref<TopoTriangle*>;
  for (int j = 0; j < 3; ++j)
    if (Slot(n->nb[j]).load(std::memory_order_relaxed) == t) Slot(n->nb[j]).store(nullptr, std::memory_order_relaxed);
}

bool lists_neighbour(const TopoTriangle* n, const TopoTriangle* t) {
  return n->nb[0] == t || n->nb[1] == t || n->nb[2] == t;
}

}  // namespace

// ---- Creation ---------------------------------------------------------------

int toptri_alloc(TopoTriangle** out, int* err) {
  TopoTriangle* t = pool_new<TopoTriangle>(POOL_TRIANGLE);
  if (!t) {
    set_err(err);
    return 0;
  }
  init_triangle(t);
  *out = t;
  return 1;
}

int toptri_new(TopoTriangle** out, int* err) {
  TopoTriangle* t = nullptr;
  if (!toptri_alloc(&t, err)) return 0;
  for (int i = 0; i < 3; ++i) {
    MeshVertex* v = new_vertex();
    if (!v) {
      for (int j = 0; j < i; ++j) mesh_pool_free(POOL_VERTEX, t->v[j]);
      free_triangle_memory(t);
      set_err(err);
      return 0;
    }
    v->refs = 1;
    t->v[i] = v;
  }
  *out = t;
  return 1;
}

int toptri_copy(const TopoTriangle* src, TopoTriangle** out, int* err) {
  TopoTriangle* t = nullptr;
  if (!toptri_new(&t, err)) return 0;
  for (int i = 0; i < 3; ++i) {
    t->v[i]->x = src->v[i]->x;
    t->v[i]->y = src->v[i]->y;
    t->v[i]->z = src->v[i]->z;
    toptri_set_rgb(t, i, toptri_rgb(src)[i]);
  }
  if (toptri_tex(src)) {
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    if (!toptri_tex(t)) {
      toptri_addref(t);
      toptri_release(t);
      return 0;
    }
    *toptri_tex(t) = *toptri_tex(src);
  }
  *out = t;
  return 1;
}

int vertex_new_at(MeshVertex** out, const float* p) {
  MeshVertex* v = new_vertex();
  if (!v) return 0;
  v->x = p[0];
  v->y = p[1];
  v->z = p[2];
  *out = v;
  return 1;
}

MeshVertex* vertex_clone(const MeshVertex* v) {
  MeshVertex* c = nullptr;
  return vertex_new_at(&c, vertex_point(v)) ? c : nullptr;
}

namespace {

// The fields a FACE record gives a new triangle t (zeroed, with its three
// vertices, refs 1 each) and its texture block tex (zeroed; null when texture
// is -1). Corners whose bit is clear in own keep their vertex's point (a
// shared vertex at that point already).
void fill_from_record(TopoTriangle* t, TexCorners* tex, const int32_t* face, int32_t texture,
                      unsigned own = 7) {
  float c[9];
  face_corners(face, c);
  toptri_addref(t);
  toptri_set_bit(t, TRI_BIT_LOADED);
  for (int i = 0; i < 9; ++i)
    if (c[i] > -1e-10f && c[i] < 1e-10f) c[i] = 0.0f;
  for (int k = 0; k < 3; ++k) {
    if (!(own & (1u << k))) continue;
    t->v[k]->x = c[3 * k];
    t->v[k]->y = c[3 * k + 1];
    t->v[k]->z = c[3 * k + 2];
  }
  trirec_get_attr_bytes(face, t->status);
  if (tex) {
    toptri_set_tex(t, tex);
    tex->texture = texture;
    trirec_get_uvs(face, tex->uv);
  }
  float rgb[3][3];
  trirec_get_vertex_colors(face, rgb);
  toptri_set_corner_colors(t, rgb);
}

// How far a new record's box reaches beyond its triangle's: as a record is
// boxed when added, or as records_box boxes it.
double added_widen(bool tolerance_boxes) {
  return tolerance_boxes ? static_cast<double>(point_tolerance) : 1.415 * static_cast<double>(point_tolerance);
}

// What a new triangle t joined to its new record rec takes, its box widened
// by widen.
void join_added(TriRecord* rec, TopoTriangle* t, int32_t set_number, int32_t id, double widen) {
  rec->topo = t;
  t->rec = rec;
  toptri_box(t, rec->box);
  box_widen(rec->box, widen);
  toptri_set_set_id(t, set_number);
  t->id = id;
  toptri_compute_normal(t);
}

// t (its vertices set) filled from the face with its texture block, the
// corners in own taking the record's points; null, t released, when the block
// cannot be had.
TopoTriangle* textured_from_record(TopoTriangle* t, const int32_t* face, int32_t texture, unsigned own, int* err) {
  TexCorners* tex = nullptr;
  if (texture != -1) {
    tex = pool_new<TexCorners>(POOL_TEX);
    if (!tex) {
      toptri_addref(t);
      toptri_release(t);
      set_err(err);
      return nullptr;
    }
  }
  fill_from_record(t, tex, face, texture, own);
  return t;
}

}  // namespace

void face_corner_point(const int32_t* face, int k, float p[3]) {
  const int32_t* d = face + rec_headlen(face) + 3 * k;
  for (int i = 0; i < 3; ++i) {
    const float c = word_float(d[i]);
    p[i] = c > -1e-10f && c < 1e-10f ? 0.0f : c;
  }
}

TopoTriangle* toptri_from_record(const int32_t* face, int32_t texture, int* err) {
  if (!face_readable(face)) return nullptr;
  TopoTriangle* t = nullptr;
  if (!toptri_new(&t, err)) return nullptr;
  return textured_from_record(t, face, texture, 7, err);
}

namespace {

// toptri_from_record with corner k on shared[k] (one more reference) where
// that is not null.
TopoTriangle* toptri_from_record_on(const int32_t* face, int32_t texture, MeshVertex* const* shared, int* err) {
  if (!shared) return toptri_from_record(face, texture, err);
  if (!face_readable(face)) return nullptr;
  TopoTriangle* t = nullptr;
  if (!toptri_alloc(&t, err)) return nullptr;
  unsigned own = 0;
  for (int i = 0; i < 3; ++i) {
    if (shared[i]) {
      t->v[i] = vertex_addref(shared[i]);
      continue;
    }
    MeshVertex* v = new_vertex();
    if (!v) {
      toptri_addref(t);
      toptri_release(t);
      set_err(err);
      return nullptr;
    }
    v->refs = 1;
    t->v[i] = v;
    own |= 1u << i;
  }
  return textured_from_record(t, face, texture, own, err);
}

int add_triangle_on(const int32_t* face, int32_t texture, MeshVertex* const* shared, TriCell** list,
                    float* box_a, float* box_b, int32_t* id_counter, int32_t set_number, int* err,
                    MeshContext* ctx, double widen = added_widen(false)) {
  TopoTriangle* t = toptri_from_record_on(face, texture, shared, err);
  if (!t) return 0;
  TriCell* cell = trilist_push(list, 1, ctx);
  if (!cell) {
    toptri_release(t);
    set_err(err);
    return 0;
  }
  if (box_a) box_add_toptri(t, box_a);
  if (box_b) box_add_toptri(t, box_b);
  join_added(cell->tri, t, set_number, ++*id_counter, widen);
  return 1;
}

int add_triangles_on(const int32_t* faces, std::size_t stride, std::size_t n, int32_t texture,
                     MeshVertex* const* shared, TriCell** list, float* box_a, float* box_b,
                     int32_t* id_counter, int32_t set_number, int* err, MeshContext* ctx, double widen);

}  // namespace

int mesh_add_triangle(const int32_t* face, int32_t texture, TriCell** list, float* box_a,
                      float* box_b, int32_t* id_counter, int32_t set_number, int* err,
                      MeshContext* ctx) {
  return add_triangle_on(face, texture, nullptr, list, box_a, box_b, id_counter, set_number, err, ctx);
}

int mesh_add_triangles(const int32_t* faces, std::size_t stride, std::size_t n, int32_t texture,
                       TriCell** list, float* box_a, float* box_b, int32_t* id_counter,
                       int32_t set_number, int* err, MeshContext* ctx) {
  return add_triangles_on(faces, stride, n, texture, nullptr, list, box_a, box_b, id_counter, set_number, err,
                          ctx, added_widen(false));
}

int mesh_add_triangles_on(const int32_t* faces, std::size_t stride, std::size_t n, int32_t texture,
                          MeshVertex* const* shared, TriCell** list, float* box_a, float* box_b,
                          int32_t* id_counter, int32_t set_number, int* err, MeshContext* ctx,
                          bool tolerance_boxes) {
  return add_triangles_on(faces, stride, n, texture, shared, list, box_a, box_b, id_counter, set_number, err,
                          ctx, added_widen(tolerance_boxes));
}

namespace {

int add_triangles_on(const int32_t* faces, std::size_t stride, std::size_t n, int32_t texture,
                     MeshVertex* const* shared, TriCell** list, float* box_a, float* box_b,
                     int32_t* id_counter, int32_t set_number, int* err, MeshContext* ctx, double widen) {
  const auto face_at = [&](std::size_t i) { return faces + i * stride; };
  bool bulk = n > 1 && !mesh_alloc_countdown_armed();
  if (bulk)
    bulk = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 4096), true,
        [&](const tbb::blocked_range<std::size_t>& r, bool readable) {
          for (std::size_t i = r.begin(); readable && i != r.end(); ++i) readable = face_readable(face_at(i));
          return readable;
        },
        [](bool a, bool b) { return a && b; });
  // The objects each mesh_add_triangle would take, in its order: pool by
  // pool, each pool's in that order (the pools are apart).
  const bool textured = texture != -1;
  // Kept from call to call (a surface is added in many calls), up to
  // kKeepTaken entries each.
  constexpr std::size_t kKeepTaken = std::size_t{1} << 18;
  struct Scratch {
    UnfilledVector<void*> ts, vs, texs, cells, recs;
  };
  thread_local Scratch kept;
  thread_local bool kept_busy = false;  // a call nested in this one's wait makes its own
  Scratch own;
  Scratch& scratch = kept_busy ? own : kept;
  struct LetGo {
    Scratch& s;
    bool& busy;
    bool was;
    ~LetGo() {
      busy = was;
      for (UnfilledVector<void*>* v : {&s.ts, &s.vs, &s.texs, &s.cells, &s.recs})
        if (v->capacity() > kKeepTaken) UnfilledVector<void*>().swap(*v);
    }
  } let_go{scratch, kept_busy, std::exchange(kept_busy, true)};
  // The calling thread's, also in the fill on all cores.
  UnfilledVector<void*>& ts = scratch.ts;
  UnfilledVector<void*>& vs = scratch.vs;
  UnfilledVector<void*>& texs = scratch.texs;
  UnfilledVector<void*>& cells = scratch.cells;
  UnfilledVector<void*>& recs = scratch.recs;
  struct Want {
    MeshPoolKind kind;
    UnfilledVector<void*>* out;
    std::size_t count;
  };
  // With shared corners, new vertices only for the corners without one; the
  // corners of block b of kBlock triangles take them from fresh[b] on.
  constexpr std::size_t kBlock = 1024;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<std::size_t> fresh;
  std::size_t own_corners = 3 * n;
  if (bulk && shared) {
    fresh.assign(blocks + 1, 0);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      std::size_t c = 0;
      for (std::size_t k = 3 * b * kBlock, e = 3 * std::min(n, (b + 1) * kBlock); k < e; ++k) c += !shared[k];
      fresh[b + 1] = c;
    });
    for (std::size_t b = 0; b < blocks; ++b) fresh[b + 1] += fresh[b];
    own_corners = fresh[blocks];
  }
  Want wants[] = {{POOL_TRIANGLE, &ts, n},
               {POOL_VERTEX, &vs, own_corners},
               {POOL_TEX, &texs, textured ? n : 0},
               {POOL_CELL, &cells, n},
               {POOL_RECORD, &recs, n}};
  if (bulk) {
    try {
      for (Want& w : wants) w.out->resize(w.count);
    } catch (const std::bad_alloc&) {
      bulk = false;
    }
  }
  if (bulk) {
    std::size_t got[std::size(wants)];
    for (std::size_t k = 0; k < std::size(wants); ++k) {
      got[k] = mesh_pool_take_run(wants[k].kind, wants[k].count, wants[k].out->data());
      bulk = bulk && got[k] == wants[k].count;
    }
    if (!bulk) {
      // Back in the reverse order: the pools then hand the same objects out
      // again in the same order, one by one below.
      for (std::size_t k = 0; k < std::size(wants); ++k)
        for (std::size_t i = got[k]; i-- > 0;) mesh_pool_free(wants[k].kind, (*wants[k].out)[i]);
    }
  }
  if (!bulk) {
    for (std::size_t i = 0; i < n; ++i)
      if (!add_triangle_on(face_at(i), texture, shared ? shared + 3 * i : nullptr, list, box_a, box_b, id_counter,
                           set_number, err, ctx, widen))
        return 0;
    return 1;
  }
  // Filled on all cores. Each block's box starts from infinities, so that
  // joined in block order by the same strict tests they give what one box
  // taking the corners one by one gives.
  std::vector<float> block_box(6 * blocks);
  const int32_t first_id = *id_counter;
  TriCell* const head = *list;
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    float* box = &block_box[6 * b];
    for (int a = 0; a < 3; ++a) box[a] = HUGE_VALF, box[a + 3] = -HUGE_VALF;
    std::size_t next_fresh = shared ? fresh[b] : 3 * b * kBlock;
    for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i) {
      auto* t = static_cast<TopoTriangle*>(ts[i]);
      auto* tex = textured ? static_cast<TexCorners*>(texs[i]) : nullptr;
      auto* cell = static_cast<TriCell*>(cells[i]);
      auto* rec = static_cast<TriRecord*>(recs[i]);
      std::memset(static_cast<void*>(t), 0, sizeof(TopoTriangle));
      init_triangle(t);
      unsigned own = 7;
      for (int c = 0; c < 3; ++c) {
        if (MeshVertex* on = shared ? shared[3 * i + static_cast<std::size_t>(c)] : nullptr) {
          std::atomic_ref<int32_t>(on->refs).fetch_add(1, std::memory_order_relaxed);
          t->v[c] = on;
          own &= ~(1u << c);
          continue;
        }
        auto* v = static_cast<MeshVertex*>(vs[next_fresh++]);
        std::memset(static_cast<void*>(v), 0, sizeof(MeshVertex));
        v->refs = 1;
        t->v[c] = v;
      }
      if (tex) std::memset(static_cast<void*>(tex), 0, sizeof(TexCorners));
      fill_from_record(t, tex, face_at(i), texture, own);
      std::memset(static_cast<void*>(cell), 0, sizeof(TriCell));
      std::memset(static_cast<void*>(rec), 0, sizeof(TriRecord));
      trirec_init(rec);
      cell->tri = tri_addref(rec);
      cell->next = i == 0 ? head : static_cast<TriCell*>(cells[i - 1]);
      box_add_toptri(t, box);
      join_added(rec, t, set_number, first_id + static_cast<int32_t>(i) + 1, widen);
    }
  });
  *list = static_cast<TriCell*>(cells[n - 1]);
  *id_counter = first_id + static_cast<int32_t>(n);
  for (float* to : {box_a, box_b})
    for (std::size_t b = 0; to && b < blocks; ++b)
      for (int a = 0; a < 3; ++a) {
        const float* box = &block_box[6 * b];
        if (box[a] < to[a]) to[a] = box[a];
        if (box[a + 3] > to[a + 3]) to[a + 3] = box[a + 3];
      }
  return 1;
}

}  // namespace

int mesh_add_record_triangles(TriCell** list, float* box, int32_t* id_counter, int* err,
                              MeshContext* ctx, const int32_t* model, int32_t* set_counter) {
  int32_t running = 0;
  if (set_counter)
    running = *set_counter;
  else
    *id_counter = 0;
  bool ok = true;
  if (model) {
    rec_for_each_child(model, [&](const int32_t* child) {
      ++running;
      if (rec_subtype(child) != POLYHD) return true;
      int32_t texture = get_record_word35(child);
      int32_t set = get_record_word34(child);
      rec_for_each_child(child, [&](const int32_t* face) {
        if (rec_subtype(face) != FACE || !face_readable(face)) return true;
        ok = mesh_add_triangle(face, texture, list, box, nullptr, id_counter, set, err, ctx) != 0;
        return ok;
      });
      return ok;
    });
  }
  if (!ok) return 0;
  box_widen(box, 2.0 * 1.415 * static_cast<double>(point_tolerance));
  if (set_counter) *set_counter = running;
  return 1;
}

void trirec_init(TriRecord* rec) {
  box_init_empty(rec->box);
  rec->refs = 0;
  rec->stamp = 0;
  rec->topo = nullptr;
}

int trirec_new(TriRecord** out, MeshContext*) {
  TriRecord* r = pool_new<TriRecord>(POOL_RECORD);
  if (!r) return 0;
  trirec_init(r);
  *out = r;
  return 1;
}

// ---- References -------------------------------------------------------------

TriRecord* tri_addref(TriRecord* rec) {
  ++rec->refs;
  return rec;
}

TopoTriangle* toptri_addref(TopoTriangle* t) {
  ++t->refs;
  return t;
}

MeshVertex* vertex_addref(MeshVertex* v) {
  ++v->refs;
  return v;
}

void tri_release(TriRecord* rec, MeshContext* ctx) {
  if (!rec || rec->refs == 0) return;
  if (--rec->refs != 0) return;
  int r = (ctx && ctx->release_cb) ? ctx->release_cb(ctx->cb_data, rec) : 3;
  if (r == 1 || r == 3) mesh_pool_free(POOL_RECORD, rec);
}

int trirec_release_topo(void*, TriRecord* rec) {
  TopoTriangle* t = rec->topo;
  if (t) {
    // A triangle that outlives this record must not keep pointing at it.
    if (t->rec == rec) t->rec = nullptr;
    rec->topo = nullptr;
    toptri_release(t);
  }
  return 1;
}

void toptri_release(TopoTriangle* t) {
  if (--t->refs != 0) return;
  for (int i = 0; i < 3; ++i) {
    if (t->v[i]) vertex_release(t->v[i]);
    t->v[i] = nullptr;
  }
  toptri_detach_cuts(t);
  t->rec = nullptr;
  toptri_detach_neighbours(t);
  free_triangle_memory(t);
}

void vertex_release(MeshVertex* v) {
  if (v->refs <= 0) return;
  if (--v->refs == 0) mesh_pool_free(POOL_VERTEX, v);
}

void toptri_detach_neighbour(TopoTriangle* t, int i) {
  using Slot = std::atomic_ref<TopoTriangle*>;
  TopoTriangle* n = Slot(t->nb[i]).load(std::memory_order_relaxed);
  if (!n) return;
  clear_slots_pointing_to(n, t);
  Slot(t->nb[i]).store(nullptr, std::memory_order_relaxed);
}

void toptri_detach_neighbours(TopoTriangle* t) {
  for (int i = 0; i < 3; ++i) toptri_detach_neighbour(t, i);
}

void* toptri_edge_cuts(const TopoTriangle* t) {
  CutLinks& c = cut_links();
  if (c.linked.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> hold(c.lock);
  auto it = c.blocks.find(t);
  return it == c.blocks.end() ? nullptr : it->second;
}

void toptri_set_edge_cuts(TopoTriangle* t, void* cuts) {
  if (!cuts) {
    toptri_detach_cuts(t);
    return;
  }
  CutLinks& c = cut_links();
  std::lock_guard<std::mutex> hold(c.lock);
  c.blocks[t] = cuts;
  c.linked.store(c.blocks.size(), std::memory_order_release);
}

void toptri_detach_cuts(TopoTriangle* t) {
  CutLinks& c = cut_links();
  if (c.linked.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> hold(c.lock);
  c.blocks.erase(t);
  c.linked.store(c.blocks.size(), std::memory_order_release);
}

void toptri_clear_all_cuts() {
  CutLinks& c = cut_links();
  if (c.linked.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> hold(c.lock);
  c.blocks.clear();
  c.linked.store(0, std::memory_order_release);
}

void mesh_remove_triangle(TriRecord* rec, MeshContext* ctx) {
  if (rec->topo) {
    toptri_detach_neighbours(rec->topo);
    toptri_detach_cuts(rec->topo);
  }
  tree_remove_triangle(rec, ctx);
}

void toptri_unlink_record(TopoTriangle* t, MeshContext* ctx) {
  toptri_detach_neighbours(t);
  toptri_detach_cuts(t);
  TriRecord* rec = t->rec;
  if (!rec) return;
  tri_addref(rec);
  t->rec = nullptr;
  tree_remove_triangle(rec, ctx);
  tri_release(rec, ctx);
}

// ---- Side fields ------------------------------------------------------------
//
// Colours, texture block, file index and set number live in tables beside the
// triangles, keyed by the triangle's address / sizeof(TopoTriangle): two
// triangles that exist at once never share a key, as their bytes cannot
// overlap. A table page of kSideSlots slots is made, holding initial values,
// the first time one of its slots takes another value, from any thread; a slot
// without a page reads as initial, so meshes that never set these fields pay
// nothing. Freeing a triangle puts its slots back to initial; releasing the
// triangle pool drops the pages.

std::atomic<std::size_t> toptri_tex_pages{0};

namespace {

constexpr unsigned kSlotBits = 12, kMidBits = 16, kTopBits = 16;
constexpr std::size_t kSideSlots = std::size_t{1} << kSlotBits;
constexpr std::size_t kMidSize = std::size_t{1} << kMidBits;
constexpr std::size_t kTopSize = std::size_t{1} << kTopBits;

struct RgbSlot {
  CornerRgb w;
};
constexpr RgbSlot kInitialRgb{{TOPTRI_DEFAULT_RGB, TOPTRI_DEFAULT_RGB, TOPTRI_DEFAULT_RGB}};

// Zero-initialised static storage: a table that is never written costs no
// memory. Pages counts the pages made.
template <class T, std::atomic<std::size_t>* Pages>
class SideTable {
 public:
  // t's slot when its page exists, else null.
  T* find(const TopoTriangle* t) {
    const Key k = key(t);
    T** mid = std::atomic_ref<T**>(top_[k.top]).load(std::memory_order_acquire);
    if (!mid) return nullptr;
    T* page = std::atomic_ref<T*>(mid[k.mid]).load(std::memory_order_acquire);
    return page ? page + k.slot : nullptr;
  }

  // t's slot; a missing page is made with every slot initial.
  T* slot(const TopoTriangle* t, const T& initial) {
    const Key k = key(t);
    T** mid = std::atomic_ref<T**>(top_[k.top]).load(std::memory_order_acquire);
    if (!mid) {
      auto* fresh = static_cast<T**>(std::calloc(kMidSize, sizeof(T*)));
      if (!fresh) throw std::bad_alloc();
      mid = publish(top_[k.top], fresh);
    }
    T* page = std::atomic_ref<T*>(mid[k.mid]).load(std::memory_order_acquire);
    if (!page) {
      auto* fresh = static_cast<T*>(std::malloc(kSideSlots * sizeof(T)));
      if (!fresh) throw std::bad_alloc();
      std::fill_n(fresh, kSideSlots, initial);
      page = publish(mid[k.mid], fresh);
      if (page == fresh) Pages->fetch_add(1, std::memory_order_relaxed);
    }
    return page + k.slot;
  }

  // Puts the slots of n triangles side by side from first back to initial
  // where their pages exist.
  template <class Put>
  void clear_range(const TopoTriangle* first, std::size_t n, const Put& put) {
    if (n == 0 || Pages->load(std::memory_order_relaxed) == 0) return;
    // Triangles side by side have consecutive keys.
    std::uintptr_t k = reinterpret_cast<std::uintptr_t>(first) / sizeof(TopoTriangle);
    const std::uintptr_t end = k + n;
    while (k < end) {
      const std::uintptr_t page_end = std::min(end, (k | (kSideSlots - 1)) + 1);
      const std::uintptr_t top = k >> (kSlotBits + kMidBits);
      if (top >= kTopSize) std::abort();
      T** mid = std::atomic_ref<T**>(top_[top]).load(std::memory_order_acquire);
      T* page = mid ? std::atomic_ref<T*>(mid[(k >> kSlotBits) & (kMidSize - 1)]).load(std::memory_order_acquire)
                    : nullptr;
      if (page)
        for (std::uintptr_t j = k; j < page_end; ++j) put(page[j & (kSideSlots - 1)]);
      k = page_end;
    }
  }

  // Frees every page; no triangle may be in use by another thread.
  void release() {
    if (Pages->load(std::memory_order_relaxed) == 0) return;
    for (std::size_t i = 0; i < kTopSize; ++i) {
      T** mid = top_[i];
      if (!mid) continue;
      for (std::size_t j = 0; j < kMidSize; ++j) std::free(mid[j]);
      std::free(mid);
      top_[i] = nullptr;
    }
    Pages->store(0, std::memory_order_relaxed);
  }

 private:
  struct Key {
    std::size_t top, mid, slot;
  };

  static Key key(const TopoTriangle* t) {
    const std::uintptr_t n = reinterpret_cast<std::uintptr_t>(t) / sizeof(TopoTriangle);
    const std::uintptr_t top = n >> (kSlotBits + kMidBits);
    // 2^44 keys reach past 2^50 bytes, beyond any user address of the machines
    // the program runs on.
    if (top >= kTopSize) std::abort();
    return {static_cast<std::size_t>(top), static_cast<std::size_t>(n >> kSlotBits) & (kMidSize - 1),
            static_cast<std::size_t>(n) & (kSideSlots - 1)};
  }

  // Puts fresh into an empty entry; answers what the entry holds after.
  template <class P>
  static P* publish(P*& entry, P* fresh) {
    P* seen = nullptr;
    if (std::atomic_ref<P*>(entry).compare_exchange_strong(seen, fresh, std::memory_order_acq_rel,
                                                           std::memory_order_acquire))
      return fresh;
    std::free(fresh);
    return seen;
  }

  T** top_[kTopSize];
};

std::atomic<std::size_t> rgb_pages, out_index_pages, set_pages;
SideTable<RgbSlot, &rgb_pages> rgb_table;
SideTable<TexCorners*, &toptri_tex_pages> tex_table;
SideTable<int32_t, &out_index_pages> out_index_table;
SideTable<int32_t, &set_pages> set_table;

}  // namespace

const CornerRgb& toptri_rgb(const TopoTriangle* t) {
  const RgbSlot* s = rgb_table.find(t);
  return (s ? s : &kInitialRgb)->w;
}

void toptri_set_rgb(TopoTriangle* t, int corner, uint32_t word) {
  RgbSlot* s = rgb_table.find(t);
  if (!s) {
    if (word == TOPTRI_DEFAULT_RGB) return;
    s = rgb_table.slot(t, kInitialRgb);
  }
  s->w[corner] = word;
}

void toptri_move_rgb_channels(TopoTriangle* t, const int from[3]) {
  // Without a slot every corner holds the same initial word.
  RgbSlot* s = rgb_table.find(t);
  if (!s) return;
  constexpr uint32_t kChannels = 0xFFFFFF00u;
  const RgbSlot old = *s;
  for (int p = 0; p < 3; ++p) s->w[p] = (old.w[p] & ~kChannels) | (old.w[from[p]] & kChannels);
}

void toptri_prefetch_rgb(const TopoTriangle* t) {
  if (rgb_pages.load(std::memory_order_relaxed) == 0) return;
  if (const RgbSlot* s = rgb_table.find(t)) __builtin_prefetch(s);
}

TexCorners* toptri_tex_lookup(const TopoTriangle* t) {
  TexCorners* const* s = tex_table.find(t);
  return s ? *s : nullptr;
}

void toptri_set_tex(TopoTriangle* t, TexCorners* tex) {
  TexCorners** s = tex_table.find(t);
  if (!s) {
    if (!tex) return;
    s = tex_table.slot(t, nullptr);
  }
  *s = tex;
}

int32_t toptri_out_index(const TopoTriangle* t) {
  int32_t* s = out_index_table.find(t);
  return s ? std::atomic_ref<int32_t>(*s).load(std::memory_order_relaxed) : -1;
}

void toptri_set_out_index(TopoTriangle* t, int32_t index) {
  int32_t* s = out_index_table.find(t);
  if (!s) {
    if (index == -1) return;
    s = out_index_table.slot(t, -1);
  }
  std::atomic_ref<int32_t>(*s).store(index, std::memory_order_relaxed);
}

int32_t toptri_set_id(const TopoTriangle* t) {
  const int32_t* s = set_table.find(t);
  return s ? *s : 0;
}

void toptri_set_set_id(TopoTriangle* t, int32_t set) {
  int32_t* s = set_table.find(t);
  if (!s) {
    if (set == 0) return;
    s = set_table.slot(t, 0);
  }
  *s = set;
}

void toptri_clear_side_fields(TopoTriangle* t) {
  if (RgbSlot* s = rgb_table.find(t)) *s = kInitialRgb;
  if (TexCorners** s = tex_table.find(t)) *s = nullptr;
  if (int32_t* s = out_index_table.find(t)) std::atomic_ref<int32_t>(*s).store(-1, std::memory_order_relaxed);
  if (int32_t* s = set_table.find(t)) *s = 0;
}

void toptri_clear_side_fields_range(TopoTriangle* first, std::size_t n) {
  rgb_table.clear_range(first, n, [](RgbSlot& s) { s = kInitialRgb; });
  tex_table.clear_range(first, n, [](TexCorners*& s) { s = nullptr; });
  out_index_table.clear_range(
      first, n, [](int32_t& s) { std::atomic_ref<int32_t>(s).store(-1, std::memory_order_relaxed); });
  set_table.clear_range(first, n, [](int32_t& s) { s = 0; });
}

void toptri_discard(TopoTriangle* t) { free_triangle_memory(t); }

void toptri_release_side_tables() {
  rgb_table.release();
  tex_table.release();
  out_index_table.release();
  set_table.release();
}

// ---- Ids --------------------------------------------------------------------

int tri_assign_id(TriRecord* rec, int force, MeshContext* ctx) {
  if (!rec->topo) return 0;
  if (static_cast<int64_t>(ctx->last_id) < static_cast<int64_t>(ctx->tri_count))
    ctx->last_id = static_cast<int32_t>(ctx->tri_count);
  if (rec->topo->id == 0 || force) rec->topo->id = ++ctx->last_id;
  return 1;
}

// ---- Triangle lists ---------------------------------------------------------

int& trilist_release_at_once = g_mesh_kernel.trilist_release_at_once;

int tricell_init(TriCell* cell, int with_record, MeshContext* ctx) {
  cell->tri = nullptr;
  cell->next = nullptr;
  if (with_record) {
    TriRecord* r = nullptr;
    if (!trirec_new(&r, ctx)) return 0;
    cell->tri = tri_addref(r);
  }
  return 1;
}

TriCell* trilist_push(TriCell** list, int with_record, MeshContext* ctx) {
  TriCell* c = pool_new<TriCell>(POOL_CELL);
  if (!c) return nullptr;
  if (!tricell_init(c, with_record, ctx)) {
    mesh_pool_free(POOL_CELL, c);
    return nullptr;
  }
  c->next = *list;
  *list = c;
  return c;
}

void tricell_free(TriCell* cell, MeshContext* ctx) {
  if (!cell) return;
  if (cell->tri) tri_release(cell->tri, ctx);
  mesh_pool_free(POOL_CELL, cell);
}

namespace {

// From this many cells on, a list's cells go back at once.
constexpr std::size_t kRunCells = 16384;

// Frees up to limit cells of the list from c on, one after another; answers
// the first cell left.
TriCell* free_cells_one_by_one(TriCell* c, std::size_t limit, MeshContext* ctx) {
  // The records lie far apart: each is asked for some cells ahead, and its
  // triangle, which the last release reads, a few cells later.
  constexpr int kRecordAhead = 12, kTriangleAhead = 6;
  TriCell* far = c;
  TriCell* near = c;
  for (int k = 0; far && k < kRecordAhead; ++k, far = far->next)
    if (far->tri) __builtin_prefetch(far->tri, 1);
  for (int k = 0; near && k < kTriangleAhead; ++k, near = near->next)
    if (near->tri) __builtin_prefetch(near->tri->topo);
  for (std::size_t done = 0; c && done < limit; ++done) {
    TriCell* n = c->next;
    if (far) {
      if (far->tri) __builtin_prefetch(far->tri, 1);
      far = far->next;
    }
    if (near) {
      if (near->tri) __builtin_prefetch(near->tri->topo);
      near = near->next;
    }
    tricell_free(c, ctx);
    c = n;
  }
  return c;
}

// One reference of each cell's record dropped on all cores; false, with
// every count as it was, when a record would be released (or holds none).
bool drop_references_at_once(TriCell* const* cells, std::size_t n) {
  using Range = tbb::blocked_range<std::size_t>;
  constexpr std::size_t kGrain = 8192;
  std::atomic<bool> low{false};
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    bool mine = false;
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (TriRecord* rec = cells[k]->tri)
        mine |= std::atomic_ref<int32_t>(rec->refs).fetch_sub(1, std::memory_order_relaxed) <= 1;
    if (mine) low.store(true, std::memory_order_relaxed);
  });
  if (!low.load()) return true;
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (TriRecord* rec = cells[k]->tri)
        std::atomic_ref<int32_t>(rec->refs).fetch_add(1, std::memory_order_relaxed);
  });
  return false;
}

// The cells, their records and triangles and the vertices whose last corner
// is theirs freed on all cores, when each cell's record (if any) is held by
// that cell alone and goes with its triangle (if any), held by that record
// alone, through trirec_release_topo: each pool takes its objects back in the
// order tricell_free of each cell in turn gives them, a vertex at its last
// corner in that order. False, with nothing changed, otherwise.
bool release_alone_at_once(TriCell* const* cells, std::size_t n, const MeshContext* ctx) {
  // Each corner has its own number below 2^31.
  if (!ctx || ctx->release_cb != trirec_release_topo || n > static_cast<std::size_t>(INT32_MAX / 3) - 1) return false;
  using Range = tbb::blocked_range<std::size_t>;
  using Refs = std::atomic_ref<int32_t>;
  constexpr std::size_t kBlock = 8192;
  const auto corner_vertex = [cells](std::size_t k, int i) -> MeshVertex* {
    const TriRecord* rec = cells[k]->tri;
    return rec && rec->topo ? rec->topo->v[i] : nullptr;
  };
  // A record or triangle held elsewhere (a list the tree also holds) is
  // found reading alone, before a vertex count is touched.
  const bool held = tbb::parallel_reduce(
      Range(0, n, kBlock), false,
      [&](const Range& r, bool h) {
        for (std::size_t k = r.begin(); !h && k != r.end(); ++k) {
          const TriRecord* rec = cells[k]->tri;
          h = rec && (rec->refs != 1 || (rec->topo && rec->topo->refs != 1));
        }
        return h;
      },
      [](bool a, bool b) { return a || b; });
  if (held) return false;
  // All the room first (it may run out): nothing is changed before.
  enum { kVertex, kTex, kTriangle, kRecord, kKinds };
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  using Lists = std::array<std::vector<void*>, kKinds>;
  std::vector<Lists> local(blocks);
  for (Lists& l : local)
    for (int j = 0; j < kKinds; ++j) l[static_cast<std::size_t>(j)].reserve(j == kVertex ? 3 * kBlock : kBlock);
  // Per block and pool, the last object the blocks before it let go.
  std::vector<std::array<void*, kKinds>> before(blocks);
  // Each corner's reference dropped; when one was none, every reference
  // goes back.
  std::atomic<bool> alone{true};
  tbb::parallel_for(Range(0, n, kBlock), [&](const Range& r) {
    bool ok = true;
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      if (!cells[k]->tri) continue;
      for (int i = 0; i < 3; ++i)
        if (MeshVertex* v = corner_vertex(k, i)) ok = Refs(v->refs).fetch_sub(1, std::memory_order_relaxed) > 0 && ok;
    }
    if (!ok) alone.store(false, std::memory_order_relaxed);
  });
  if (!alone.load()) {
    tbb::parallel_for(Range(0, n, kBlock), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k)
        for (int i = 0; i < 3; ++i)
          if (MeshVertex* v = corner_vertex(k, i)) Refs(v->refs).fetch_add(1, std::memory_order_relaxed);
    });
    return false;
  }
  // A vertex left at 0 goes, and keeps -(its last corner's number + 1) until
  // it is listed.
  const auto mark = [](std::size_t k, int i) { return -static_cast<int32_t>(3 * k + static_cast<std::size_t>(i) + 1); };
  tbb::parallel_for(Range(0, n, kBlock), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      for (int i = 0; i < 3; ++i) {
        MeshVertex* v = corner_vertex(k, i);
        if (!v) continue;
        Refs refs(v->refs);
        const int32_t want = mark(k, i);
        int32_t seen = refs.load(std::memory_order_relaxed);
        while (seen <= 0 && seen > want && !refs.compare_exchange_weak(seen, want, std::memory_order_relaxed)) {
        }
      }
  });
  // Each block lets its objects go into lists of its own, in cell order.
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    Lists& out = local[b];
    for (std::size_t k = b * kBlock, end = std::min(n, k + kBlock); k < end; ++k) {
      TriRecord* rec = cells[k]->tri;
      if (!rec) continue;
      rec->refs = 0;
      if (TopoTriangle* t = rec->topo) {
        // As trirec_release_topo, then toptri_release, do.
        rec->topo = nullptr;
        --t->refs;
        for (int i = 0; i < 3; ++i) {
          MeshVertex* v = t->v[i];
          t->v[i] = nullptr;
          if (!v || Refs(v->refs).load(std::memory_order_relaxed) != mark(k, i)) continue;
          Refs(v->refs).store(0, std::memory_order_relaxed);
          out[kVertex].push_back(v);
        }
        toptri_detach_cuts(t);
        t->rec = nullptr;
        toptri_detach_neighbours(t);
        if (TexCorners* tex = toptri_tex(t)) out[kTex].push_back(tex);
        toptri_clear_side_fields(t);
        out[kTriangle].push_back(t);
      }
      out[kRecord].push_back(rec);
    }
  });
  // The blocks' lists one after another, pool by pool, chained as freeing
  // each in turn chains them (each object holds the one let go before it),
  // the links written on all cores.
  std::array<void*, kKinds> first{}, last{};
  std::array<std::size_t, kKinds> total{};
  for (std::size_t b = 0; b < blocks; ++b) {
    before[b] = last;
    for (std::size_t j = 0; j < kKinds; ++j) {
      const std::vector<void*>& objs = local[b][j];
      if (objs.empty()) continue;
      if (!first[j]) first[j] = objs.front();
      last[j] = objs.back();
      total[j] += objs.size();
    }
  }
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    for (std::size_t j = 0; j < kKinds; ++j) {
      const std::vector<void*>& objs = local[b][j];
      for (std::size_t k = 0; k < objs.size(); ++k) {
        void* held = k > 0 ? objs[k - 1] : before[b][j];
        if (held) std::memcpy(objs[k], &held, sizeof(void*));
      }
    }
  });
  const MeshPoolKind pools[kKinds] = {POOL_VERTEX, POOL_TEX, POOL_TRIANGLE, POOL_RECORD};
  for (std::size_t j = 0; j < kKinds; ++j) mesh_pool_free_chain(pools[j], first[j], last[j], total[j]);
  mesh_pool_free_run(POOL_CELL, cells, n);
  return true;
}

}  // namespace

std::size_t tricells_take_run(TriCell** out, std::size_t n, bool whole) {
  const std::size_t got = n ? mesh_pool_take_run(POOL_CELL, n, out) : 0;
  if (!whole || got == n) return got;
  for (std::size_t k = got; k-- > 0;) mesh_pool_free(POOL_CELL, out[k]);
  return 0;
}

void trilist_push_run(TriCell** list, TriCell* const* cells, std::size_t n, TriRecord* const* recs,
                      bool last_first, const uint32_t* stamp, std::size_t grain) {
  if (n == 0) return;
  TriCell* const head = *list;
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, n, std::max<std::size_t>(grain, 1)), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      TriRecord* rec = recs[last_first ? n - 1 - k : k];
      TriCell* c = cells[k];
      c->tri = rec ? tri_addref(rec) : nullptr;
      c->next = k > 0 ? cells[k - 1] : head;
      if (rec && stamp) rec->stamp = *stamp;
    }
  });
  *list = cells[n - 1];
}

void tricells_free_run(TriCell* const* cells, std::size_t n, MeshContext* ctx) {
  if (n >= kRunCells) {
    bool done = false;
    try {
      tbb::this_task_arena::isolate([&] {
        if (trilist_release_at_once && release_alone_at_once(cells, n, ctx)) {
          done = true;
        } else if (drop_references_at_once(cells, n)) {
          mesh_pool_free_run(POOL_CELL, cells, n);
          done = true;
        }
      });
    } catch (const std::bad_alloc&) {
      // Thrown before anything changed.
    }
    if (done) return;
  }
  constexpr std::size_t kAhead = 12;
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n && cells[k + kAhead]->tri) __builtin_prefetch(cells[k + kAhead]->tri, 1);
    tricell_free(cells[k], ctx);
  }
}

void trilist_free(TriCell** list, MeshContext* ctx) {
  TriCell* c = *list;
  *list = nullptr;
  c = free_cells_one_by_one(c, kRunCells, ctx);
  if (!c) return;
  // A long list: the rest gathered and let go at once.
  std::vector<TriCell*> rest;
  try {
    for (TriCell* d = c; d; d = d->next) rest.push_back(d);
  } catch (const std::bad_alloc&) {
    free_cells_one_by_one(c, SIZE_MAX, ctx);
    return;
  }
  tricells_free_run(rest.data(), rest.size(), ctx);
}

void trilist_drop_first(TriCell** list, int* count, MeshContext* ctx) {
  TriCell* c = *list;
  if (!c) return;
  *list = c->next;
  if (count) --*count;
  tricell_free(c, ctx);
}

void trilist_unlink_cell(TreeNode* node, TriCell** list, int* count, TriCell* cell) {
  for (TriCell** p = list; *p; p = &(*p)->next) {
    if (*p != cell) continue;
    *p = cell->next;
    cell->next = nullptr;
    if (node && node->count > 0) --node->count;
    if (count) --*count;
    return;
  }
}

void trilist_remove_cell(TreeNode* node, TriCell** list, int* count, TriCell* cell,
                         MeshContext* ctx) {
  for (TriCell** p = list; *p; p = &(*p)->next) {
    if (*p != cell) continue;
    *p = cell->next;
    if (node && node->count > 0) --node->count;
    if (count) --*count;
    tricell_free(cell, ctx);
    return;
  }
}

int trilist_copy(const TriCell* list, int* count, TriCell** out, int* err, MeshContext* ctx) {
  for (const TriCell* c = list; c; c = c->next) {
    TriCell* n = trilist_push(out, 0, ctx);
    if (!n) {
      set_err(err);
      return 0;
    }
    if (c->tri) n->tri = tri_addref(c->tri);
    if (count) ++*count;
  }
  return 1;
}

int trilist_clone(const TriCell* list, int* count, TriCell** out, int* err, MeshContext* ctx) {
  for (const TriCell* c = list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    if (count) ++*count;
    TriCell* n = trilist_push(out, 1, ctx);
    if (!n) {
      set_err(err);
      return 0;
    }
    TopoTriangle* copy = nullptr;
    if (!toptri_copy(c->tri->topo, &copy, err)) return 0;
    n->tri->topo = toptri_addref(copy);
    copy->rec = n->tri;
  }
  return 1;
}

TriCell* trilist_push_topo(TopoTriangle* t, int* count, TriCell** list, int* err,
                           MeshContext* ctx) {
  if (count) ++*count;
  TriCell* c = trilist_push(list, 1, ctx);
  if (!c) {
    set_err(err);
    return nullptr;
  }
  c->tri->topo = toptri_addref(t);
  t->rec = c->tri;
  return c;
}

int trirec_duplicate_into_tree(TriRecord* rec, MeshContext* ctx, int* err) {
  TopoTriangle* t = rec->topo;
  TriRecord* n = nullptr;
  if (!t || !trirec_new(&n, ctx)) {
    if (t) set_err(err);
    return 0;
  }
  *n = *rec;
  n->refs = 0;
  n->topo = toptri_addref(t);
  t->rec = n;
  toptri_box(t, n->box);
  box_widen(n->box, point_tolerance);
  tri_assign_id(n, 0, ctx);
  int inserted = 0;
  if (!tree_insert_triangle(n, &inserted, ctx)) {
    set_err(err);
    return 0;
  }
  if (!inserted) {
    // Refused: the triangle goes back to the record it was copied from, which
    // still holds its reference, and the new record is released.
    t->rec = rec;
    tri_addref(n);
    tri_release(n, ctx);
  }
  return 1;
}

int trilist_length(const TriCell* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

int trilist_filter_box(const float* box, const TriCell* list, int* count, TriCell** out,
                       int* err, MeshContext* ctx) {
  for (const TriCell* c = list; c; c = c->next) {
    if (!c->tri || !box_overlaps_inline(c->tri->box, box, 3)) continue;
    TriCell* n = trilist_push(out, 0, ctx);
    if (!n) {
      set_err(err);
      return 0;
    }
    n->tri = tri_addref(c->tri);
    if (count) ++*count;
  }
  return 1;
}

// ---- Plain cell lists -------------------------------------------------------

void cell_append(PlainCell** list, int32_t* counter, PlainCell* cell) {
  cell->next = nullptr;
  if (!*list) {
    *list = cell;
    if (counter) *counter = 1;
    return;
  }
  PlainCell* p = *list;
  while (p->next) p = p->next;
  p->next = cell;
  if (counter) ++*counter;
}

void cell_append_tail(PlainCell** list, int32_t* count, PlainCell** tail, PlainCell* cell) {
  cell->next = nullptr;
  if (!*list) {
    *list = cell;
  } else {
    PlainCell* t = *tail;
    if (!t) {
      t = *list;
      while (t->next) t = t->next;
    }
    t->next = cell;
  }
  *tail = cell;
  if (count) ++*count;
}

PlainCell* cell_pop(PlainCell** list, int32_t* count) {
  PlainCell* c = *list;
  if (!c) return nullptr;
  *list = c->next;
  c->next = nullptr;
  if (count) --*count;
  return c;
}

void cell_move_head(PlainCell** from, int32_t* from_count, PlainCell** to, int32_t* to_count) {
  PlainCell* c = cell_pop(from, from_count);
  if (!c) return;
  c->next = *to;
  *to = c;
  if (to_count) ++*to_count;
}

PlainCell* cell_remove_value(PlainCell** list, int32_t* counter, const void* value) {
  for (PlainCell** p = list; *p; p = &(*p)->next) {
    if ((*p)->value != value) continue;
    PlainCell* c = *p;
    *p = c->next;
    c->next = nullptr;
    if (counter) --*counter;
    return c;
  }
  return nullptr;
}

void cell_move_all(PlainCell** from, int32_t* counter, PlainCell** to) {
  int32_t moved = 0;
  for (PlainCell* c = *from; c; c = c->next) ++moved;
  if (!*from) return;
  PlainCell** end = to;
  while (*end) end = &(*end)->next;
  *end = *from;
  *from = nullptr;
  if (counter) *counter += moved;
}

void cell_move_all_tail(PlainCell** from, int32_t* count, PlainCell** to) {
  cell_move_all(from, count, to);
}

int intlist_contains(int32_t key, const IntCell* list) {
  for (; list; list = list->next)
    if (list->key == key) return 1;
  return 0;
}

int celllist_has_edge(const PlainCell* list, const float* a, const float* b) {
  for (; list; list = list->next) {
    const auto* t = static_cast<const TopoTriangle*>(list->value);
    if (t && t->v[0] && t->v[1] && t->v[2] && triangle_has_edge_near(t, a, b)) return 1;
  }
  return 0;
}

// ---- List sets --------------------------------------------------------------

int trilistset_reset(TriListSet** set, MeshContext* ctx) {
  if (!*set) {
    *set = pool_new<TriListSet>(POOL_LIST_SET);
    return *set ? 1 : 0;
  }
  trilist_free(&(*set)->list, ctx);
  (*set)->count = 0;
  return 1;
}

TriListSet* trilistset_push(TriListSet** chain, MeshContext*) {
  TriListSet* s = pool_new<TriListSet>(POOL_LIST_SET);
  if (!s) return nullptr;
  s->next = *chain;
  *chain = s;
  return s;
}

void trilistset_free_one(TriListSet* set, MeshContext* ctx) {
  if (!set) return;
  trilist_free(&set->list, ctx);
  mesh_pool_free(POOL_LIST_SET, set);
}

void trilistset_free_all(TriListSet** chain, MeshContext* ctx) {
  TriListSet* s = *chain;
  *chain = nullptr;
  while (s) {
    TriListSet* n = s->next;
    trilistset_free_one(s, ctx);
    s = n;
  }
}

void trilistset_remove(TriListSet** chain, TriListSet* set, MeshContext* ctx) {
  for (TriListSet** p = chain; *p; p = &(*p)->next) {
    if (*p != set) continue;
    *p = set->next;
    trilistset_free_one(set, ctx);
    return;
  }
}

// ---- Edge-error table -------------------------------------------------------

namespace {

// The next capacity of an array of old_n: by step, or by half once that is
// more, so that filling it costs no more than its size; 0 past INT32_MAX.
std::size_t grown_capacity(std::size_t old_n, std::size_t step) {
  const std::size_t n = old_n + std::max(step, old_n / 2);
  return n > static_cast<std::size_t>(INT32_MAX) ? 0 : n;
}

}  // namespace

int edge_errors_add_edge(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table,
                         EdgeErrorEntry** entry) {
  if (table->count >= table->capacity) {
    std::size_t old_n = static_cast<std::size_t>(table->capacity);
    const std::size_t new_n = grown_capacity(old_n, EDGE_ERRORS_GROW);
    if (new_n == 0 || !mesh_alloc_permitted()) return 0;
    void* p = mm_realloc(table->entries, old_n * sizeof(EdgeErrorEntry),
                         new_n * sizeof(EdgeErrorEntry));
    if (!p) return 0;
    table->entries = static_cast<EdgeErrorEntry*>(p);
    table->capacity = static_cast<int32_t>(new_n);
  }
  EdgeErrorEntry* e = &table->entries[table->count++];
  e->end_a = a;
  e->end_b = b;
  e->count = 0;
  e->capacity = 0;
  e->uses = nullptr;
  if (entry) *entry = e;
  return 1;
}

int edge_errors_find_edge(const MeshVertex* a, const MeshVertex* b, EdgeErrorTable* table,
                          EdgeErrorEntry** entry) {
  for (int32_t i = 0; i < table->count; ++i) {
    EdgeErrorEntry* e = &table->entries[i];
    if ((e->end_a == a && e->end_b == b) || (e->end_a == b && e->end_b == a)) {
      if (entry) *entry = e;
      return 1;
    }
  }
  return 0;
}

int edge_errors_find_or_add(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table,
                            EdgeErrorEntry** entry) {
  if (edge_errors_find_edge(a, b, table, entry)) return 1;
  return edge_errors_add_edge(a, b, table, entry);
}

int edge_entry_new_use(EdgeErrorEntry* entry, EdgeUse** use) {
  if (entry->count >= entry->capacity) {
    std::size_t old_n = static_cast<std::size_t>(entry->capacity);
    const std::size_t new_n = grown_capacity(old_n, EDGE_USES_GROW);
    if (new_n == 0 || !mesh_alloc_permitted()) return 0;
    void* p = mm_realloc(entry->uses, old_n * sizeof(EdgeUse), new_n * sizeof(EdgeUse));
    if (!p) return 0;
    entry->uses = static_cast<EdgeUse*>(p);
    entry->capacity = static_cast<int32_t>(new_n);
  }
  EdgeUse* u = &entry->uses[entry->count++];
  u->edge = 0;
  u->tri = nullptr;
  if (use) *use = u;
  return 1;
}

int edge_entry_add_use(EdgeErrorEntry* entry, TriRecord* rec, int32_t edge, EdgeUse** use) {
  EdgeUse* u = nullptr;
  if (!edge_entry_new_use(entry, &u)) return 0;
  u->edge = edge;
  u->tri = tri_addref(rec);
  if (use) *use = u;
  return 1;
}

int edge_entry_has_tri(const EdgeErrorEntry* entry, const TriRecord* rec) {
  for (int32_t i = 0; i < entry->count; ++i)
    if (entry->uses[i].tri == rec) return 1;
  return 0;
}

int edge_errors_note(MeshVertex* a, MeshVertex* b, TriRecord* rec, int32_t edge,
                     EdgeErrorTable* table) {
  EdgeErrorEntry* e = nullptr;
  if (!edge_errors_find_or_add(a, b, table, &e)) return 0;
  if (edge_entry_has_tri(e, rec)) return 1;
  return edge_entry_add_use(e, rec, edge, nullptr);
}

void edge_errors_free(EdgeErrorTable* table, MeshContext* ctx) {
  for (int32_t i = 0; i < table->count; ++i) {
    EdgeErrorEntry* e = &table->entries[i];
    for (int32_t j = 0; j < e->count; ++j) {
      TriRecord* r = e->uses[j].tri;
      if (!r) continue;
      TopoTriangle* t = r->topo;
      if (t) {
        toptri_clear_bit(t, TRI_BIT_MULTI_EDGE);
        toptri_clear_bit(t, TRI_BIT_MULTI_EDGE_IN_SHELL);
        int b = edge_of_vertices(t, e->end_a, e->end_b);
        if (b >= 0) toptri_detach_neighbour(t, b);
      }
      tri_release(r, ctx);
    }
    mm_free(e->uses);
  }
  mm_free(table->entries);
  table->entries = nullptr;
  table->count = 0;
  table->capacity = 0;
}

// ---- Pointer queue ----------------------------------------------------------

namespace {

TriQueueCell* queue_cell(void* p) {
  TriQueueCell* c = pool_new<TriQueueCell>(POOL_QUEUE_CELL);
  if (c) c->data = p;
  return c;
}

void free_queue_cell(TriQueueCell* c) {
  if (c->aux) mesh_free(c->aux, 0, nullptr);
  mesh_pool_free(POOL_QUEUE_CELL, c);
}

}  // namespace

int triqueue_new(TriQueue** out) {
  auto* q = static_cast<TriQueue*>(mesh_alloc(sizeof(TriQueue), nullptr));
  if (!q) return 0;
  *out = q;
  return 1;
}

int triqueue_push_back(TriQueue* q, void* p) {
  TriQueueCell* c = queue_cell(p);
  if (!c) return 0;
  if (q->tail)
    q->tail->next = c;
  else
    q->head = c;
  q->tail = c;
  ++q->count;
  return 1;
}

int triqueue_push_front(TriQueue* q, void* p) {
  TriQueueCell* c = queue_cell(p);
  if (!c) return 0;
  c->next = q->head;
  q->head = c;
  if (!q->tail) q->tail = c;
  ++q->count;
  return 1;
}

void* triqueue_pop_front(TriQueue* q) {
  TriQueueCell* c = q->head;
  if (!c) return nullptr;
  q->head = c->next;
  if (!q->head) q->tail = nullptr;
  if (q->cursor == c) q->cursor = nullptr;
  --q->count;
  void* p = c->data;
  free_queue_cell(c);
  return p;
}

void triqueue_clear(TriQueue* q) {
  while (q->head) triqueue_pop_front(q);
}

void triqueue_free(TriQueue* q) {
  if (!q) return;
  triqueue_clear(q);
  mesh_free(q, sizeof(TriQueue), nullptr);
}

void* triqueue_first(TriQueue* q) {
  q->cursor = q->head;
  return q->cursor ? q->cursor->data : nullptr;
}

void* triqueue_next(TriQueue* q) {
  if (!q->cursor) return nullptr;
  q->cursor = q->cursor->next;
  return q->cursor ? q->cursor->data : nullptr;
}

int triqueue_remove(TriQueue* q, const void* p) {
  TriQueueCell* prev = nullptr;
  for (TriQueueCell* c = q->head; c; prev = c, c = c->next) {
    if (c->data != p) continue;
    if (prev)
      prev->next = c->next;
    else
      q->head = c->next;
    if (q->tail == c) q->tail = prev;
    if (q->cursor == c) q->cursor = prev;
    --q->count;
    free_queue_cell(c);
    return 1;
  }
  return 0;
}

int triqueue_append_list(const PlainCell* list, TriQueue* q) {
  for (; list; list = list->next)
    if (!triqueue_push_back(q, list->value)) return 0;
  return 1;
}

// ---- Services of neighbouring modules ----------------------------------------

int toptri_compute_normal(TopoTriangle* t) {
  float a[3], b[3], n[3];
  vec3_sub(vertex_point(t->v[1]), vertex_point(t->v[0]), a);
  vec3_sub(vertex_point(t->v[2]), vertex_point(t->v[0]), b);
  vec3_cross(a, b, n);
  if (!vec3_normalize_checked(n)) return 0;
  t->normal[0] = n[0];
  t->normal[1] = n[1];
  t->normal[2] = n[2];
  toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
  return 1;
}

int toptri_has_error(const TopoTriangle* t) {
  static constexpr int bits[] = {TRI_BIT_DUPLICATE,  TRI_BIT_DUPLICATE_IN_SHELL,
                                 TRI_BIT_OVERLAP,    TRI_BIT_OVERLAP_IN_SHELL,
                                 TRI_BIT_INTERSECT,  TRI_BIT_INTERSECT_IN_SHELL,
                                 TRI_BIT_MULTI_EDGE, TRI_BIT_MULTI_EDGE_IN_SHELL};
  for (int b : bits)
    if (toptri_bit(t, b)) return 1;
  return 0;
}

int toptri_matches_kind(const TopoTriangle* t, int kind) {
  switch (kind) {
    case 0: return 0;
    case 1: return toptri_has_error(t);
    case 2:
      return toptri_bit(t, TRI_BIT_GAP) ? 1 : 0;
    case 3:
      return (toptri_has_error(t) || toptri_bit(t, TRI_BIT_GAP)) ? 1 : 0;
    default: return kind;
  }
}

int trirec_is_point_sized(TreeNode*, TriRecord* rec) {
  const TopoTriangle* t = rec ? rec->topo : nullptr;
  if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return 0;
  for (int i = 0; i < 3; ++i) {
    float a = vertex_point(t->v[0])[i], b = vertex_point(t->v[1])[i], c = vertex_point(t->v[2])[i];
    if (!(std::fabs(a - b) <= FLT_MIN && std::fabs(a - c) <= FLT_MIN && std::fabs(b - c) <= FLT_MIN))
      return 0;
  }
  return 1;
}

namespace {

// Whether t has a link the neighbour check would drop.
bool has_unsound_link(const TopoTriangle* t) {
  for (int i = 0; i < 3; ++i) {
    const TopoTriangle* n = t->nb[i];
    if (n && (!lists_neighbour(n, t) || edge_of_vertices(n, t->v[i], t->v[(i + 1) % 3]) < 0))
      return true;
  }
  return false;
}

// Whether a triangle of the leaves has a link the neighbour check would drop.
bool leaves_have_unsound_link(const std::vector<TreeNode*>& leaves) {
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, leaves.size(), 16), false,
      [&](const tbb::blocked_range<std::size_t>& r, bool found) {
        for (std::size_t k = r.begin(); k != r.end() && !found; ++k)
          for (const TriCell* c = leaves[k]->tris; c && !found; c = c->next) {
            const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
            if (t) found = has_unsound_link(t);
          }
        return found;
      },
      [](bool a, bool b) { return a || b; });
}

// Whether no triangle of a long list has a link the neighbour check would
// drop; false for a short list (checked one by one).
bool list_links_sound(const TriCell* list) {
  constexpr std::size_t kLong = 16384;
  std::vector<const TopoTriangle*> tris;
  try {
    for (const TriCell* c = list; c; c = c->next)
      if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (tris.size() < kLong) return false;
  return !tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, tris.size(), 4096), false,
      [&](const tbb::blocked_range<std::size_t>& r, bool found) {
        for (std::size_t k = r.begin(); k != r.end() && !found; ++k) found = has_unsound_link(tris[k]);
        return found;
      },
      [](bool a, bool b) { return a || b; });
}

bool g_fused_link_walk = true;

// Every record of the leaves stamped.
void stamp_leaves(const std::vector<TreeNode*>& leaves, uint32_t stamp) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves.size(), 16),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k)
                        for (TriCell* c = leaves[k]->tris; c; c = c->next)
                          if (c->tri)
                            std::atomic_ref<uint32_t>(c->tri->stamp)
                                .store(stamp, std::memory_order_relaxed);
                    });
}

// stamp_leaves and leaves_have_unsound_link in one walk: each record is
// stamped on the way, its triangle checked until a bad link turns up.
bool stamp_leaves_finding_unsound(const std::vector<TreeNode*>& leaves, uint32_t stamp) {
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, leaves.size(), 16), false,
      [&](const tbb::blocked_range<std::size_t>& r, bool found) {
        for (std::size_t k = r.begin(); k != r.end(); ++k)
          for (const TriCell* c = leaves[k]->tris; c; c = c->next) {
            if (!c->tri) continue;
            std::atomic_ref<uint32_t>(c->tri->stamp).store(stamp, std::memory_order_relaxed);
            if (!found && c->tri->topo) found = has_unsound_link(c->tri->topo);
          }
        return found;
      },
      [](bool a, bool b) { return a || b; });
}

}  // namespace

void trilist_check_set_fused(bool on) { g_fused_link_walk = on; }

int toptri_has_unsound_link(const TopoTriangle* t) { return t && has_unsound_link(t) ? 1 : 0; }

int tree_links_sound(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return 1;
  std::vector<TreeNode*> leaves;
  try {
    leaves = tree_leaves_in_order(ctx->tree);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return leaves_have_unsound_link(leaves) ? 0 : 1;
}

int trilist_check_neighbours(TriCell* list, MeshContext* ctx) {
  TriCell* own = nullptr;
  if (!list && ctx && ctx->tree) {
    // Sound links stay as they are: the walk then only stamps every record.
    std::vector<TreeNode*> leaves;
    try {
      leaves = tree_leaves_in_order(ctx->tree);
    } catch (const std::bad_alloc&) {
      leaves.clear();
    }
    if (!leaves.empty()) {
      const uint32_t stamp = ctx->visit_stamp + 1;
      if (g_fused_link_walk) {
        if (stamp_leaves_finding_unsound(leaves, stamp)) {
          // The collection below takes the records not stamped yet.
          stamp_leaves(leaves, stamp - 1);
        } else {
          ctx->visit_stamp = stamp;
          return 1;
        }
      } else if (!leaves_have_unsound_link(leaves)) {
        stamp_leaves(leaves, stamp);
        ctx->visit_stamp = stamp;
        return 1;
      }
    }

    ++ctx->visit_stamp;
    if (!tree_collect_all(ctx->tree, &own, nullptr, ctx)) {
      trilist_free(&own, ctx);
      return 0;
    }
    list = own;
  } else if (list_links_sound(list)) {
    return 1;
  }
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* n = t->nb[i];
      if (!n) continue;
      if (!lists_neighbour(n, t)) {
        t->nb[i] = nullptr;
      } else if (edge_of_vertices(n, t->v[i], t->v[(i + 1) % 3]) < 0) {
        clear_slots_pointing_to(n, t);
        t->nb[i] = nullptr;
      }
    }
  }
  trilist_free(&own, ctx);
  return 1;
}
