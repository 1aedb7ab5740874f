#include "mesh/reduce/reduce.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <numbers>
#include <vector>

#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/orient.h"
#include "mesh/tolerance.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

using Range = tbb::blocked_range<std::size_t>;
constexpr std::size_t kGrain = 1 << 13;
constexpr std::size_t kPollEvery = 1000;
constexpr double kValueTol = 1e-6;  // texture coordinates

// ---- Small vector helpers (double) -----------------------------------------------

struct V3 {
  double x, y, z;
};
V3 pos(const MeshVertex* v) { return {v->x, v->y, v->z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }

float distance(const MeshVertex* a, const MeshVertex* b) {
  return static_cast<float>(length(pos(a) - pos(b)));
}

int next3(int k) { return k == 2 ? 0 : k + 1; }
int prev3(int k) { return k == 0 ? 2 : k - 1; }

// The corner of a triangle known to hold v.
int fan_corner(const TopoTriangle* t, const MeshVertex* v) {
  return t->v[0] == v ? 0 : t->v[1] == v ? 1 : 2;
}

int corner_of(const TopoTriangle* t, const MeshVertex* v) {
  for (int k = 0; k < 3; ++k)
    if (t->v[k] == v) return k;
  return -1;
}

// The slot of u that links back to t across t's edge k (the same two
// vertices, either direction); -1 when there is none.
int back_slot(const TopoTriangle* t, int k, const TopoTriangle* u) {
  const MeshVertex* p = t->v[k];
  const MeshVertex* q = t->v[next3(k)];
  for (int m = 0; m < 3; ++m) {
    if (u->nb[m] != t) continue;
    const MeshVertex* r = u->v[m];
    const MeshVertex* s = u->v[next3(m)];
    if ((r == q && s == p) || (r == p && s == q)) return m;
  }
  return -1;
}

// Corner colour without the kept low byte.
uint32_t colour_at(const TopoTriangle* t, int k) { return toptri_rgb(t)[k] & 0xFFFFFF00u; }
int32_t texture_of(const TopoTriangle* t) { return toptri_tex(t) ? toptri_tex(t)->texture : -1; }

// The first two distinct values met.
struct Pair {
  uint32_t v[2] = {0, 0};
  int n = 0;
  // 1 when x was new and taken, 2 when x is a third distinct value.
  int add(uint32_t x) {
    if (n == 0) {
      v[n++] = x;
      return 1;
    }
    if (x == v[0] || (n == 2 && x == v[1])) return 0;
    if (n == 1) {
      v[n++] = x;
      return 1;
    }
    return 2;
  }
  bool same_two(const Pair& o) const {
    return n == 2 && o.n == 2 &&
           ((v[0] == o.v[0] && v[1] == o.v[1]) || (v[0] == o.v[1] && v[1] == o.v[0]));
  }
};

constexpr int8_t kUnknown = -2;

// Feature classes: -1 undetermined, 0 inside one region, 1 on a seam between
// two, 2 at a corner (three or more regions, or a sharp seam or border).
struct VertexInfo {
  int8_t border = -1;     // -1 not known yet, else 0 or 1
  int8_t cls = kUnknown;  // highest class of the kinds kept; kUnknown until computed
  int8_t kind_cls[3] = {-1, -1, -1};  // surface, texture, colour
};

// One mesh edge; the two triangles of an edge share it.
struct Edge {
  int32_t tri;      // owner: the edge runs from its corner slot (end a) to slot + 1 (end b)
  int32_t nb;       // triangle on the other side, -1 for none
  int8_t slot;
  int8_t nb_slot;
  uint8_t done;     // collapsed or removed
  float length;
  float start_length;
};

struct Fan {
  uint32_t offset;
  uint32_t size;
};

// Sort entry of an edge: its length's bits (a length is not negative) above
// its index. The records are made in triangle order, slot by slot, so equal
// lengths go by triangle id, then slot.
using SortKey = uint64_t;

// Where a collapse puts the merged vertex.
enum class Place { kMiddle, kAtA, kAtB };

class Reducer {
 public:
  Reducer(MeshContext* ctx, const ReduceParams& p) : ctx_(ctx), p_(p) {}
  ~Reducer() { trilist_free(&kept_, ctx_); }
  Reducer(const Reducer&) = delete;
  Reducer& operator=(const Reducer&) = delete;

  int run(ReduceStats* stats);

 private:
  bool progress(int percent);
  bool gather_triangles();
  bool index_vertices();
  void build_fans();
  bool make_edges();
  void refresh_planes(bool all);
  std::vector<SortKey> sorted_table() const;
  bool candidate(const Edge& e) const;
  int collapse_loop();
  // 1 collapsed, 0 refused, -1 out of memory.
  int try_collapse(int32_t e);
  bool finish();

  // Vertex fans and facts.
  int32_t* fan_begin(int32_t v) { return fan_store_.data() + fans_[static_cast<std::size_t>(v)].offset; }
  const int32_t* fan_begin(int32_t v) const {
    return fan_store_.data() + fans_[static_cast<std::size_t>(v)].offset;
  }
  uint32_t fan_size(int32_t v) const { return fans_[static_cast<std::size_t>(v)].size; }
  void fan_erase(int32_t v, int32_t tri);
  bool on_border(int32_t v);
  const VertexInfo& info(int32_t v);
  void classify(int32_t v, VertexInfo& in);
  bool sharp(int32_t v, int32_t count, const int32_t* ends, float angle) const;
  Pair seam_values(int kind, int32_t v) const;
  bool features_allow(int kind, int32_t ia, int32_t ib, bool ba, bool bb, const TopoTriangle* t,
                      int s, const TopoTriangle* n) const;
  bool link_condition(int32_t ia, int32_t ib, int32_t ti, int32_t ni, const MeshVertex* c,
                      const MeshVertex* d);
  bool geometry_allows(int32_t ia, int32_t ib, int32_t ti, int32_t ni, V3 m);
  void refill_edges_at(int32_t v);

  static int32_t idx(const TopoTriangle* t) { return t->mark; }
  bool live_neighbour(const TopoTriangle* t) const {
    return t != nullptr && t->mark >= 0 && static_cast<std::size_t>(t->mark) < tris_.size() &&
           tris_[static_cast<std::size_t>(t->mark)] == t && !dead_[static_cast<std::size_t>(t->mark)];
  }

  MeshContext* ctx_;
  const ReduceParams& p_;
  bool any_keep_ = false;
  double cos_change_ = 1.0;
  double tol_ = 0.0;

  std::vector<TriRecord*> recs_;
  TriCell* kept_ = nullptr;
  // Room for the end, taken before the first change (the end needs no other
  // memory than the new tree's).
  std::vector<TriRecord*> removed_;
  std::vector<std::array<float, 6>> old_boxes_;
  std::vector<TopoTriangle*> tris_;
  std::vector<uint8_t> dead_;
  std::vector<std::array<int32_t, 3>> tri_edge_;
  std::vector<Edge> edges_;
  std::vector<MeshVertex*> verts_;
  std::vector<Fan> fans_;
  std::vector<int32_t> fan_store_;
  std::vector<VertexInfo> info_;
  std::vector<uint32_t> seen_;  // per vertex: stamp of the link test
  uint32_t seen_stamp_ = 0;
  std::vector<int32_t> scratch_;
  int64_t alive_ = 0;
  int64_t candidates_ = 0;
  int64_t collapses_ = 0;
  int last_percent_ = -1;
};

// Reports the percentage and polls; a stop sets the program-wide stop flag.
bool Reducer::progress(int percent) {
  last_percent_ = percent;
  if (tool_progress(percent)) return true;
  progress_stop_flag = 1;
  return false;
}

// Every record of the tree once (in the tree's order), and every triangle
// once, in the order of the triangle ids (ties in the tree's order), each with
// its index in its scratch mark.
bool Reducer::gather_triangles() {
  recs_.reserve(ctx_->tri_count);
  const uint32_t stamp = ++ctx_->visit_stamp;
  tree_walk_leaves(ctx_->tree, nullptr, 0, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || r->stamp == stamp) continue;
      r->stamp = stamp;
      recs_.push_back(r);
    }
    return true;
  });
  if (recs_.size() > static_cast<std::size_t>(INT32_MAX / 3)) return false;
  // The list that carries the records over to the new tree, in the tree's
  // order; made now so that the end needs no memory but the new tree's.
  for (std::size_t i = recs_.size(); i-- > 0;) {
    TriCell* cell = trilist_push(&kept_, 0, ctx_);
    if (!cell) return false;
    cell->tri = tri_addref(recs_[i]);
  }
  removed_.reserve(recs_.size());
  old_boxes_.reserve(recs_.size());
  auto usable = [](const TriRecord* r) {
    const TopoTriangle* t = r->topo;
    return t && t->v[0] && t->v[1] && t->v[2];
  };
  std::vector<std::pair<int32_t, uint32_t>> order;
  order.reserve(recs_.size());
  for (std::size_t i = 0; i < recs_.size(); ++i)
    if (usable(recs_[i])) order.emplace_back(recs_[i]->topo->id, static_cast<uint32_t>(i));
  tbb::parallel_sort(order.begin(), order.end());
  // A triangle held by two records is taken once.
  tris_.reserve(order.size());
  dead_.assign(order.size(), 0);
  for (const auto& [id, i] : order) recs_[i]->topo->mark = -1;
  for (const auto& [id, i] : order) {
    TopoTriangle* t = recs_[i]->topo;
    if (t->mark != -1) continue;
    t->mark = static_cast<int32_t>(tris_.size());
    tris_.push_back(t);
  }
  alive_ = ctx_->tri_count;
  return true;
}

// Numbers the vertices in the order of their first corner (triangle order,
// then corner order); each vertex's index goes into its scratch mark.
bool Reducer::index_vertices() {
  const std::size_t n = tris_.size();
  auto mark = [](MeshVertex* v) { return std::atomic_ref<int32_t>(v->mark); };
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (MeshVertex* v : tris_[i]->v) mark(v).store(INT32_MAX, std::memory_order_relaxed);
  });
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (int k = 0; k < 3; ++k) {
        const auto corner = static_cast<int32_t>(3 * i + static_cast<std::size_t>(k));
        auto a = mark(tris_[i]->v[k]);
        int32_t seen = a.load(std::memory_order_relaxed);
        while (corner < seen && !a.compare_exchange_weak(seen, corner, std::memory_order_relaxed)) {
        }
      }
  });
  // first[c]: 1 when corner c names its vertex; then its running count.
  std::vector<int32_t> first(3 * n + 1, 0);
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (int k = 0; k < 3; ++k) {
        const std::size_t c = 3 * i + static_cast<std::size_t>(k);
        first[c] = tris_[i]->v[k]->mark == static_cast<int32_t>(c) ? 1 : 0;
      }
  });
  int32_t count = 0;
  for (std::size_t c = 0; c < 3 * n; ++c) {
    const int32_t f = first[c];
    first[c] = f ? count : -1;
    count += f;
  }
  verts_.resize(static_cast<std::size_t>(count));
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (int k = 0; k < 3; ++k) {
        const std::size_t c = 3 * i + static_cast<std::size_t>(k);
        if (first[c] >= 0) verts_[static_cast<std::size_t>(first[c])] = tris_[i]->v[k];
      }
  });
  tbb::parallel_for(Range(0, verts_.size(), kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) verts_[i]->mark = static_cast<int32_t>(i);
  });
  info_.assign(verts_.size(), VertexInfo{});
  seen_.assign(verts_.size(), 0);
  return true;
}

// Each vertex's triangles in triangle order, packed one fan after another.
void Reducer::build_fans() {
  const std::size_t n = tris_.size(), nv = verts_.size();
  std::vector<uint32_t> count(nv + 1, 0);
  auto counter = [&](int32_t v) { return std::atomic_ref<uint32_t>(count[static_cast<std::size_t>(v)]); };
  auto distinct = [](const TopoTriangle* t, int k) {
    return (k < 1 || t->v[k] != t->v[0]) && (k < 2 || t->v[k] != t->v[1]);
  };
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (int k = 0; k < 3; ++k)
        if (distinct(tris_[i], k)) counter(tris_[i]->v[k]->mark).fetch_add(1, std::memory_order_relaxed);
  });
  fans_.resize(nv);
  uint32_t offset = 0;
  for (std::size_t v = 0; v < nv; ++v) {
    fans_[v] = {offset, 0};
    offset += count[v];
  }
  // Room for the fans of the merged vertices, which are mostly smaller than
  // the two they replace.
  fan_store_.reserve(static_cast<std::size_t>(offset) * 2);
  fan_store_.resize(offset);
  std::vector<uint32_t> fill(nv, 0);
  auto filler = [&](int32_t v) { return std::atomic_ref<uint32_t>(fill[static_cast<std::size_t>(v)]); };
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (int k = 0; k < 3; ++k) {
        if (!distinct(tris_[i], k)) continue;
        const int32_t v = tris_[i]->v[k]->mark;
        const uint32_t at = filler(v).fetch_add(1, std::memory_order_relaxed);
        fan_store_[fans_[static_cast<std::size_t>(v)].offset + at] = static_cast<int32_t>(i);
      }
  });
  tbb::parallel_for(Range(0, nv, kGrain), [&](const Range& r) {
    for (std::size_t v = r.begin(); v != r.end(); ++v) {
      fans_[v].size = count[v];
      std::sort(fan_store_.begin() + fans_[v].offset, fan_store_.begin() + fans_[v].offset + count[v]);
    }
  });
}

// One record per edge, owned by the first of its triangles in triangle order;
// an edge whose neighbour does not link back belongs to each side alone.
bool Reducer::make_edges() {
  const std::size_t n = tris_.size();
  tri_edge_.assign(n, {-1, -1, -1});
  // Neighbour index and back slot of each triangle edge.
  auto neighbour = [&](std::size_t i, int k, int* back) -> int32_t {
    const TopoTriangle* t = tris_[i];
    const TopoTriangle* u = t->nb[k];
    *back = -1;
    if (!live_neighbour(u) || u == t) return -1;
    *back = back_slot(t, k, u);
    return *back >= 0 ? idx(u) : -1;
  };
  std::vector<uint32_t> owned(n + 1, 0);
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      uint32_t c = 0;
      for (int k = 0; k < 3; ++k) {
        int back = -1;
        const int32_t j = neighbour(i, k, &back);
        c += (j < 0 || static_cast<std::size_t>(j) > i) ? 1 : 0;
      }
      owned[i] = c;
    }
  });
  uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t c = owned[i];
    owned[i] = static_cast<uint32_t>(total);
    total += c;
  }
  if (total > static_cast<uint64_t>(INT32_MAX)) return false;
  edges_.resize(static_cast<std::size_t>(total));
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      uint32_t at = owned[i];
      TopoTriangle* t = tris_[i];
      for (int k = 0; k < 3; ++k) {
        int back = -1;
        const int32_t j = neighbour(i, k, &back);
        if (j >= 0 && static_cast<std::size_t>(j) < i) continue;
        const float len = distance(t->v[k], t->v[next3(k)]);
        edges_[at] = Edge{static_cast<int32_t>(i), j, static_cast<int8_t>(k),
                          static_cast<int8_t>(back), 0, len, len};
        tri_edge_[i][static_cast<std::size_t>(k)] = static_cast<int32_t>(at);
        if (j >= 0) tri_edge_[static_cast<std::size_t>(j)][static_cast<std::size_t>(back)] = static_cast<int32_t>(at);
        ++at;
      }
    }
  });
  return true;
}

// Planes of the triangles without a valid one (all of the live ones when asked).
void Reducer::refresh_planes(bool all) {
  tbb::parallel_for(Range(0, tris_.size(), kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      if (dead_[i]) continue;
      TopoTriangle* t = tris_[i];
      if (all || !toptri_bit(t, TRI_BIT_NORMAL_VALID))
        toptri_compute_plane(t, 1, nullptr, nullptr, ctx_);
    }
  });
}

std::vector<SortKey> Reducer::sorted_table() const {
  std::vector<SortKey> table(edges_.size());
  tbb::parallel_for(Range(0, edges_.size(), kGrain), [&](const Range& r) {
    for (std::size_t e = r.begin(); e != r.end(); ++e)
      table[e] = static_cast<uint64_t>(std::bit_cast<uint32_t>(edges_[e].length)) << 32 | e;
  });
  tbb::parallel_sort(table.begin(), table.end());
  return table;
}

bool Reducer::candidate(const Edge& e) const {
  switch (p_.method) {
    case REDUCE_MIN_EDGE_LENGTH:
      return e.length <= p_.min_edge_length;
    case REDUCE_MAX_TRIANGLES:
      return alive_ > p_.max_triangles;
    case REDUCE_MAX_DEVIATION:
    case REDUCE_CHECKS_ONLY:
      return true;
    default:
      return false;
  }
}

void Reducer::fan_erase(int32_t v, int32_t tri) {
  int32_t* f = fan_begin(v);
  const uint32_t n = fan_size(v);
  int32_t* end = std::remove(f, f + n, tri);
  fans_[static_cast<std::size_t>(v)].size = static_cast<uint32_t>(end - f);
}

// Some triangle at v has no neighbour across one of its two edges at v.
bool Reducer::on_border(int32_t v) {
  VertexInfo& in = info_[static_cast<std::size_t>(v)];
  if (in.border >= 0) return in.border != 0;
  const MeshVertex* mv = verts_[static_cast<std::size_t>(v)];
  bool border = false;
  const int32_t* f = fan_begin(v);
  for (uint32_t i = 0; i < fan_size(v) && !border; ++i) {
    const TopoTriangle* t = tris_[static_cast<std::size_t>(f[i])];
    const int k = fan_corner(t, mv);
    border = t->nb[k] == nullptr || t->nb[prev3(k)] == nullptr;
  }
  in.border = border ? 1 : 0;
  return border;
}

const VertexInfo& Reducer::info(int32_t v) {
  VertexInfo& in = info_[static_cast<std::size_t>(v)];
  if (in.cls == kUnknown) classify(v, in);
  return in;
}

// Whether the two edges from v to ends[0] and ends[1], both long enough, bend
// by more than 180 degrees less the angle.
bool Reducer::sharp(int32_t v, int32_t count, const int32_t* ends, float angle) const {
  if (!(angle > 1e-6f) || count != 2) return false;
  const V3 o = pos(verts_[static_cast<std::size_t>(v)]);
  const V3 d0 = pos(verts_[static_cast<std::size_t>(ends[0])]) - o;
  const V3 d1 = pos(verts_[static_cast<std::size_t>(ends[1])]) - o;
  const double l0 = length(d0), l1 = length(d1), min_len = 100.0 * tol_;
  if (!(l0 > min_len) || !(l1 > min_len)) return false;
  const double c = dot(d0, d1) / (l0 * l1);
  return c > std::cos(static_cast<double>(angle) * std::numbers::pi / 180.0);
}

// Feature classes of v, one per kept kind: surface regions (the triangles'
// shell numbers) and sharp open borders, texture seams, colour seams.
void Reducer::classify(int32_t v, VertexInfo& in) {
  const MeshVertex* mv = verts_[static_cast<std::size_t>(v)];
  const int32_t* f = fan_begin(v);
  const uint32_t n = fan_size(v);
  // Adds the other end of edge slot of t (corner k at v) to ends, once.
  auto note_end = [&](int32_t* ends, int32_t* count, const TopoTriangle* t, int k, int slot) {
    const MeshVertex* o = slot == k ? t->v[next3(k)] : t->v[prev3(k)];
    const int32_t w = o->mark;
    for (int32_t i = 0; i < *count; ++i)
      if (ends[i] == w) return;
    if (*count < 2) ends[(*count)++] = w;
  };
  int cls = -1;

  if (p_.keep_surface_edges) {
    const bool border = on_border(v);
    int32_t ends[2], count = 0;
    bool third = false;
    Pair regions;
    for (uint32_t i = 0; i < n; ++i) {
      const TopoTriangle* t = tris_[static_cast<std::size_t>(f[i])];
      third = regions.add(static_cast<uint32_t>(t->shell)) == 2 || third;
      if (!border) continue;
      const int k = fan_corner(t, mv);
      if (!t->nb[k]) note_end(ends, &count, t, k, k);
      if (!t->nb[prev3(k)]) note_end(ends, &count, t, k, prev3(k));
    }
    int c = regions.n - 1;
    if (third || (border && sharp(v, count, ends, p_.sharp_open_edge_angle))) c = 2;
    in.kind_cls[0] = static_cast<int8_t>(c);
    cls = std::max(cls, c);
  }
  if (p_.keep_texture_edges) {
    int32_t ends[2], count = 0;
    const TopoTriangle* ref = nullptr;
    int ref_k = 0, c = -1;
    for (uint32_t i = 0; i < n; ++i) {
      const TopoTriangle* t = tris_[static_cast<std::size_t>(f[i])];
      const int k = fan_corner(t, mv);
      if (!ref) {
        ref = t;
        ref_k = k;
        c = 0;
      } else if (c < 1 && texture_of(t) != texture_of(ref)) {
        c = 1;
      } else if (c < 1 && toptri_tex(t) && toptri_tex(ref)) {
        const double du = toptri_tex(t)->uv[2 * k] - toptri_tex(ref)->uv[2 * ref_k];
        const double dv = toptri_tex(t)->uv[2 * k + 1] - toptri_tex(ref)->uv[2 * ref_k + 1];
        if (std::sqrt(du * du + dv * dv) > kValueTol) c = 1;
      }
      for (int slot : {k, prev3(k)}) {
        const TopoTriangle* u = t->nb[slot];
        if (u && texture_of(u) != texture_of(t)) note_end(ends, &count, t, k, slot);
      }
    }
    if (c == 1 && sharp(v, count, ends, p_.sharp_texture_edge_angle)) c = 2;
    in.kind_cls[1] = static_cast<int8_t>(c);
    cls = std::max(cls, c);
  }
  if (p_.keep_colour_edges) {
    int32_t ends[2], count = 0;
    Pair colours;
    for (uint32_t i = 0; i < n; ++i) {
      const TopoTriangle* t = tris_[static_cast<std::size_t>(f[i])];
      const int k = fan_corner(t, mv);
      const uint32_t rgb = colour_at(t, k);
      colours.add(rgb);
      for (int slot : {k, prev3(k)}) {
        const TopoTriangle* u = t->nb[slot];
        if (!u) continue;
        const int uk = corner_of(u, mv);
        if (uk >= 0 && colour_at(u, uk) != rgb) note_end(ends, &count, t, k, slot);
      }
    }
    int c = colours.n - 1;
    if (c == 1 && sharp(v, count, ends, p_.sharp_colour_edge_angle)) c = 2;
    in.kind_cls[2] = static_cast<int8_t>(c);
    cls = std::max(cls, c);
  }
  in.cls = static_cast<int8_t>(cls);
}

// The first two regions, textures or colours (kind 0, 1, 2) met at v.
Pair Reducer::seam_values(int kind, int32_t v) const {
  const MeshVertex* mv = verts_[static_cast<std::size_t>(v)];
  const int32_t* f = fan_begin(v);
  Pair values;
  for (uint32_t i = 0; i < fan_size(v); ++i) {
    const TopoTriangle* t = tris_[static_cast<std::size_t>(f[i])];
    values.add(kind == 0   ? static_cast<uint32_t>(t->shell)
               : kind == 1 ? static_cast<uint32_t>(texture_of(t))
                           : colour_at(t, fan_corner(t, mv)));
  }
  return values;
}

// The seam rules of one kept kind (0 surface, 1 texture, 2 colour) for the
// edge of t at slot s from a (index ia) to b (ib) with the other triangle n.
bool Reducer::features_allow(int kind, int32_t ia, int32_t ib, bool ba, bool bb,
                             const TopoTriangle* t, int s, const TopoTriangle* n) const {
  const int ca = info_[static_cast<std::size_t>(ia)].kind_cls[kind];
  const int cb = info_[static_cast<std::size_t>(ib)].kind_cls[kind];
  if (kind == 1) {
    if (ca == 2 || cb == 2) return false;
  } else if ((ca == 2 && cb >= 1) || (cb == 2 && ca >= 1)) {
    return false;
  }
  if (ca == 1 && cb == 1) {
    // Only along the seam: the edge parts two regions, the same two at both ends.
    bool apart = true;
    if (n && kind == 0) {
      apart = t->shell != n->shell;
    } else if (n && kind == 1) {
      apart = texture_of(t) != texture_of(n);
    } else if (n) {
      const int nk = corner_of(n, t->v[s]);
      apart = nk < 0 || colour_at(t, s) != colour_at(n, nk);
    }
    return apart && seam_values(kind, ia).same_two(seam_values(kind, ib));
  }
  if (ca == 1 && cb == 0) return !bb;
  if (cb == 1 && ca == 0) return !ba;
  return true;
}

// The collapse keeps the mesh a surface: the two ends share no neighbour
// other than the far corners c and d of the edge's triangles, no other
// triangle holds both ends, and the collapse leaves no two triangles on the
// same three vertices.
bool Reducer::link_condition(int32_t ia, int32_t ib, int32_t ti, int32_t ni, const MeshVertex* c,
                             const MeshVertex* d) {
  const MeshVertex* a = verts_[static_cast<std::size_t>(ia)];
  const MeshVertex* b = verts_[static_cast<std::size_t>(ib)];
  if (++seen_stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    seen_stamp_ = 1;
  }
  const uint32_t stamp = seen_stamp_;
  bool cd_at_a = false, cd_at_b = false;
  const int32_t* fa = fan_begin(ia);
  for (uint32_t i = 0; i < fan_size(ia); ++i) {
    if (fa[i] == ti || fa[i] == ni) continue;
    const TopoTriangle* t = tris_[static_cast<std::size_t>(fa[i])];
    bool has_c = false, has_d = false;
    for (const MeshVertex* w : t->v) {
      if (w == b) return false;
      seen_[static_cast<std::size_t>(w->mark)] = stamp;
      has_c = has_c || w == c;
      has_d = has_d || w == d;
    }
    cd_at_a = cd_at_a || (has_c && has_d);
  }
  const int32_t* fb = fan_begin(ib);
  for (uint32_t i = 0; i < fan_size(ib); ++i) {
    if (fb[i] == ti || fb[i] == ni) continue;
    const TopoTriangle* t = tris_[static_cast<std::size_t>(fb[i])];
    bool has_c = false, has_d = false;
    for (const MeshVertex* w : t->v) {
      if (w == a) return false;
      if (w != b && w != c && w != d && seen_[static_cast<std::size_t>(w->mark)] == stamp)
        return false;
      has_c = has_c || w == c;
      has_d = has_d || w == d;
    }
    cd_at_b = cd_at_b || (has_c && has_d);
  }
  return !(c && d && cd_at_a && cd_at_b);
}

// The geometric checks with both ends moved to m, over every other triangle
// at a or b.
bool Reducer::geometry_allows(int32_t ia, int32_t ib, int32_t ti, int32_t ni, V3 m) {
  const bool growth = p_.method == REDUCE_MIN_EDGE_LENGTH;
  const bool deviation = p_.method == REDUCE_MAX_DEVIATION ||
                         (p_.method == REDUCE_MIN_EDGE_LENGTH && p_.deviation_check);
  const bool turn = p_.normal_change_check != 0;
  if (!growth && !deviation && !turn) return true;
  const double growth_base = static_cast<double>(p_.max_length_multiplier) * p_.min_edge_length;
  const MeshVertex* a = verts_[static_cast<std::size_t>(ia)];
  const MeshVertex* b = verts_[static_cast<std::size_t>(ib)];
  for (int32_t end : {ia, ib}) {
    const MeshVertex* ev = end == ia ? a : b;
    const int32_t* f = fan_begin(end);
    for (uint32_t i = 0; i < fan_size(end); ++i) {
      if (f[i] == ti || f[i] == ni) continue;
      const TopoTriangle* t = tris_[static_cast<std::size_t>(f[i])];
      const int k = fan_corner(t, ev);
      V3 q[3];
      for (int j = 0; j < 3; ++j) q[j] = j == k ? m : pos(t->v[j]);
      if (growth) {
        for (int slot : {k, prev3(k)}) {
          const V3 other = slot == k ? q[next3(k)] : q[prev3(k)];
          const Edge& ed = edges_[static_cast<std::size_t>(tri_edge_[static_cast<std::size_t>(f[i])][static_cast<std::size_t>(slot)])];
          if (length(other - m) > growth_base + ed.start_length) return false;
        }
      }
      const V3 stored{t->normal[0], t->normal[1], t->normal[2]};
      if (deviation) {
        // How far the corner leaves the triangle's plane.
        const V3 move = m - pos(ev);
        const double dist = length(move);
        if (dist > 100.0 * tol_ && std::fabs(dot(move, stored)) >= p_.max_deviation) return false;
      }
      if (turn) {
        const V3 e1 = q[1] - q[0], e2 = q[2] - q[0];
        const V3 nn = cross(e1, e2);
        const double ln = length(nn), l1 = length(e1), l2 = length(e2);
        if (!(ln > 1e-7 * l1 * l2) || !(ln > 0.0)) return false;  // degenerate
        const double c = dot(nn, stored) / ln;
        if (c < 0.0 || c < cos_change_) return false;
      }
    }
  }
  return true;
}

// Every edge record at v takes its triangles, slots and length afresh.
void Reducer::refill_edges_at(int32_t v) {
  const MeshVertex* mv = verts_[static_cast<std::size_t>(v)];
  const int32_t* f = fan_begin(v);
  for (uint32_t i = 0; i < fan_size(v); ++i) {
    const int32_t fi = f[i];
    TopoTriangle* t = tris_[static_cast<std::size_t>(fi)];
    const int k = fan_corner(t, mv);
    for (int slot : {k, prev3(k)}) {
      const int32_t r = tri_edge_[static_cast<std::size_t>(fi)][static_cast<std::size_t>(slot)];
      if (r < 0) continue;
      Edge& ed = edges_[static_cast<std::size_t>(r)];
      const TopoTriangle* u = t->nb[slot];
      int back = -1;
      int32_t j = -1;
      if (live_neighbour(u) && u != t) {
        back = back_slot(t, slot, u);
        if (back >= 0) j = idx(u);
      }
      if (j >= 0 && j < fi) {
        ed.tri = j;
        ed.slot = static_cast<int8_t>(back);
        ed.nb = fi;
        ed.nb_slot = static_cast<int8_t>(slot);
      } else {
        ed.tri = fi;
        ed.slot = static_cast<int8_t>(slot);
        ed.nb = j;
        ed.nb_slot = static_cast<int8_t>(back);
      }
      ed.length = distance(t->v[slot], t->v[next3(slot)]);
    }
  }
}

int Reducer::try_collapse(int32_t e) {
  Edge& ed = edges_[static_cast<std::size_t>(e)];
  const int32_t ti = ed.tri, ni = ed.nb;
  const int s = ed.slot, sn = ed.nb_slot;
  TopoTriangle* t = tris_[static_cast<std::size_t>(ti)];
  TopoTriangle* n = ni >= 0 ? tris_[static_cast<std::size_t>(ni)] : nullptr;
  if (dead_[static_cast<std::size_t>(ti)] || (n && dead_[static_cast<std::size_t>(ni)])) return 0;
  MeshVertex* a = t->v[s];
  MeshVertex* b = t->v[next3(s)];
  if (a == b || t->nb[s] != n || (n && n->nb[sn] != t)) return 0;
  MeshVertex* c = t->v[prev3(s)];
  MeshVertex* d = n ? n->v[prev3(sn)] : nullptr;
  if (c == a || c == b || (n && (d == a || d == b || d == c))) return 0;
  const int32_t ia = a->mark, ib = b->mark;

  // Borders: an interior edge between two border vertices stays.
  const bool ba = on_border(ia), bb = on_border(ib);
  if (n && ba && bb) return 0;
  if (!n && p_.keep_open_borders) return 0;

  // Kept features.
  int ca = -1, cb = -1;
  if (any_keep_) {
    const VertexInfo& inf_a = info(ia);
    const VertexInfo& inf_b = info(ib);
    ca = inf_a.cls;
    cb = inf_b.cls;
    if (p_.keep_surface_edges && !features_allow(0, ia, ib, ba, bb, t, s, n)) return 0;
    if (p_.keep_texture_edges && !features_allow(1, ia, ib, ba, bb, t, s, n)) return 0;
    if (p_.keep_colour_edges && !features_allow(2, ia, ib, ba, bb, t, s, n)) return 0;
  }
  Place place = Place::kMiddle;
  if (ba == bb) {
    if (any_keep_) {
      if (ca == 2 || (ca == 1 && cb == 0))
        place = Place::kAtA;
      else if (cb == 2 || (cb == 1 && ca == 0))
        place = Place::kAtB;
    }
  } else {
    place = ba ? Place::kAtA : Place::kAtB;
  }

  // Neighbours across the far edges: t1 across c-a, t2 across b-c; n1 across
  // d-b, n2 across a-d. They must link back and not be the other triangle.
  TopoTriangle* t1 = t->nb[prev3(s)];
  TopoTriangle* t2 = t->nb[next3(s)];
  TopoTriangle* n1 = n ? n->nb[prev3(sn)] : nullptr;
  TopoTriangle* n2 = n ? n->nb[next3(sn)] : nullptr;
  int k_t1 = -1, k_t2 = -1, k_n1 = -1, k_n2 = -1;
  auto linked = [&](const TopoTriangle* owner, int slot, const TopoTriangle* u, const TopoTriangle* other,
                    int* back) {
    if (!u) return true;
    if (u == other || u == owner || !live_neighbour(u)) return false;
    *back = back_slot(owner, slot, u);
    return *back >= 0;
  };
  if (!t1 && !t2) return 0;  // a lone triangle at the edge's far corner
  if (!linked(t, prev3(s), t1, n, &k_t1) || !linked(t, next3(s), t2, n, &k_t2)) return 0;
  if (n) {
    if (!n1 && !n2) return 0;
    if (!linked(n, prev3(sn), n1, t, &k_n1) || !linked(n, next3(sn), n2, t, &k_n2)) return 0;
  }
  if (!link_condition(ia, ib, ti, ni, c, d)) return 0;

  const V3 pa = pos(a), pb = pos(b);
  const V3 m = place == Place::kAtA   ? pa
               : place == Place::kAtB ? pb
                                      : V3{(pa.x + pb.x) * 0.5, (pa.y + pb.y) * 0.5, (pa.z + pb.z) * 0.5};
  if (!geometry_allows(ia, ib, ti, ni, m)) return 0;

  // ---- The collapse ----
  // Everything that takes memory comes first, so that a failure leaves the
  // mesh as it was.
  const int32_t* fa = fan_begin(ia);
  const uint32_t na = fan_size(ia), nb = fan_size(ib);
  scratch_.clear();
  for (uint32_t i = 0; i < na; ++i)
    if (fa[i] != ti && fa[i] != ni) scratch_.push_back(fa[i]);
  const int32_t* fb = fan_begin(ib);
  for (uint32_t i = 0; i < nb; ++i)
    if (fb[i] != ti && fb[i] != ni) scratch_.push_back(fb[i]);
  const std::size_t im = verts_.size();
  MeshVertex* mv = nullptr;
  try {
    const std::size_t need = fan_store_.size() + scratch_.size();
    if (need > UINT32_MAX) return -1;  // fan offsets are 32 bits
    if (need > fan_store_.capacity()) fan_store_.reserve(std::max(need, 2 * fan_store_.capacity()));
    verts_.push_back(nullptr);
    fans_.push_back({0, 0});
    info_.push_back(VertexInfo{});
    seen_.push_back(0);
  } catch (const std::bad_alloc&) {
    verts_.resize(im);
    fans_.resize(im);
    info_.resize(im);
    seen_.resize(im);
    return -1;
  }
  const float mp[3] = {static_cast<float>(m.x), static_cast<float>(m.y), static_cast<float>(m.z)};
  if (!vertex_new_at(&mv, mp)) {
    verts_.resize(im);
    fans_.resize(im);
    info_.resize(im);
    seen_.resize(im);
    return -1;
  }
  verts_[im] = mv;
  mv->mark = static_cast<int32_t>(im);
  fans_[im] = {static_cast<uint32_t>(fan_store_.size()), static_cast<uint32_t>(scratch_.size())};
  fan_store_.insert(fan_store_.end(), scratch_.begin(), scratch_.end());
  ed.done = 1;

  // Texture coordinates of the merged corner on t's side and on n's side.
  auto merged_uv = [&](const TopoTriangle* x, const MeshVertex* xa, const MeshVertex* xb, float* uv) {
    if (!x || !toptri_tex(x)) return false;
    const int ka = fan_corner(x, xa), kb = fan_corner(x, xb);
    const float* u = toptri_tex(x)->uv;
    if (place == Place::kAtA) {
      uv[0] = u[2 * ka];
      uv[1] = u[2 * ka + 1];
    } else if (place == Place::kAtB) {
      uv[0] = u[2 * kb];
      uv[1] = u[2 * kb + 1];
    } else {
      uv[0] = static_cast<float>((static_cast<double>(u[2 * ka]) + u[2 * kb]) * 0.5);
      uv[1] = static_cast<float>((static_cast<double>(u[2 * ka + 1]) + u[2 * kb + 1]) * 0.5);
    }
    return true;
  };
  float uv_t[2] = {0, 0}, uv_n[2] = {0, 0};
  const bool has_uv_t = merged_uv(t, a, b, uv_t);
  const bool has_uv_n = merged_uv(n, a, b, uv_n);

  // Far neighbours become each other's neighbours.
  auto join = [&](TopoTriangle* x, int xs_keep, int xs_drop, TopoTriangle* x1, int k1,
                  TopoTriangle* x2, int k2) {
    const int32_t xi = idx(x);
    const int32_t keep = tri_edge_[static_cast<std::size_t>(xi)][static_cast<std::size_t>(xs_keep)];
    const int32_t drop = tri_edge_[static_cast<std::size_t>(xi)][static_cast<std::size_t>(xs_drop)];
    if (x1) x1->nb[k1] = x2;
    if (x2) {
      x2->nb[k2] = x1;
      tri_edge_[static_cast<std::size_t>(idx(x2))][static_cast<std::size_t>(k2)] = keep;
    }
    if (drop >= 0 && drop != keep) edges_[static_cast<std::size_t>(drop)].done = 1;
    if (keep >= 0) edges_[static_cast<std::size_t>(keep)].done = (x1 || x2) ? 0 : 1;
    for (int j = 0; j < 3; ++j) x->nb[j] = nullptr;
    dead_[static_cast<std::size_t>(xi)] = 1;
    --alive_;
  };
  join(t, prev3(s), next3(s), t1, k_t1, t2, k_t2);
  if (n) join(n, prev3(sn), next3(sn), n1, k_n1, n2, k_n2);

  fans_[static_cast<std::size_t>(ia)].size = 0;
  fans_[static_cast<std::size_t>(ib)].size = 0;
  fan_erase(c->mark, ti);
  if (d) fan_erase(d->mark, ni);

  // Corners moved to the merged vertex, with their texture coordinates.
  for (int32_t fi : scratch_) {
    TopoTriangle* x = tris_[static_cast<std::size_t>(fi)];
    for (int k = 0; k < 3; ++k) {
      MeshVertex* old = x->v[k];
      if (old != a && old != b) continue;
      if (toptri_tex(x) && toptri_tex(x)->texture != -1) {
        const bool by_t = has_uv_t && texture_of(t) == toptri_tex(x)->texture;
        const bool by_n = has_uv_n && texture_of(n) == toptri_tex(x)->texture;
        const float* pick = nullptr;
        if (by_t && by_n) {
          const float* u = toptri_tex(x)->uv + 2 * k;
          auto near = [&](const TopoTriangle* y) {
            const int ky = corner_of(y, old);
            if (ky < 0) return false;
            const double du = u[0] - toptri_tex(y)->uv[2 * ky], dv = u[1] - toptri_tex(y)->uv[2 * ky + 1];
            return std::sqrt(du * du + dv * dv) <= kValueTol;
          };
          pick = near(t) ? uv_t : near(n) ? uv_n : nullptr;
        } else if (by_t) {
          pick = uv_t;
        } else if (by_n) {
          pick = uv_n;
        }
        if (pick) {
          toptri_tex(x)->uv[2 * k] = pick[0];
          toptri_tex(x)->uv[2 * k + 1] = pick[1];
        }
      }
      x->v[k] = vertex_addref(mv);
      vertex_release(old);
    }
  }
  refill_edges_at(static_cast<int32_t>(im));

  // Facts of the vertices around change with their fans.
  for (int32_t fi : scratch_) {
    TopoTriangle* x = tris_[static_cast<std::size_t>(fi)];
    for (const MeshVertex* w : x->v) info_[static_cast<std::size_t>(w->mark)] = VertexInfo{};
    toptri_compute_plane(x, 1, nullptr, nullptr, ctx_);
  }
  info_[static_cast<std::size_t>(c->mark)] = VertexInfo{};
  if (d) info_[static_cast<std::size_t>(d->mark)] = VertexInfo{};
  ++collapses_;
  return 1;
}

int Reducer::collapse_loop() {
  std::vector<SortKey> table = sorted_table();
  if (!progress(10)) return 0;
  for (const SortKey k : table)
    candidates_ += candidate(edges_[static_cast<uint32_t>(k)]) ? 1 : 0;
  if (candidates_ == 0) return 1;
  const auto total = static_cast<double>(candidates_);
  std::size_t pos = 0;
  for (const SortKey k : table) {
    ++pos;
    if (p_.method == REDUCE_MAX_TRIANGLES && alive_ <= p_.max_triangles) break;
    const auto e = static_cast<uint32_t>(k);
    const Edge& ed = edges_[e];
    if (!ed.done && candidate(ed) && try_collapse(static_cast<int32_t>(e)) < 0) return 0;
    const int percent =
        std::min(90, static_cast<int>(static_cast<int>(static_cast<double>(pos) / total * 80.0) + 10));
    if ((percent != last_percent_ || pos % kPollEvery == 0) && !progress(percent)) return 0;
  }
  return 1;
}

// Marks back to 0, planes of the remaining triangles, and after collapses
// fresh boxes and a new tree over the remaining records. When the new tree
// cannot be had, the old one stays without the removed triangles.
bool Reducer::finish() {
  refresh_planes(true);
  auto ours = [&](const TopoTriangle* t) {
    return t && t->mark >= 0 && static_cast<std::size_t>(t->mark) < tris_.size() &&
           tris_[static_cast<std::size_t>(t->mark)] == t;
  };
  // Records of removed triangles leave the list; their cells keep them until
  // they left the tree.
  std::vector<TriRecord*>& removed = removed_;
  TriCell* dropped = nullptr;
  uint32_t count = 0;
  for (TriCell** p = &kept_; *p;) {
    TriRecord* r = (*p)->tri;
    if (ours(r->topo) && dead_[static_cast<std::size_t>(r->topo->mark)]) {
      removed.push_back(r);
      TriCell* c = *p;
      *p = c->next;
      c->next = dropped;
      dropped = c;
      continue;
    }
    ++count;
    p = &(*p)->next;
  }
  // Fresh boxes; the old ones are kept for the old tree.
  std::vector<std::array<float, 6>>& old_boxes = old_boxes_;
  const bool rebuild = ctx_->tree && collapses_ > 0;
  if (rebuild) {
    const double tol = point_tolerance;
    for (TriCell* c = kept_; c; c = c->next) {
      TriRecord* r = c->tri;
      old_boxes.push_back(std::to_array(r->box));
      if (!ours(r->topo)) continue;
      toptri_box(r->topo, r->box);
      box_widen(r->box, tol);
    }
  }
  // The removed triangles may free their vertices with the old tree; every
  // vertex the reduction numbered is still a corner of one of its triangles.
  tbb::parallel_for(Range(0, tris_.size(), kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (MeshVertex* v : tris_[i]->v) std::atomic_ref<int32_t>(v->mark).store(0, std::memory_order_relaxed);
  });
  tbb::parallel_for(Range(0, tris_.size(), kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) tris_[i]->mark = 0;
  });
  if (!rebuild) {
    trilist_free(&dropped, ctx_);
    return true;
  }

  const MeshContext before = *ctx_;
  float box[6];
  box_copy(ctx_->tree->box, box);
  ctx_->tree = nullptr;
  int err = 0;
  if (mesh_tree_build(kept_, count, box, &err, ctx_)) {
    TreeNode* fresh = ctx_->tree;
    ctx_->tree = before.tree;
    tree_free(ctx_);
    ctx_->tree = fresh;
    trilist_free(&dropped, ctx_);
    return true;
  }
  tree_free(ctx_);
  ctx_->tree = before.tree;
  ctx_->tri_count = before.tri_count;
  ctx_->deepen_threshold = before.deepen_threshold;
  ctx_->depth_limit = before.depth_limit;
  ctx_->bucket_size = before.bucket_size;
  ctx_->max_depth = before.max_depth;
  ctx_->max_leaf = before.max_leaf;
  ctx_->leaf_cells = before.leaf_cells;
  std::size_t i = 0;
  for (TriCell* c = kept_; c; c = c->next, ++i) std::copy(old_boxes[i].begin(), old_boxes[i].end(), c->tri->box);
  tree_remove_triangles(removed.data(), removed.size(), ctx_);
  trilist_free(&dropped, ctx_);
  return false;
}

int Reducer::run(ReduceStats* stats) {
  tol_ = point_tolerance;
  any_keep_ = p_.keep_surface_edges || p_.keep_texture_edges || p_.keep_colour_edges;
  cos_change_ = std::cos(static_cast<double>(p_.max_change_angle) * std::numbers::pi / 180.0);
  int ok = 1;
  try {
    if (!progress(5)) return 0;
    if (!gather_triangles() || !index_vertices()) return 0;
    build_fans();
    if (!progress(6)) ok = 0;
    if (ok && !make_edges()) ok = 0;
    if (ok) {
      refresh_planes(false);
      if (!progress(7)) ok = 0;
    }
    if (ok) ok = collapse_loop();
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  bool finished = false;
  try {
    finished = finish();
  } catch (const std::bad_alloc&) {
    finished = false;
  }
  if (!finished) ok = 0;
  if (ok && !progress(99)) ok = 0;
  if (stats) {
    stats->edges = static_cast<int64_t>(edges_.size());
    stats->candidates = candidates_;
    stats->collapses = collapses_;
    stats->triangles = ctx_->tri_count;
  }
  return ok;
}

}  // namespace

int reduce_mesh(MeshContext* ctx, const ReduceParams& params, ReduceStats* stats) {
  if (stats) *stats = ReduceStats{};
  if (!ctx) return 0;
  Reducer r(ctx, params);
  return r.run(stats);
}
