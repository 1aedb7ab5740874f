#include "mesh/holes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/orient.h"
#include "mesh/pool.h"
#include "mesh/predicates.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/vec3d.h"
#include "mesh/vecbox.h"

namespace {

HoleFillState g_state;

void set_err(int* err) {
  if (err) *err = 1;
}

// ---- Doubles --------------------------------------------------------------------------------

using namespace v3d;

// Distance of p from the line through a and b (from a when they coincide).
double line_distance(V3 p, V3 a, V3 b) {
  const V3 d = b - a;
  const double l = len(d);
  if (!(l > 0.0)) return len(p - a);
  return len(cross(p - a, d)) / l;
}

bool box_is_set(const float* box) {
  return box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5];
}

// ---- Polygon access ---------------------------------------------------------------------------
//
// The polygon is closed: n points, m = n - 1 corners; corner i has the
// neighbours (i - 1) mod m and (i + 1) mod m; segment j runs from point j to
// point j + 1 and edge record j names its border triangle.

int corners(const IntersectionPolygon* plg) { return plg->count - 1; }
int prev_corner(int i, int m) { return (i + m - 1) % m; }
int next_corner(int i, int m) { return (i + 1) % m; }
int segment_before(int i, int m) { return i == 0 ? m - 1 : i - 1; }

const float* point_at(const IntersectionPolygon* plg, int i) { return plg->points[i].pos; }

// Border triangle named by edge record e (null when none or unusable).
TopoTriangle* edge_tri(const IntersectionPolygon* plg, int e) {
  if (!plg->edges || e < 0 || e >= plg->edge_count) return nullptr;
  TriRecord* r = plg->edges[e].tri;
  TopoTriangle* t = r ? r->topo : nullptr;
  if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return nullptr;
  return t;
}

const float* edge_box(const IntersectionPolygon* plg, int e) { return plg->edges[e].tri->box; }

// ---- Candidates -------------------------------------------------------------------------------

struct Candidate {
  double cos;  // cosine between the corner's two polygon edges
  double len;  // length by the length mode
};

Candidate make_candidate(const IntersectionPolygon* plg, int i, int mode) {
  const int m = corners(plg);
  const V3 p = v3(point_at(plg, i));
  const V3 a = v3(point_at(plg, prev_corner(i, m)));
  const V3 b = v3(point_at(plg, next_corner(i, m)));
  Candidate c;
  const TopoTriangle* before = edge_tri(plg, segment_before(i, m));
  if (before && before == edge_tri(plg, i)) {
    c.cos = -0.999;
  } else {
    const double la = len(a - p), lb = len(b - p);
    c.cos = (la > 0.0 && lb > 0.0) ? dot(a - p, b - p) / (la * lb) : 1.0;
  }
  c.len = len(b - a);
  if (mode == 1) c.len = std::min({c.len, line_distance(a, p, b), line_distance(b, p, a)});
  return c;
}

// One candidate per corner, kept in step with the polygon.
class Candidates {
 public:
  void build(const IntersectionPolygon* plg, int mode) {
    c_.clear();
    const int m = corners(plg);
    for (int i = 0; i < m; ++i) c_.push_back(make_candidate(plg, i, mode));
  }
  // After corner i was removed from a polygon that still has corners.
  void removed(const IntersectionPolygon* plg, int i, int mode) {
    const int m = corners(plg);
    if (m < 1 || static_cast<int>(c_.size()) != m + 1) {
      build(plg, mode);
      return;
    }
    c_.erase(c_.begin() + i);
    const int a = prev_corner(i % m, m), b = i % m;
    c_[a] = make_candidate(plg, a, mode);
    c_[b] = make_candidate(plg, b, mode);
  }
  bool in_step(const IntersectionPolygon* plg) const {
    return static_cast<int>(c_.size()) == corners(plg);
  }
  bool empty() const { return c_.empty(); }
  const Candidate& operator[](int i) const { return c_[i]; }
  // Largest cosine; the earlier corner on ties.
  int best() const {
    int k = -1;
    for (int i = 0; i < static_cast<int>(c_.size()); ++i)
      if (k < 0 || c_[i].cos > c_[k].cos) k = i;
    return k;
  }
  int size() const { return static_cast<int>(c_.size()); }
  // The first k corners by cosine, largest first; equal cosines keep corner
  // order.
  std::vector<int> order(int k) const {
    std::vector<int> idx(c_.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    const bool nan = std::any_of(c_.begin(), c_.end(),
                                 [](const Candidate& c) { return std::isnan(c.cos); });
    if (nan || k >= size()) {
      std::stable_sort(idx.begin(), idx.end(),
                       [this](int x, int y) { return c_[x].cos > c_[y].cos; });
    } else {
      std::partial_sort(idx.begin(), idx.begin() + k, idx.end(), [this](int x, int y) {
        if (c_[x].cos > c_[y].cos) return true;
        if (c_[y].cos > c_[x].cos) return false;
        return x < y;
      });
    }
    idx.resize(static_cast<std::size_t>(std::min(k, size())));
    return idx;
  }

 private:
  std::vector<Candidate> c_;
};

// ---- New triangles ----------------------------------------------------------------------------

struct Ear {
  int corner[3];          // polygon corners: previous, apex, next
  float p[3][3];          // their points
  MeshVertex* v[3] = {};  // border vertices taken (no reference yet)
  const TopoTriangle* src[3] = {};
  int src_corner[3] = {};

  void flip() {
    std::swap(corner[1], corner[2]);
    for (int a = 0; a < 3; ++a) std::swap(p[1][a], p[2][a]);
    std::swap(v[1], v[2]);
    std::swap(src[1], src[2]);
    std::swap(src_corner[1], src_corner[2]);
  }
  void box(float* out, double widen) const {
    box_init_empty(out);
    for (const float* q : p) box_add_point(out, q);
    box_widen(out, widen);
  }
};

Ear make_ear(const IntersectionPolygon* plg, int prev, int apex, int next) {
  Ear e;
  const int c[3] = {prev, apex, next};
  for (int k = 0; k < 3; ++k) {
    e.corner[k] = c[k];
    for (int a = 0; a < 3; ++a) e.p[k][a] = point_at(plg, c[k])[a];
  }
  return e;
}

Ear ear_at(const IntersectionPolygon* plg, int i) {
  const int m = corners(plg);
  return make_ear(plg, prev_corner(i, m), i, next_corner(i, m));
}

// Corners of t that coincide with corners of the ear.
int coinciding_corners(const TopoTriangle* t, const Ear& ear) {
  int n = 0;
  for (int c = 0; c < 3; ++c) {
    const float* q = vertex_point(t->v[c]);
    for (const float* p : ear.p)
      if (points_equal_tol(q, p, 3)) {
        ++n;
        break;
      }
  }
  return n;
}

// Whether the border triangle of a record with box rb is one of the ear's
// pair: its box meets the ear's (when set) and two of its corners are at
// corners of the ear.
bool pairs_with(const TopoTriangle* t, const float* rb, const float* ear_box, const Ear& ear) {
  if (box_is_set(rb) && !box_overlaps_inline(rb, ear_box, 3)) return false;
  return coinciding_corners(t, ear) == 2;
}

// The first two border triangles, in edge-record order, with exactly two
// corners at corners of the ear.
int border_pair_scan(const IntersectionPolygon* plg, const Ear& ear, TopoTriangle* out[2]) {
  float box[6];
  ear.box(box, point_tolerance);
  int found = 0;
  for (int e = 0; e < plg->edge_count && found < 2; ++e) {
    TopoTriangle* t = edge_tri(plg, e);
    if (!t || (found == 1 && t == out[0])) continue;
    if (pairs_with(t, edge_box(plg, e), box, ear)) out[found++] = t;
  }
  return found;
}

// The edge records of a long polygon, kept in step with it while the fill
// removes corners, so that the border pair of an ear comes from the records
// whose triangles have a corner near the ear's, not from a scan of all.
// Removing a corner drops one record slot and renames one; the others keep
// their order, so a slot's number, given in order when the index is built,
// orders the slots as their positions do.
class BorderIndex {
 public:
  static constexpr int kMinEdges = 64;  // shorter polygons are scanned

  bool active() const { return active_; }

  // Starts on the polygon's current records (once per fill).
  void start(const IntersectionPolygon* plg) {
    if (tried_) return;
    tried_ = true;
    if (!plg->edges || plg->edge_count < kMinEdges) return;
    const auto n = static_cast<uint32_t>(plg->edge_count);
    slot_at_.resize(n);
    slot_rec_.resize(n);
    for (uint32_t e = 0; e < n; ++e) {
      slot_at_[e] = e;
      slot_rec_[e] = plg->edges[e].tri;
      name(e, plg->edges[e].tri);
    }
    active_ = true;
  }

  // After plg_remove_point(plg, a, rec) took point a of a closed polygon of
  // n points and ec records.
  void removed(const IntersectionPolygon* plg, int a, int n, int ec, TriRecord* rec) {
    if (!active_) return;
    const int now = plg->edge_count;
    if (plg->count == 0 || ec != static_cast<int>(slot_at_.size())) {
      active_ = false;
      return;
    }
    if (a > 0 && a < n - 1) {
      if (a < ec) drop(a);
      if (rec && a - 1 < now) rename(a - 1, rec);
    } else if (a == 0) {
      if (ec > 0) drop(0);
      while (static_cast<int>(slot_at_.size()) > now) drop(static_cast<int>(slot_at_.size()) - 1);
      if (rec && now > 0) rename(now - 1, rec);
    } else {
      active_ = false;
      return;
    }
    // The records around the change must be those of the polygon.
    active_ = static_cast<int>(slot_at_.size()) == now;
    for (int e : {0, a - 1, a, now - 1})
      if (active_ && e >= 0 && e < now) active_ = slot_rec_[slot_at_[e]] == plg->edges[e].tri;
  }

  // border_pair_scan by the index.
  int pair(const Ear& ear, TopoTriangle* out[2]) const {
    float box[6];
    ear.box(box, point_tolerance);
    std::vector<const TriRecord*> near;
    const double reach = 2.0 * point_tolerance;
    for (const float* p : ear.p) {
      const double x = p[0];
      if (std::isnan(x)) continue;
      auto end = by_x_.upper_bound(x + reach);
      for (auto it = by_x_.lower_bound(x - reach); it != end; ++it) near.push_back(it->second);
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    std::vector<std::pair<uint32_t, TopoTriangle*>> hits;  // slot, triangle
    for (const TriRecord* r : near) {
      TopoTriangle* t = r->topo;
      if (!t || !t->v[0] || !t->v[1] || !t->v[2] || !pairs_with(t, r->box, box, ear)) continue;
      auto it = slots_.find(r);
      if (it == slots_.end()) continue;
      for (uint32_t slot : it->second)
        if (slot_rec_[slot] == r) hits.emplace_back(slot, t);
    }
    std::sort(hits.begin(), hits.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    int found = 0;
    for (const auto& [slot, t] : hits) {
      if (found == 1 && t == out[0]) continue;
      out[found++] = t;
      if (found == 2) break;
    }
    return found;
  }

 private:
  // Slot s now names r.
  void name(uint32_t s, const TriRecord* r) {
    if (!r) return;
    std::vector<uint32_t>& list = slots_[r];
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    if (list.size() > 1 || !r->topo) return;  // corners indexed when first named
    for (const MeshVertex* v : r->topo->v)
      if (v && !std::isnan(vertex_point(v)[0]))
        by_x_.emplace(static_cast<double>(vertex_point(v)[0]), r);
  }
  void drop(int e) {
    slot_rec_[slot_at_[static_cast<std::size_t>(e)]] = nullptr;
    slot_at_.erase(slot_at_.begin() + e);
  }
  void rename(int e, TriRecord* rec) {
    const uint32_t s = slot_at_[static_cast<std::size_t>(e)];
    slot_rec_[s] = rec;
    name(s, rec);
  }

  bool tried_ = false;
  bool active_ = false;
  std::vector<uint32_t> slot_at_;           // slot by position
  std::vector<const TriRecord*> slot_rec_;  // record by slot, null when dropped
  std::unordered_map<const TriRecord*, std::vector<uint32_t>> slots_;  // slots that named it
  std::multimap<double, const TriRecord*> by_x_;  // corner x of every record named
};

// The edge of t whose ends coincide with two ear corners: t.v[j] at ear
// corner *ka and t.v[j + 1] at *kb.
bool shared_edge(const TopoTriangle* t, const Ear& ear, int* ka, int* kb) {
  for (int j = 0; j < 3; ++j) {
    const float* a = vertex_point(t->v[j]);
    const float* b = vertex_point(t->v[(j + 1) % 3]);
    for (int x = 0; x < 3; ++x) {
      if (!points_equal_tol(a, ear.p[x], 3)) continue;
      for (int y = 0; y < 3; ++y) {
        if (y == x || !points_equal_tol(b, ear.p[y], 3)) continue;
        *ka = x;
        *kb = y;
        return true;
      }
    }
  }
  return false;
}

// Whether the ear runs over its edge with t the same way as t (an
// inconsistent pair); false when they share no edge.
bool runs_with(const TopoTriangle* t, const Ear& ear) {
  int ka = 0, kb = 0;
  return shared_edge(t, ear, &ka, &kb) && kb == (ka + 1) % 3;
}

// Turns the ear so that it runs consistently with the border triangle t.
void align_ear(const TopoTriangle* t, Ear* ear) {
  if (t && runs_with(t, *ear)) ear->flip();
}

// Border triangles (named by edge records) whose three corners all lie on
// polygon points: a new triangle on the same corners would duplicate one.
class EnclosedBorder {
 public:
  void build(const IntersectionPolygon* plg) {
    tris_.clear();
    std::unordered_set<const TopoTriangle*> seen;  // border triangles tested
    std::vector<std::array<float, 3>> pts;
    pts.reserve(static_cast<std::size_t>(plg->count));
    for (int i = 0; i < plg->count; ++i)
      pts.push_back({plg->points[i].pos[0], plg->points[i].pos[1], plg->points[i].pos[2]});
    std::sort(pts.begin(), pts.end());
    const float tol = point_tolerance;
    auto on_polygon = [&](const float* q) {
      auto it = std::lower_bound(pts.begin(), pts.end(),
                                 std::array<float, 3>{q[0] - tol, -1e30f, -1e30f});
      for (; it != pts.end() && (*it)[0] <= q[0] + tol; ++it)
        if (points_equal_tol(it->data(), q, 3)) return true;
      return false;
    };
    for (int e = 0; e < plg->edge_count; ++e) {
      const TopoTriangle* t = edge_tri(plg, e);
      if (!t || !seen.insert(t).second) continue;
      if (on_polygon(vertex_point(t->v[0])) && on_polygon(vertex_point(t->v[1])) &&
          on_polygon(vertex_point(t->v[2])))
        tris_.push_back(t);
    }
    // By the x of the first corner; a corner with NaN equals nothing.
    by_x_.clear();
    for (const TopoTriangle* t : tris_) {
      const double x = vertex_point(t->v[0])[0];
      if (!std::isnan(x)) by_x_.emplace_back(x, t);
    }
    std::sort(by_x_.begin(), by_x_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Whether a triangle on these corners would duplicate one of them: its
  // first corner is near one of them, so only those near in x are tested.
  bool duplicates(const float* const c[3]) const {
    const double reach = 2.0 * point_tolerance;
    for (int j = 0; j < 3; ++j) {
      const double x = c[j][0];
      if (std::isnan(x)) continue;
      auto it = std::lower_bound(by_x_.begin(), by_x_.end(), x - reach,
                                 [](const auto& a, double v) { return a.first < v; });
      for (; it != by_x_.end() && it->first <= x + reach; ++it)
        if (encloses(it->second, c)) return true;
    }
    return false;
  }
  bool duplicates(const Ear& ear) const {
    const float* c[3] = {ear.p[0], ear.p[1], ear.p[2]};
    return duplicates(c);
  }
  bool duplicates(const TopoTriangle* t) const {
    const float* c[3] = {vertex_point(t->v[0]), vertex_point(t->v[1]), vertex_point(t->v[2])};
    return duplicates(c);
  }
  bool empty() const { return tris_.empty(); }

 private:
  // Every corner of t equals one of c.
  static bool encloses(const TopoTriangle* t, const float* const c[3]) {
    for (int k = 0; k < 3; ++k) {
      bool found = false;
      for (int j = 0; j < 3 && !found; ++j) found = points_equal_tol(vertex_point(t->v[k]), c[j], 3);
      if (!found) return false;
    }
    return true;
  }
  std::vector<const TopoTriangle*> tris_;
  std::vector<std::pair<double, const TopoTriangle*>> by_x_;
};

// The vertex of a border triangle at p: first the records of the corner's
// own two segments, then every edge record in order.
bool find_border_vertex(const IntersectionPolygon* plg, int corner, const float* p, Ear* ear,
                        int k) {
  const int m = corners(plg);
  auto try_record = [&](int e) {
    TopoTriangle* t = edge_tri(plg, e);
    if (!t) return false;
    for (int c = 0; c < 3; ++c)
      if (points_equal_tol(vertex_point(t->v[c]), p, 3)) {
        ear->v[k] = t->v[c];
        ear->src[k] = t;
        ear->src_corner[k] = c;
        return true;
      }
    return false;
  };
  if (corner >= 0 && corner < m && (try_record(segment_before(corner, m)) || try_record(corner)))
    return true;
  for (int e = 0; e < plg->edge_count; ++e) {
    if (!edge_tri(plg, e)) continue;
    const float* rb = edge_box(plg, e);
    if (box_is_set(rb) && !point_in_box(rb, p, 3)) continue;
    if (try_record(e)) return true;
  }
  return false;
}

bool find_border_vertices(const IntersectionPolygon* plg, Ear* ear) {
  for (int k = 0; k < 3; ++k)
    if (!find_border_vertex(plg, ear->corner[k], ear->p[k], ear, k)) return false;
  return true;
}

// Creates the ear's triangle on *out: border vertices when they were found,
// else new vertices at the points. Null with *err = 1 when memory ran out.
TriRecord* create_triangle(const IntersectionPolygon* plg, const Ear& ear, bool border,
                           TriCell** out, int* err, MeshContext* ctx) {
  TopoTriangle* t = nullptr;
  if (!toptri_alloc(&t, err)) return nullptr;
  bool any_uv = false, same_texture = true;
  int32_t texture = -1;
  float uv[6] = {0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const PolygonPoint& pt = plg->points[ear.corner[k]];
    if (border) {
      t->v[k] = vertex_addref(ear.v[k]);
      const TopoTriangle* s = ear.src[k];
      const int c = ear.src_corner[k];
      t->corner_rgb[k] = s->corner_rgb[c];
      if (s->tex) {
        uv[2 * k] = s->tex->uv[2 * c];
        uv[2 * k + 1] = s->tex->uv[2 * c + 1];
        any_uv = true;
      } else if (pt.texcoord) {
        uv[2 * k] = pt.texcoord->u;
        uv[2 * k + 1] = pt.texcoord->v;
        any_uv = true;
      }
      const int32_t own = s->tex ? s->tex->texture : INT32_MIN;
      if (own == INT32_MIN || (k > 0 && own != texture)) same_texture = false;
      texture = own;
    } else {
      MeshVertex* v = nullptr;
      if (!vertex_new_at(&v, ear.p[k])) {
        toptri_addref(t);
        toptri_release(t);
        set_err(err);
        return nullptr;
      }
      t->v[k] = vertex_addref(v);
      t->corner_rgb[k] = pt.colour;
      if (pt.texcoord) {
        uv[2 * k] = pt.texcoord->u;
        uv[2 * k + 1] = pt.texcoord->v;
        any_uv = true;
        if (k > 0 && pt.texcoord->tag != texture) same_texture = false;
        texture = pt.texcoord->tag;
      } else {
        same_texture = false;
      }
    }
  }
  if (any_uv) {
    t->tex = pool_new<TexCorners>(POOL_TEX);
    if (!t->tex) {
      toptri_addref(t);
      toptri_release(t);
      set_err(err);
      return nullptr;
    }
    t->tex->texture = (same_texture && !g_state.texture_mixing) ? texture : -1;
    std::copy(uv, uv + 6, t->tex->uv);
  }
  TriCell* cell = trilist_push_topo(t, nullptr, out, err, ctx);
  if (!cell) {
    toptri_addref(t);
    toptri_release(t);
    return nullptr;
  }
  float* box = cell->tri->box;
  toptri_box(t, box);
  box_widen(box, point_tolerance);
  toptri_compute_plane(t, 1, nullptr, nullptr, ctx);
  return cell->tri;
}

// Whether t has the edge a-b (within tolerance) and its record box meets box.
bool has_edge_in_box(const TriRecord* r, const float* box, const float* a, const float* b) {
  const TopoTriangle* t = r ? r->topo : nullptr;
  if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return false;
  if (box_is_set(r->box) && !box_overlaps_inline(r->box, box, 3)) return false;
  return toptri_find_edge(a, b, t, nullptr) != 0;
}

// Edges of the triangles one fill made, counted by their corners' polygon
// points. The corners are points of the polygon, so when no two different
// points of the polygon lie within twice the tolerance, edges within
// tolerance are edges on the same points: an exact look-up then counts what
// a scan would.
class OwnEdges {
 public:
  // Whether the polygon allows the look-up.
  void start(const IntersectionPolygon* plg) {
    map_.clear();
    std::vector<std::array<float, 3>> pts;
    pts.reserve(static_cast<std::size_t>(plg->count));
    for (int i = 0; i < plg->count; ++i)
      pts.push_back({canon(plg->points[i].pos[0]), canon(plg->points[i].pos[1]),
                     canon(plg->points[i].pos[2])});
    std::sort(pts.begin(), pts.end());
    const double near = 2.0 * point_tolerance;
    usable_ = true;
    for (std::size_t i = 0; i < pts.size() && usable_; ++i)
      for (std::size_t j = i + 1; j < pts.size() && double(pts[j][0]) - pts[i][0] <= near; ++j)
        if (pts[j] != pts[i] && std::fabs(double(pts[j][1]) - pts[i][1]) <= near &&
            std::fabs(double(pts[j][2]) - pts[i][2]) <= near) {
          usable_ = false;
          break;
        }
  }
  bool usable() const { return usable_; }
  void add(const Ear& ear) {
    if (!usable_) return;
    for (int k = 0; k < 3; ++k) ++map_[key(ear.p[k], ear.p[(k + 1) % 3])];
  }
  int count(const float* a, const float* b) const {
    auto it = map_.find(key(a, b));
    return it == map_.end() ? 0 : it->second;
  }

 private:
  using Key = std::array<uint32_t, 6>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = 1469598103934665603ull;
      for (uint32_t w : k) h = (h ^ w) * 1099511628211ull;
      return h;
    }
  };
  static float canon(float x) { return x + 0.0f; }  // -0 as +0
  static Key key(const float* a, const float* b) {
    std::array<uint32_t, 3> x{}, y{};
    for (int i = 0; i < 3; ++i) {
      x[i] = std::bit_cast<uint32_t>(canon(a[i]));
      y[i] = std::bit_cast<uint32_t>(canon(b[i]));
    }
    if (y < x) std::swap(x, y);
    return {x[0], x[1], x[2], y[0], y[1], y[2]};
  }
  std::unordered_map<Key, int, KeyHash> map_;
  bool usable_ = false;
};

// Tree triangles that have the edge a-b within tolerance, among the leaves
// that meet a box: what tree_count_edge_users_tol counts. The tree does not
// change during a fill, so after a few searches the triangles of the leaves
// around the polygon are indexed once by their corners, and each later
// search tests only those with a corner near a.
class TreeEdgeCount {
 public:
  int count(TreeNode* root, const IntersectionPolygon* plg, const float* box, const float* a,
            const float* b, MeshContext* ctx) {
    if (!built_ && ++searches_ > kWalks) build(root, plg);
    if (!built_) {
      ++ctx->visit_stamp;
      return tree_count_edge_users_tol(root, box, a, b, -1, ctx);
    }
    const double x = a[0], reach = 2.0 * point_tolerance;
    if (std::isnan(x)) return 0;
    ++query_;
    int n = 0;
    auto it = std::lower_bound(corners_.begin(), corners_.end(), x - reach,
                               [](const auto& c, double v) { return c.first < v; });
    for (; it != corners_.end() && it->first <= x + reach; ++it) {
      const uint32_t r = it->second;
      if (asked_[r] == query_) continue;
      asked_[r] = query_;
      if (!toptri_find_edge(a, b, recs_[r], nullptr)) continue;
      for (uint32_t k = first_[r]; k < first_[r + 1]; ++k)
        if (box_overlaps_inline(leaves_[rec_leaves_[k]]->box, box, 3)) {
          ++n;
          break;
        }
    }
    return n;
  }

 private:
  static constexpr int kWalks = 16;  // searches by tree walk before the index pays

  // Every search box lies in the box of the polygon's points widened by the
  // tolerance, so the leaves meeting that box hold every triangle a search
  // can count.
  void build(TreeNode* root, const IntersectionPolygon* plg) {
    float box[6];
    plg_points_box(plg->points, plg->count, box);
    box_widen(box, 2.0 * point_tolerance);
    std::unordered_map<const TriRecord*, uint32_t> index;
    std::vector<std::pair<uint32_t, uint32_t>> cells;  // record, leaf
    std::vector<TreeNode*> stack{root};
    while (!stack.empty()) {
      TreeNode* node = stack.back();
      stack.pop_back();
      if (!box_overlaps_inline(node->box, box, 3)) continue;
      if (node->left) {
        stack.push_back(node->right);
        stack.push_back(node->left);
        continue;
      }
      const auto leaf = static_cast<uint32_t>(leaves_.size());
      leaves_.push_back(node);
      for (const TriCell* c = node->tris; c; c = c->next) {
        const TriRecord* r = c->tri;
        if (!r || !r->topo) continue;
        auto [slot, added] = index.try_emplace(r, static_cast<uint32_t>(recs_.size()));
        if (added) recs_.push_back(r->topo);
        cells.emplace_back(slot->second, leaf);
      }
    }
    std::sort(cells.begin(), cells.end());
    first_.assign(recs_.size() + 1, 0);
    rec_leaves_.reserve(cells.size());
    for (const auto& [r, leaf] : cells) {
      ++first_[r + 1];
      rec_leaves_.push_back(leaf);
    }
    for (std::size_t r = 0; r < recs_.size(); ++r) first_[r + 1] += first_[r];
    for (uint32_t r = 0; r < recs_.size(); ++r) {
      const TopoTriangle* t = recs_[r];
      for (const MeshVertex* v : t->v) {
        if (!v || std::isnan(vertex_point(v)[0])) continue;
        corners_.emplace_back(static_cast<double>(vertex_point(v)[0]), r);
      }
    }
    std::sort(corners_.begin(), corners_.end());
    asked_.assign(recs_.size(), 0);
    built_ = true;
  }

  int searches_ = 0;
  bool built_ = false;
  uint32_t query_ = 0;
  std::vector<TreeNode*> leaves_;
  std::vector<const TopoTriangle*> recs_;   // by record
  std::vector<uint32_t> first_;             // recs_[r]'s leaves: rec_leaves_[first_[r]..first_[r+1])
  std::vector<uint32_t> rec_leaves_;
  std::vector<std::pair<double, uint32_t>> corners_;  // corner x, record
  std::vector<uint32_t> asked_;             // last search that tested the record
};

// What the steps of one fill share.
struct FillRun {
  TreeNode* root;
  IntersectionPolygon* plg;
  TriCell** out;
  TriCell* out_start;  // head of *out when the fill began: the cells before it are the fill's
  TriCell* extra;
  // Triangles of the output list before the fill and of the extra list whose
  // boxes meet the polygon's box.
  std::vector<const TriRecord*> others;

  void gather_others() {
    float box[6];
    plg_points_box(plg->points, plg->count, box);
    box_widen(box, 2.0 * point_tolerance);
    for (const TriCell* list :
         {static_cast<const TriCell*>(out_start), static_cast<const TriCell*>(extra)})
      for (const TriCell* c = list; c; c = c->next)
        if (c->tri && (!box_is_set(c->tri->box) || box_overlaps_inline(c->tri->box, box, 3)))
          others.push_back(c->tri);
  }
  FillParams* fp;
  int* err;
  MeshContext* ctx;
  Candidates cands;
  EnclosedBorder enclosed;
  OwnEdges own;
  TreeEdgeCount tree_edges;
  BorderIndex border;
};

int border_pair(FillRun& run, const Ear& ear, TopoTriangle* out[2]) {
  run.border.start(run.plg);
  return run.border.active() ? run.border.pair(ear, out) : border_pair_scan(run.plg, ear, out);
}

// Whether some edge of the ear is used by an odd number of triangles: of the
// tree, of the output list and of the extra list.
bool has_odd_edge(FillRun& run, const Ear& ear) {
  for (int k = 0; k < 3; ++k) {
    const float* a = ear.p[k];
    const float* b = ear.p[(k + 1) % 3];
    // Every triangle with the edge meets the edge's box: searching that box
    // finds what the ear's box would.
    float box[6];
    box_of_points(a, b, box);
    box_widen(box, point_tolerance);
    int n = 0;
    if (run.root) n += run.tree_edges.count(run.root, run.plg, box, a, b, run.ctx);
    if (run.own.usable()) {
      n += run.own.count(a, b);
    } else {
      for (const TriCell* c = *run.out; c && c != run.out_start; c = c->next)
        n += has_edge_in_box(c->tri, box, a, b);
    }
    for (const TriRecord* r : run.others) n += has_edge_in_box(r, box, a, b);
    if (n % 2 == 1) return true;
  }
  return false;
}

// The polygon loses corner i (point 0 when four points or fewer remain); the
// joining segment names rec.
void consume_corner(FillRun& run, int i, TriRecord* rec) {
  IntersectionPolygon* plg = run.plg;
  const int mode = run.fp->length_mode;
  const int n = plg->count, ec = plg->edge_count;
  if (plg->count <= 4) {
    plg_remove_point(plg, 0, rec);
    run.border.removed(plg, 0, n, ec, rec);
    if (plg->count >= 4) run.cands.build(plg, mode);
    return;
  }
  plg_remove_point(plg, i, rec);
  run.border.removed(plg, i, n, ec, rec);
  run.cands.removed(plg, i, mode);
}

void note_length(FillParams* fp, const Candidate& c) {
  fp->last_length = c.len;
  if (c.len > fp->max_length_seen) fp->max_length_seen = c.len;
}

// Step outcome: a result code, or -1 when memory ran out.
constexpr int kMemory = -1;

// Creates the ear's triangle and takes its corner out of the polygon.
int add_ear(FillRun& run, const Ear& ear, bool border, int corner) {
  TriRecord* rec = create_triangle(run.plg, ear, border, run.out, run.err, run.ctx);
  if (!rec) return kMemory;
  run.own.add(ear);
  consume_corner(run, corner, rec);
  ++run.fp->added;
  return FILL_ADDED;
}

int ear_step_checked(FillRun& run) {
  IntersectionPolygon* plg = run.plg;
  FillParams* fp = run.fp;
  const int i = run.cands.best();
  if (i < 0) return FILL_TOO_LONG;
  note_length(fp, run.cands[i]);
  if (run.cands[i].len > fp->max_edge) return FILL_TOO_LONG;
  Ear ear = ear_at(plg, i);
  TopoTriangle* b[2] = {nullptr, nullptr};
  if (border_pair(run, ear, b) < 2) return FILL_NO_BORDER_PAIR;
  float n1[3], n2[3];
  if (!toptri_normal(b[0], n1) || !toptri_normal(b[1], n2)) return FILL_BAD_BORDER_NORMAL;
  align_ear(b[0], &ear);
  // The second border triangle is taken as turned to agree with the first.
  const double s2 = runs_with(b[1], ear) ? -1.0 : 1.0;
  const V3 e1 = v3(ear.p[1]) - v3(ear.p[0]), e2 = v3(ear.p[2]) - v3(ear.p[0]);
  const V3 c = cross(e1, e2);
  const double lc = len(c);
  if (lc > 1e-12 * len(e1) * len(e2) && std::isfinite(lc)) {
    const V3 n = {c.x / lc, c.y / lc, c.z / lc};
    const double d1 = dot(n, v3(n1)), d2 = s2 * dot(n, v3(n2));
    const double bend = std::min(d1, d2);
    fp->last_dot = bend;
    if (bend < fp->min_dot_seen) fp->min_dot_seen = bend;
    if (bend < fp->bend_limit) return FILL_BEND;
  }
  if (!find_border_vertices(plg, &ear)) return FILL_NO_BORDER_VERTEX;
  return add_ear(run, ear, true, i);
}

// The last three corners with checks: one triangle against two border triangles.
int last_corners(FillRun& run) {
  Ear ear = make_ear(run.plg, 0, 1, 2);
  TopoTriangle* b[2] = {nullptr, nullptr};
  if (border_pair(run, ear, b) < 2) return FILL_NO_BORDER_PAIR;
  align_ear(b[0], &ear);
  if (!find_border_vertices(run.plg, &ear)) return FILL_NO_BORDER_VERTEX;
  return add_ear(run, ear, true, 0);
}

int ear_step_simple(FillRun& run) {
  if (run.cands.empty()) return FILL_TOO_LONG;
  const int first = run.cands.best();
  // The others in order, sorted only as far as they are tried.
  std::vector<int> rest;
  for (int pos = 0;; ++pos) {
    int i = first;
    if (pos > 0) {
      const auto have = static_cast<int>(rest.size());
      if (pos >= have) {
        if (have == run.cands.size() && have > 0) break;
        rest = run.cands.order(std::max(16, 4 * have));
        if (pos >= static_cast<int>(rest.size())) break;
      }
      i = rest[pos];
    }
    note_length(run.fp, run.cands[i]);
    if (run.cands[i].len > run.fp->max_edge) return FILL_TOO_LONG;
    Ear ear = ear_at(run.plg, i);
    if (run.root) {
      if (!find_border_vertices(run.plg, &ear)) return FILL_NO_BORDER_VERTEX;
      TopoTriangle* b[2] = {nullptr, nullptr};
      if (border_pair(run, ear, b) > 0) align_ear(b[0], &ear);
    }
    // A triangle duplicating a border triangle is refused as well.
    if (run.enclosed.duplicates(ear) || !has_odd_edge(run, ear)) continue;
    return add_ear(run, ear, run.root != nullptr, i);
  }
  return FILL_ALL_REFUSED;
}

// Empties the polygon, keeping its kind.
void empty_polygon(IntersectionPolygon* plg) {
  const int32_t kind = plg->kind;
  plg_free(plg);
  plg->kind = kind;
}

// Closes an open polygon of four points or more with a copy of its first
// point (texture coordinates and edge record included).
bool close_polygon(IntersectionPolygon* plg) {
  const PolygonPoint first = plg->points[0];
  if (!plg_add_point(plg, first.pos, first.second, first.code)) return false;
  plg->points[plg->count - 1].colour = first.colour;
  if (first.texcoord) {
    const float uv[2] = {first.texcoord->u, first.texcoord->v};
    if (!plg_set_point_uv(plg, uv, first.texcoord->tag)) return false;
  }
  if (plg->edges && plg->edge_count < plg->count - 1) {
    const PolygonEdge* e = plg->edge_count > 0 ? &plg->edges[0] : nullptr;
    static const int32_t zero[3] = {0, 0, 0};
    if (!plg_add_edge(plg, e ? e->words : zero, e ? e->tri : nullptr, e ? e->code : 0))
      return false;
  }
  return true;
}

bool is_triangle_outline(const IntersectionPolygon* plg) {
  if (plg->count != 4 || !plg_is_closed(plg) || plg->edge_count < 3) return false;
  const TriRecord* r = plg->edges[0].tri;
  return r && plg->edges[1].tri == r && plg->edges[2].tri == r;
}

// The planar path; false when it does not apply (the ear path follows).
// Sets *done with the result when it ends the fill.
bool fill_planar(TreeNode* root, IntersectionPolygon* plg, TriCell** out, FillParams* fp, int* err,
                 MeshContext* ctx, int* outcome) {
  int axis = -1;
  if (!polygon_is_planar(plg, &axis, fp) || polygon_self_crossing(root, plg, axis)) return false;
  TriCell* made = nullptr;
  int count = 0, refusal = 0;
  int ok = plg_triangulate(plg, &count, axis, fp->max_edge, &made, ctx, &refusal);
  if (ok) {
    // The outline of a patch of border triangles is no hole to cap.
    EnclosedBorder enclosed;
    enclosed.build(plg);
    for (TriCell* c = made; c && ok && !enclosed.empty(); c = c->next)
      if (enclosed.duplicates(c->tri->topo)) {
        ok = 0;
        refusal = PLG_TRI_INCONSISTENT;
      }
  }
  if (ok) {
    TriCell* last = nullptr;
    for (TriCell* c = made; c; c = c->next) {
      last = c;
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (t && t->tex && g_state.texture_mixing) t->tex->texture = -1;
    }
    if (last) {
      last->next = *out;
      *out = made;
    }
    fp->added += count;
    empty_polygon(plg);
    *outcome = FILL_PLANAR;
    return true;
  }
  // A refused triangulation leaves nothing behind.
  trilist_free(&made, ctx);
  if (refusal == 0) {
    set_err(err);
    *outcome = kMemory;
    return true;
  }
  if (refusal == PLG_TRI_EDGE_TOO_LONG) {
    *outcome = FILL_FLAT_LIMIT;
    return true;
  }
  return false;
}

}  // namespace

HoleFillState& hole_fill_state() { return g_state; }
void hole_fill_state_reset() { g_state = HoleFillState{}; }

// ---- Polygon tests ------------------------------------------------------------------------------

int polygon_is_planar(const IntersectionPolygon* plg, int* axis, const FillParams* fp) {
  if (!plg || !plg->points || plg->count <= 3 || !fp) return 0;
  const int n = plg->count;
  for (int i = 0; i < n; ++i) {
    const V3 p = v3(point_at(plg, i));
    const V3 a = v3(point_at(plg, (i + n / 3) % n)) - p;
    const V3 b = v3(point_at(plg, (i + 2 * n / 3) % n)) - p;
    const double la = len(a), lb = len(b);
    if (!(la > 0.0) || !(lb > 0.0)) continue;
    const double d = dot(a, b) / (la * lb);
    if (!(d > -0.87 && d < 0.87)) continue;
    const V3 c = cross(a, b);
    const double lc = len(c);
    if (!(lc > 0.0) || !std::isfinite(lc)) continue;
    const V3 nrm = {c.x / lc, c.y / lc, c.z / lc};
    const float nf[3] = {static_cast<float>(nrm.x), static_cast<float>(nrm.y),
                         static_cast<float>(nrm.z)};
    const int ax = dominant_axis(nf);
    if (ax < 0) return 0;
    for (int j = 0; j < n; ++j)
      if (std::fabs(dot(v3(point_at(plg, j)) - p, nrm)) > fp->planar_tolerance) return 0;
    if (axis) *axis = ax;
    return 1;
  }
  return 0;
}

namespace {

int self_crossing(TreeNode* root, const IntersectionPolygon* plg, int axis) {
  const int segs = plg->count - 1;
  const bool closed = plg_is_closed(plg) != 0;
  std::vector<float> uv(2 * static_cast<std::size_t>(plg->count));
  for (int i = 0; i < plg->count; ++i) {
    uv[2 * i] = plg_point_coord_u(&plg->points[i], axis);
    uv[2 * i + 1] = plg_point_coord_v(&plg->points[i], axis);
  }
  auto U = [&](int i) { return &uv[2 * static_cast<std::size_t>(i)]; };
  // Segments swept by their smallest u.
  std::vector<int> order(static_cast<std::size_t>(segs));
  for (int s = 0; s < segs; ++s) order[s] = s;
  auto umin = [&](int s) { return std::min(U(s)[0], U(s + 1)[0]); };
  auto umax = [&](int s) { return std::max(U(s)[0], U(s + 1)[0]); };
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const float x = umin(a), y = umin(b);
    return x != y ? x < y : a < b;
  });
  const double tol = point_tolerance;
  auto far_from = [&](double x, double y, int s) {
    return std::fabs(x - U(s)[0]) > tol || std::fabs(y - U(s)[1]) > tol;
  };
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int a = order[k];
    const float top = umax(a);
    for (std::size_t l = k + 1; l < order.size() && umin(order[l]) <= top; ++l) {
      const int b = order[l];
      const int lo = std::min(a, b), hi = std::max(a, b);
      if (hi - lo == 1 || (closed && lo == 0 && hi == segs - 1)) continue;
      if (!root) {
        const float* e[4] = {point_at(plg, a), point_at(plg, a + 1), point_at(plg, b),
                             point_at(plg, b + 1)};
        if (points_equal_tol(e[0], e[2], 3) || points_equal_tol(e[0], e[3], 3) ||
            points_equal_tol(e[1], e[2], 3) || points_equal_tol(e[1], e[3], 3))
          continue;
      }
      if (!segments_may_overlap(point_at(plg, a), point_at(plg, a + 1), point_at(plg, b),
                                point_at(plg, b + 1), axis))
        continue;
      double x = 0.0, y = 0.0;
      if (!segments2d_intersect(1, U(a), U(a + 1), U(b), U(b + 1), &x, &y)) continue;
      // The closing segment is compared only as the other segment.
      const bool a_counts = !(closed && a == segs - 1), b_counts = !(closed && b == segs - 1);
      if ((a_counts && far_from(x, y, a)) || (b_counts && far_from(x, y, b))) return 1;
    }
  }
  return 0;
}

}  // namespace

int polygon_self_crossing(TreeNode* root, const IntersectionPolygon* plg, int axis) {
  if (!plg || !plg->points || plg->count < 4 || axis < 0 || axis > 2) return 0;
  try {
    return self_crossing(root, plg, axis);
  } catch (const std::bad_alloc&) {
    return 1;  // unknown: taken as crossing
  }
}

// ---- Filling
// --------------------------------------------------------------------------------------

int fill_hole(TreeNode* root, IntersectionPolygon* plg, TriCell** out, TriCell* extra,
              FillParams* fp, int* err, MeshContext* ctx) {
  if (!fp) return 1;
  fp->result = FILL_ADDED;
  if (!plg || !plg->points || !out || !ctx) {
    fp->result = FILL_TOO_FEW_POINTS;
    return 1;
  }
  if (plg->count >= 4 && plg_is_open(plg) && !close_polygon(plg)) {
    set_err(err);
    return 0;
  }
  if (is_triangle_outline(plg)) {
    fp->result = FILL_ONE_TRIANGLE;
    return 1;
  }
  if (plg->count <= 3 || !plg_is_closed(plg)) {
    fp->result = FILL_TOO_FEW_POINTS;
    return 1;
  }
  fp->last_length = 0.0;
  fp->last_dot = fp->bend_limit;
  FillRun run{root, plg, out, *out, extra, {}, fp, err, ctx, {}, {}, {}, {}, {}};
  try {
    if (fp->planar_test == 1) {
      int outcome = 0;
      if (fill_planar(root, plg, out, fp, err, ctx, &outcome)) {
        if (outcome == kMemory) return 0;
        fp->result = outcome;
        return 1;
      }
    }
    run.gather_others();
    run.cands.build(plg, fp->length_mode);
    // Points only leave the polygon, so the border triangles enclosed now
    // include every one that could be duplicated later.
    run.enclosed.build(plg);
    run.own.start(plg);
    while (plg->count > 0) {
      if (topo_poll_stop()) return 0;
      if (plg->count < 4 || !plg_is_closed(plg)) {
        fp->result = FILL_TOO_FEW_POINTS;
        break;
      }
      if (!run.cands.in_step(plg)) run.cands.build(plg, fp->length_mode);
      const bool checks = root && fp->bend_limit != -1.0 && plg->count != 5;
      int r;
      if (checks && plg->count > 5)
        r = ear_step_checked(run);
      else if (checks)
        r = last_corners(run);
      else
        r = ear_step_simple(run);
      if (r == kMemory) return 0;
      fp->result = r;
      if (r != FILL_ADDED) break;
    }
  } catch (const std::bad_alloc&) {
    set_err(err);
    return 0;
  }
  return 1;
}

// ---- Holes of a built mesh --------------------------------------------------------------------

namespace {

// Number of triangles of a tree that have each edge, by its two vertices in
// either direction; a triangle counts once per edge.
class EdgeUsers {
 public:
  EdgeUsers(TreeNode* root, MeshContext* ctx) {
    tree_clear_marks(root);
    tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
      TopoTriangle* t = r->topo;
      if (t->mark) return true;  // another record of the same triangle
      t->mark = 1;
      Key own[3];
      int n = 0;
      for (int k = 0; k < 3; ++k) {
        const MeshVertex* a = t->v[k];
        const MeshVertex* b = t->v[(k + 1) % 3];
        if (!a || !b || a == b) continue;
        const Key e = key(a, b);
        if (std::find(own, own + n, e) == own + n) own[n++] = e;
      }
      keys_.insert(keys_.end(), own, own + n);
      return true;
    });
    tree_clear_marks(root);
    std::sort(keys_.begin(), keys_.end());
  }
  int count(const MeshVertex* a, const MeshVertex* b) const {
    const auto range = std::equal_range(keys_.begin(), keys_.end(), key(a, b));
    return static_cast<int>(range.second - range.first);
  }

 private:
  using Key = std::pair<std::uintptr_t, std::uintptr_t>;
  static Key key(const MeshVertex* a, const MeshVertex* b) {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y ? Key{x, y} : Key{y, x};
  }
  std::vector<Key> keys_;
};

struct BorderEdge {
  TriRecord* rec;
  int edge;
  MeshVertex* a;  // v[edge]
  MeshVertex* b;  // v[edge + 1]
};

// Adds a point for vertex w with the texture coordinates and colour of t's
// corner there.
bool add_loop_point(IntersectionPolygon* plg, const MeshVertex* w, const TopoTriangle* t) {
  if (!plg_add_point(plg, vertex_point(w), nullptr, 0)) return false;
  int c = -1;
  for (int k = 0; k < 3; ++k)
    if (t->v[k] == w) c = k;
  if (c < 0) return true;
  plg->points[plg->count - 1].colour = t->corner_rgb[c];
  if (t->tex) {
    const float uv[2] = {t->tex->uv[2 * c], t->tex->uv[2 * c + 1]};
    if (!plg_set_point_uv(plg, uv, t->tex->texture)) return false;
  }
  return true;
}

}  // namespace

int mesh_trace_holes(MeshContext* ctx, PolygonNode** holes, int* count, int* err) {
  if (count) *count = 0;
  if (!ctx || !ctx->tree || !holes) return 1;
  TreeNode* root = ctx->tree;
  try {
    // Open edges that exactly one triangle uses. Every user of an edge lies
    // in the leaves around it, so one count over the whole tree gives what a
    // box search per edge would.
    const EdgeUsers users(root, ctx);
    std::vector<BorderEdge> border;
    tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
      TopoTriangle* t = r->topo;
      if (!t->v[0] || !t->v[1] || !t->v[2]) return true;
      for (int k = 0; k < 3; ++k) {
        if (t->nb[k]) continue;
        MeshVertex* a = t->v[k];
        MeshVertex* b = t->v[(k + 1) % 3];
        if (a != b && users.count(a, b) == 1) border.push_back({r, k, a, b});
      }
      return true;
    });
    // Border edges at each vertex, in the order found.
    std::unordered_map<const MeshVertex*, std::vector<int>> at;
    at.reserve(2 * border.size());
    for (int i = 0; i < static_cast<int>(border.size()); ++i) {
      at[border[i].a].push_back(i);
      at[border[i].b].push_back(i);
    }
    std::vector<char> used(border.size(), 0);
    std::vector<std::pair<int, const MeshVertex*>> chain;  // edge, vertex it starts from
    std::unordered_map<const MeshVertex*, std::size_t> on_chain;
    PolygonNode** tail = holes;
    while (*tail) tail = &(*tail)->next;
    // The loop of chain entries from `from` on becomes a polygon.
    auto emit = [&](std::size_t from) {
      const std::size_t n = chain.size() - from;
      if (n >= 3) {
        IntersectionPolygon* plg = nullptr;
        if (!plg_list_new(&plg, tail, 0, 0, err)) return false;
        tail = &(*tail)->next;
        for (std::size_t i = from; i < chain.size(); ++i) {
          const auto& [e, v] = chain[i];
          if (!add_loop_point(plg, v, border[e].rec->topo) ||
              !plg_add_edge(plg, nullptr, border[e].rec, 0)) {
            set_err(err);
            return false;
          }
        }
        if (!add_loop_point(plg, chain[from].second, border[chain[from].first].rec->topo)) {
          set_err(err);
          return false;
        }
        if (count) ++*count;
      }
      for (std::size_t i = from; i < chain.size(); ++i) on_chain.erase(chain[i].second);
      chain.resize(from);
      return true;
    };
    for (int s = 0; s < static_cast<int>(border.size()); ++s) {
      if (used[s]) continue;
      used[s] = 1;
      chain.clear();
      on_chain.clear();
      chain.push_back({s, border[s].a});
      on_chain[border[s].a] = 0;
      const MeshVertex* cur = border[s].b;
      while (true) {
        // Back at a vertex of the chain: the loop from there is closed (a
        // border that touches itself gives one loop per lobe).
        auto hit = on_chain.find(cur);
        if (hit != on_chain.end()) {
          if (!emit(hit->second)) return 0;
          if (chain.empty()) break;
        }
        // Next: an unused edge at cur, one that leaves cur by its own
        // direction preferred.
        int pick = -1;
        for (int e : at[cur]) {
          if (used[e]) continue;
          if (border[e].a == cur) {
            pick = e;
            break;
          }
          if (pick < 0) pick = e;
        }
        if (pick < 0) break;  // an open chain: left out
        used[pick] = 1;
        on_chain[cur] = chain.size();
        chain.push_back({pick, cur});
        cur = border[pick].a == cur ? border[pick].b : border[pick].a;
      }
    }
  } catch (const std::bad_alloc&) {
    set_err(err);
    return 0;
  }
  return 1;
}

int mesh_fill_holes(MeshContext* ctx, const FillParams* params, MeshFillStats* stats, int* err) {
  MeshFillStats local;
  MeshFillStats& st = stats ? *stats : local;
  st = MeshFillStats{};
  if (!ctx || !ctx->tree) return 1;
  FillParams fp;
  if (params)
    fp = *params;
  else
    fp.planar_tolerance = point_tolerance;
  PolygonNode* holes = nullptr;
  int n = 0;
  if (!mesh_trace_holes(ctx, &holes, &n, err)) {
    plg_list_free(&holes);
    return 0;
  }
  st.holes_found = n;
  long long before = INT_MAX;
  while (n > 0 && static_cast<long long>(static_cast<double>(before) * 0.9) >= n) {
    before = n;
    ++st.passes;
    fp.min_dot_seen = fp.bend_limit;
    // Each hole's triangles go into the tree at once, so that the holes
    // after it count them as mesh.
    bool ok = true;
    for (PolygonNode* node = holes; node && ok; node = node->next) {
      TriCell* mine = nullptr;
      ok = fill_hole(ctx->tree, node->polygon, &mine, nullptr, &fp, err, ctx) != 0;
      if (ok && (fp.result == FILL_ADDED || fp.result == FILL_PLANAR)) ++st.holes_filled;
      // Partial fills stay too.
      for (TriCell* c = mine; c && ok; c = c->next) {
        if (!c->tri || !c->tri->topo) continue;
        int inserted = 0;
        tri_assign_id(c->tri, 0, ctx);
        if (!tree_insert_triangle(c->tri, &inserted, ctx)) {
          set_err(err);
          ok = false;
        } else if (inserted) {
          ++st.triangles_added;
        }
      }
      trilist_free(&mine, ctx);
    }
    plg_list_free(&holes);
    if (!ok) return 0;
    if (!topo_build(ctx->tree, nullptr, ctx->run_state, err, ctx)) return 0;
    n = 0;
    if (!mesh_trace_holes(ctx, &holes, &n, err)) {
      plg_list_free(&holes);
      return 0;
    }
  }
  plg_list_free(&holes);
  st.holes_left = n;
  return 1;
}
