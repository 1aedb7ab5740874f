#include "mesh/triquery.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/kernel_values.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tol_grid.h"
#include "mesh/tolerance.h"
#include "mesh/vec3d.h"
#include "mesh/vecbox.h"
#include "util/utilmem.h"

namespace {

using namespace v3d;

inline const float* P(const MeshVertex* v) { return vertex_point(v); }

inline bool has_corners(const TopoTriangle* t) {
  return t && t->v[0] && t->v[1] && t->v[2];
}

inline bool eq_tol(const float* a, const float* b, int dims) {
  return points_equal_tol(a, b, dims) != 0;
}

void set_err(int* err) {
  if (err) *err = 1;
}

// Cosine of the angle at corner c of three points (between the directions to
// the two other corners); false when a direction is degenerate.
bool corner_cos(const float* const pts[3], int c, double* out) {
  V3 a = sub(pts[(c + 1) % 3], pts[c]);
  V3 b = sub(pts[(c + 2) % 3], pts[c]);
  if (!unit(a) || !unit(b)) return false;
  *out = dot(a, b);
  return true;
}

void corner_points(const TopoTriangle* t, const float* pts[3]) {
  for (int i = 0; i < 3; ++i) pts[i] = P(t->v[i]);
}

void widened_box(const TopoTriangle* t, float* box) {
  toptri_box(t, box);
  box_widen(box, point_tolerance);
}

}  // namespace

// ---- Normals and centroids ----------------------------------------------------

int toptri_normal(const TopoTriangle* t, float* out) {
  if (!has_corners(t) || !out) return 0;
  V3 n = cross(sub(P(t->v[1]), P(t->v[0])), sub(P(t->v[2]), P(t->v[0])));
  if (!unit(n)) return 0;
  const double c[3] = {n.x, n.y, n.z};
  for (int i = 0; i < 3; ++i) out[i] = (c[i] > -1e-6 && c[i] < 1e-6) ? 0.0f : static_cast<float>(c[i]);
  return 1;
}

void toptri_centroid(const TopoTriangle* t, float* out) {
  if (!has_corners(t)) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const float* a = P(t->v[0]);
  for (int i = 0; i < 3; ++i) {
    float d1 = static_cast<float>(double(P(t->v[1])[i]) - a[i]);
    float d2 = static_cast<float>(double(P(t->v[2])[i]) - a[i]);
    out[i] = static_cast<float>(a[i] + (double(d1) + double(d2)) / 3.0);
  }
}

int toptri_centroid_normal(const TopoTriangle* t, float* centroid, float* normal) {
  toptri_centroid(t, centroid);
  return toptri_normal(t, normal);
}

int toptri_normal_out(const TopoTriangle* t, float* out) {
  if (!t || !toptri_bit(t, TRI_BIT_NORMAL_VALID)) return 0;
  vec3_copy(t->normal, out);
  return 1;
}

// ---- Corner, edge and neighbour look-ups -------------------------------------

int toptri_corner_of_vertex(const MeshVertex* v, const TopoTriangle* t, int* index) {
  if (!v || !t) return 0;
  for (int i = 0; i < 3; ++i)
    if (t->v[i] == v) {
      if (index) *index = i;
      return 1;
    }
  return 0;
}

int toptri_corner_near_point(const float* p, const TopoTriangle* t, int* index) {
  if (!p || !t) return 0;
  for (int i = 0; i < 3; ++i)
    if (t->v[i] && eq_tol(P(t->v[i]), p, 3)) {
      if (index) *index = i;
      return 1;
    }
  return 0;
}

int toptri_edge_of_vertices(const MeshVertex* a, const MeshVertex* b, const TopoTriangle* t,
                            int* index) {
  if (!a || !b || !t) return 0;
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* p = t->v[i];
    const MeshVertex* q = t->v[(i + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}

int toptri_find_edge(const float* a, const float* b, const TopoTriangle* t, int* index) {
  if (!a || !b || !has_corners(t)) return 0;
  const float* pts[3];
  corner_points(t, pts);
  for (int i = 0; i < 3; ++i) {
    const float* p = pts[i];
    const float* q = pts[(i + 1) % 3];
    if ((eq_tol(p, a, 3) && eq_tol(q, b, 3)) || (eq_tol(p, b, 3) && eq_tol(q, a, 3))) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}

int edge_index_2d(const float* a, const float* b, const float* const pts[3], int* index) {
  if (!a || !b || !pts) return 0;
  for (int i = 0; i < 3; ++i) {
    const float* p = pts[i];
    const float* q = pts[(i + 1) % 3];
    if (!p || !q) continue;
    if ((eq_tol(p, a, 2) && eq_tol(q, b, 2)) || (eq_tol(p, b, 2) && eq_tol(q, a, 2))) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}

int toptri_shared_edge(const TopoTriangle* a, int* index_a, const TopoTriangle* b, int* index_b) {
  if (!a || !b) return 0;
  for (int i = 0; i < 3; ++i) {
    int j = -1;
    if (toptri_edge_of_vertices(a->v[i], a->v[(i + 1) % 3], b, &j)) {
      if (index_a) *index_a = i;
      if (index_b) *index_b = j;
      return 1;
    }
  }
  return 0;
}

int toptri_shared_edge_any(const TopoTriangle* a, const TopoTriangle* b, int* index_a,
                           int* index_b) {
  return toptri_shared_edge(a, index_a, b, index_b);
}

int toptri_neighbour_slot(const TopoTriangle* nb, const TopoTriangle* t, int* index) {
  if (index) *index = -1;
  if (!nb || !t) return 0;
  for (int i = 0; i < 3; ++i)
    if (t->nb[i] == nb) {
      if (index) *index = i;
      return 1;
    }
  return 0;
}

int toptri_mutual_slots(const TopoTriangle* a, const TopoTriangle* b, int* slot_a, int* slot_b) {
  int sa = -1, sb = -1;
  toptri_neighbour_slot(b, a, &sa);
  toptri_neighbour_slot(a, b, &sb);
  if (slot_a) *slot_a = sa;
  if (slot_b) *slot_b = sb;
  return sa >= 0 && sb >= 0;
}

int toptri_neighbour_count(const TopoTriangle* t) {
  if (!t) return 0;
  return (t->nb[0] != nullptr) + (t->nb[1] != nullptr) + (t->nb[2] != nullptr);
}

int toptri_is_degenerate(const TopoTriangle* t) {
  if (!has_corners(t)) return 1;
  return t->v[0] == t->v[1] || t->v[1] == t->v[2] || t->v[0] == t->v[2];
}

int facet_is_degenerate(const float* const pts[3]) {
  return eq_tol(pts[0], pts[1], 3) || eq_tol(pts[1], pts[2], 3) || eq_tol(pts[0], pts[2], 3);
}

int toptri_same_vertices(const TopoTriangle* a, const TopoTriangle* b) {
  if (!has_corners(a) || !has_corners(b)) return 0;
  bool used[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    int j = 0;
    while (j < 3 && (used[j] || b->v[j] != a->v[i])) ++j;
    if (j == 3) return 0;
    used[j] = true;
  }
  return 1;
}

void toptri_vertex_set(const TopoTriangle* t, const MeshVertex* out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = t->v[i];
  std::sort(out, out + 3, std::less<const MeshVertex*>());
}

int toptri_same_corners_tol(const TopoTriangle* a, const TopoTriangle* b) {
  if (!has_corners(a) || !has_corners(b)) return 0;
  bool used[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    int j = 0;
    while (j < 3 && (used[j] || !eq_tol(P(b->v[j]), P(a->v[i]), 3))) ++j;
    if (j == 3) return 0;
    used[j] = true;
  }
  return 1;
}

int match_corners(const int32_t* a, const int32_t* b, int* map_a, int* map_b) {
  for (int i = 0; i < 3; ++i) map_a[i] = map_b[i] = 4;
  int n = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (map_b[j] == 4 && a[i] == b[j]) {
        map_a[i] = j;
        map_b[j] = i;
        ++n;
        break;
      }
  return n;
}

TriCell* trilist_find_same(const TopoTriangle* t, TriCell* list) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && toptri_same_vertices(c->tri->topo, t)) return c;
  return nullptr;
}

TopoTriangle* trilist_find_same_corners(TriCell* list, const TopoTriangle* t, int* visited) {
  for (TriCell* c = list; c; c = c->next) {
    if (visited) ++*visited;
    if (c->tri && toptri_same_corners_tol(c->tri->topo, t)) return c->tri->topo;
  }
  return nullptr;
}

IntCell* intlist_find(int32_t key, IntCell* list) {
  for (IntCell* c = list; c; c = c->next)
    if (c->key == key) return c;
  return nullptr;
}

int toptri_in_box(const TriRecord* rec, const TopoTriangle* t) {
  if (!rec || !has_corners(t)) return 0;
  for (int i = 0; i < 3; ++i)
    if (!point_in_box(rec->box, P(t->v[i]), 3)) return 0;
  return 1;
}

namespace {

// Marks in found[] the edges of t that another triangle under node shares;
// the walk ends once all three are found (copies of t end it at once). True
// then.
bool open_edge_walk(const TreeNode* node, const TopoTriangle* t, const float* box, bool* found,
                    MeshContext* ctx) {
  if (!node || !box_overlaps_inline(node->box, box, 3)) return false;
  if (node->left)
    return open_edge_walk(node->left, t, box, found, ctx) ||
           open_edge_walk(node->right, t, box, found, ctx);
  for (const TriCell* c = node->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || r->stamp == ctx->visit_stamp) continue;
    r->stamp = ctx->visit_stamp;
    const TopoTriangle* o = r->topo;
    if (!o || o == t || !box_overlaps_inline(r->box, box, 3)) continue;
    for (int i = 0; i < 3; ++i)
      if (!found[i] && toptri_find_edge(P(t->v[i]), P(t->v[(i + 1) % 3]), o, nullptr))
        found[i] = true;
    if (found[0] && found[1] && found[2]) return true;
  }
  return false;
}

}  // namespace

int toptri_open_edge_count(TopoTriangle* t, MeshContext* ctx) {
  if (!has_corners(t) || !t->rec || !ctx) return 0;
  bool found[3] = {false, false, false};
  ++ctx->visit_stamp;
  open_edge_walk(ctx->tree, t, t->rec->box, found, ctx);
  return !found[0] + !found[1] + !found[2];
}

int& open_edge_lookup_min = g_mesh_kernel.open_edge_lookup_min;

namespace {
// A triangle with a copy reached under its box has no open edge (else each
// edge is looked up).
bool g_open_edge_copies = true;
}  // namespace

void open_edge_counts_by_copies(bool on) { g_open_edge_copies = on; }

namespace {

// The records a tree walk under `reach` meets (boxes overlapping it), each
// with the paths of nodes to its leaves, and their corners filed by the cells
// of the tolerance grid.
class CornerCells {
 public:
  CornerCells(const TreeNode* root, const float* reach, double tol) : grid_(tol) {
    std::vector<const TreeNode*> path;
    walk(root, reach, path);
    std::sort(corners_.begin(), corners_.end());
    std::sort(copies_.begin(), copies_.end());
    std::sort(rec_leaves_.begin(), rec_leaves_.end());
    leaf_from_.assign(recs_.size() + 1, 0);
    for (const auto& rl : rec_leaves_) ++leaf_from_[rl.first + 1];
    for (std::size_t i = 0; i < recs_.size(); ++i) leaf_from_[i + 1] += leaf_from_[i];
  }

  // Whether a record other than t's on t's three vertex objects is reached
  // under t's box: it then holds each of t's edges (t's corners finite).
  bool copy_reached(const TopoTriangle* t, const float* box) const {
    for (const MeshVertex* v : t->v)
      if (!TolGrid::finite(P(v))) return false;
    const Copy key{sorted_vertices(t), 0};
    for (auto it = std::lower_bound(copies_.begin(), copies_.end(), key);
         it != copies_.end() && it->first == key.first; ++it) {
      const TriRecord* rec = recs_[it->second];
      if (rec->topo != t && box_overlaps_inline(rec->box, box, 3) && reached(it->second, box))
        return true;
    }
    return false;
  }

  // As the walk: 1 when a record other than t's, reached under box, has an
  // edge a-b within tolerance; -1 when a point is not finite.
  int edge_shared(const TopoTriangle* t, const float* a, const float* b, const float* box) {
    ranges_a_.clear();
    ranges_b_.clear();
    if (!near(a, ranges_a_) || !near(b, ranges_b_)) return -1;
    const auto& ranges = size_of(ranges_a_) <= size_of(ranges_b_) ? ranges_a_ : ranges_b_;
    for (const auto& [from, to] : ranges)
      for (std::size_t k = from; k != to; ++k)
        if (shares(corners_[k].second, t, a, b, box)) return 1;
    for (uint32_t r : odd_)
      if (shares(r, t, a, b, box)) return 1;
    return 0;
  }

 private:
  using Range = std::pair<std::size_t, std::size_t>;

  static std::size_t size_of(const std::vector<Range>& v) {
    std::size_t n = 0;
    for (const auto& [from, to] : v) n += to - from;
    return n;
  }

  // The ranges of corners_ in the cells near p; false when p is not finite.
  bool near(const float* p, std::vector<Range>& out) const {
    return grid_.each_near(p, [&](const TolGrid::Cell& c) {
      const uint64_t key = c.key();
      auto first = std::lower_bound(corners_.begin(), corners_.end(), std::make_pair(key, 0u));
      auto last = std::upper_bound(first, corners_.end(), std::make_pair(key, UINT32_MAX));
      if (first != last)
        out.emplace_back(static_cast<std::size_t>(first - corners_.begin()),
                         static_cast<std::size_t>(last - corners_.begin()));
    });
  }

  bool shares(uint32_t r, const TopoTriangle* t, const float* a, const float* b,
              const float* box) const {
    const TriRecord* rec = recs_[r];
    const TopoTriangle* o = rec->topo;
    if (!o || o == t || !box_overlaps_inline(rec->box, box, 3)) return false;
    return toptri_find_edge(a, b, o, nullptr) && reached(r, box);
  }

  // Reached: every node on the path to one of r's leaves overlaps the box.
  bool reached(uint32_t r, const float* box) const {
    for (uint32_t k = leaf_from_[r]; k != leaf_from_[r + 1]; ++k) {
      const uint32_t leaf = rec_leaves_[k].second;
      bool all = true;
      for (uint32_t j = path_from_[leaf]; all && j != path_from_[leaf + 1]; ++j)
        all = box_overlaps_inline(path_nodes_[j]->box, box, 3);
      if (all) return true;
    }
    return false;
  }

  void walk(const TreeNode* node, const float* reach, std::vector<const TreeNode*>& path) {
    if (!node || !box_overlaps_inline(node->box, reach, 3)) return;
    path.push_back(node);
    if (node->left) {
      walk(node->left, reach, path);
      walk(node->right, reach, path);
    } else {
      const auto leaf = static_cast<uint32_t>(path_from_.size() - 1);
      path_nodes_.insert(path_nodes_.end(), path.begin(), path.end());
      path_from_.push_back(static_cast<uint32_t>(path_nodes_.size()));
      for (const TriCell* c = node->tris; c; c = c->next) {
        TriRecord* r = c->tri;
        if (!r || !has_corners(r->topo) || !box_overlaps_inline(r->box, reach, 3)) continue;
        auto [it, added] = index_.try_emplace(r, static_cast<uint32_t>(recs_.size()));
        if (added) {
          recs_.push_back(r);
          file(it->second);
        }
        rec_leaves_.emplace_back(it->second, leaf);
      }
    }
    path.pop_back();
  }

  using Vertices = std::array<const MeshVertex*, 3>;
  using Copy = std::pair<Vertices, uint32_t>;
  static Vertices sorted_vertices(const TopoTriangle* t) {
    Vertices v;
    toptri_vertex_set(t, v.data());
    return v;
  }

  void file(uint32_t r) {
    const TopoTriangle* o = recs_[r]->topo;
    copies_.emplace_back(sorted_vertices(o), r);
    for (int i = 0; i < 3; ++i) {
      TolGrid::Cell c;
      if (!grid_.cell_of(P(o->v[i]), &c)) {
        odd_.push_back(r);
        return;
      }
      corners_.emplace_back(c.key(), r);
    }
  }

  TolGrid grid_;
  std::vector<TriRecord*> recs_;
  std::unordered_map<const TriRecord*, uint32_t> index_;
  std::vector<std::pair<uint64_t, uint32_t>> corners_;  // (cell key, record), sorted
  std::vector<uint32_t> odd_;                            // records with a corner not finite
  std::vector<Copy> copies_;  // (vertex objects ascending, record), sorted
  std::vector<const TreeNode*> path_nodes_;
  std::vector<uint32_t> path_from_{0};                   // leaf i: path_nodes_[from[i], from[i+1])
  std::vector<std::pair<uint32_t, uint32_t>> rec_leaves_;  // (record, leaf), sorted
  std::vector<uint32_t> leaf_from_;
  std::vector<Range> ranges_a_, ranges_b_;
};

}  // namespace

void toptri_open_edge_counts(TopoTriangle* const* tris, std::size_t n, int* out,
                             MeshContext* ctx) {
  const double tol = point_tolerance;
  float reach[6];
  bool any = false;
  if (ctx && ctx->tree && tol > 0 && n >= static_cast<std::size_t>(std::max(open_edge_lookup_min, 1)))
    for (std::size_t i = 0; i < n; ++i) {
      const TopoTriangle* t = tris[i];
      if (!has_corners(t) || !t->rec) continue;
      if (!any) std::copy(t->rec->box, t->rec->box + 6, reach);
      for (int a = 0; a < 3; ++a) {
        reach[a] = std::min(reach[a], t->rec->box[a]);
        reach[a + 3] = std::max(reach[a + 3], t->rec->box[a + 3]);
      }
      any = true;
    }
  if (any) {
    try {
      CornerCells cells(ctx->tree, reach, tol);
      for (std::size_t i = 0; i < n; ++i) {
        TopoTriangle* t = tris[i];
        if (!has_corners(t) || !t->rec) {
          out[i] = 0;
          continue;
        }
        int open = 0;
        if (g_open_edge_copies && cells.copy_reached(t, t->rec->box)) {
          // Copies share every edge.
          ++ctx->visit_stamp;
          out[i] = 0;
          continue;
        }
        for (int e = 0; e < 3 && open >= 0; ++e) {
          const int s = cells.edge_shared(t, P(t->v[e]), P(t->v[(e + 1) % 3]), t->rec->box);
          open = s < 0 ? -1 : open + (s == 0);
        }
        if (open >= 0) ++ctx->visit_stamp;
        out[i] = open >= 0 ? open : toptri_open_edge_count(t, ctx);
      }
      return;
    } catch (const std::bad_alloc&) {
      // The walk needs no memory.
    }
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = toptri_open_edge_count(tris[i], ctx);
}

// ---- Orientation ----------------------------------------------------------------

namespace {

// Flips gathered as one relabelling: position p takes corner v[p] and edge
// e[p] of the triangle as it was.
struct Flips {
  int v[3] = {0, 1, 2};
  int e[3] = {0, 1, 2};
  int count = 0;
  // The flip of corners i and j; false for another pair.
  bool flip(int i, int j) {
    if (i > j) std::swap(i, j);
    int e0, e1;  // the two edges whose data trade places
    if (i == 0 && j == 1) {
      e0 = 1, e1 = 2;
    } else if (i == 1 && j == 2) {
      e0 = 2, e1 = 0;
    } else if (i == 0 && j == 2) {
      e0 = 0, e1 = 1;
    } else {
      return false;
    }
    std::swap(v[i], v[j]);
    std::swap(e[e0], e[e1]);
    ++count;
    return true;
  }
  void apply(TopoTriangle* t) const {
    if (count == 0) return;
    if (count & 1) {
      if (toptri_bit(t, TRI_BIT_FLIP_PARITY))
        toptri_clear_bit(t, TRI_BIT_FLIP_PARITY);
      else
        toptri_set_bit(t, TRI_BIT_FLIP_PARITY);
    }
    MeshVertex* const vs[3] = {t->v[0], t->v[1], t->v[2]};
    TopoTriangle* const nbs[3] = {t->nb[0], t->nb[1], t->nb[2]};
    for (int p = 0; p < 3; ++p) {
      t->v[p] = vs[v[p]];
      t->nb[p] = nbs[e[p]];
    }
    for (int base : {TRI_BIT_FACE_BORDER_0, TRI_BIT_CORNER_START_0, TRI_BIT_CORNER_END_0}) {
      const bool bits[3] = {toptri_bit(t, base), toptri_bit(t, base + 1), toptri_bit(t, base + 2)};
      for (int p = 0; p < 3; ++p)
        if (bits[e[p]])
          toptri_set_bit(t, base + p);
        else
          toptri_clear_bit(t, base + p);
    }
    if (TexCorners* tex = toptri_tex(t)) {
      const TexCorners old = *tex;
      for (int p = 0; p < 3; ++p) {
        tex->uv[2 * p] = old.uv[2 * v[p]];
        tex->uv[2 * p + 1] = old.uv[2 * v[p] + 1];
      }
    }
    toptri_move_rgb_channels(t, v);
  }
};

}  // namespace

int toptri_flip(TopoTriangle* t, int i, int j) {
  if (!t) return 0;
  Flips f;
  if (!f.flip(i, j)) return 0;
  f.apply(t);
  return 1;
}

void toptri_align_to_neighbour(const TopoTriangle* t, TopoTriangle* nb, int k, MeshContext* ctx) {
  if (!has_corners(t) || !has_corners(nb) || k < 0 || k > 2) return;
  const int dims = ctx ? static_cast<int>(ctx->dims) : 3;
  const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
  const float* a = P(t->v[k]);
  const float* b = P(t->v[k1]);
  // The flips one by one would read nb's corners as the earlier ones left them.
  Flips f;
  auto at = [&](int p) { return P(nb->v[f.v[p]]); };
  if (!eq_tol(at(k1), b, dims)) {
    if (eq_tol(at(k), b, dims))
      f.flip(k1, k);
    else if (eq_tol(at(k2), b, dims))
      f.flip(k1, k2);
  }
  if (!eq_tol(at(k2), a, dims)) f.flip(k, k2);
  f.apply(nb);
}

void toptri_align_if_unoriented(const TopoTriangle* t, TopoTriangle* nb, int k, MeshContext* ctx) {
  if (nb && toptri_bit(nb, TRI_BIT_NORMAL_VALID)) return;
  toptri_align_to_neighbour(t, nb, k, ctx);
}

void trilist_set_normal_valid(TriCell* list, int on) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    if (on)
      toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
    else
      toptri_clear_bit(t, TRI_BIT_NORMAL_VALID);
  }
}

void trilist_reverse(TriCell* list) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    toptri_flip(t, 1, 2);
    for (float& n : t->normal) n = -n;
  }
}

// ---- Shape and area ---------------------------------------------------------------

double toptri_area(const TopoTriangle* t) {
  if (!has_corners(t)) return 0.0;
  return 0.5 * len(cross(sub(P(t->v[1]), P(t->v[0])), sub(P(t->v[2]), P(t->v[0]))));
}

double trilist_area(const TriCell* list) {
  double s = 0.0;
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri) s += toptri_area(c->tri->topo);
  return s;
}

double trilist_area_flat(const TriCell* list, double limit) {
  double s = 0.0;
  for (const TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (t && std::fabs(double(t->normal[2])) <= limit) s += toptri_area(t);
  }
  return s;
}

int trilist_mean_normal(const TriCell* list, float* out) {
  double s[3] = {0.0, 0.0, 0.0};
  int n = 0;
  for (const TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (int i = 0; i < 3; ++i) s[i] += t->normal[i];
    ++n;
  }
  for (int i = 0; i < 3; ++i) out[i] = n ? static_cast<float>(s[i] / n) : 0.0f;
  return n;
}

double toptri_side_area(const TopoTriangle* t) {
  if (!t) return 0.0;
  double nz = t->normal[2];
  double q = 1.0 - nz * nz;
  return toptri_area(t) * std::sqrt(q > 0.0 ? q : 0.0);
}

double trilist_side_area(const TriCell* list) {
  double s = 0.0;
  for (const TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (t && !toptri_bit(t, TRI_BIT_DEGENERATE)) s += toptri_side_area(t);
  }
  return s;
}

double toptri_area_dropping_axis(int axis, const TopoTriangle* t) {
  if (!has_corners(t)) return 0.0;
  V3 a = sub(P(t->v[1]), P(t->v[0]));
  V3 b = sub(P(t->v[2]), P(t->v[0]));
  double* pa[3] = {&a.x, &a.y, &a.z};
  double* pb[3] = {&b.x, &b.y, &b.z};
  if (axis >= 0 && axis <= 2) *pa[axis] = *pb[axis] = 0.0;
  return 0.5 * len(cross(a, b));
}

double trilist_area_dropping_axis(int axis, const TriCell* list) {
  double s = 0.0;
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri) s += toptri_area_dropping_axis(axis, c->tri->topo);
  return s;
}

int toptri_shape(const TopoTriangle* t, double* cos_out, double* altitude_out, int* edge_out) {
  if (!has_corners(t)) return 0;
  const float* pts[3];
  corner_points(t, pts);
  double best = 1.0;
  int p = -1;
  for (int q = 0; q < 3; ++q) {
    double c;
    if (!corner_cos(pts, (q + 2) % 3, &c)) continue;
    if (c < best) {
      best = c;
      p = q;
    }
    if (c <= 0.0) break;
  }
  if (p < 0) return 0;
  double cp = 1.0;
  corner_cos(pts, p, &cp);
  double q = 1.0 - cp * cp;
  double s = std::sqrt(q > 0.0 ? q : 0.0);
  double h1 = len(sub(pts[(p + 1) % 3], pts[p])) * s;
  double h2 = len(sub(pts[(p + 2) % 3], pts[p])) * s;
  if (cos_out) *cos_out = best;
  if (altitude_out) *altitude_out = h1 < h2 ? h1 : h2;
  if (edge_out) *edge_out = p;
  return 1;
}

int toptri_max_angle_altitude(const TopoTriangle* t, double* cos_out, double* length_out,
                              float* vector_out, int* corner_out) {
  if (toptri_is_degenerate(t)) return 0;
  const float* pts[3];
  corner_points(t, pts);
  if (facet_is_degenerate(pts)) return 0;
  double cs[3];
  double best = 2.0;
  int a = 0;
  for (int r = 0; r < 3; ++r) {
    if (!corner_cos(pts, r, &cs[r])) return 0;
    if (cs[r] <= best) {
      best = cs[r];
      a = r;
    }
  }
  const int b = (a + 2) % 3, c = (a + 1) % 3;
  V3 bc = sub(pts[c], pts[b]);
  double lbc = len(bc);
  if (lbc <= 0.0) return 0;
  double s = len(sub(pts[a], pts[b])) * cs[b];
  if (lbc < s) s = lbc;
  const double f = s / lbc;
  V3 foot = {pts[b][0] + f * bc.x, pts[b][1] + f * bc.y, pts[b][2] + f * bc.z};
  V3 vec = {foot.x - pts[a][0], foot.y - pts[a][1], foot.z - pts[a][2]};
  double l = len(vec);
  if (cos_out) *cos_out = best;
  if (length_out) *length_out = l;
  if (vector_out) {
    vector_out[0] = static_cast<float>(vec.x);
    vector_out[1] = static_cast<float>(vec.y);
    vector_out[2] = static_cast<float>(vec.z);
  }
  if (corner_out) *corner_out = a;
  return l > point_tolerance;
}

int corners_angle_below(const float* const pts[3], double limit) {
  for (int c = 0; c < 3; ++c) {
    double cs;
    if (corner_cos(pts, c, &cs) && cs > limit) return 1;
  }
  return 0;
}

int corners_max_cos(const float* const pts[3], double limit, double* cos_out, int* corner_out) {
  double best = -1.0;
  int corner = -1, any = 0;
  for (int c = 0; c < 3; ++c) {
    double cs;
    if (!corner_cos(pts, c, &cs)) continue;
    if (cs > limit) any = 1;
    if (cs > best) {
      best = cs;
      corner = c;
    }
  }
  if (cos_out) *cos_out = best;
  if (corner_out) *corner_out = corner;
  return any;
}

int toptri_point_side(const TopoTriangle* t, const float* p, double* cos_out) {
  if (!has_corners(t) || !p || toptri_bit(t, TRI_BIT_DEGENERATE)) return 0;
  for (int i = 0; i < 3; ++i) {
    const float* c = P(t->v[i]);
    if (eq_tol(c, p, 3)) continue;
    V3 d = sub(p, c);
    if (!unit(d)) return 0;
    double cs = dot(d, v3(t->normal));
    if (cos_out) *cos_out = cs;
    return std::fabs(cs) > kEps23;
  }
  return 0;
}

int points_in_front(const TopoTriangle* t, int k, const float* const pts[3]) {
  if (!has_corners(t) || k < 0 || k > 2) return 0;
  const float* o = P(t->v[k]);
  for (int i = 0; i < 3; ++i) {
    if (!pts[i]) continue;
    V3 d = sub(pts[i], o);
    if (unit(d) && dot(d, v3(t->normal)) > 0.0) return 1;
  }
  return 0;
}

int points_not_behind(const TopoTriangle* t, int k, const float* const pts[3]) {
  if (!has_corners(t) || k < 0 || k > 2) return 0;
  const float* o = P(t->v[k]);
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if (!pts[i] || pts[i] == o) continue;
    if (eq_tol(pts[i], o, 3)) {
      ++n;
      continue;
    }
    V3 d = sub(pts[i], o);
    if (unit(d) && dot(d, v3(t->normal)) >= kEps23) ++n;
  }
  return n;
}

int edge_faces_normal(const TopoTriangle* a, const TopoTriangle* b, int k) {
  if (!a || !has_corners(b) || k < 0 || k > 2) return 0;
  V3 d = sub(P(b->v[k]), P(b->v[(k + 2) % 3]));
  if (!unit(d)) return 0;
  return dot(d, v3(a->normal)) >= 0.0;
}

// ---- Edits -------------------------------------------------------------------------

int point_step_toward(float* a, const float* b, double x) {
  V3 d = sub(b, a);
  double l = len(d);
  if (!(l > x)) return 0;
  const double f = x / l;
  a[0] = static_cast<float>(a[0] + f * d.x);
  a[1] = static_cast<float>(a[1] + f * d.y);
  a[2] = static_cast<float>(a[2] + f * d.z);
  return 1;
}

namespace {

bool replace_walk(TreeNode* node, const float* box, MeshVertex* nv, const MeshVertex* ov,
                  TriCell** hits, MeshContext* ctx) {
  if (!node || !box_overlaps_inline(node->box, box, 3)) return true;
  if (node->left)
    return replace_walk(node->left, box, nv, ov, hits, ctx) &&
           replace_walk(node->right, box, nv, ov, hits, ctx);
  for (TriCell* c = node->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || r->stamp == ctx->visit_stamp) continue;
    r->stamp = ctx->visit_stamp;
    TopoTriangle* t = r->topo;
    if (!t || !box_overlaps_inline(r->box, box, 3)) continue;
    if (t->v[0] != ov && t->v[1] != ov && t->v[2] != ov) continue;
    TriCell* cell = trilist_push(hits, 0, ctx);
    if (!cell) return false;
    cell->tri = tri_addref(r);
    for (int i = 0; i < 3; ++i)
      if (t->v[i] == ov) {
        vertex_addref(nv);
        vertex_release(t->v[i]);
        t->v[i] = nv;
      }
  }
  return true;
}

}  // namespace

int toptri_replace_vertex_near(MeshVertex* new_v, MeshVertex* old_v, int* err, MeshContext* ctx) {
  if (!new_v || !old_v || !ctx) return 0;
  if (new_v == old_v || !ctx->tree) return 1;
  float box[6];
  box_of_points(P(new_v), P(old_v), box);
  box_widen(box, 2.0 * point_tolerance);
  // The old vertex may lose its last triangle here; keep it alive while its
  // address is compared.
  const bool hold = old_v->refs > 0;
  if (hold) vertex_addref(old_v);
  TriCell* hits = nullptr;
  ++ctx->visit_stamp;
  bool ok = replace_walk(ctx->tree, box, new_v, old_v, &hits, ctx);
  for (TriCell* c = hits; c; c = c->next) {
    TriRecord* r = c->tri;
    tree_detach_triangle(r, ctx);
    widened_box(r->topo, r->box);
    tri_assign_id(r, 0, ctx);
    int inserted = 0;
    if (!tree_insert_triangle(r, &inserted, ctx)) ok = false;
  }
  trilist_free(&hits, ctx);
  if (hold) vertex_release(old_v);
  if (!ok) set_err(err);
  return ok ? 1 : 0;
}

int edge_wall(const TopoTriangle* t, int i, const double* d, int both_sides, TriCell** out,
              int* err, MeshContext* ctx) {
  if (!has_corners(t) || i < 0 || i > 2) return 0;
  const float df[3] = {static_cast<float>(d[0]), static_cast<float>(d[1]),
                       static_cast<float>(d[2])};
  const float* a = P(t->v[i]);
  const float* b = P(t->v[(i + 1) % 3]);
  float pts[4][3];
  for (int k = 0; k < 3; ++k) {
    pts[0][k] = static_cast<float>(double(a[k]) + df[k]);
    pts[1][k] = static_cast<float>(double(b[k]) + df[k]);
    pts[2][k] = both_sides ? static_cast<float>(double(a[k]) - df[k]) : a[k];
    pts[3][k] = both_sides ? static_cast<float>(double(b[k]) - df[k]) : b[k];
  }
  MeshVertex* w[4] = {nullptr, nullptr, nullptr, nullptr};
  TopoTriangle* tri[2] = {nullptr, nullptr};
  bool ok = true;
  for (int k = 0; k < 4 && ok; ++k) ok = vertex_new_at(&w[k], pts[k]) != 0;
  for (int k = 0; k < 2 && ok; ++k) ok = toptri_alloc(&tri[k], nullptr) != 0;
  if (!ok) {
    for (TopoTriangle* x : tri)
      if (x) toptri_release(toptri_addref(x));
    for (MeshVertex* v : w) mesh_pool_free(POOL_VERTEX, v);
    set_err(err);
    return 0;
  }
  static constexpr int kCorners[2][3] = {{1, 3, 2}, {0, 1, 2}};
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 3; ++c) tri[k]->v[c] = vertex_addref(w[kCorners[k][c]]);
  for (int k = 0; k < 2; ++k) {
    // Hold the triangle while it is pushed: a failed push frees it.
    toptri_addref(tri[k]);
    if (!trirec_push_new(tri[k], out, err, ctx)) {
      toptri_release(tri[k]);
      if (k == 0) toptri_release(toptri_addref(tri[1]));
      return 0;
    }
    toptri_release(tri[k]);
    widened_box(tri[k], (*out)->tri->box);
  }
  return 1;
}

int trilist_extrude_open_edges(TriCell* list, const double* d, int both_sides, TriCell** out,
                               int* err, MeshContext* ctx) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    toptri_set_bit(t, TRI_BIT_LOADED);
    for (int i = 0; i < 3; ++i)
      if (!t->nb[i] && !edge_wall(t, i, d, both_sides, out, err, ctx)) return 0;
  }
  return 1;
}

void trilist_detach(TriCell* list, MeshContext* ctx) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri) tree_detach_triangle(c->tri, ctx);
}

void trilist_translate(const float* v, double x, TriCell* list) {
  for (TriCell* c = list; c; c = c->next) {
    TriRecord* r = c->tri;
    TopoTriangle* t = r ? r->topo : nullptr;
    if (!has_corners(t)) continue;
    for (int i = 0; i < 3; ++i) {
      vec3_add_scaled(vertex_point(t->v[i]), v, x);
      widened_box(t, r->box);
    }
  }
}

int trirec_push_new(TopoTriangle* t, TriCell** list, int* err, MeshContext* ctx) {
  if (!t) return 0;
  TriCell* c = trilist_push(list, 1, ctx);
  if (!c) {
    set_err(err);
    return 0;
  }
  c->tri->topo = toptri_addref(t);
  if (has_corners(t)) toptri_box(t, c->tri->box);
  return 1;
}

void corners_copy(MeshVertex* const from[3], MeshVertex* const to[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!from[i] || !to[i]) continue;
    to[i]->x = from[i]->x;
    to[i]->y = from[i]->y;
    to[i]->z = from[i]->z;
  }
}

// ---- Other ---------------------------------------------------------------------------

void histogram_10(const int32_t* items, std::size_t n, int32_t* bins) {
  for (std::size_t i = 0; i < n; ++i) {
    int32_t v = items[i];
    if (v >= 10)
      ++bins[9];
    else if (v >= 1)
      ++bins[v - 1];
  }
}

int print_progress_percent(int print, int percent, ProgressCallback callback) {
  if (callback) return callback(percent) != 0;
  if (print) {
    std::printf("%1d%% ", percent);
    if (percent == 100) std::printf("\n");
  }
  std::fflush(stdout);
  return 1;
}
