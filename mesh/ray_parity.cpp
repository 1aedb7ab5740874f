#include "mesh/ray_parity.h"

#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "mesh/median_split.h"
#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"

namespace {

struct D3 {
  double x, y, z;
};

D3 d3(const MeshVertex* v) { return {v->x, v->y, v->z}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(const D3& a, const D3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const D3& a) { return std::sqrt(dot(a, a)); }

// Whether the ray o + t d (0 <= t <= t_end) meets the box widened by pad.
template <class T>
bool ray_meets_box(const double* o, const double* d, const T* box, double pad,
                   double t_end = INFINITY) {
  double t0 = 0.0, t1 = t_end;
  for (int a = 0; a < 3; ++a) {
    const double lo = double(box[a]) - pad, hi = double(box[a + 3]) + pad;
    if (d[a] == 0.0) {
      if (o[a] < lo || o[a] > hi) return false;
      continue;
    }
    double ta = (lo - o[a]) / d[a], tb = (hi - o[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

enum class Crossing { kNone, kClean, kAmbiguous };

// How the ray (unit direction) meets the triangle; tol is the width of the
// band around edges, corners and the start point in which no decision is made.
Crossing classify(const TopoTriangle* t, const D3& o, const D3& d, const double* od,
                  const double* dd, double tol) {
  const D3 a = d3(t->v[0]), b = d3(t->v[1]), c = d3(t->v[2]);
  const D3 e1 = b - a, e2 = c - a;
  const D3 n = cross(e1, e2);
  const double nl = norm(n);
  if (!(nl > 0.0)) return Crossing::kNone;  // collapsed triangle: nothing to cross
  const double dn = dot(d, n) / nl;          // cosine between ray and normal
  const double height = dot(o - a, n) / nl;  // signed distance of the start from the plane
  if (std::fabs(dn) < 1e-12) {
    // Parallel: undecidable when the ray runs in the plane across the triangle.
    if (std::fabs(height) > tol) return Crossing::kNone;
    const double box[6] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                           std::min({a.z, b.z, c.z}), std::max({a.x, b.x, c.x}),
                           std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
    return ray_meets_box(od, dd, box, tol) ? Crossing::kAmbiguous : Crossing::kNone;
  }
  const double s = -height / dn;  // ray parameter of the plane (unit direction)
  const D3 h = {o.x + s * d.x, o.y + s * d.y, o.z + s * d.z};
  // Signed distances of h from the three edge lines, positive inside.
  const D3 corners[3] = {a, b, c};
  double dist[3];
  for (int i = 0; i < 3; ++i) {
    const D3& p = corners[i];
    const D3& q = corners[(i + 1) % 3];
    const D3 e = q - p;
    const double el = norm(e);
    if (!(el > 0.0)) return Crossing::kNone;
    dist[i] = dot(cross(e, h - p), n) / (nl * el);
  }
  const double lo = std::min({dist[0], dist[1], dist[2]});
  if (lo < -tol) return Crossing::kNone;
  if (std::fabs(height) <= tol) return Crossing::kAmbiguous;  // starts on the triangle
  if (s < 0.0) return Crossing::kNone;
  if (lo <= tol) return Crossing::kAmbiguous;  // through an edge or a corner
  return Crossing::kClean;
}

}  // namespace

namespace {

// The ray of a parity question, its direction made unit; false when the
// answer is already the unreliable one (no tree, the point outside the root
// box, no direction).
struct Ray {
  D3 o, d;
  double od[3], dd[3];
  double tol;
};

bool make_ray(const TreeNode* root, const float* point, const float* dir, Ray* ray) {
  if (!root || !point || !dir) return false;
  ray->tol = point_tolerance;
  for (int a = 0; a < 3; ++a)
    if (!(point[a] >= root->box[a] && point[a] <= root->box[a + 3])) return false;
  D3 d = {dir[0], dir[1], dir[2]};
  const double dl = norm(d);
  if (!(dl > 0.0) || !std::isfinite(dl)) return false;
  ray->d = {d.x / dl, d.y / dl, d.z / dl};
  ray->o = {point[0], point[1], point[2]};
  ray->od[0] = ray->o.x, ray->od[1] = ray->o.y, ray->od[2] = ray->o.z;
  ray->dd[0] = ray->d.x, ray->dd[1] = ray->d.y, ray->dd[2] = ray->d.z;
  return true;
}

using Hits = std::vector<std::pair<const TopoTriangle*, bool>>;  // triangle, ambiguous

// A record the walk reached: its crossing, unless it is skipped or the filter
// refuses its triangle. True when the crossing is an ambiguous one.
bool test_record(const TriRecord* r, const TopoTriangle* skip_t, const Ray& ray, Hits& hits,
                 RayCountFilter count = nullptr, const void* data = nullptr) {
  const TopoTriangle* t = r ? r->topo : nullptr;
  if (!t || t == skip_t || !t->v[0] || !t->v[1] || !t->v[2]) return false;
  if (count && !count(t, data)) return false;
  if (!ray_meets_box(ray.od, ray.dd, r->box, ray.tol)) return false;
  Crossing k = classify(t, ray.o, ray.d, ray.od, ray.dd, ray.tol);
  if (k != Crossing::kNone) hits.emplace_back(t, k == Crossing::kAmbiguous);
  return k == Crossing::kAmbiguous;
}

// Each triangle crossed counts once.
void count_hits(Hits& hits, int* parity, int* reliable) {
  std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
    return std::less<const TopoTriangle*>()(x.first, y.first);
  });
  long count = 0;
  bool ambiguous = false;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (i > 0 && hits[i].first == hits[i - 1].first) continue;
    if (hits[i].second)
      ambiguous = true;
    else
      ++count;
  }
  *parity = static_cast<int>(count & 1);
  *reliable = ambiguous ? 0 : 1;
}

}  // namespace

int mesh_ray_parity(TreeNode* root, TreeNode* start_leaf, const TriRecord* skip,
                    const float* point, const float* dir, int* parity, int* reliable,
                    RepairRunState* rs, int* err, MeshContext* ctx) {
  (void)start_leaf;
  (void)rs;
  (void)ctx;
  return mesh_ray_parity_filtered(root, skip, point, dir, nullptr, nullptr, parity, reliable, err);
}

int mesh_ray_parity_filtered(TreeNode* root, const TriRecord* skip, const float* point,
                             const float* dir, RayCountFilter count, const void* data, int* parity,
                             int* reliable, int* err) {
  *parity = 1;
  *reliable = 0;
  Ray ray;
  if (!make_ray(root, point, dir, &ray)) return 1;
  const TopoTriangle* skip_t = skip ? skip->topo : nullptr;
  try {
    Hits hits;
    std::vector<TreeNode*> stack;
    stack.push_back(root);
    while (!stack.empty()) {
      TreeNode* n = stack.back();
      stack.pop_back();
      if (!ray_meets_box(ray.od, ray.dd, n->box, ray.tol)) continue;
      if (n->left || n->right) {
        if (n->right) stack.push_back(n->right);
        if (n->left) stack.push_back(n->left);
        continue;
      }
      for (TriCell* c = n->tris; c; c = c->next) test_record(c->tri, skip_t, ray, hits, count, data);
    }
    count_hits(hits, parity, reliable);
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

// ---- Index ------------------------------------------------------------------------------------

// The walk reaches a record when one of its leaves is reached: the ray
// meets the boxes of the leaf and of all nodes above it. The index finds the
// records whose box the ray meets through boxes that hold theirs (a ray that
// meets a box meets every box holding it, in rounded arithmetic too: each
// step of the test grows with the box), then asks that of their leaves.
struct RayParityIndex::Data {
  TreeNode* root = nullptr;
  // The tree's nodes, parents first.
  std::vector<const TreeNode*> nodes;
  std::vector<uint32_t> parent;  // kNone for the root
  // Records, each once, with their leaves (node numbers).
  std::vector<const TriRecord*> recs;
  std::vector<uint32_t> first;   // recs[r]'s leaves: leaves[first[r]..first[r + 1])
  std::vector<uint32_t> leaves;
  // Records with a box the index cannot hold (a NaN bound): tested always.
  std::vector<uint32_t> loose;
  // Box tree over the other records: node k's records order[lo[k]..hi[k])
  // (a leaf when kids[k] is kNone, else the halves kids[k] and kids[k] + 1).
  std::vector<uint32_t> order;
  std::vector<float> box;  // six per box node
  std::vector<uint32_t> lo, hi, kids;
  // Per ray: whether a tree node is reached, stamped with the ray.
  std::vector<uint32_t> seen;
  std::vector<uint8_t> reached;
  uint32_t ray = 0;
  std::vector<uint32_t> stack;
  Hits hits;
  // The records a ray that stops at its first ambiguous crossing stopped at
  // lately, newest first: the next ray, from the same start or one near it,
  // often stops at one of them (a start on one of many coplanar copies).
  static constexpr std::size_t kRecent = 8;
  uint32_t recent[kRecent] = {};
  std::size_t recent_count = 0;

  void remember(uint32_t r) {
    std::size_t at = 0;
    while (at < recent_count && recent[at] != r) ++at;
    if (at == recent_count && recent_count < kRecent) ++recent_count;
    if (at == kRecent) at = kRecent - 1;
    for (; at > 0; --at) recent[at] = recent[at - 1];
    recent[0] = r;
  }

  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kLeaf = 4;

  // How deep the ray's start lies in the box: its least distance from a
  // face, negative outside (in the tolerance when not below -tol).
  static double depth(const float* b, const Ray& r) {
    double g = INFINITY;
    for (int a = 0; a < 3; ++a) g = std::min({g, r.od[a] - b[a], b[a + 3] - r.od[a]});
    return g;
  }
  double node_depth(uint32_t k, const Ray& r) const { return depth(&box[6 * std::size_t(k)], r); }

  bool reaches(uint32_t node, const Ray& r) {
    if (seen[node] == ray) return reached[node] != 0;
    bool ok = ray_meets_box(r.od, r.dd, nodes[node]->box, r.tol);
    if (ok && parent[node] != kNone) ok = reaches(parent[node], r);
    seen[node] = ray;
    reached[node] = ok ? 1 : 0;
    return ok;
  }

  void add_box(uint32_t lo_at, uint32_t hi_at) {
    const auto k = static_cast<uint32_t>(lo.size());
    lo.push_back(lo_at);
    hi.push_back(hi_at);
    kids.push_back(kNone);
    float b[6] = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = lo_at; i < hi_at; ++i) {
      const float* rb = recs[order[i]]->box;
      for (int a = 0; a < 3; ++a) {
        b[a] = std::min({b[a], rb[a], rb[a + 3]});
        b[a + 3] = std::max({b[a + 3], rb[a], rb[a + 3]});
      }
    }
    box.insert(box.end(), b, b + 6);
    (void)k;
  }

  void build_boxes() {
    lo.clear(), hi.clear(), kids.clear(), box.clear();
    if (order.empty()) return;
    add_box(0, static_cast<uint32_t>(order.size()));
    for (uint32_t k = 0; k < lo.size(); ++k) {
      if (hi[k] - lo[k] <= kLeaf) continue;
      // Split across the widest spread of the box centres (boxes that all
      // overlap, as copies stacked closely, are still parted by where they lie).
      const uint32_t mid = static_cast<uint32_t>(
          median_split(
              order.begin() + lo[k], order.begin() + hi[k],
              [&](uint32_t r) { return static_cast<const float*>(recs[r]->box); },
              [](uint32_t x, uint32_t y) { return x < y; }) -
          order.begin());
      kids[k] = static_cast<uint32_t>(lo.size());
      const uint32_t a = lo[k], c = hi[k];
      add_box(a, mid);
      add_box(mid, c);
    }
  }
};

RayParityIndex::RayParityIndex() = default;
RayParityIndex::~RayParityIndex() = default;

void RayParityIndex::build(TreeNode* root) {
  data_.reset();
  auto d = std::make_unique<Data>();
  d->root = root;
  std::vector<std::pair<const TriRecord*, uint32_t>> cells;  // record, leaf
  if (root) {
    d->nodes.push_back(root);
    d->parent.push_back(Data::kNone);
    std::size_t room = 0;
    for (uint32_t k = 0; k < d->nodes.size(); ++k) {
      const TreeNode* n = d->nodes[k];
      if (!n->left && !n->right) room += n->count;
      for (const TreeNode* c : {n->left, n->right})
        if (c) {
          d->nodes.push_back(c);
          d->parent.push_back(k);
        }
    }
    cells.reserve(room);
    for (uint32_t k = 0; k < d->nodes.size(); ++k) {
      const TreeNode* n = d->nodes[k];
      if (n->left || n->right) continue;
      for (const TriCell* c = n->tris; c; c = c->next)
        if (c->tri) cells.emplace_back(c->tri, k);
    }
  }
  // Equal pairs are alike: the order is the same on any number of cores.
  tbb::parallel_sort(cells.begin(), cells.end(), [](const auto& x, const auto& y) {
    if (x.first != y.first) return std::less<const TriRecord*>()(x.first, y.first);
    return x.second < y.second;
  });
  d->leaves.reserve(cells.size());
  d->first.push_back(0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == 0 || cells[i].first != cells[i - 1].first) {
      if (i > 0) d->first.push_back(static_cast<uint32_t>(d->leaves.size()));
      d->recs.push_back(cells[i].first);
    }
    d->leaves.push_back(cells[i].second);
  }
  if (!cells.empty()) d->first.push_back(static_cast<uint32_t>(d->leaves.size()));
  for (uint32_t r = 0; r < d->recs.size(); ++r) {
    const float* b = d->recs[r]->box;
    bool nan = false;
    for (int a = 0; a < 6; ++a) nan = nan || std::isnan(b[a]);
    (nan ? d->loose : d->order).push_back(r);
  }
  d->build_boxes();
  d->seen.assign(d->nodes.size(), 0);
  d->reached.assign(d->nodes.size(), 0);
  data_ = std::move(d);
}

int RayParityIndex::parity(const TriRecord* skip, const float* point, const float* dir,
                           int* parity, int* reliable, int* err) {
  return cast(skip, point, dir, true, parity, reliable, err);
}

int RayParityIndex::decide(const TriRecord* skip, const float* point, const float* dir,
                           int* parity, int* reliable, int* err) {
  return cast(skip, point, dir, false, parity, reliable, err);
}

int RayParityIndex::cast(const TriRecord* skip, const float* point, const float* dir, bool whole,
                         int* parity, int* reliable, int* err) {
  *parity = 1;
  *reliable = 0;
  Data& d = *data_;
  Ray ray;
  if (!make_ray(d.root, point, dir, &ray)) return 1;
  const TopoTriangle* skip_t = skip ? skip->topo : nullptr;
  try {
    if (++d.ray == 0) {
      std::fill(d.seen.begin(), d.seen.end(), 0);
      d.ray = 1;
    }
    Hits& hits = d.hits;
    hits.clear();
    // Whether the record is reached and crossed ambiguously.
    auto take = [&](uint32_t r) {
      const TriRecord* rec = d.recs[r];
      for (uint32_t k = d.first[r]; k < d.first[r + 1]; ++k)
        if (d.reaches(d.leaves[k], ray)) return test_record(rec, skip_t, ray, hits);
      return false;
    };
    bool undecided = false;
    if (!whole) {
      // Any ambiguous crossing decides the ray: the records that decided the
      // last rays are tried first.
      for (std::size_t i = 0; i < d.recent_count && !undecided; ++i) {
        const uint32_t r = d.recent[i];
        undecided = take(r);
        if (undecided) d.remember(r);
      }
      if (undecided) return 1;
      hits.clear();
      // A start on a triangle is found among the boxes that hold the start
      // (within the tolerance), those it lies deepest in first, before the
      // walk along the ray, which may meet it only behind many copies.
      const double least = -ray.tol;
      d.stack.clear();
      if (!d.lo.empty() && d.node_depth(0, ray) >= least) d.stack.push_back(0);
      while (!d.stack.empty() && !undecided) {
        const uint32_t k = d.stack.back();
        d.stack.pop_back();
        if (d.kids[k] != Data::kNone) {
          const uint32_t a = d.kids[k], b = a + 1;
          const double da = d.node_depth(a, ray), db = d.node_depth(b, ray);
          const bool b_first = db > da;
          if (db >= least && !b_first) d.stack.push_back(b);
          if (da >= least) d.stack.push_back(a);
          if (db >= least && b_first) d.stack.push_back(b);
          continue;
        }
        for (uint32_t i = d.lo[k]; i < d.hi[k] && !undecided; ++i) {
          const uint32_t r = d.order[i];
          if (Data::depth(d.recs[r]->box, ray) >= least) undecided = take(r);
          if (undecided) d.remember(r);
        }
      }
      hits.clear();
    }
    for (uint32_t r : d.loose) {
      if (undecided) break;
      undecided = take(r) && !whole;
    }
    d.stack.clear();
    if (!undecided && !d.lo.empty()) d.stack.push_back(0);
    while (!d.stack.empty() && !undecided) {
      const uint32_t k = d.stack.back();
      d.stack.pop_back();
      if (!ray_meets_box(ray.od, ray.dd, &d.box[6 * std::size_t(k)], ray.tol)) continue;
      if (d.kids[k] != Data::kNone) {
        d.stack.push_back(d.kids[k] + 1);
        d.stack.push_back(d.kids[k]);
        continue;
      }
      for (uint32_t i = d.lo[k]; i < d.hi[k] && !undecided; ++i) {
        const uint32_t r = d.order[i];
        if (ray_meets_box(ray.od, ray.dd, d.recs[r]->box, ray.tol)) undecided = take(r) && !whole;
        if (undecided) d.remember(r);
      }
    }
    if (undecided) return 1;  // unreliable, *parity left at 1
    count_hits(hits, parity, reliable);
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

// ---- Pick segment -----------------------------------------------------------------------------

namespace {

// Walks the leaves whose boxes meet_box accepts, lets visit add the crossings
// of each leaf triangle to out, then lists each triangle once (its nearest
// crossing) in order of depth. 0 when memory runs out (out as it was).
template <class Crossing, class MeetsBox, class Visit, class Depth>
int collect_crossings(TreeNode* root, std::vector<Crossing>* out, MeetsBox meets_box, Visit visit,
                      Depth depth) {
  const std::size_t first = out->size();
  try {
    std::vector<TreeNode*> stack{root};
    while (!stack.empty()) {
      TreeNode* n = stack.back();
      stack.pop_back();
      if (!meets_box(n->box)) continue;
      if (n->left || n->right) {
        if (n->right) stack.push_back(n->right);
        if (n->left) stack.push_back(n->left);
        continue;
      }
      for (TriCell* c = n->tris; c; c = c->next) visit(c);
    }
    // A triangle held by several leaves is listed once.
    auto begin = out->begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(begin, out->end(), [&](const Crossing& x, const Crossing& y) {
      if (x.tri != y.tri) return std::less<const TopoTriangle*>()(x.tri, y.tri);
      return depth(x) < depth(y);
    });
    out->erase(std::unique(begin, out->end(), [](const Crossing& x, const Crossing& y) { return x.tri == y.tri; }),
               out->end());
    std::stable_sort(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(),
                     [&](const Crossing& x, const Crossing& y) { return depth(x) < depth(y); });
  } catch (const std::bad_alloc&) {
    out->resize(first);
    return 0;
  }
  return 1;
}

}  // namespace

int mesh_segment_crossings(TreeNode* root, const double* from, const double* to,
                           std::vector<SegmentCrossing>* out) {
  if (!root || !out) return 1;
  const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  if (!(d[0] != 0.0 || d[1] != 0.0 || d[2] != 0.0)) return 1;
  const D3 o{from[0], from[1], from[2]}, dv{d[0], d[1], d[2]};
  return collect_crossings(
      root, out, [&](const float* box) { return ray_meets_box(from, d, box, 0.0, 1.0); },
      [&](TriCell* c) {
        const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
        if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return;
        if (!ray_meets_box(from, d, c->tri->box, 0.0, 1.0)) return;
        // Crossing of the plane, the edges included (Moeller-Trumbore).
        const D3 a = d3(t->v[0]), e1 = d3(t->v[1]) - a, e2 = d3(t->v[2]) - a;
        const D3 p = cross(dv, e2);
        const double det = dot(e1, p);
        if (det == 0.0 || !std::isfinite(det)) return;
        const D3 s = o - a;
        const double u = dot(s, p) / det;
        if (u < 0.0 || u > 1.0) return;
        const D3 q = cross(s, e1);
        const double v = dot(dv, q) / det;
        if (v < 0.0 || u + v > 1.0) return;
        const double at = dot(e2, q) / det;
        if (at < 0.0 || at > 1.0) return;
        out->push_back({t, at});
      },
      [](const SegmentCrossing& x) { return x.t; });
}

namespace {

struct WinPoint {
  double p[3];
};

WinPoint to_window_point(const double* m, double x, double y, double z) {
  return {{m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
           m[8] * x + m[9] * y + m[10] * z + m[11]}};
}

// The pick volume's six half-spaces: axis, bound and side (+1 keeps >= bound).
struct Plane {
  int axis;
  double bound;
  int side;
};

bool box_meets_volume(const double* m, const float* box, const Plane (&planes)[6]) {
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (int k = 0; k < 8; ++k) {
    const WinPoint w = to_window_point(m, box[(k & 1) ? 3 : 0], box[(k & 2) ? 4 : 1], box[(k & 4) ? 5 : 2]);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], w.p[a]);
      hi[a] = std::max(hi[a], w.p[a]);
    }
  }
  for (const Plane& pl : planes)
    if (pl.side > 0 ? hi[pl.axis] < pl.bound : lo[pl.axis] > pl.bound) return false;
  return true;
}

// The triangle clipped to the volume (Sutherland-Hodgman); false when nothing
// is left, else the depth range of what is.
bool clip_to_volume(const WinPoint (&corners)[3], const Plane (&planes)[6], double* zmin, double* zmax) {
  WinPoint a[9], b[9];
  int n = 3;
  std::copy(corners, corners + 3, a);
  for (const Plane& pl : planes) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const WinPoint& p = a[i];
      const WinPoint& q = a[(i + 1) % n];
      const double dp = pl.side * (p.p[pl.axis] - pl.bound), dq = pl.side * (q.p[pl.axis] - pl.bound);
      if (dp >= 0.0) b[m++] = p;
      if ((dp >= 0.0) != (dq >= 0.0)) {
        const double t = dp / (dp - dq);
        WinPoint r;
        for (int k = 0; k < 3; ++k) r.p[k] = p.p[k] + t * (q.p[k] - p.p[k]);
        r.p[pl.axis] = pl.bound;
        b[m++] = r;
      }
    }
    n = m;
    if (n == 0) return false;
    std::copy(b, b + n, a);
  }
  *zmin = INFINITY;
  *zmax = -INFINITY;
  for (int i = 0; i < n; ++i) {
    *zmin = std::min(*zmin, a[i].p[2]);
    *zmax = std::max(*zmax, a[i].p[2]);
  }
  return true;
}

}  // namespace

bool triangle_window_crossing(const double* to_window, const double* window, const float* corners, double* zmin,
                              double* zmax) {
  const Plane planes[6] = {{0, window[0], 1}, {0, window[2], -1}, {1, window[1], 1},
                           {1, window[3], -1}, {2, 0.0, 1},       {2, 1.0, -1}};
  WinPoint w[3];
  for (int k = 0; k < 3; ++k) w[k] = to_window_point(to_window, corners[3 * k], corners[3 * k + 1], corners[3 * k + 2]);
  return clip_to_volume(w, planes, zmin, zmax);
}

int mesh_window_crossings(TreeNode* root, const double* to_window, const double* window,
                          std::vector<WindowCrossing>* out) {
  if (!root || !out) return 1;
  const Plane planes[6] = {{0, window[0], 1}, {0, window[2], -1}, {1, window[1], 1},
                           {1, window[3], -1}, {2, 0.0, 1},       {2, 1.0, -1}};
  return collect_crossings(
      root, out, [&](const float* box) { return box_meets_volume(to_window, box, planes); },
      [&](TriCell* c) {
        const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
        if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return;
        WinPoint corners[3];
        for (int k = 0; k < 3; ++k) corners[k] = to_window_point(to_window, t->v[k]->x, t->v[k]->y, t->v[k]->z);
        double zmin, zmax;
        if (clip_to_volume(corners, planes, &zmin, &zmax)) out->push_back({t, zmin, zmax});
      },
      [](const WindowCrossing& x) { return x.zmin; });
}
