#include "mesh/holes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/orient.h"
#include "mesh/pool.h"
#include "mesh/predicates.h"
#include "mesh/tol_grid.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_cells.h"
#include "mesh/tree_walk.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/vec3d.h"
#include "mesh/vecbox.h"

namespace {

HoleFillState g_state;
std::size_t g_leaf_index_from = 64;  // leaf cells from which a fill pass indexes a leaf
bool g_leaf_corner_maps = false;      // tests: the leaf index in maps of lists
std::size_t g_leaf_index_room = SIZE_MAX;  // tests: leaf indexes made before memory runs out
bool g_edge_grids = true;  // edge counts through corner grids (false: the scans and walks)
bool g_tree_grid_at_once = false;  // tests: a fixed tree indexed at the first search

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
// Segment j of a polygon runs from point j to point j + 1 and edge record j
// names its border triangle.

const float* point_at(const IntersectionPolygon* plg, int i) { return plg->points[i].pos; }

// Border triangle named by edge record e (null when none or unusable).
TopoTriangle* edge_tri(const IntersectionPolygon* plg, int e) {
  if (!plg->edges || e < 0 || e >= plg->edge_count) return nullptr;
  TriRecord* r = plg->edges[e].tri;
  TopoTriangle* t = r ? r->topo : nullptr;
  if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return nullptr;
  return t;
}

// ---- The polygon during the ear steps -------------------------------------------------------
//
// Each ear takes one corner out of the polygon. Taking it out of the point
// array would move the rest of the array every time, so the ear steps work on
// a ring instead: the corners linked by their index at the start, the point
// and edge arrays left untouched until finish() writes the polygon back as
// plg_remove_point, corner by corner, would have left it. Removing a corner
// keeps the order of the others (removing point 0 of a closed polygon closes
// it again on the next one), so the first index orders the corners as their
// positions do.
//
// Edge records: the segment from corner c to the next keeps record c. The
// first min(edge_count, corners) corners hold records and keep them (a
// shorter record array covers a prefix of the segments); records beyond the
// corners follow them in record order until point 0 is removed, which cuts
// the array to the corners.
class Ring {
 public:
  Ring() = default;
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  ~Ring() { finish(); }

  // Takes over a closed polygon of four points or more.
  void start(IntersectionPolygon* plg) {
    const int m = plg->count - 1;
    const int ec = plg->edges ? plg->edge_count : 0;
    prev_.resize(static_cast<std::size_t>(m));
    next_.resize(static_cast<std::size_t>(m));
    for (int c = 0; c < m; ++c) {
      prev_[c] = c == 0 ? m - 1 : c - 1;
      next_[c] = c == m - 1 ? 0 : c + 1;
    }
    held_ = std::min(ec, m);
    rec_.assign(static_cast<std::size_t>(held_), nullptr);
    for (int c = 0; c < held_; ++c) rec_[c] = plg->edges[c].tri;
    release_.assign(static_cast<std::size_t>(std::max(ec, 0)), 0);
    alive_.assign(static_cast<std::size_t>(m), 1);
    plg_ = plg;
    m0_ = m;
    ec0_ = ec;
    extra_ = ec > m;
    head_ = 0;
    live_ = m;
    holders_ = held_;
    last_index_ = plg->last_index;
  }
  bool started() const { return plg_ != nullptr; }
  const IntersectionPolygon* polygon() const { return plg_; }

  // Points of the polygon (the closing one included), 0 once emptied.
  int count() const { return emptied_ ? 0 : live_ + 1; }
  int corners() const { return emptied_ ? 0 : live_; }
  int first_corners() const { return m0_; }  // corner indexes run below this
  int head() const { return head_; }
  int prev(int c) const { return prev_[c]; }
  int next(int c) const { return next_[c]; }
  const float* point(int c) const { return plg_->points[c].pos; }
  // The closing point: the first point again once point 0 was removed.
  const float* closing_point() const { return copied_ ? point(head_) : plg_->points[m0_].pos; }

  // Record of the segment from corner c (null when none).
  TriRecord* record(int c) const { return c < held_ && alive_[c] ? rec_[c] : nullptr; }
  // Border triangle of that segment (null when none or unusable).
  TopoTriangle* tri(int c) const { return usable(record(c)); }
  static TopoTriangle* usable(const TriRecord* r) {
    TopoTriangle* t = r ? r->topo : nullptr;
    return t && t->v[0] && t->v[1] && t->v[2] ? t : nullptr;
  }
  // Record slots: corners (by index) that hold records, then the records
  // beyond the corners at m0 + k.
  TriRecord* slot_record(int s) const {
    if (s < m0_) return record(s);
    return extra_ && s < ec0_ ? plg_->edges[s].tri : nullptr;
  }
  // f(slot, record) over the records in order while it returns false.
  template <class F>
  void each_record(F f) const {
    if (emptied_) return;
    if (holders_ > 0)
      for (int c = head_, k = 0; k < live_; c = next_[c], ++k) {
        if (c >= held_) break;
        if (f(c, rec_[c])) return;
      }
    if (extra_)
      for (int s = m0_; s < ec0_; ++s)
        if (f(s, plg_->edges[s].tri)) return;
  }

  // Removes corner c as plg_remove_point would remove its point; the segment
  // joining its neighbours takes rec. The slot that took rec, or -1.
  int remove(int c, TriRecord* rec) {
    if (count() <= 4) {
      for (int s = 0; s < ec0_; ++s)
        if (s < m0_ ? s < held_ && alive_[s] : extra_) release_[s] = 1;
      emptied_ = true;
      return -1;
    }
    const int p = prev_[c], n = next_[c];
    next_[p] = n;
    prev_[n] = p;
    alive_[c] = 0;
    --live_;
    if (c < held_) {
      release_[c] = 1;
      --holders_;
    }
    int took = -1;
    if (c != head_) {
      if (p < held_) {
        release_[p] = 1;
        took = p;
      }
    } else {
      head_ = n;
      copied_ = true;
      last_index_ = live_;
      if (held_ + (extra_ ? ec0_ - m0_ : 0) > 0) {
        // The last record is released, the array cut to the corners and the
        // last record left takes rec.
        if (extra_) {
          release_[ec0_ - 1] = 1;
          extra_ = false;
          took = holders_ > 0 ? prev_[head_] : -1;
        } else if (holders_ > 0) {
          took = prev_[head_];
          while (took >= held_) took = prev_[took];
          release_[took] = 1;
        }
      }
    }
    if (took >= 0 && rec) rec_[took] = rec;
    return rec ? took : -1;
  }

  // Writes the polygon back (once).
  void finish() noexcept {
    IntersectionPolygon* plg = plg_;
    if (!plg) return;
    plg_ = nullptr;
    PolygonEdge* edges = plg->edges;
    for (int s = 0; s < ec0_; ++s)
      if (release_[s]) plg_edge_release(&edges[s]);
    for (int c = 0; c < m0_; ++c)
      if (!alive_[c] || emptied_) free_point_record(&plg->points[c]);
    if (copied_ || emptied_) free_point_record(&plg->points[m0_]);
    plg->last_index = last_index_;
    if (emptied_) {
      plg->count = 0;
      if (edges) plg->edge_count = 0;
      return;
    }
    int k = 0, e = 0;
    for (int c = head_, j = 0; j < live_; c = next_[c], ++j) {
      plg->points[k++] = plg->points[c];
      if (c < held_) {
        edges[e] = edges[c];
        edges[e++].tri = rec_[c];
      }
    }
    if (extra_)
      for (int s = m0_; s < ec0_; ++s) edges[e++] = edges[s];
    if (copied_) {
      const PolygonPoint& first = plg->points[0];
      PolygonPoint last{};
      for (int a = 0; a < 3; ++a) last.pos[a] = first.pos[a];
      last.second = first.second ? copy_floats(first.second) : nullptr;
      last.code = first.code;
      last.owner = plg;
      if (first.texcoord) {
        last.texcoord = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
        if (last.texcoord) *last.texcoord = *first.texcoord;
      }
      last.colour = first.colour;
      plg->points[k] = last;
    } else {
      plg->points[k] = plg->points[m0_];
    }
    plg->count = k + 1;
    if (edges) plg->edge_count = e;
  }

 private:
  static void free_point_record(PolygonPoint* pt) {
    pt->code = PLG_FREED;
    mesh_free(pt->second, 0, nullptr);
    pt->second = nullptr;
    mesh_free(pt->texcoord, 0, nullptr);
    pt->texcoord = nullptr;
  }
  static float* copy_floats(const float* v) {
    auto* c = static_cast<float*>(mesh_alloc(3 * sizeof(float), nullptr));
    if (c) std::copy(v, v + 3, c);
    return c;
  }

  IntersectionPolygon* plg_ = nullptr;
  int m0_ = 0;           // corners at the start
  int ec0_ = 0;          // edge records at the start
  int held_ = 0;         // corners below this hold records
  bool extra_ = false;   // the records beyond the corners are still there
  int head_ = 0;         // corner at point 0
  int live_ = 0;         // corners left
  int holders_ = 0;      // corners left that hold records
  bool copied_ = false;  // the closing point is a copy of point 0
  bool emptied_ = false;
  int32_t last_index_ = 0;
  std::vector<int> prev_, next_;
  std::vector<char> alive_;
  std::vector<TriRecord*> rec_;   // current record by corner
  std::vector<char> release_;     // record slots whose references go
};

// ---- Candidates -------------------------------------------------------------------------------

struct Candidate {
  double cos;  // cosine between the corner's two polygon edges
  double len;  // length by the length mode
};

Candidate make_candidate(const Ring& ring, int i, int mode) {
  const V3 p = v3(ring.point(i));
  const V3 a = v3(ring.point(ring.prev(i)));
  const V3 b = v3(ring.point(ring.next(i)));
  Candidate c;
  const TopoTriangle* before = ring.tri(ring.prev(i));
  if (before && before == ring.tri(i)) {
    c.cos = -0.999;
  } else {
    const double la = len(a - p), lb = len(b - p);
    c.cos = (la > 0.0 && lb > 0.0) ? dot(a - p, b - p) / (la * lb) : 1.0;
  }
  c.len = len(b - a);
  if (mode == 1) c.len = std::min({c.len, line_distance(a, p, b), line_distance(b, p, a)});
  return c;
}

// One candidate per corner of the ring, kept in order of the corners'
// cosines (largest first, the earlier corner on ties) as corners go.
class Candidates {
 public:
  Candidates() = default;
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;

  void build(const Ring& ring, int mode) {
    by_cos_.clear();
    nan_ = 0;
    c_.assign(static_cast<std::size_t>(ring.first_corners()), Candidate{});
    for (int i = ring.head(), k = 0; k < ring.corners(); i = ring.next(i), ++k) set(ring, i, mode);
  }
  // After corner i left the ring.
  void removed(const Ring& ring, int i, int prev, int next, int mode) {
    drop(i);
    if (ring.corners() == 0) return;
    drop(prev);
    set(ring, prev, mode);
    drop(next);
    set(ring, next, mode);
  }
  bool empty() const { return by_cos_.empty() && nan_ == 0; }
  const Candidate& operator[](int i) const { return c_[i]; }
  // Largest cosine, the earlier corner on ties; a NaN at the first corner
  // wins (nothing compares larger).
  int best(const Ring& ring) const {
    if (ring.corners() == 0) return -1;
    if (std::isnan(c_[ring.head()].cos) || by_cos_.empty()) return ring.head();
    return *by_cos_.begin();
  }
  // The corners in the order they are tried: best() first, then the others
  // by cosine as a stable sort in corner order puts them. f(i) returns true
  // to stop; false when it never did.
  template <class F>
  bool each(const Ring& ring, F f) const {
    const int first = best(ring);
    if (first < 0) return false;
    if (f(first)) return true;
    if (nan_ == 0) {
      for (auto it = std::next(by_cos_.begin()); it != by_cos_.end(); ++it)
        if (f(*it)) return true;
      return false;
    }
    // NaN cosines compare with nothing: keep the plain sort's order.
    std::vector<int> idx;
    for (int i = ring.head(), k = 0; k < ring.corners(); i = ring.next(i), ++k) idx.push_back(i);
    std::stable_sort(idx.begin(), idx.end(), [this](int x, int y) { return c_[x].cos > c_[y].cos; });
    for (std::size_t k = 1; k < idx.size(); ++k)
      if (f(idx[k])) return true;
    return false;
  }

 private:
  struct ByCos {
    const std::vector<Candidate>* c;
    bool operator()(int x, int y) const {
      const double a = (*c)[x].cos, b = (*c)[y].cos;
      return a > b || (a == b && x < y);
    }
  };
  void set(const Ring& ring, int i, int mode) {
    c_[i] = make_candidate(ring, i, mode);
    if (std::isnan(c_[i].cos))
      ++nan_;
    else
      by_cos_.insert(i);
  }
  void drop(int i) {
    if (std::isnan(c_[i].cos))
      --nan_;
    else
      by_cos_.erase(i);
  }

  std::vector<Candidate> c_;  // by corner
  std::set<int, ByCos> by_cos_{ByCos{&c_}};
  int nan_ = 0;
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

Ear make_ear(const Ring& ring, int prev, int apex, int next) {
  Ear e;
  const int c[3] = {prev, apex, next};
  for (int k = 0; k < 3; ++k) {
    e.corner[k] = c[k];
    for (int a = 0; a < 3; ++a) e.p[k][a] = ring.point(c[k])[a];
  }
  return e;
}

Ear ear_at(const Ring& ring, int i) { return make_ear(ring, ring.prev(i), i, ring.next(i)); }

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
int border_pair_scan(const Ring& ring, const Ear& ear, TopoTriangle* out[2]) {
  float box[6];
  ear.box(box, point_tolerance);
  int found = 0;
  ring.each_record([&](int, const TriRecord* r) {
    TopoTriangle* t = Ring::usable(r);
    if (!t || (found == 1 && t == out[0])) return false;
    if (pairs_with(t, r->box, box, ear)) out[found++] = t;
    return found == 2;
  });
  return found;
}

// The edge records of a long polygon by the x of their triangles' corners,
// so that the border pair of an ear comes from the records whose triangles
// have a corner near the ear's, not from a scan of all. A record slot (see
// Ring) that takes a new record is indexed under it as well; the ring says
// which record a slot holds now, and slots order as the records do.
class BorderIndex {
 public:
  static constexpr int kMinEdges = 64;  // shorter polygons are scanned

  bool active() const { return active_; }

  // Starts on the ring's current records (once per fill).
  void start(const Ring& ring) {
    if (tried_) return;
    tried_ = true;
    int records = 0;
    ring.each_record([&](int, const TriRecord*) { return ++records, false; });
    if (records < kMinEdges) return;
    ring.each_record([&](int s, const TriRecord* r) { return name(s, r), false; });
    active_ = true;
  }

  // After slot s took record rec.
  void renamed(int s, const TriRecord* rec) {
    if (active_ && s >= 0) name(s, rec);
  }

  // border_pair_scan by the index.
  int pair(const Ring& ring, const Ear& ear, TopoTriangle* out[2]) const {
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
    std::vector<std::pair<int, TopoTriangle*>> hits;  // slot, triangle
    for (const TriRecord* r : near) {
      TopoTriangle* t = Ring::usable(r);
      if (!t || !pairs_with(t, r->box, box, ear)) continue;
      auto it = slots_.find(r);
      if (it == slots_.end()) continue;
      for (int slot : it->second)
        if (ring.slot_record(slot) == r) hits.emplace_back(slot, t);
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
  void name(int s, const TriRecord* r) {
    if (!r) return;
    std::vector<int>& list = slots_[r];
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    if (list.size() > 1 || !r->topo) return;  // corners indexed when first named
    for (const MeshVertex* v : r->topo->v)
      if (v && !std::isnan(vertex_point(v)[0]))
        by_x_.emplace(static_cast<double>(vertex_point(v)[0]), r);
  }

  bool tried_ = false;
  bool active_ = false;
  std::unordered_map<const TriRecord*, std::vector<int>> slots_;  // slots that named it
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
bool find_border_vertex(const Ring& ring, int corner, const float* p, Ear* ear, int k) {
  auto try_record = [&](const TriRecord* r) {
    TopoTriangle* t = Ring::usable(r);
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
  if (try_record(ring.record(ring.prev(corner))) || try_record(ring.record(corner))) return true;
  bool found = false;
  ring.each_record([&](int, const TriRecord* r) {
    if (!Ring::usable(r)) return false;
    if (box_is_set(r->box) && !point_in_box(r->box, p, 3)) return false;
    return found = try_record(r);
  });
  return found;
}

bool find_border_vertices(const Ring& ring, Ear* ear) {
  for (int k = 0; k < 3; ++k)
    if (!find_border_vertex(ring, ear->corner[k], ear->p[k], ear, k)) return false;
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
      toptri_set_rgb(t, k, toptri_rgb(s)[c]);
      if (toptri_tex(s)) {
        uv[2 * k] = toptri_tex(s)->uv[2 * c];
        uv[2 * k + 1] = toptri_tex(s)->uv[2 * c + 1];
        any_uv = true;
      } else if (pt.texcoord) {
        uv[2 * k] = pt.texcoord->u;
        uv[2 * k + 1] = pt.texcoord->v;
        any_uv = true;
      }
      const int32_t own = toptri_tex(s) ? toptri_tex(s)->texture : INT32_MIN;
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
      toptri_set_rgb(t, k, pt.colour);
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
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    if (!toptri_tex(t)) {
      toptri_addref(t);
      toptri_release(t);
      set_err(err);
      return nullptr;
    }
    toptri_tex(t)->texture = (same_texture && !g_state.texture_mixing) ? texture : -1;
    std::copy(uv, uv + 6, toptri_tex(t)->uv);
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

// Entries (triangles, possibly repeated) indexed by the tolerance cells of
// their corners. Every triangle that has the edge a-b within tolerance has a
// corner within tolerance of a and one of b, so the entries listed in the
// cells near the end with fewer of them are the only ones to test.
class CornerCells {
 public:
  void start() {
    grid_ = TolGrid(point_tolerance);
    cells_.clear();
    recs_.clear();
    asked_.clear();
    query_ = 0;
  }
  std::size_t size() const { return recs_.size(); }
  const TriRecord* rec(uint32_t id) const { return recs_[id]; }
  // A new entry; one without three corners is in no cell.
  void add(const TriRecord* r) {
    const auto id = static_cast<uint32_t>(recs_.size());
    recs_.push_back(r);
    asked_.push_back(0);
    const TopoTriangle* t = r ? r->topo : nullptr;
    if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return;
    TolGrid::Cell seen[3];
    int n = 0;
    for (const MeshVertex* v : t->v) {
      TolGrid::Cell k;
      // A corner that is not finite is within no tolerance of a point.
      if (!grid_.cell_of(vertex_point(v), &k)) continue;
      if (std::find(seen, seen + n, k) != seen + n) continue;
      seen[n++] = k;
      cells_[k].push_back(id);
    }
  }
  // fn(entry) for each entry with a corner in a cell near a, or each near b
  // when fewer, each entry once; false, calling nothing, when a or b is not
  // finite or memory ran out (the caller scans).
  template <class Fn>
  bool each_candidate(const float* a, const float* b, Fn&& fn) {
    if (!TolGrid::finite(a) || !TolGrid::finite(b)) return false;
    std::size_t na = 0, nb = 0;
    lists_a_.clear();
    lists_b_.clear();
    try {
      grid_.each_near(a, [&](const TolGrid::Cell& k) {
        if (auto it = cells_.find(k); it != cells_.end()) {
          lists_a_.push_back(&it->second);
          na += it->second.size();
        }
      });
      grid_.each_near(b, [&](const TolGrid::Cell& k) {
        if (auto it = cells_.find(k); it != cells_.end()) {
          lists_b_.push_back(&it->second);
          nb += it->second.size();
        }
      });
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (++query_ == 0) {
      std::fill(asked_.begin(), asked_.end(), 0);
      query_ = 1;
    }
    for (const std::vector<uint32_t>* list : na <= nb ? lists_a_ : lists_b_)
      for (uint32_t id : *list) {
        if (asked_[id] == query_) continue;
        asked_[id] = query_;
        fn(id);
      }
    return true;
  }
  // The sum of has_edge_in_box over the entries; -1 when a or b is not finite
  // or memory ran out.
  int count(const float* box, const float* a, const float* b) {
    int n = 0;
    if (!each_candidate(a, b, [&](uint32_t id) { n += has_edge_in_box(recs_[id], box, a, b); }))
      return -1;
    return n;
  }

 private:
  TolGrid grid_;
  std::unordered_map<TolGrid::Cell, std::vector<uint32_t>, TolGrid::Hash> cells_;
  std::vector<const TriRecord*> recs_;
  std::vector<uint32_t> asked_;  // last query that offered the entry
  uint32_t query_ = 0;
  std::vector<const std::vector<uint32_t>*> lists_a_, lists_b_;
};

// The records of a tree that stays as it is, indexed by their corners' cells
// with the leaves that hold them: an edge count tests the records near an end
// of the edge, each counted when the walk reaches one of its leaves (every
// node from the root down meets the box).
class TreeCorners {
 public:
  void build(TreeNode* root, MeshContext* ctx) {
    root_ = root;
    tris_ = ctx->tri_count;
    cells_.start();
    std::vector<std::pair<TreeNode*, std::size_t>> stack{{root, 0}};
    std::vector<TreeNode*> path;
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      if (!node) continue;
      path.resize(depth);
      path.push_back(node);
      if (node->left || node->right) {  // as tree_cells_collect walks
        stack.emplace_back(node->right, depth + 1);
        stack.emplace_back(node->left, depth + 1);
        continue;
      }
      path_start_.push_back(static_cast<uint32_t>(paths_.size()));
      paths_.insert(paths_.end(), path.begin(), path.end());
    }
    path_start_.push_back(static_cast<uint32_t>(paths_.size()));
    TreeCells tree;
    tree_cells_collect(root, nullptr, ctx->tri_count, tree);
    tree.leaves_by_record(first_, rec_leaves_);
    recs_ = std::move(tree.recs);
    for (const TriRecord* r : recs_) cells_.add(r);
    built_ = true;
  }
  bool built() const { return built_; }
  // Whether the tree is still the one indexed, as far as it shows.
  bool fits(const TreeNode* root, const MeshContext* ctx) const {
    return built_ && root == root_ && ctx->tri_count == tris_;
  }
  void drop() { *this = TreeCorners{}; }
  // tree_count_edge_users_tol(root, box, a, b, -1, ctx) after a new visit
  // stamp, stamping the records it counts (unless not asked to: a fan's hub
  // edge has every blade); -1 when a or b is not finite or memory ran out
  // (the caller walks).
  int count(const float* box, const float* a, const float* b, MeshContext* ctx, bool stamp) {
    if (!TolGrid::finite(a) || !TolGrid::finite(b)) return -1;
    try {
      return users(box, a, b, ctx, stamp);
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }

 private:
  int users(const float* box, const float* a, const float* b, MeshContext* ctx, bool stamp) {
    // The count depends on the box and the ends only: an edge asked again
    // (the edge of a fan's hub, by every gap at it) is looked up.
    Query q;
    for (int i = 0; i < 3; ++i) {
      q[i] = std::bit_cast<uint32_t>(a[i]);
      q[3 + i] = std::bit_cast<uint32_t>(b[i]);
    }
    for (int i = 0; i < 6; ++i) q[6 + i] = std::bit_cast<uint32_t>(box[i]);
    const uint32_t now = stamp ? ++ctx->visit_stamp : 0;
    if (auto known = known_.find(q); known != known_.end()) {
      if (stamp)
        for (TriRecord* r : known->second) r->stamp = now;
      return static_cast<int>(known->second.size());
    }
    // Kept once complete.
    std::vector<TriRecord*> users;
    int n = 0;
    const bool searched = cells_.each_candidate(a, b, [&](uint32_t id) {
      TriRecord* r = recs_[id];
      if (!toptri_find_edge(a, b, r->topo, nullptr)) return;
      for (uint32_t k = first_[id]; k < first_[id + 1]; ++k)
        if (reached(rec_leaves_[k], box)) {
          users.push_back(r);
          ++n;
          return;
        }
    });
    if (!searched) return -1;
    if (stamp)
      for (TriRecord* r : users) r->stamp = now;
    known_.emplace(q, std::move(users));
    return n;
  }

  bool reached(uint32_t leaf, const float* box) const {
    for (uint32_t k = path_start_[leaf]; k < path_start_[leaf + 1]; ++k)
      if (!box_overlaps_inline(paths_[k]->box, box, 3)) return false;
    return true;
  }

  using Query = std::array<uint32_t, 12>;  // a, b, box
  struct QueryHash {
    std::size_t operator()(const Query& k) const {
      std::size_t h = 1469598103934665603ull;
      for (uint32_t w : k) h = (h ^ w) * 1099511628211ull;
      return h;
    }
  };
  bool built_ = false;
  const TreeNode* root_ = nullptr;
  uint32_t tris_ = 0;
  std::unordered_map<Query, std::vector<TriRecord*>, QueryHash> known_;  // the records counted
  CornerCells cells_;
  std::vector<TriRecord*> recs_;         // by entry of cells_
  std::vector<uint32_t> first_;          // record r's leaves: rec_leaves_[first_[r]..first_[r+1])
  std::vector<uint32_t> rec_leaves_;
  std::vector<uint32_t> path_start_;     // leaf l's nodes from the root: paths_[path_start_[l]..)
  std::vector<const TreeNode*> paths_;
};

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

// The cells of a list that only grows at its head while indexed (no cell
// freed or taken out), by their triangles' corners.
class ListCells {
 public:
  // The index brought up to the list at head; false when memory ran out
  // (nothing kept, the list is scanned from then on).
  bool update(const TriCell* head) {
    if (off_) return false;
    try {
      if (!started_) {
        cells_.start();
        started_ = true;
      }
      if (head == head_) return true;
      fresh_.clear();
      const TriCell* c = head;
      for (; c && c != head_; c = c->next) fresh_.push_back(c->tri);
      if (c != head_) {
        // Not grown from the indexed head: made again.
        cells_.start();
        fresh_.clear();
        for (c = head; c; c = c->next) fresh_.push_back(c->tri);
      }
      for (const TriRecord* r : fresh_) cells_.add(r);
      head_ = head;
    } catch (const std::bad_alloc&) {
      *this = ListCells{};
      off_ = true;
      return false;
    }
    return true;
  }
  // The sum of has_edge_in_box over the cells whose record box is not set or
  // meets region; -1 when a or b is not finite or memory ran out.
  int count(const float* region, const float* box, const float* a, const float* b) {
    int n = 0;
    const bool searched = cells_.each_candidate(a, b, [&](uint32_t id) {
      const TriRecord* r = cells_.rec(id);
      if (!r || (box_is_set(r->box) && !box_overlaps_inline(r->box, region, 3))) return;
      n += has_edge_in_box(r, box, a, b);
    });
    return searched ? n : -1;
  }

 private:
  CornerCells cells_;
  const TriCell* head_ = nullptr;
  std::vector<const TriRecord*> fresh_;
  bool started_ = false;
  bool off_ = false;
};

// The tree's big leaves indexed by their triangles' corners for the holes
// of one fill pass, so that an edge search in such a leaf tests only the
// triangles with a corner near one end of the edge (every triangle that has
// the edge within tolerance has one there). The tree only grows during a
// pass: a leaf whose list gained cells at its head takes them into its index,
// any other change makes it again. Once memory runs out the index is dropped
// and the rest of the pass walks the tree, which needs none.
class LeafCorners {
 public:
  // tree_count_edge_users_tol(root, box, a, b, -1, ctx) after a new visit
  // stamp, stamping the records it counts (through the whole tree's index
  // only when asked to).
  int count(TreeNode* root, const float* box, const float* a, const float* b, MeshContext* ctx,
            bool stamp = true) {
    if (tree_ready(root, ctx, box)) {
      const int n = tree_.count(box, a, b, ctx, stamp);
      if (n >= 0) return n;
    }
    ++ctx->visit_stamp;
    if (off_ || !TolGrid::finite(a) || !TolGrid::finite(b))
      return tree_count_edge_users_tol(root, box, a, b, -1, ctx);
    grid_ = TolGrid(point_tolerance);
    int n = 0;
    try {
      walk(root, box, a, b, ctx, n);
    } catch (const std::bad_alloc&) {
      // A leaf may be half made: nothing of the index is kept.
      off_ = true;
      leaves_.clear();
      at_ = {};
      fill_ = {};
      fresh_ = {};
      near_a_ = {};
      near_b_ = {};
      ++ctx->visit_stamp;
      return tree_count_edge_users_tol(root, box, a, b, -1, ctx);
    }
    return n;
  }

  // Whether the searches go through the index of the whole tree: made once
  // the walks of a pass whose tree stays as it is have visited, or with the
  // walk over box would visit, leaves of a few times the tree's triangles
  // (the walks at a point inside every leaf's box visit every leaf).
  bool tree_ready(TreeNode* root, MeshContext* ctx, const float* box = nullptr) {
    if (!fixed_tree || !g_edge_grids || tree_off_) return false;
    if (tree_.built()) {
      if (tree_.fits(root, ctx)) return true;
      tree_.drop();
      tree_off_ = true;
      return false;
    }
    const std::size_t enough = 2 * std::size_t{ctx->tri_count} + 4096;
    if (!g_tree_grid_at_once && walked_ < enough &&
        (!box || walked_ + leaf_cells_in(root, box, enough - walked_) < enough))
      return false;
    try {
      tree_.build(root, ctx);
    } catch (const std::bad_alloc&) {
      tree_.drop();
      tree_off_ = true;
      return false;
    }
    return true;
  }

  bool fixed_tree = false;  // the tree stays as it is while the index lives
  // With fixed_tree the fills' extra lists only grow at their heads as well,
  // and are indexed for the pass.
  ListCells* extra_cells(const TriCell* extra) {
    if (!fixed_tree || !g_edge_grids || !extra_.update(extra)) return nullptr;
    return &extra_;
  }

 private:
  using Key = TolGrid::Cell;
  using KeyHash = TolGrid::Hash;
  // A leaf's corners: the records of each grid cell in one array (cell by
  // cell, in list order), the cells found through an open-addressed table;
  // records taken in later are chained by cell in flat arrays (with the
  // corner maps, every record goes to `grid`).
  struct Leaf {
    const TriCell* head = nullptr;
    uint32_t cells = 0;
    double cell = 0;
    std::vector<uint32_t> table;  // cell number + 1 by slot, 0 for a free slot
    std::vector<Key> cell_keys;    // by cell number
    std::vector<uint32_t> start;   // cell c's records: recs[start[c], start[c + 1])
    std::vector<TriRecord*> recs;
    std::vector<uint32_t> later_head;   // by cell number: its last later record + 1, 0 for none
    std::vector<uint32_t> later_count;  // by cell number
    std::vector<uint32_t> later_next;   // by later record: the cell's one before + 1, 0 for none
    std::vector<TriRecord*> later;
    std::unordered_map<Key, std::vector<TriRecord*>, KeyHash> grid;
  };
  using Span = std::pair<TriRecord* const*, TriRecord* const*>;
  // The records near a point: spans of arrays and chains of later records.
  struct Near {
    std::vector<Span> spans;
    std::vector<uint32_t> chains;  // later_head values
    std::size_t n = 0;
  };

  // fn(cell) for the grid cells of r's corners, each cell once.
  template <typename Fn>
  void each_cell(const TriRecord* r, Fn&& fn) const {
    Key seen[3];
    int n = 0;
    for (const MeshVertex* v : r->topo->v) {
      Key k{};
      // A corner that is not finite is within no tolerance of a finite point.
      if (!v || !grid_.cell_of(vertex_point(v), &k)) continue;
      if (std::find(seen, seen + n, k) != seen + n) continue;
      seen[n++] = k;
      fn(k);
    }
  }

  void add(Leaf& leaf, TriRecord* r) {
    if (!r->topo) return;
    each_cell(r, [&](const Key& k) { leaf.grid[k].push_back(r); });
  }

  // r taken into an indexed leaf after it was made.
  void add_later(Leaf& leaf, TriRecord* r) {
    if (!r->topo) return;
    each_cell(r, [&](const Key& k) {
      const uint32_t c = cell_number(leaf, k);
      if (c >= leaf.later_head.size()) {
        leaf.later_head.resize(leaf.cell_keys.size(), 0);
        leaf.later_count.resize(leaf.cell_keys.size(), 0);
      }
      leaf.later.push_back(r);
      leaf.later_next.push_back(leaf.later_head[c]);
      leaf.later_head[c] = static_cast<uint32_t>(leaf.later.size());
      ++leaf.later_count[c];
    });
  }

  static uint32_t find_cell(const Leaf& leaf, const Key& k) {
    if (leaf.table.empty()) return UINT32_MAX;
    const std::size_t mask = leaf.table.size() - 1;
    for (std::size_t h = KeyHash{}(k) & mask; leaf.table[h]; h = (h + 1) & mask)
      if (leaf.cell_keys[leaf.table[h] - 1] == k) return leaf.table[h] - 1;
    return UINT32_MAX;
  }
  static void put_cell(std::vector<uint32_t>& table, const Key& k, uint32_t cell) {
    const std::size_t mask = table.size() - 1;
    std::size_t h = KeyHash{}(k) & mask;
    while (table[h]) h = (h + 1) & mask;
    table[h] = cell + 1;
  }
  // The cell's number, a new cell taking the next one.
  static uint32_t cell_number(Leaf& leaf, const Key& k) {
    if (const uint32_t c = find_cell(leaf, k); c != UINT32_MAX) return c;
    const auto c = static_cast<uint32_t>(leaf.cell_keys.size());
    leaf.cell_keys.push_back(k);
    if (2 * leaf.cell_keys.size() > leaf.table.size()) {
      leaf.table.assign(std::max<std::size_t>(16, 2 * leaf.table.size()), 0);
      for (uint32_t i = 0; i < leaf.cell_keys.size(); ++i) put_cell(leaf.table, leaf.cell_keys[i], i);
    } else {
      put_cell(leaf.table, k, c);
    }
    return c;
  }

  // The leaf's list indexed whole.
  void make(Leaf& leaf, const TreeNode* node) {
    leaf.grid.clear();
    leaf.table.clear();
    leaf.cell_keys.clear();
    leaf.later_head.clear();
    leaf.later_count.clear();
    leaf.later_next.clear();
    leaf.later.clear();
    // Each record's cells by number, in list order; then grouped by cell.
    std::vector<std::pair<uint32_t, TriRecord*>>& at = at_;
    at.clear();
    at.reserve(3 * std::size_t{node->count});
    for (const TriCell* c = node->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || !r->topo) continue;
      each_cell(r, [&](const Key& k) { at.emplace_back(cell_number(leaf, k), r); });
    }
    if (g_leaf_index_room == 0) throw std::bad_alloc();
    if (g_leaf_index_room != SIZE_MAX) --g_leaf_index_room;
    leaf.start.assign(leaf.cell_keys.size() + 1, 0);
    for (const auto& e : at) ++leaf.start[e.first + 1];
    for (std::size_t c = 0; c + 1 < leaf.start.size(); ++c) leaf.start[c + 1] += leaf.start[c];
    leaf.recs.resize(at.size());
    std::vector<uint32_t>& fill = fill_;
    fill.assign(leaf.start.begin(), leaf.start.end() - 1);
    for (const auto& e : at) leaf.recs[fill[e.first]++] = e.second;
  }

  Leaf& index(TreeNode* node) {
    Leaf& leaf = leaves_[node];
    const double width = grid_.width();
    if (leaf.head == node->tris && leaf.cells == node->count && leaf.cell == width) return leaf;
    // Cells pushed at the head since: taken in; anything else: made again.
    std::vector<TriRecord*>& fresh = fresh_;
    fresh.clear();
    const TriCell* c = node->tris;
    if (leaf.cell == width && leaf.head && node->count > leaf.cells) {
      for (uint32_t k = leaf.cells; c && k < node->count; ++k, c = c->next)
        if (c->tri) fresh.push_back(c->tri);
    }
    if (leaf.cell == width && leaf.head && c == leaf.head && node->count > leaf.cells) {
      for (TriRecord* r : fresh) {
        if (g_leaf_corner_maps)
          add(leaf, r);
        else
          add_later(leaf, r);
      }
    } else if (g_leaf_corner_maps) {
      leaf = Leaf{};
      leaf.cell = width;
      for (c = node->tris; c; c = c->next)
        if (c->tri) add(leaf, c->tri);
    } else {
      leaf.cell = width;
      make(leaf, node);
    }
    leaf.head = node->tris;
    leaf.cells = node->count;
    return leaf;
  }

  // The records of the cells near p (a finite point), and their total count.
  std::size_t near(const Leaf& leaf, const float* p, Near& out) const {
    out.spans.clear();
    out.chains.clear();
    out.n = 0;
    grid_.each_near(p, [&](const Key& k) {
      if (const uint32_t cell = find_cell(leaf, k); cell != UINT32_MAX) {
        if (std::size_t{cell} + 1 < leaf.start.size()) {
          TriRecord* const* base = leaf.recs.data();
          out.spans.emplace_back(base + leaf.start[cell], base + leaf.start[cell + 1]);
          out.n += leaf.start[cell + 1] - leaf.start[cell];
        }
        if (cell < leaf.later_head.size() && leaf.later_head[cell]) {
          out.chains.push_back(leaf.later_head[cell]);
          out.n += leaf.later_count[cell];
        }
      }
      if (leaf.grid.empty()) return;
      auto it = leaf.grid.find(k);
      if (it == leaf.grid.end()) return;
      out.spans.emplace_back(it->second.data(), it->second.data() + it->second.size());
      out.n += it->second.size();
    });
    return out.n;
  }

  // The cells of the leaves a walk over box reaches, counted up to at most.
  std::size_t leaf_cells_in(TreeNode* root, const float* box, std::size_t at_most) {
    std::size_t n = 0;
    tree_walk_leaves(root, box, 3, stack_, [&](TreeNode* leaf) {
      n += leaf->count;
      return n < at_most;
    });
    return n;
  }

  // The walk of tree_count_edge_users_tol (left before right, leaves that
  // meet the box); a big leaf is searched through its index.
  void walk(TreeNode* node, const float* box, const float* a, const float* b, MeshContext* ctx,
            int& n) {
    if (!node || !box_overlaps_inline(node->box, box, 3)) return;
    if (node->left) {
      walk(node->left, box, a, b, ctx, n);
      walk(node->right, box, a, b, ctx, n);
      return;
    }
    const uint32_t stamp = ctx->visit_stamp;
    walked_ += node->count;
    if (node->count < g_leaf_index_from) {
      for (TriCell* c = node->tris; c; c = c->next) {
        TriRecord* r = c->tri;
        if (!r || r->stamp == stamp) continue;
        r->stamp = stamp;
        if (r->topo && toptri_find_edge(a, b, r->topo, nullptr)) ++n;
      }
      return;
    }
    const Leaf& leaf = index(node);
    const std::size_t na = near(leaf, a, near_a_), nb = near(leaf, b, near_b_);
    const Near& side = na <= nb ? near_a_ : near_b_;
    auto test = [&](TriRecord* r) {
      if (r->stamp != stamp && r->topo && toptri_find_edge(a, b, r->topo, nullptr)) {
        r->stamp = stamp;
        ++n;
      }
    };
    for (const Span& list : side.spans)
      for (TriRecord* const* p = list.first; p != list.second; ++p) test(*p);
    for (uint32_t k : side.chains)
      for (; k; k = leaf.later_next[k - 1]) test(leaf.later[k - 1]);
  }

  TolGrid grid_;
  std::unordered_map<const TreeNode*, Leaf> leaves_;
  Near near_a_, near_b_;
  // Room reused from leaf to leaf.
  std::vector<std::pair<uint32_t, TriRecord*>> at_;
  std::vector<uint32_t> fill_;
  std::vector<TriRecord*> fresh_;
  bool off_ = false;  // memory ran out: the tree is walked
  std::size_t walked_ = 0;  // cells of the leaves the walks visited
  std::vector<TreeNode*> stack_;
  TreeCorners tree_;
  bool tree_off_ = false;  // no index of the whole tree
  ListCells extra_;
};

// Tree triangles that have the edge a-b within tolerance, among the leaves
// that meet a box: what tree_count_edge_users_tol counts. The tree does not
// change during a fill, so after a few searches the triangles of the leaves
// around the polygon are indexed once by their corners, and each later
// search tests only those with a corner near a.
class TreeEdgeCount {
 public:
  int count(TreeNode* root, const Ring& ring, const float* box, const float* a, const float* b,
            MeshContext* ctx) {
    // The count alone is wanted: no records stamped.
    if (leaves && leaves->tree_ready(root, ctx)) return leaves->count(root, box, a, b, ctx, false);
    if (!built_ && ++searches_ > kWalks) build(root, ring);
    if (!built_) {
      if (leaves) return leaves->count(root, box, a, b, ctx, false);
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
  void build(TreeNode* root, const Ring& ring) {
    float box[6];
    box_init_empty(box);
    for (int c = ring.head(), k = 0; k < ring.corners(); c = ring.next(c), ++k)
      box_add_point(box, ring.point(c));
    box_add_point(box, ring.closing_point());
    box_widen(box, 2.0 * point_tolerance);
    TreeCells tree;
    tree_cells_collect(root, box, 0, tree);
    tree.leaves_by_record(first_, rec_leaves_);
    leaves_ = std::move(tree.leaves);
    for (const TriRecord* r : tree.recs) recs_.push_back(r->topo);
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

 public:
  LeafCorners* leaves = nullptr;  // the pass's index of big leaves, when there is one

 private:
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
  float others_box[6];
  ListCells* extra_cells;  // the pass's index of the extra list, if any

  // With extra_cells, only the output list's triangles: those of the extra
  // list are counted through it.
  void gather_others() {
    float* box = others_box;
    plg_points_box(plg->points, plg->count, box);
    box_widen(box, 2.0 * point_tolerance);
    for (const TriCell* list : {static_cast<const TriCell*>(out_start),
                                static_cast<const TriCell*>(extra_cells ? nullptr : extra)})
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
  // The fill's triangles and `others` by their corners' cells, when the
  // exact look-up does not apply and the scans would cost (either off once
  // memory ran out: the lists are scanned).
  CornerCells own_cells;
  bool own_cells_on = false;
  CornerCells other_cells;
  int other_scans = 0;
  bool others_indexed = false;
  TreeEdgeCount tree_edges;
  BorderIndex border;
  Ring ring;  // last: the polygon is written back before the rest goes
};

int border_pair(FillRun& run, const Ear& ear, TopoTriangle* out[2]) {
  run.border.start(run.ring);
  return run.border.active() ? run.border.pair(run.ring, ear, out)
                             : border_pair_scan(run.ring, ear, out);
}

// The count of `others` through their cells, indexed after a few scans;
// -1 for a scan.
int others_in_cells(FillRun& run, const float* box, const float* a, const float* b) {
  constexpr int kScans = 4;  // scans before the index pays
  if (!run.others_indexed) {
    if (!g_edge_grids || run.others.size() < 16 || ++run.other_scans <= kScans) return -1;
    try {
      run.other_cells.start();
      for (const TriRecord* r : run.others) run.other_cells.add(r);
    } catch (const std::bad_alloc&) {
      run.other_cells = CornerCells{};
      run.other_scans = INT_MIN;  // no more tries
      return -1;
    }
    run.others_indexed = true;
  }
  return run.other_cells.count(box, a, b);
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
    if (run.root) n += run.tree_edges.count(run.root, run.ring, box, a, b, run.ctx);
    if (run.own.usable()) {
      n += run.own.count(a, b);
    } else if (const int m = run.own_cells_on ? run.own_cells.count(box, a, b) : -1; m >= 0) {
      n += m;
    } else {
      for (const TriCell* c = *run.out; c && c != run.out_start; c = c->next)
        n += has_edge_in_box(c->tri, box, a, b);
    }
    if (const int m = others_in_cells(run, box, a, b); m >= 0) {
      n += m;
    } else {
      for (const TriRecord* r : run.others) n += has_edge_in_box(r, box, a, b);
    }
    if (run.extra_cells) {
      if (const int m = run.extra_cells->count(run.others_box, box, a, b); m >= 0) {
        n += m;
      } else {
        for (const TriCell* c = run.extra; c; c = c->next) {
          const TriRecord* r = c->tri;
          if (r && (!box_is_set(r->box) || box_overlaps_inline(r->box, run.others_box, 3)))
            n += has_edge_in_box(r, box, a, b);
        }
      }
    }
    if (n % 2 == 1) return true;
  }
  return false;
}

// The polygon loses corner i (all of it when four points or fewer remain);
// the joining segment names rec.
void consume_corner(FillRun& run, int i, TriRecord* rec) {
  const int prev = run.ring.prev(i), next = run.ring.next(i);
  run.border.renamed(run.ring.remove(i, rec), rec);
  run.cands.removed(run.ring, i, prev, next, run.fp->length_mode);
}

void note_length(FillParams* fp, const Candidate& c) {
  fp->last_length = c.len;
  if (c.len > fp->max_length_seen) fp->max_length_seen = c.len;
}

// Step outcome: a result code, or -1 when memory ran out.
constexpr int kMemory = -1;

// Creates the ear's triangle and takes its corner out of the polygon.
int add_ear(FillRun& run, const Ear& ear, bool border, int corner) {
  TriRecord* rec = create_triangle(run.ring.polygon(), ear, border, run.out, run.err, run.ctx);
  if (!rec) return kMemory;
  run.own.add(ear);
  if (run.own_cells_on) {
    try {
      run.own_cells.add(rec);
    } catch (const std::bad_alloc&) {
      run.own_cells = CornerCells{};
      run.own_cells_on = false;
    }
  }
  consume_corner(run, corner, rec);
  ++run.fp->added;
  return FILL_ADDED;
}

int ear_step_checked(FillRun& run) {
  FillParams* fp = run.fp;
  const int i = run.cands.best(run.ring);
  if (i < 0) return FILL_TOO_LONG;
  note_length(fp, run.cands[i]);
  if (run.cands[i].len > fp->max_edge) return FILL_TOO_LONG;
  Ear ear = ear_at(run.ring, i);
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
  if (!find_border_vertices(run.ring, &ear)) return FILL_NO_BORDER_VERTEX;
  return add_ear(run, ear, true, i);
}

// The last three corners with checks: one triangle against two border triangles.
int last_corners(FillRun& run) {
  const Ring& ring = run.ring;
  const int first = ring.head();
  Ear ear = make_ear(ring, first, ring.next(first), ring.next(ring.next(first)));
  TopoTriangle* b[2] = {nullptr, nullptr};
  if (border_pair(run, ear, b) < 2) return FILL_NO_BORDER_PAIR;
  align_ear(b[0], &ear);
  if (!find_border_vertices(ring, &ear)) return FILL_NO_BORDER_VERTEX;
  return add_ear(run, ear, true, first);
}

int ear_step_simple(FillRun& run) {
  if (run.cands.empty()) return FILL_TOO_LONG;
  int result = FILL_ALL_REFUSED;
  // The sharpest corner first, then the others by cosine.
  run.cands.each(run.ring, [&](int i) {
    note_length(run.fp, run.cands[i]);
    if (run.cands[i].len > run.fp->max_edge) {
      result = FILL_TOO_LONG;
      return true;
    }
    Ear ear = ear_at(run.ring, i);
    if (run.root) {
      if (!find_border_vertices(run.ring, &ear)) {
        result = FILL_NO_BORDER_VERTEX;
        return true;
      }
      TopoTriangle* b[2] = {nullptr, nullptr};
      if (border_pair(run, ear, b) > 0) align_ear(b[0], &ear);
    }
    // A triangle duplicating a border triangle is refused as well.
    if (run.enclosed.duplicates(ear) || !has_odd_edge(run, ear)) return false;
    result = add_ear(run, ear, run.root != nullptr, i);
    return true;
  });
  return result;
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
      if (t && toptri_tex(t) && g_state.texture_mixing) toptri_tex(t)->texture = -1;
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

namespace {

int fill_hole_with(TreeNode* root, IntersectionPolygon* plg, TriCell** out, TriCell* extra,
                   FillParams* fp, int* err, MeshContext* ctx, LeafCorners* leaves) {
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
  FillRun run{root, plg, out, *out, extra, {}, {}, nullptr, fp, err, ctx, {}, {},
              {},   {},  false, {}, 0, false, {}, {}, {}};
  run.tree_edges.leaves = leaves;
  try {
    if (fp->planar_test == 1) {
      int outcome = 0;
      if (fill_planar(root, plg, out, fp, err, ctx, &outcome)) {
        if (outcome == kMemory) return 0;
        fp->result = outcome;
        return 1;
      }
    }
    if (leaves && extra) run.extra_cells = leaves->extra_cells(extra);
    run.gather_others();
    // Points only leave the polygon, so the border triangles enclosed now
    // include every one that could be duplicated later.
    run.enclosed.build(plg);
    run.own.start(plg);
    if (!run.own.usable() && g_edge_grids) {
      run.own_cells.start();
      run.own_cells_on = true;
    }
    // The ring stays closed while it has four points or more; the polygon is
    // written back when the run ends, whatever ends it.
    run.ring.start(plg);
    run.cands.build(run.ring, fp->length_mode);
    while (run.ring.count() > 0) {
      if (topo_poll_stop()) return 0;
      if (run.ring.count() < 4) {
        fp->result = FILL_TOO_FEW_POINTS;
        break;
      }
      const int points = run.ring.count();
      const bool checks = root && fp->bend_limit != -1.0 && points != 5;
      int r;
      if (checks && points > 5)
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

}  // namespace

int fill_hole(TreeNode* root, IntersectionPolygon* plg, TriCell** out, TriCell* extra,
              FillParams* fp, int* err, MeshContext* ctx) {
  return fill_hole_with(root, plg, out, extra, fp, err, ctx, nullptr);
}

struct FillLeafIndex::Corners {
  LeafCorners leaves;
};

// Without room for the index the fills walk the tree.
FillLeafIndex::FillLeafIndex(bool fixed_tree) : corners_(new (std::nothrow) Corners) {
  if (corners_) corners_->leaves.fixed_tree = fixed_tree;
}
FillLeafIndex::~FillLeafIndex() = default;

int fill_hole_indexed(TreeNode* root, IntersectionPolygon* plg, TriCell** out, TriCell* extra,
                      FillParams* fp, int* err, MeshContext* ctx, FillLeafIndex* leaves) {
  return fill_hole_with(root, plg, out, extra, fp, err, ctx,
                        leaves && leaves->corners() ? &leaves->corners()->leaves : nullptr);
}

int fill_leaf_index_count(FillLeafIndex* leaves, TreeNode* root, const float* box, const float* a,
                          const float* b, MeshContext* ctx) {
  if (!leaves || !leaves->corners()) {
    ++ctx->visit_stamp;
    return tree_count_edge_users_tol(root, box, a, b, -1, ctx);
  }
  return leaves->corners()->leaves.count(root, box, a, b, ctx);
}

void hole_fill_leaf_index_from(std::size_t n) { g_leaf_index_from = n; }

void hole_fill_leaf_corner_maps(bool on) { g_leaf_corner_maps = on; }

void hole_fill_leaf_index_room(std::size_t n) { g_leaf_index_room = n; }

void hole_fill_edge_grids(bool on, bool tree_at_once) {
  g_edge_grids = on;
  g_tree_grid_at_once = tree_at_once;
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
  plg->points[plg->count - 1].colour = toptri_rgb(t)[c];
  if (toptri_tex(t)) {
    const float uv[2] = {toptri_tex(t)->uv[2 * c], toptri_tex(t)->uv[2 * c + 1]};
    if (!plg_set_point_uv(plg, uv, toptri_tex(t)->texture)) return false;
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
    // The edges without a neighbour first: the count is made only when
    // there are some (a closed mesh has none; its marks are cleared all the
    // same, as the count leaves them).
    std::vector<BorderEdge> border;
    tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
      TopoTriangle* t = r->topo;
      if (!t->v[0] || !t->v[1] || !t->v[2]) return true;
      for (int k = 0; k < 3; ++k) {
        if (t->nb[k]) continue;
        MeshVertex* a = t->v[k];
        MeshVertex* b = t->v[(k + 1) % 3];
        if (a != b) border.push_back({r, k, a, b});
      }
      return true;
    });
    if (border.empty()) {
      tree_clear_marks(root);
    } else {
      const EdgeUsers users(root, ctx);
      border.erase(std::remove_if(border.begin(), border.end(),
                                  [&](const BorderEdge& e) { return users.count(e.a, e.b) != 1; }),
                   border.end());
    }
    // Border edges at each vertex, in the order found, with the places
    // before which every edge is used (any) or used or not leaving the
    // vertex (leaving): edges once used stay used.
    struct AtVertex {
      std::vector<int> edges;
      std::size_t any = 0;
      std::size_t leaving = 0;
    };
    std::unordered_map<const MeshVertex*, AtVertex> at;
    at.reserve(2 * border.size());
    for (int i = 0; i < static_cast<int>(border.size()); ++i) {
      at[border[i].a].edges.push_back(i);
      at[border[i].b].edges.push_back(i);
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
        AtVertex& here = at[cur];
        const std::vector<int>& edges = here.edges;
        while (here.leaving < edges.size() &&
               (used[edges[here.leaving]] || border[edges[here.leaving]].a != cur))
          ++here.leaving;
        while (here.any < edges.size() && used[edges[here.any]]) ++here.any;
        const int pick = here.leaving < edges.size() ? edges[here.leaving]
                         : here.any < edges.size()   ? edges[here.any]
                                                     : -1;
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
    LeafCorners leaves;
    for (PolygonNode* node = holes; node && ok; node = node->next) {
      TriCell* mine = nullptr;
      ok = fill_hole_with(ctx->tree, node->polygon, &mine, nullptr, &fp, err, ctx, &leaves) != 0;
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
