#include "mesh/repair/zip.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "mesh/cut.h"
#include "mesh/kernel_values.h"
#include "mesh/repair/segment_tree.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

int& zip_split_in_place = g_mesh_kernel.zip_split_in_place;
int& zip_refile_always = g_mesh_kernel.zip_refile_always;
int& zip_refill_one_by_one = g_mesh_kernel.zip_refill_one_by_one;
int& zip_point_walk = g_mesh_kernel.zip_point_walk;
int& zip_near_index_min = g_mesh_kernel.zip_near_index_min;
int& zip_near_counts_refused = g_mesh_kernel.zip_near_counts_refused;

namespace {
bool g_refuse_early = true;  // the zip step drops refused candidates before sorting them
std::atomic<long long> g_near_lookups{0};  // matches looked up by distance
}  // namespace

void zip_refuse_early(bool on) { g_refuse_early = on; }
long long zip_near_lookups() { return g_near_lookups.load(std::memory_order_relaxed); }

bool border_match_replaces(const BorderMatch& best, const BorderMatch& cand) {
  if (cand.kind == MATCH_NONE) return false;
  if (best.kind == MATCH_NONE) return true;
  if (cand.kind == MATCH_POINT && best.kind == MATCH_SEGMENT)
    return !(best.distance < cand.distance - point_tolerance);
  return cand.distance < best.distance;
}

bool border_match_mergeable(const BorderMatch& m, double d) {
  return m.kind != MATCH_NONE && m.distance != -1.0 && m.distance <= d;
}

namespace {

struct Oom {};

double dist(const float* a, const float* b) { return point_distance(a, b, 3); }

// Unit vector from a to b; false when it cannot be normalised.
bool unit(const float* a, const float* b, double* out) {
  const double d[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(len > 0.0)) return false;
  for (int k = 0; k < 3; ++k) out[k] = d[k] / len;
  return true;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void widen(float* box, double by) {
  for (int a = 0; a < 3; ++a) {
    box[a] = static_cast<float>(box[a] - by);
    box[a + 3] = static_cast<float>(box[a + 3] + by);
  }
}

void segment_box(const float* a, const float* b, double by, float* box) {
  box_init_empty(box);
  box_add_point(box, a);
  box_add_point(box, b);
  widen(box, by);
}

bool boxes_meet(const float* a, const float* b) {
  for (int k = 0; k < 3; ++k)
    if (a[k] > b[k + 3] || b[k] > a[k + 3]) return false;
  return true;
}

// Segment (polygon, start index) packed in one key.
uint64_t seg_key(int32_t poly, int32_t index) {
  return (uint64_t(uint32_t(poly)) << 32) | uint32_t(index);
}
int32_t seg_poly(uint64_t k) { return int32_t(k >> 32); }
int32_t seg_index(uint64_t k) { return int32_t(k & 0xffffffffu); }

// Uniform grid over border segments named by 64-bit keys, each filed with
// the box it was added with and, when given, its segment's direction.
class SegmentGrid {
 public:
  struct Filed {
    uint64_t key;
    float box[6];
    double dir[3];
    bool has_dir;
  };

  // What every segment ever filed in a cell has in common: one polygon
  // (seg_poly of the keys) and directions within `spread` of `dir`.
  struct Common {
    bool one = false;  // all of one polygon, each with a direction
    int32_t poly = -1;
    double dir[3] = {};
    double spread = 0;
  };

  explicit SegmentGrid(double cell) : cell_(cell > 0 ? cell : 1.0) {}

  void add(uint64_t key, const float* box, const float* a = nullptr, const float* b = nullptr) {
    Filed f{key, {}, {}, false};
    std::copy(box, box + 6, f.box);
    if (a && b) f.has_dir = unit(a, b, f.dir);
    for_cells(box, [&](uint64_t c) {
      Cell& cell = cells_[c];
      Common& k = cell.common;
      if (cell.filed.empty()) {
        k.one = f.has_dir;
        k.poly = seg_poly(key);
        std::copy(f.dir, f.dir + 3, k.dir);
        k.spread = 0;
      } else if (k.one && (!f.has_dir || seg_poly(key) != k.poly)) {
        k.one = false;
      } else if (k.one) {
        const double d[3] = {f.dir[0] - k.dir[0], f.dir[1] - k.dir[1], f.dir[2] - k.dir[2]};
        k.spread = std::max(k.spread, std::sqrt(dot(d, d)));
      }
      cell.filed.push_back(f);
    });
  }

  // Entries filed in the cells of the box (a key once per cell), counted up
  // to at least `enough`, but for the cells skip refuses by what their
  // entries share.
  template <class Skip>
  std::size_t filed_in(const float* box, std::size_t enough, Skip&& skip) const {
    std::size_t n = 0;
    for_cells(box, [&](uint64_t c) {
      auto it = cells_.find(c);
      if (it != cells_.end() && !skip(it->second.common)) n += it->second.filed.size();
      return n < enough;
    });
    return n;
  }
  std::size_t filed_in(const float* box, std::size_t enough) const {
    return filed_in(box, enough, [](const Common&) { return false; });
  }

  // fn(entry) for every entry of every cell.
  template <class Fn>
  void for_each_filed(Fn&& fn) const {
    for (const auto& [c, cell] : cells_)
      for (const Filed& f : cell.filed) fn(f);
  }

  // Whether a key filed with box a is in a cell that a collection over box
  // b reads (cells the grid's numbering makes one count as one).
  bool share_cells(const float* a, const float* b) const {
    constexpr int64_t kWrap = int64_t(1) << 21;
    auto floor_div = [](int64_t x) { return x >= 0 ? x / kWrap : -((-x + kWrap - 1) / kWrap); };
    for (int k = 0; k < 3; ++k) {
      const int64_t a0 = cell_of(a[k]), a1 = cell_of(a[k + 3]);
      const int64_t b0 = cell_of(b[k]), b1 = cell_of(b[k + 3]);
      if (a1 < a0 || b1 < b0) return false;
      if (a1 - a0 + 1 >= kWrap || b1 - b0 + 1 >= kWrap) continue;
      // Some whole multiple w of the wrap puts b's cells over a's.
      if (floor_div(a1 - b0) < -floor_div(b1 - a0)) return false;
    }
    return true;
  }

  // Removes the keys `which` takes from the cells of the box.
  template <class Which>
  void drop(const float* box, Which&& which) {
    for_cells(box, [&](uint64_t c) {
      auto it = cells_.find(c);
      if (it == cells_.end()) return;
      auto& v = it->second.filed;
      v.erase(std::remove_if(v.begin(), v.end(), [&](const Filed& f) { return which(f.key); }),
              v.end());
    });
  }

  // Keys whose segment boxes (box_of(key, out)) meet the box, sorted by
  // `less`, each once, appended to out.
  template <class BoxOf, class Less>
  void collect(const float* box, std::vector<uint64_t>& out, BoxOf&& box_of, Less&& less) const {
    const std::size_t from = out.size();
    for_cells(box, [&](uint64_t c) {
      auto it = cells_.find(c);
      if (it == cells_.end()) return;
      for (const Filed& f : it->second.filed) {
        float sb[6];
        box_of(f.key, sb);
        if (boxes_meet(sb, box)) out.push_back(f.key);
      }
    });
    sort_unique(out, from, less);
  }

  // The same with the boxes the keys were filed with (the caller files a key
  // again when its segment changes), leaving out the entries keep refuses
  // and the cells refuse_all refuses whole (by what their entries share:
  // keep would refuse each of them).
  template <class Keep, class Less, class RefuseAll>
  void collect_filed(const float* box, std::vector<uint64_t>& out, Keep&& keep, Less&& less,
                     RefuseAll&& refuse_all) const {
    const std::size_t from = out.size();
    for_cells(box, [&](uint64_t c) {
      auto it = cells_.find(c);
      if (it == cells_.end() || refuse_all(it->second.common)) return;
      for (const Filed& f : it->second.filed)
        if (boxes_meet(f.box, box) && keep(f)) out.push_back(f.key);
    });
    sort_unique(out, from, less);
  }

 private:
  template <class Less>
  static void sort_unique(std::vector<uint64_t>& out, std::size_t from, Less&& less) {
    const auto first = out.begin() + static_cast<std::ptrdiff_t>(from);
    std::sort(first, out.end(), less);
    out.erase(std::unique(first, out.end()), out.end());
  }

  int64_t cell_of(double x) const { return static_cast<int64_t>(std::floor(x / cell_)); }

  // fn(cell) for the cells of the box; an fn answering bool stops them with false.
  template <class Fn>
  void for_cells(const float* box, Fn&& fn) const {
    const int64_t x0 = cell_of(box[0]), y0 = cell_of(box[1]), z0 = cell_of(box[2]);
    const int64_t x1 = cell_of(box[3]), y1 = cell_of(box[4]), z1 = cell_of(box[5]);
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t z = z0; z <= z1; ++z) {
          const uint64_t c = (uint64_t(x & 0x1fffff) << 42) | (uint64_t(y & 0x1fffff) << 21) |
                             uint64_t(z & 0x1fffff);
          if constexpr (std::is_same_v<decltype(fn(c)), bool>) {
            if (!fn(c)) return;
          } else {
            fn(c);
          }
        }
  }

  struct Cell {
    std::vector<Filed> filed;
    Common common;
  };

  double cell_;
  std::unordered_map<uint64_t, Cell> cells_;
};

// The grid over the polygons' segments keyed (polygon, start index): a
// polygon that grows is filed again whole.
class SegmentIndex {
 public:
  SegmentIndex(const std::vector<IntersectionPolygon*>& polys, double cell)
      : polys_(polys), grid_(cell) {}

  void insert_polygon(int32_t q, int32_t first) {
    const IntersectionPolygon* p = polys_[q];
    if (keep_) filed_[std::size_t(q)].resize(std::size_t(std::max(0, p->count - 1)));
    for (int32_t i = first; i + 1 < p->count; ++i) {
      float own[6];
      float* box = keep_ ? filed_[std::size_t(q)][std::size_t(i)].data() : own;
      segment_box(p->points[i].pos, p->points[i + 1].pos, point_tolerance, box);
      grid_.add(seg_key(q, i), box);
    }
  }

  // Keeps the box each segment is filed with (read_by's), from the grid's
  // entries (points may have moved since) and from now on.
  void keep_boxes() {
    if (keep_) return;
    keep_ = true;
    filed_.resize(polys_.size());
    for (std::size_t q = 0; q < polys_.size(); ++q)
      filed_[q].resize(std::size_t(std::max(0, polys_[q]->count - 1)));
    grid_.for_each_filed([&](const SegmentGrid::Filed& f) {
      std::vector<std::array<float, 6>>& boxes = filed_[std::size_t(seg_poly(f.key))];
      if (std::size_t(seg_index(f.key)) < boxes.size())
        std::copy(f.box, f.box + 6, boxes[std::size_t(seg_index(f.key))].data());
    });
  }

  std::size_t filed_in(const float* box, std::size_t enough) const {
    return grid_.filed_in(box, enough);
  }

  // Whether collect(box) reads a cell the segment was filed in (after keep_boxes).
  bool read_by(uint64_t k, const float* box) const {
    return grid_.share_cells(filed_[std::size_t(seg_poly(k))][std::size_t(seg_index(k))].data(), box);
  }

  void remove_polygon(int32_t q) {
    const IntersectionPolygon* p = polys_[q];
    for (int32_t i = 0; i + 1 < p->count; ++i) {
      float box[6];
      segment_box(p->points[i].pos, p->points[i + 1].pos, 2.0 * point_tolerance, box);
      grid_.drop(box, [q](uint64_t k) { return seg_poly(k) == q; });
    }
  }

  // Segments whose boxes meet the box, in key order, appended to out.
  void collect(const float* box, std::vector<uint64_t>& out) const {
    grid_.collect(
        box, out,
        [&](uint64_t k, float* sb) {
          const IntersectionPolygon* p = polys_[seg_poly(k)];
          segment_box(p->points[seg_index(k)].pos, p->points[seg_index(k) + 1].pos,
                      point_tolerance, sb);
        },
        std::less<uint64_t>());
  }

 private:
  const std::vector<IntersectionPolygon*>& polys_;
  SegmentGrid grid_;
  bool keep_ = false;
  std::vector<std::vector<std::array<float, 6>>> filed_;  // box each segment was filed with
};

// Collected triangles of the mesh tree with a corner within the point
// tolerance of p (a new visit stamp).
std::vector<TriRecord*> triangles_at(const float* p, TriCell** cells, MeshContext* ctx) {
  std::vector<TriRecord*> out;
  if (!ctx->tree) return out;
  float box[6] = {p[0], p[1], p[2], p[0], p[1], p[2]};
  widen(box, point_tolerance);
  ++ctx->visit_stamp;
  int count = 0;
  if (!(zip_point_walk ? tree_collect_in_box(ctx->tree, box, cells, &count, ctx)
                       : tree_collect_at_point(ctx->tree, box, p, cells, &count, ctx)))
    throw Oom{};
  for (TriCell* c = *cells; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    for (MeshVertex* v : c->tri->topo->v)
      if (points_equal_tol(vertex_point(v), p, 3)) {
        out.push_back(c->tri);
        break;
      }
  }
  return out;
}

void rebox(TriRecord* rec) {
  toptri_box(rec->topo, rec->box);
  widen(rec->box, point_tolerance);
}

bool reinsert(TriRecord* rec, MeshContext* ctx) {
  int inserted = 0;
  return tree_insert_triangle(rec, &inserted, ctx) != 0;
}

// Whether rebox would give the record the box it has.
bool box_kept(const TriRecord* rec) {
  float box[6];
  toptri_box(rec->topo, box);
  widen(box, point_tolerance);
  return std::memcmp(box, rec->box, sizeof box) == 0;
}

bool boxes_kept(const std::vector<TriRecord*>& recs) {
  for (const TriRecord* r : recs)
    if (!box_kept(r)) return false;
  return true;
}

// The records, none of them changed, refiled in place instead of going out of
// the tree and in again (bulk: all out first); false when they must go.
bool refiled_in_place(const std::vector<TriRecord*>& recs, bool bulk, MeshContext* ctx) {
  if (zip_refile_always || !boxes_kept(recs)) return false;
  return tree_refile_in_place(recs.data(), recs.size(), bulk, ctx);
}

// What a merge did, for QuietMerges.
struct MergeReport {
  // The merge changed neither a triangle nor the tree (then the same call on
  // the same mesh changes nothing again).
  bool quiet = false;
  // Quiet, and every corner within tolerance of the target is the kept vertex.
  bool sole = false;
  // Positions a corner left or came to (a changing merge).
  std::vector<std::array<float, 3>> touched;
};

bool merge_point(float* pos, const float* target, bool midway, MeshContext* ctx,
                 MergeReport* report = nullptr) {
  TriCell* cells = nullptr;
  bool ok = true;
  if (report) {
    report->quiet = false;
    report->sole = false;
    report->touched.clear();
  }
  auto touch = [&](const float* p) {
    if (report) report->touched.push_back({p[0], p[1], p[2]});
  };
  try {
    std::vector<TriRecord*> at_target = triangles_at(target, &cells, ctx);
    if (at_target.empty()) {
      trilist_free(&cells, ctx);
      return true;
    }
    MeshVertex* kept = nullptr;
    for (MeshVertex* v : at_target[0]->topo->v)
      if (points_equal_tol(vertex_point(v), target, 3)) {
        kept = v;
        break;
      }
    // The merge moves no corner and every triangle of the tree is on the
    // kept vertex (a fan around it): taking them all out and in again would
    // only build the tree anew, so they stay filed as they are.
    bool whole_stays = false;
    if (midway) {
      // Every triangle on the kept vertex moves with it: its box in the tree
      // is renewed.
      std::vector<TriRecord*> moved;
      for (TriRecord* r : at_target)
        for (MeshVertex* v : r->topo->v)
          if (v == kept) {
            moved.push_back(r);
            break;
          }
      const float to[3] = {static_cast<float>((double(kept->x) + pos[0]) / 2),
                           static_cast<float>((double(kept->y) + pos[1]) / 2),
                           static_cast<float>((double(kept->z) + pos[2]) / 2)};
      const float was[3] = {kept->x, kept->y, kept->z};
      const bool stays = std::memcmp(to, was, sizeof to) == 0;
      whole_stays = stays && !zip_refile_always && moved.size() >= ctx->tri_count &&
                    boxes_kept(moved);
      if (!whole_stays && (!stays || !refiled_in_place(moved, true, ctx))) {
        touch(was);
        touch(to);
        tree_remove_triangles(moved.data(), moved.size(), ctx);
        kept->x = to[0];
        kept->y = to[1];
        kept->z = to[2];
        // Triangles on the vertex that stay in the tree (not found at the
        // target) had their corners moved in place.
        int32_t out_of_tree = 0;
        for (const TriRecord* r : moved)
          for (const MeshVertex* v : r->topo->v) out_of_tree += v == kept;
        if (!stays && out_of_tree != kept->refs) tree_locator_corners_moved(ctx);
        for (TriRecord* r : moved) rebox(r);
        // A tree emptied by the removal is built again in one go.
        if (zip_refill_one_by_one || !tree_refill(moved.data(), moved.size(), ctx))
          for (TriRecord* r : moved) ok = ok && reinsert(r, ctx);
      }
    }
    trilist_free(&cells, ctx);
    std::vector<TriRecord*> at_pos = triangles_at(pos, &cells, ctx);
    // Corners at pos that are not the kept vertex yet.
    auto other_at_pos = [&](const MeshVertex* v) {
      return v != kept && points_equal_tol(vertex_point(v), pos, 3);
    };
    bool changes = false;
    for (const TriRecord* r : at_pos)
      for (const MeshVertex* v : r->topo->v) changes = changes || other_at_pos(v);
    const bool all_stay = !changes && whole_stays && boxes_kept(at_pos);
    if (report && all_stay) {
      report->quiet = true;
      report->sole = std::all_of(at_target.begin(), at_target.end(), [&](const TriRecord* r) {
        for (const MeshVertex* v : r->topo->v)
          if (v != kept && points_equal_tol(vertex_point(v), target, 3)) return false;
        return true;
      });
    }
    if (changes || !(all_stay || refiled_in_place(at_pos, false, ctx)))
      for (TriRecord* r : at_pos) {
        tree_remove_triangle(r, ctx);
        TopoTriangle* t = r->topo;
        for (MeshVertex*& v : t->v)
          if (other_at_pos(v)) {
            touch(vertex_point(v));
            MeshVertex* old = v;
            v = vertex_addref(kept);
            vertex_release(old);
          }
        rebox(r);
        ok = ok && reinsert(r, ctx);
      }
    pos[0] = kept->x;
    pos[1] = kept->y;
    pos[2] = kept->z;
  } catch (const Oom&) {
    ok = false;
  }
  trilist_free(&cells, ctx);
  return ok;
}

// Merges of a point into a target that changed nothing, with the place the
// point took, while nothing has changed near them since: the same call again
// would only walk the tree twice (each walk a new visit stamp) to change
// nothing (a fan's hub merged into itself from every border through it).
// Such a merge found every triangle of the tree on its kept vertex, with the
// boxes rebox gives; a changing merge leaves the boxes so and keeps the
// triangle count, so the same merge stays quiet while no corner left or came
// near its point or target, and takes the same vertex when that was the only
// one near the target.
class QuietMerges {
 public:
  explicit QuietMerges(MeshContext* ctx) : ctx_(ctx) {}

  bool merge(float* pos, const float* target) {
    if (zip_near_index_min == INT_MAX) return merge_point(pos, target, true, ctx_);
    for (const Quiet& m : seen_)
      if (std::memcmp(m.pos, pos, sizeof m.pos) == 0 &&
          std::memcmp(m.target, target, sizeof m.target) == 0) {
        ctx_->visit_stamp += 2;  // the two walks' stamps
        std::copy(m.to, m.to + 3, pos);
        return true;
      }
    Quiet m;
    std::copy(pos, pos + 3, m.pos);
    std::copy(target, target + 3, m.target);
    if (!merge_point(pos, target, true, ctx_, &report_)) return false;
    if (!report_.quiet) {
      std::erase_if(seen_, [&](const Quiet& q) { return !q.sole || !clear_of(q, report_.touched); });
    } else if (seen_.size() < kMost) {
      std::copy(pos, pos + 3, m.to);
      m.sole = report_.sole;
      seen_.push_back(m);
    }
    return true;
  }

 private:
  static constexpr std::size_t kMost = 64;
  struct Quiet {
    float pos[3], target[3], to[3];
    bool sole = false;
  };
  MeshContext* ctx_;
  std::vector<Quiet> seen_;
  MergeReport report_;

  // Whether a point lies farther than twice the point tolerance from p on
  // some axis (not so when a coordinate is not a number).
  static bool far(const std::array<float, 3>& a, const float* p) {
    const double tol = 2 * point_tolerance;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(double(a[i]) - p[i]) > tol) return true;
    return false;
  }
  static bool clear_of(const Quiet& q, const std::vector<std::array<float, 3>>& touched) {
    for (const auto& t : touched)
      if (!far(t, q.pos) || !far(t, q.target) || !far(t, q.to)) return false;
    return true;
  }
};

// The point a match is looked for and the directions of its segments.
struct PointDirs {
  const float* Q;
  double u[3] = {}, up[3] = {};
  bool has_u, has_up, has_prev;
  PointDirs(const float* q, const float* next, const float* prev)
      : Q(q), has_u(unit(q, next, u)), has_up(prev && unit(prev, q, up)), has_prev(prev) {}
};

// Whether a segment of direction w (has_w: it has one) runs in neither of
// the point's directions closely enough to be matched (see segment_pick).
bool directions_refuse(const PointDirs& pd, double c, bool same, const double* w, bool has_w) {
  auto passes = [&](bool has, const double* dir) {
    if (!has || !has_w) return true;
    const double cw = dot(dir, w);
    return cw <= -c || (!same && cw >= c);
  };
  return !passes(pd.has_u, pd.u) && pd.has_prev && !passes(pd.has_up, pd.up);
}

// Whether directions_refuse refuses, for a segment of the point's own
// polygon, every direction w within spread of the unit dir (|w - dir| <=
// spread, so w.u >= dir.u - spread), with room for rounding.
bool same_refuses_all(const PointDirs& pd, double c, const double* dir, double spread) {
  if (!pd.has_u || !pd.has_prev || !pd.has_up) return false;
  constexpr double kRoom = 1e-9;
  return dot(pd.u, dir) - spread - kRoom > -c && dot(pd.up, dir) - spread - kRoom > -c;
}

bool directions_refuse(const PointDirs& pd, double c, bool same, const float* A,
                       const float* B) {
  double w[3] = {};
  const bool has_w = unit(A, B, w);
  return directions_refuse(pd, c, same, w, has_w);
}

// The match segment A-B offers the point (kind MATCH_NONE: none), its target
// not set; *end is 0 for A, 1 for B, -1 for a foot point inside. same: the
// segment is of the point's own polygon. c: the direction cosine.
BorderMatch segment_pick(const PointDirs& pd, double c, bool same, const float* A,
                         const float* B, int* end) {
  const float* Q = pd.Q;
  const double tol = point_tolerance;
  if (directions_refuse(pd, c, same, A, B)) return {};
  // End match: the nearer end, B only when strictly nearer.
  const double da = dist(A, Q), db = dist(B, Q), s = dist(A, B);
  BorderMatch end_match;
  end_match.kind = MATCH_POINT;
  const bool at_b = db < da;
  end_match.distance = at_b ? db : da;
  std::copy(at_b ? B : A, (at_b ? B : A) + 3, end_match.target_pos);
  bool end_counts = true;
  BorderMatch inner;
  int inner_end = at_b ? 1 : 0;
  if (da <= tol || db <= tol || s <= tol) {
    inner = end_match;
  } else {
    const double ab[3] = {(double(B[0]) - A[0]) / s, (double(B[1]) - A[1]) / s,
                          (double(B[2]) - A[2]) / s};
    const double aq[3] = {double(Q[0]) - A[0], double(Q[1]) - A[1], double(Q[2]) - A[2]};
    const double t = dot(aq, ab);
    if (t < 0 || t > s) {
      end_counts = std::fabs(t) <= tol || std::fabs(t - s) <= tol;
    } else {
      float F[3];
      for (int a = 0; a < 3; ++a) F[a] = static_cast<float>(A[a] + t * ab[a]);
      if (dist(F, A) <= tol || dist(F, B) <= tol) {
        const bool fb = dist(F, B) < dist(F, A);
        inner.kind = MATCH_POINT;
        inner.distance = fb ? db : da;
        std::copy(fb ? B : A, (fb ? B : A) + 3, inner.target_pos);
        inner_end = fb ? 1 : 0;
      } else {
        inner.kind = MATCH_SEGMENT;
        inner.distance = dist(F, Q);
        std::copy(F, F + 3, inner.target_pos);
        inner_end = -1;
      }
    }
  }
  if (inner.kind != MATCH_NONE && inner.distance + tol < end_match.distance) {
    *end = inner_end;
    return inner;
  }
  if (!end_counts) return {};
  *end = at_b ? 1 : 0;
  return end_match;
}

void mark_zipped(TopoTriangle* t, const ZipParams& p) {
  toptri_set_bit(t, ZIP_MARK_BIT);
  if (p.mark_stitched) toptri_set_bit(t, TRI_BIT_GAP_STITCHED);
}

// Points the edge record of segment p0-p1 at the one of the split's two
// triangles that holds the segment (unchanged when neither does).
void rename_edge(PolygonEdge& edge, const float* p0, const float* p1, TriRecord* const* made) {
  int k = -1;
  for (int n = 0; n < 2; ++n)
    if (toptri_find_edge(p0, p1, made[n]->topo, &k)) {
      edge.tri = made[n];
      return;
    }
}

// Two new triangles (k, k+1, F) and (k, F, k+2) over T's vertices and a new
// vertex at F, with T's colours, shell and texture.
bool split_triangle(const TopoTriangle* T, int k, const float* F, TriRecord** made,
                    MeshContext* ctx) {
  MeshVertex* f = nullptr;
  if (!vertex_new_at(&f, F)) return false;
  vertex_addref(f);
  bool ok = true;
  const int corners[2][3] = {{k, (k + 1) % 3, -1}, {k, -1, (k + 2) % 3}};
  for (int n = 0; n < 2 && ok; ++n) {
    TopoTriangle* t = nullptr;
    int err = 0;
    if (!toptri_alloc(&t, &err)) {
      ok = false;
      break;
    }
    for (int c = 0; c < 3; ++c)
      t->v[c] = vertex_addref(corners[n][c] < 0 ? f : T->v[corners[n][c]]);
    for (int c = 0; c < 3; ++c) toptri_set_rgb(t, c, toptri_rgb(T)[c]);
    t->shell = T->shell;
    t->group = T->group;
    toptri_set_set_id(t, toptri_set_id(T));
    if (!toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
    if (toptri_tex(T) && toptri_tex(T)->texture != -1 && !piece_texture_coords(T, t)) ok = false;
    TriRecord* r = nullptr;
    if (ok && trirec_new(&r, ctx)) {
      r->topo = toptri_addref(t);
      t->rec = r;
      rebox(r);
      made[n] = r;
    } else {
      toptri_addref(t);
      toptri_release(t);
      ok = false;
    }
  }
  vertex_release(f);
  if (!ok)
    for (int n = 0; n < 2; ++n)
      if (made[n]) {
        tri_addref(made[n]);
        tri_release(made[n], ctx);
        made[n] = nullptr;
      }
  return ok;
}

// Splits the triangle of segment A-B (the record trec, which goes) at F:
// made[0] and made[1] get the pieces, *a_side the one holding A's end.
// False without memory; true with made[0] null when trec has no edge A-B.
bool split_at(TriRecord* trec, const float* A, const float* F, const float* B, TriRecord** made,
              TriRecord** a_side, MeshContext* ctx) {
  TopoTriangle* T = trec->topo;
  int e = -1;
  if (!toptri_find_edge(A, B, T, &e) || e < 0) return true;
  if (!split_triangle(T, (e + 2) % 3, F, made, ctx)) return false;
  // made[0] holds corner e and F, made[1] F and corner e + 1.
  *a_side = points_equal_tol(vertex_point(T->v[e]), A, 3) ? made[0] : made[1];
  return true;
}

// Whether the triangle has fewer than two neighbours: then edge records of
// other borders may name it too.
bool lone_edge(const TriRecord* trec) {
  int neighbours = 0;
  for (TopoTriangle* n : trec->topo->nb) neighbours += n != nullptr;
  return neighbours < 2;
}

void drop_triangle(TriRecord* trec, MeshContext* ctx) {
  tri_addref(trec);
  mesh_remove_triangle(trec, ctx);
  tri_release(trec, ctx);
}

// The split's two triangles join the mesh, marked.
bool add_pieces(TriRecord* const* made, const ZipParams& p, MeshContext* ctx) {
  for (int n = 0; n < 2; ++n) {
    tri_assign_id(made[n], 1, ctx);
    if (!reinsert(made[n], ctx)) return false;
    mark_zipped(made[n]->topo, p);
  }
  return true;
}

// The match a foot point gets back from the point at Q that matched its segment.
BorderMatch back_match(const BorderMatch& m, const float* Q) {
  BorderMatch back = m;
  back.kind = MATCH_POINT;
  std::copy(Q, Q + 3, back.target_pos);
  return back;
}

// A copy of a point's texture coordinates for the foot point inserted after
// it; false without memory.
bool copy_texcoord(const PointTexCoord* from, PointTexCoord** to) {
  *to = nullptr;
  if (!from) return true;
  const PointTexCoord tc = *from;
  auto* t = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
  if (!t) return false;
  *t = PointTexCoord{tc.tag, tc.u, tc.v};
  *to = t;
  return true;
}

// The pre-pass: short borders and borders next to short ones are done. z
// gives collect(q, i, out) (the candidates of point i of polygon q) and
// poly_of(key).
template <class Z>
void zip_prepass(Z& z, const ZipParams& p, const std::vector<IntersectionPolygon*>& polys) {
  if (!p.prepass) return;
  const double g = p.gap_tolerance;
  for (std::size_t q = 0; q < polys.size(); ++q) {
    IntersectionPolygon* P = polys[q];
    if (P->count < 2) {
      P->done = 1;
      continue;
    }
    P->done = 0;
    const double L = plg_length(P);
    if (L > 10 * g && L / P->count > g) continue;
    if (L < 2 * g) {
      P->done = 1;
      continue;
    }
    bool stop = false;
    for (int32_t i = 0; i + 1 < P->count && !stop; ++i) {
      std::vector<uint64_t> cands;
      z.collect_at(int32_t(q), i, cands);
      for (uint64_t k : cands) {
        IntersectionPolygon* other = polys[std::size_t(z.poly_of(k))];
        if (z.poly_of(k) == int32_t(q) || other->done) continue;
        if (plg_length(other) >= 2 * g) {
          stop = true;
          break;
        }
        P->done = 1;
      }
    }
    if (!stop) P->done = 1;
  }
}

class Zipper {
 public:
  Zipper(const ZipParams& p, PolygonNode* list, MeshContext* ctx) : p_(p), ctx_(ctx) {
    for (PolygonNode* n = list; n; n = n->next)
      if (n->polygon) polys_.push_back(n->polygon);
    slots_.resize(polys_.size());
    double len = 0;
    int32_t segs = 0;
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      slots_[q].assign(static_cast<std::size_t>(polys_[q]->count), -1);
      len += plg_length(polys_[q]);
      segs += std::max(0, polys_[q]->count - 1);
    }
    const double reach = std::max(p.zip_distance, p.gap_tolerance) + point_tolerance;
    index_ = std::make_unique<SegmentIndex>(polys_, std::max(reach, segs ? len / segs : 0.0));
    for (std::size_t q = 0; q < polys_.size(); ++q) index_->insert_polygon(int32_t(q), 0);
  }

  void prepass() { zip_prepass(*this, p_, polys_); }

  void collect_at(int32_t q, int32_t i, std::vector<uint64_t>& out) const { collect(q, i, 0, out); }
  static int32_t poly_of(uint64_t k) { return seg_poly(k); }

  // Point-to-border step over every polygon not done, then the merging.
  bool zip() {
    const double d = p_.zip_distance;
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      if (polys_[q]->done) continue;
      const bool closed = plg_is_closed(polys_[q]) != 0;
      for (int32_t i = 0; i < polys_[q]->count - 1; ++i) {
        if (topo_poll_stop()) return stopped();
        IntersectionPolygon* P = polys_[q];
        const int32_t code = P->points[i].code;
        if (code == ZIP_POINT_CODE || code == ZIP_POINT_CODE + 1 || slot(q, i) >= 0) continue;
        std::vector<uint64_t> cands;
        const int32_t prev = previous_of(P, i, closed);
        collect(int32_t(q), i, 0, cands, prev);
        const BorderMatch m = best_match(int32_t(q), i, prev, cands);
        if (m.kind == MATCH_NONE || !(m.distance <= d)) continue;
        mark_edges(P, i);
        ++applied_;
        bool before = false;
        if (!apply(m, int32_t(q), i, &before)) return false;
        if (before) ++i;
      }
      polys_[q]->done = 1;
    }
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      IntersectionPolygon* P = polys_[q];
      for (int32_t i = 0; i < P->count - 1; ++i) {
        if (topo_poll_stop()) return stopped();
        const int32_t s = slot(q, i);
        if (s < 0 || !border_match_mergeable(matches_[std::size_t(s)], d)) continue;
        if (!merge_point(P->points[i].pos, matches_[std::size_t(s)].target_pos, true, ctx_))
          return false;
      }
    }
    return true;
  }

  bool merge_corners() {
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      IntersectionPolygon* P = polys_[q];
      if (P->done) continue;
      const bool closed = plg_is_closed(P) != 0;
      for (int32_t i = 0; i < P->count - 1; ++i) {
        if (topo_poll_stop()) return stopped();
        const int32_t prev = previous_of(P, i, closed);
        if (!sharp_corner(P, prev, i)) continue;
        const float* target = crowded_corner(int32_t(q), i, prev)
                                  ? corner_target_near(int32_t(q), i, prev)
                                  : corner_target(int32_t(q), i, prev);
        if (!target) continue;
        const float to[3] = {target[0], target[1], target[2]};
        mark_edges(P, i);
        ++applied_;
        const float was[3] = {P->points[i].pos[0], P->points[i].pos[1], P->points[i].pos[2]};
        if (!merge_point(P->points[i].pos, to, false, ctx_)) return false;
        if (starts_built_) {
          start_drop(seg_key(int32_t(q), i), was);
          start_add(seg_key(int32_t(q), i), P->points[i].pos);
        }
      }
    }
    return true;
  }

  bool was_stopped() const { return stopped_; }
  int32_t applied() const { return applied_; }

 private:
  bool stopped() {
    stopped_ = true;
    return false;
  }

  // The point corner i of polygon q merges into (null: none): the start of
  // a near segment of another place, nearest within the gap tolerance and
  // on the inner side of both of the corner's segments, the first of the
  // nearest in the candidates' order.
  const float* corner_target(int32_t q, int32_t i, int32_t prev) const {
    std::vector<uint64_t> cands;
    collect(q, i, 1, cands, prev);
    const IntersectionPolygon* P = polys_[std::size_t(q)];
    const float* cur = P->points[i].pos;
    const float* nxt = P->points[i + 1].pos;
    const float* prv = P->points[prev].pos;
    double best = p_.gap_tolerance;
    const float* target = nullptr;
    for (uint64_t k : cands) {
      const int32_t rq = seg_poly(k), rj = seg_index(k);
      if (corner_skips(q, i, k)) continue;
      const float* r = polys_[std::size_t(rq)]->points[rj].pos;
      if (points_equal_tol(r, cur, 3)) continue;
      const double dr = dist(r, cur);
      if (!(dr < best)) continue;
      if (side_cos(prv, cur, r) <= 0 || side_cos(nxt, cur, r) <= 0) continue;
      best = dr;
      target = r;
    }
    return target;
  }

  // Segments corner i of polygon q never takes: of a done polygon, and its
  // own segment from i (and the closing one for the first corner).
  bool corner_skips(int32_t q, int32_t i, uint64_t k) const {
    const int32_t rq = seg_poly(k), rj = seg_index(k);
    const IntersectionPolygon* R = polys_[std::size_t(rq)];
    return R->done || (rq == q && (rj == i || (i == 0 && rj + 1 == R->count - 1)));
  }

  // ---- Crowded corners: segment starts by place --------------------------

  // Whether the cells near corner i hold so many segments that looking its
  // target up by place pays (zip_near_index_min, as in the zip step).
  bool crowded_corner(int32_t q, int32_t i, int32_t prev) {
    const int min = zip_near_index_min;
    if (min == INT_MAX) return false;
    if (!finite_checked_) {
      finite_checked_ = true;
      double far = 0;
      for (const IntersectionPolygon* P : polys_)
        for (int32_t j = 0; j < P->count; ++j)
          for (float x : P->points[j].pos) {
            finite_ = finite_ && std::isfinite(x);
            far = std::max(far, std::fabs(double(x)));
          }
      // Cell numbers of the starts' grid stay far inside 64 bits.
      finite_ = finite_ && far / (p_.gap_tolerance + double(point_tolerance)) < 1e15;
    }
    if (!finite_) return false;
    if (min <= 0) return true;
    const IntersectionPolygon* P = polys_[std::size_t(q)];
    const double h = p_.gap_tolerance + double(point_tolerance);
    float box[6];
    std::size_t n = 0;
    if (prev >= 0) {
      segment_box(P->points[prev].pos, P->points[i].pos, h, box);
      n += index_->filed_in(box, std::size_t(min));
    }
    segment_box(P->points[i].pos, P->points[i + 1].pos, h, box);
    n += index_->filed_in(box, std::size_t(min));
    return n >= std::size_t(min);
  }

  struct StartGroup {
    float pos[3];
    std::vector<uint64_t> keys;  // segments starting there, in key order
  };

  uint64_t start_cell(const float* p) const {
    uint64_t c = 0;
    for (int a = 0; a < 3; ++a)
      c = (c << 21) | (uint64_t(int64_t(std::floor(p[a] / start_size_))) & 0x1fffff);
    return c;
  }

  void start_add(uint64_t k, const float* p) {
    std::vector<StartGroup>& cell = starts_[start_cell(p)];
    for (StartGroup& g : cell)
      if (std::memcmp(g.pos, p, sizeof g.pos) == 0) {
        g.keys.insert(std::lower_bound(g.keys.begin(), g.keys.end(), k), k);
        return;
      }
    StartGroup g;
    std::copy(p, p + 3, g.pos);
    g.keys.push_back(k);
    cell.push_back(std::move(g));
  }

  void start_drop(uint64_t k, const float* p) {
    auto it = starts_.find(start_cell(p));
    if (it == starts_.end()) return;
    for (StartGroup& g : it->second)
      if (std::memcmp(g.pos, p, sizeof g.pos) == 0) {
        auto at = std::lower_bound(g.keys.begin(), g.keys.end(), k);
        if (at != g.keys.end() && *at == k) g.keys.erase(at);
        return;
      }
  }

  void build_starts() {
    starts_built_ = true;
    start_size_ = p_.gap_tolerance + double(point_tolerance);
    for (std::size_t q = 0; q < polys_.size(); ++q)
      for (int32_t j = 0; j + 1 < polys_[q]->count; ++j)
        start_add(seg_key(int32_t(q), j), polys_[q]->points[j].pos);
  }

  // corner_target's answer from the segment starts within the gap tolerance
  // of the corner: among those it would take, the nearest; of equally near
  // ones the first in its order (the run of the box before the corner, then
  // that of the box after it, each in key order; a segment is in a run when
  // the run reads a cell it was filed in and its box meets the run's box).
  const float* corner_target_near(int32_t q, int32_t i, int32_t prev) {
    const double g = p_.gap_tolerance;
    if (!(g > 0)) return nullptr;
    if (!starts_built_) {
      build_starts();
      index_->keep_boxes();
    }
    const IntersectionPolygon* P = polys_[std::size_t(q)];
    const float* cur = P->points[i].pos;
    const float* nxt = P->points[i + 1].pos;
    const float* prv = P->points[prev].pos;
    const double h = g + double(point_tolerance);
    float runs[2][6];
    int nruns = 0;
    if (prev >= 0) segment_box(prv, cur, h, runs[nruns++]);
    segment_box(cur, nxt, h, runs[nruns++]);
    std::vector<std::pair<double, const StartGroup*>> near;
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = int64_t(std::floor(double(cur[a]) / start_size_)) - 1;
      hi[a] = int64_t(std::floor(double(cur[a]) / start_size_)) + 1;
    }
    std::vector<uint64_t> seen;
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
          const uint64_t c = (uint64_t(x & 0x1fffff) << 42) | (uint64_t(y & 0x1fffff) << 21) |
                             uint64_t(z & 0x1fffff);
          if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
          seen.push_back(c);
          auto it = starts_.find(c);
          if (it == starts_.end()) continue;
          for (const StartGroup& sg : it->second) {
            if (sg.keys.empty() || points_equal_tol(sg.pos, cur, 3)) continue;
            const double dr = dist(sg.pos, cur);
            if (!(dr < g)) continue;
            if (side_cos(prv, cur, sg.pos) <= 0 || side_cos(nxt, cur, sg.pos) <= 0) continue;
            near.emplace_back(dr, &sg);
          }
        }
    std::sort(near.begin(), near.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t from = 0; from < near.size();) {
      std::size_t to = from;
      while (to < near.size() && near[to].first == near[from].first) ++to;
      // The first of the runs' order among the equally near.
      for (int run = 0; run < nruns; ++run) {
        const float* target = nullptr;
        uint64_t first = 0;
        for (std::size_t n = from; n < to; ++n) {
          const StartGroup& sg = *near[n].second;
          for (uint64_t k : sg.keys) {
            if (target && k >= first) break;
            if (corner_skips(q, i, k) || !in_run(k, runs[run])) continue;
            target = sg.pos;
            first = k;
            break;
          }
        }
        if (target) return polys_[std::size_t(seg_poly(first))]->points[seg_index(first)].pos;
      }
      from = to;
    }
    return nullptr;
  }

  // Whether collect over the box gives the segment.
  bool in_run(uint64_t k, const float* box) const {
    if (!index_->read_by(k, box)) return false;
    const IntersectionPolygon* R = polys_[std::size_t(seg_poly(k))];
    float sb[6];
    segment_box(R->points[seg_index(k)].pos, R->points[seg_index(k) + 1].pos, point_tolerance, sb);
    return boxes_meet(sb, box);
  }

  int32_t slot(std::size_t q, int32_t i) const { return slots_[q][std::size_t(i)]; }

  int32_t add_match(const BorderMatch& m) {
    matches_.push_back(m);
    return int32_t(matches_.size() - 1);
  }

  // Point two places back (the one before for the first points of a closed
  // polygon); -1 for the first two points of an open one.
  static int32_t previous_of(const IntersectionPolygon* P, int32_t i, bool closed) {
    if (i >= 2) return i - 2;
    if (!closed) return -1;
    return (i - 2 + P->count) % P->count;
  }

  // Candidate segments around point i: of (previous, current) when there is a
  // previous point, then of (current, next), widened by the reach.
  void collect(int32_t q, int32_t i, int selector, std::vector<uint64_t>& out,
               int32_t prev = -1) const {
    const IntersectionPolygon* P = polys_[q];
    const double h =
        (selector == 0 ? p_.zip_distance : p_.gap_tolerance) + double(point_tolerance);
    float box[6];
    if (prev >= 0) {
      segment_box(P->points[prev].pos, P->points[i].pos, h, box);
      index_->collect(box, out);
    }
    segment_box(P->points[i].pos, P->points[i + 1].pos, h, box);
    index_->collect(box, out);
  }

  BorderMatch best_match(int32_t q, int32_t i, int32_t prev,
                         const std::vector<uint64_t>& cands) const {
    const IntersectionPolygon* P = polys_[q];
    const PointDirs pd(P->points[i].pos, P->points[i + 1].pos,
                       prev >= 0 ? P->points[prev].pos : nullptr);
    BorderMatch best;
    for (uint64_t k : cands) {
      const int32_t sq = seg_poly(k), j = seg_index(k);
      const IntersectionPolygon* S = polys_[sq];
      if (S->done) continue;
      if (sq == q && (j == i || j + 1 == i || (i == 0 && j + 1 == S->count - 1))) continue;
      int end = 0;
      BorderMatch pick = segment_pick(pd, p_.direction_cos, sq == q, S->points[j].pos,
                                      S->points[j + 1].pos, &end);
      if (pick.kind == MATCH_NONE) continue;
      pick.target_poly = sq;
      pick.target_index = end == 1 ? j + 1 : j;
      if (border_match_replaces(best, pick)) best = pick;
    }
    return best;
  }

  void mark(TopoTriangle* t) const { mark_zipped(t, p_); }

  void mark_edges(const IntersectionPolygon* P, int32_t i) const {
    for (int32_t e : {i, i + 1})
      if (P->edges && e < P->edge_count && P->edges[e].tri && P->edges[e].tri->topo)
        mark(P->edges[e].tri->topo);
  }

  static double side_cos(const float* from, const float* cur, const float* r) {
    double a[3], b[3];
    if (!unit(from, cur, a) || !unit(from, r, b)) return 1.0;
    return dot(a, b);
  }

  bool sharp_corner(const IntersectionPolygon* P, int32_t prev, int32_t i) const {
    if (prev < 0) return false;
    const float* c = P->points[i].pos;
    const float* a = P->points[prev].pos;
    const float* b = P->points[i + 1].pos;
    const double lu = dist(a, c), lw = dist(b, c);
    if (lu <= point_tolerance || lw <= point_tolerance) return false;
    if (lu < p_.gap_tolerance / 10 && lw < p_.gap_tolerance / 10) return false;
    double u[3] = {}, w[3] = {};
    unit(c, a, u);
    unit(c, b, w);
    return dot(u, w) >= -0.7071067811865476;
  }

  bool apply(BorderMatch m, int32_t q, int32_t i, bool* before) {
    const float* Q = polys_[q]->points[i].pos;
    if (m.kind == MATCH_POINT) {
      const int32_t rq = m.target_poly, ri = m.target_index;
      m.target_poly = m.target_index = -1;
      slots_[q][std::size_t(i)] = add_match(m);
      if (slot(rq, ri) < 0) {
        BorderMatch back = m;
        std::copy(Q, Q + 3, back.target_pos);
        slots_[rq][std::size_t(ri)] = add_match(back);
      }
      return true;
    }
    return apply_segment(m, q, i, before);
  }

  // Splits the triangle of the matched segment at the foot point and inserts
  // the foot point into the segment's polygon.
  bool apply_segment(BorderMatch m, int32_t q, int32_t i, bool* before) {
    const int32_t sq = m.target_poly, a = m.target_index;
    IntersectionPolygon* S = polys_[sq];
    *before = sq == q && a < i;
    if (!S->edges || a >= S->edge_count || !S->edges[a].tri || !S->edges[a].tri->topo)
      return true;  // no triangle to split: the match is dropped
    TriRecord* trec = S->edges[a].tri;
    const float A[3] = {S->points[a].pos[0], S->points[a].pos[1], S->points[a].pos[2]};
    const float B[3] = {S->points[a + 1].pos[0], S->points[a + 1].pos[1], S->points[a + 1].pos[2]};
    TriRecord* made[2] = {nullptr, nullptr};
    TriRecord* a_side = nullptr;
    if (!split_at(trec, A, m.target_pos, B, made, &a_side, ctx_)) return false;
    if (!made[0]) return true;
    TriRecord* b_side = a_side == made[0] ? made[1] : made[0];
    index_->remove_polygon(sq);
    // Edge records that named the triangle name the new one holding their segment.
    if (lone_edge(trec)) {
      float box[6];
      segment_box(A, B, 2.0 * point_tolerance, box);
      std::vector<uint64_t> near;
      index_->collect(box, near);
      for (uint64_t k : near) {
        IntersectionPolygon* O = polys_[seg_poly(k)];
        const int32_t j = seg_index(k);
        if (O->edges && j < O->edge_count && O->edges[j].tri == trec)
          rename_edge(O->edges[j], O->points[j].pos, O->points[j + 1].pos, made);
      }
    }
    for (int32_t j = 0; j < S->edge_count; ++j)
      if (j != a && S->edges[j].tri == trec)
        rename_edge(S->edges[j], S->points[j].pos, S->points[j + 1].pos, made);
    S->edges[a].tri = nullptr;
    drop_triangle(trec, ctx_);
    // The foot point joins the polygon after A, with A's texture coordinates.
    if (!plg_insert_point(S, m.target_pos, nullptr, a + 1, ZIP_POINT_CODE) ||
        !plg_insert_edge(S, nullptr, nullptr, 0, a + 1) ||
        !copy_texcoord(S->points[a].texcoord, &S->points[a + 1].texcoord))
      return false;
    slots_[std::size_t(sq)].insert(slots_[std::size_t(sq)].begin() + a + 1, -1);
    S->edges[a].tri = a_side;
    S->edges[a + 1].tri = b_side;
    if (!add_pieces(made, p_, ctx_)) return false;
    index_->insert_polygon(sq, 0);
    const int32_t qi = *before ? i + 1 : i;
    m.target_poly = m.target_index = -1;
    slots_[std::size_t(q)][std::size_t(qi)] = add_match(m);
    if (slot(sq, a + 1) < 0)
      slots_[std::size_t(sq)][std::size_t(a + 1)] =
          add_match(back_match(m, polys_[q]->points[qi].pos));
    return true;
  }

  const ZipParams& p_;
  MeshContext* ctx_;
  std::vector<IntersectionPolygon*> polys_;
  std::vector<std::vector<int32_t>> slots_;  // match of each point, -1 none
  std::vector<BorderMatch> matches_;
  std::unique_ptr<SegmentIndex> index_;
  bool finite_checked_ = false, finite_ = true;  // every point's coordinates are finite
  bool starts_built_ = false;
  double start_size_ = 1.0;
  std::unordered_map<uint64_t, std::vector<StartGroup>> starts_;  // segment starts by place
  bool stopped_ = false;
  int32_t applied_ = 0;  // matches the zip step applied
};

// The zip step over the borders kept as linked point lists. A split links
// its foot point in after the segment's start and files only the two pieces;
// the polygons' arrays are written once, at the end. Points are nodes whose
// numbers never change; labels keep their order within a polygon, so that
// candidates come in the order the polygons' arrays give them.
class LinkedZipper {
 public:
  LinkedZipper(const ZipParams& p, PolygonNode* list, MeshContext* ctx) : p_(p), ctx_(ctx) {
    for (PolygonNode* n = list; n; n = n->next)
      if (n->polygon) polys_.push_back(n->polygon);
    const std::size_t np = polys_.size();
    head_.assign(np, -1);
    tail_.assign(np, -1);
    size_.assign(np, 0);
    double len = 0;
    int32_t segs = 0;
    for (std::size_t q = 0; q < np; ++q) {
      IntersectionPolygon* P = polys_[q];
      const auto base = int32_t(nodes_.size());
      for (int32_t i = 0; i < P->count; ++i) {
        Node nd;
        nd.pt = P->points[i];
        nd.has_edge = P->edges && i < P->edge_count;
        if (nd.has_edge) nd.edge = P->edges[i];
        nd.label = uint64_t(i) << kLabelStep;
        nd.poly = int32_t(q);
        nd.orig = i;
        nd.prev = i > 0 ? base + i - 1 : -1;
        nd.next = i + 1 < P->count ? base + i + 1 : -1;
        for (float x : nd.pt.pos) finite_ = finite_ && std::isfinite(x);
        nodes_.push_back(nd);
        if (nd.has_edge && nd.edge.tri) by_tri_[nd.edge.tri].push_back(base + i);
      }
      if (P->count > 0) {
        head_[q] = base;
        tail_[q] = base + P->count - 1;
      }
      size_[q] = P->count;
      len += plg_length(P);
      segs += std::max(0, P->count - 1);
    }
    const double reach = std::max(p.zip_distance, p.gap_tolerance) + point_tolerance;
    grid_ = std::make_unique<SegmentGrid>(std::max(reach, segs ? len / segs : 0.0));
    for (std::size_t q = 0; q < np; ++q)
      for (int32_t h = head_[q]; h >= 0 && nodes_[std::size_t(h)].next >= 0; h = next(h))
        file(h);
  }

  ~LinkedZipper() { finish(); }

  void prepass() { zip_prepass(*this, p_, polys_); }

  // Before any split, point i of polygon q is node head + i.
  void collect_at(int32_t q, int32_t i, std::vector<uint64_t>& out) const {
    collect(head_[std::size_t(q)] + i, out, -1);
  }
  static int32_t poly_of(uint64_t k) { return seg_poly(k); }

  bool zip() {
    const double d = p_.zip_distance;
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      if (polys_[q]->done) continue;
      const bool closed = plg_is_closed(polys_[q]) != 0;
      for (int32_t h = head_[q]; h >= 0 && next(h) >= 0; h = next(h)) {
        if (topo_poll_stop()) return stopped();
        const int32_t code = node(h).pt.code;
        if (code == ZIP_POINT_CODE || code == ZIP_POINT_CODE + 1 || node(h).slot >= 0) continue;
        const int32_t prev = previous_of(h, closed);
        const BorderMatch m = find_match(int32_t(q), h, prev);
        if (m.kind == MATCH_NONE || !(m.distance <= d)) continue;
        mark_edges(h);
        ++applied_;
        if (!apply(m, h)) return false;
      }
      polys_[q]->done = 1;
    }
    QuietMerges merges(ctx_);
    for (std::size_t q = 0; q < polys_.size(); ++q)
      for (int32_t h = head_[q]; h >= 0 && next(h) >= 0; h = next(h)) {
        if (topo_poll_stop()) return stopped();
        const int32_t s = node(h).slot;
        if (s < 0 || !border_match_mergeable(matches_[std::size_t(s)], d)) continue;
        if (!merges.merge(node(h).pt.pos, matches_[std::size_t(s)].target_pos)) return false;
      }
    return true;
  }

  // Writes the points and edge records back into the polygons' arrays, the
  // foot points in their places; false without memory (then the polygons
  // keep their own points and the foot points go).
  bool finish() {
    if (finished_) return true;
    finished_ = true;
    bool ok = true;
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      IntersectionPolygon* P = polys_[q];
      const int32_t n = size_[q];
      const int32_t edges = P->edges ? P->edge_count + (n - P->count) : 0;
      if (!plg_reserve(P, n, edges)) {
        ok = false;
        for (int32_t h = head_[q]; h >= 0; h = next(h)) {
          Node& nd = node(h);
          if (nd.orig >= 0) {
            P->points[nd.orig] = nd.pt;
            if (nd.has_edge) P->edges[nd.orig] = nd.edge;
          } else {
            mesh_free(nd.pt.texcoord, 0, nullptr);
          }
        }
        continue;
      }
      int32_t k = 0, e = 0, last = -1, last_at = 0;
      for (int32_t h = head_[q]; h >= 0; h = next(h), ++k) {
        const Node& nd = node(h);
        P->points[k] = nd.pt;
        if (nd.has_edge) P->edges[e++] = nd.edge;
        if (nd.added > last) {
          last = nd.added;
          last_at = k;
        }
      }
      if (last >= 0) {
        // Where the last foot point went in: later ones before it moved it on.
        for (int32_t h = head_[q], j = 0; j < last_at; h = next(h), ++j)
          if (node(h).added > last) --last_at;
        P->last_index = last_at;
      }
      P->count = n;
      if (P->edges) P->edge_count = e;
    }
    return ok;
  }

  bool was_stopped() const { return stopped_; }
  int32_t applied() const { return applied_; }

 private:
  static constexpr int kLabelStep = 31;  // labels of the arrays' points: index << step

  struct Node {
    PolygonPoint pt{};
    PolygonEdge edge{};
    uint64_t label = 0;
    int32_t poly = -1, orig = -1;  // orig: index in the polygon's array, -1 for a foot point
    int32_t prev = -1, next = -1;
    int32_t slot = -1;   // match, -1 none
    int32_t added = -1;  // number of the split that made it
    bool has_edge = false;
  };

  Node& node(int32_t h) { return nodes_[std::size_t(h)]; }
  const Node& node(int32_t h) const { return nodes_[std::size_t(h)]; }
  int32_t next(int32_t h) const { return node(h).next; }
  const float* pos(int32_t h) const { return node(h).pt.pos; }
  static uint64_t key(const Node& nd, int32_t h) { return seg_key(nd.poly, h); }

  bool stopped() {
    stopped_ = true;
    return false;
  }

  int32_t add_match(const BorderMatch& m) {
    matches_.push_back(m);
    return int32_t(matches_.size() - 1);
  }

  void seg_box(int32_t h, double by, float* box) const {
    segment_box(pos(h), pos(next(h)), by, box);
  }

  void file(int32_t h) {
    float box[6];
    seg_box(h, point_tolerance, box);
    grid_->add(key(node(h), h), box, pos(h), pos(next(h)));
    if (near_built_) near_file(h, box);
  }

  void unfile(int32_t h) {
    float box[6];
    seg_box(h, 2.0 * point_tolerance, box);
    const uint64_t k = key(node(h), h);
    grid_->drop(box, [k](uint64_t x) { return x == k; });
    if (near_built_) near_unfile(h);
  }

  // ---- Crowded places: matches looked up by distance ----------------------

  // A point's coordinates as a key: equal keys for equal numbers (-0 as 0).
  struct PointBits {
    uint32_t b[3];
    bool operator==(const PointBits& o) const {
      return b[0] == o.b[0] && b[1] == o.b[1] && b[2] == o.b[2];
    }
  };
  struct PointBitsHash {
    std::size_t operator()(const PointBits& p) const {
      uint64_t h = 0x9e3779b97f4a7c15ull;
      for (uint32_t x : p.b) h = (h ^ x) * 0xff51afd7ed558ccdull;
      return std::size_t(h ^ (h >> 29));
    }
  };
  static PointBits bits_of(const float* p) {
    PointBits k{};
    for (int a = 0; a < 3; ++a) {
      const float x = p[a] == 0.0f ? 0.0f : p[a];
      std::memcpy(&k.b[a], &x, sizeof x);
    }
    return k;
  }

  // Segment keys in candidate order (polygon, then place in it); index -1
  // stands before every segment of its polygon.
  bool key_less(uint64_t a, uint64_t b) const {
    const int32_t pa = seg_poly(a), pb = seg_poly(b);
    if (pa != pb) return pa < pb;
    const int32_t ia = seg_index(a), ib = seg_index(b);
    if (ia < 0 || ib < 0) return ia < 0 && ib >= 0;
    return node(ia).label < node(ib).label;
  }
  struct KeyLess {
    const LinkedZipper* z;
    bool operator()(uint64_t a, uint64_t b) const { return z->key_less(a, b); }
  };
  using KeySet = std::set<uint64_t, KeyLess>;

  void near_file(int32_t h, const float* box) {
    near_.insert(h, box);
    const uint64_t k = key(node(h), h);
    for (const float* p : {pos(h), pos(next(h))})
      ends_.try_emplace(bits_of(p), KeyLess{this}).first->second.insert(k);
  }

  void near_unfile(int32_t h) {
    near_.remove(h);
    const uint64_t k = key(node(h), h);
    for (const float* p : {pos(h), pos(next(h))}) {
      auto it = ends_.find(bits_of(p));
      if (it == ends_.end()) continue;
      it->second.erase(k);
      if (it->second.empty()) ends_.erase(it);
    }
  }

  // The tree and the end points of every filed segment, once.
  void build_near() {
    near_built_ = true;
    std::vector<SegmentTree::Item> items;
    for (std::size_t q = 0; q < polys_.size(); ++q)
      for (int32_t h = head_[q]; h >= 0 && next(h) >= 0; h = next(h)) {
        SegmentTree::Item it{h, {}};
        seg_box(h, point_tolerance, it.box);
        items.push_back(it);
        const uint64_t k = key(node(h), h);
        for (const float* p : {pos(h), pos(next(h))})
          ends_.try_emplace(bits_of(p), KeyLess{this}).first->second.insert(k);
      }
    near_.build(std::move(items));
  }

  // Whether the cells near point h hold so many segments that looking the
  // match up by distance pays.
  // The cells collect leaves out whole are not counted.
  bool crowded(int32_t h, int32_t prev) const {
    const int min = zip_near_index_min;
    if (!finite_ || min == INT_MAX) return false;
    if (min <= 0) return true;
    const double by = p_.zip_distance + double(point_tolerance);
    const int32_t q = node(h).poly;
    const PointDirs pd(pos(h), pos(next(h)), prev >= 0 ? pos(prev) : nullptr);
    const bool refuse = g_refuse_early && !zip_near_counts_refused;
    auto skip = [&](const SegmentGrid::Common& k) { return refused_whole(pd, q, k, refuse); };
    float box[6];
    std::size_t n = 0;
    if (prev >= 0) {
      segment_box(pos(prev), pos(h), by, box);
      n += grid_->filed_in(box, std::size_t(min), skip);
    }
    seg_box(h, by, box);
    n += grid_->filed_in(box, std::size_t(min), skip);
    return n >= std::size_t(min);
  }

  // A cell of the point's own polygon q whose segments all run close to one
  // direction: refused whole (with refuse) when every direction within the
  // spread is (a long smooth border fills its cells with such runs).
  bool refused_whole(const PointDirs& pd, int32_t q, const SegmentGrid::Common& k,
                     bool refuse) const {
    return refuse && k.one && k.poly == q && same_refuses_all(pd, p_.direction_cos, k.dir, k.spread);
  }

  BorderMatch find_match(int32_t q, int32_t h, int32_t prev) {
    if (!crowded(h, prev)) {
      std::vector<uint64_t> cands;
      collect(h, cands, prev, g_refuse_early);
      return best_match(q, h, prev, cands);
    }
    if (!near_built_) build_near();
    g_near_lookups.fetch_add(1, std::memory_order_relaxed);
    return near_match(q, h, prev);
  }

  // best_match over the candidates collect gives: the segments whose boxes
  // meet the box around (prev, h), in order, then those meeting the box
  // around (h, next), in order (a segment may come in both runs); the best
  // is folded with border_match_replaces. Only the match's use matters: a
  // match farther than the zip distance is as good as none.
  // - A point match at distance 0 replaces any best and is never replaced:
  //   the first in the runs' order is the answer. It comes from a segment
  //   with an end exactly at the point.
  // - Else, with m the nearest candidate's distance: the first candidate at
  //   m replaces whatever came before it, and from then on the best stays
  //   within R, where R is where the candidates' distances from m first
  //   leave a gap wider than the point tolerance (only a point replacing a
  //   segment can be farther than the best, by at most the tolerance). So
  //   folding the candidates within R in the runs' order gives the answer.
  BorderMatch near_match(int32_t q, int32_t h, int32_t prev) const {
    const double d = p_.zip_distance, tol = double(point_tolerance);
    const double by = d + tol;
    const PointDirs pd(pos(h), pos(next(h)), prev >= 0 ? pos(prev) : nullptr);
    const bool first = h == head_[std::size_t(q)];
    float runs[2][6];
    int nruns = 0;
    if (prev >= 0) segment_box(pos(prev), pos(h), by, runs[nruns++]);
    seg_box(h, by, runs[nruns++]);
    auto pick_of = [&](uint64_t k, BorderMatch* out) {
      if (skipped(q, h, first, k)) return false;
      const int32_t sq = seg_poly(k), j = seg_index(k);
      int end = 0;
      BorderMatch pick = segment_pick(pd, p_.direction_cos, sq == q, pos(j), pos(next(j)), &end);
      if (pick.kind == MATCH_NONE) return false;
      pick.target_poly = sq;
      pick.target_index = end == 1 ? next(j) : j;
      *out = pick;
      return true;
    };
    // Point matches at distance 0. Polygons before q are done: their
    // segments are never candidates.
    auto at = ends_.find(bits_of(pos(h)));
    if (at != ends_.end()) {
      BorderMatch second;
      bool has_second = false;
      for (auto it = at->second.lower_bound(seg_key(q, -1)); it != at->second.end(); ++it) {
        BorderMatch pick;
        if (!pick_of(*it, &pick) || pick.kind != MATCH_POINT || pick.distance != 0.0) continue;
        float box[6];
        seg_box(seg_index(*it), point_tolerance, box);
        if (boxes_meet(box, runs[0])) return pick;
        if (!has_second && nruns == 2 && boxes_meet(box, runs[1])) {
          second = pick;
          has_second = true;
        }
      }
      if (has_second) return second;
    }
    struct Found {
      uint64_t key;
      BorderMatch pick;
      bool in[2];
    };
    std::vector<Found> found;
    std::vector<double> dists;
    double r = by;
    for (;;) {
      found.clear();
      float cube[6];
      for (int a = 0; a < 3; ++a) {
        cube[a] = outward(double(pos(h)[a]) - r, -1);
        cube[a + 3] = outward(double(pos(h)[a]) + r, 1);
      }
      near_.query(cube, [&](const SegmentTree::Item& it) {
        Found f{key(node(it.id), it.id), {}, {false, false}};
        for (int k = 0; k < nruns; ++k) f.in[k] = boxes_meet(it.box, runs[k]);
        if ((f.in[0] || f.in[1]) && pick_of(f.key, &f.pick)) found.push_back(f);
      });
      dists.clear();
      for (const Found& f : found) dists.push_back(f.pick.distance);
      std::sort(dists.begin(), dists.end());
      // Every candidate within r is found: the nearest beyond r is beyond d.
      if (dists.empty() || !(dists[0] <= r)) return {};
      if (!(dists[0] <= d)) return {};
      double reach = dists[0];
      for (double x : dists) {
        const double gap = 2 * tol + 1e-9 * (reach + tol);
        if (!(x <= reach + gap)) break;
        reach = x;
      }
      const double need = reach + 2 * tol + 1e-9 * (reach + tol);
      if (need <= r) {
        BorderMatch best;
        std::vector<uint64_t> run;
        for (int k = 0; k < nruns; ++k) {
          std::vector<const Found*> in;
          for (const Found& f : found)
            if (f.in[k] && f.pick.distance <= reach) in.push_back(&f);
          std::sort(in.begin(), in.end(),
                    [&](const Found* a, const Found* b) { return key_less(a->key, b->key); });
          for (const Found* f : in)
            if (border_match_replaces(best, f->pick)) best = f->pick;
        }
        return best;
      }
      r = 2 * need;
    }
  }

  // x rounded to a float a few steps further out (dir -1 down, 1 up), so
  // that a box through it holds every float point within x.
  static float outward(double x, int dir) {
    float f = static_cast<float>(x);
    const float to = dir < 0 ? -INFINITY : INFINITY;
    for (int k = 0; k < 4; ++k) f = std::nextafter(f, to);
    return f;
  }

  // Segments whose boxes meet the box, in polygon and label order, except
  // those keep refuses; a segment is filed again whenever its box changes.
  template <class Keep, class RefuseAll>
  void grid_collect(const float* box, std::vector<uint64_t>& out, Keep&& keep,
                    RefuseAll&& refuse_all) const {
    grid_->collect_filed(
        box, out, keep,
        [&](uint64_t a, uint64_t b) {
          const int32_t pa = seg_poly(a), pb = seg_poly(b);
          return pa != pb ? pa < pb : node(seg_index(a)).label < node(seg_index(b)).label;
        },
        refuse_all);
  }
  void grid_collect(const float* box, std::vector<uint64_t>& out) const {
    grid_collect(box, out, [](const SegmentGrid::Filed&) { return true; },
                 [](const SegmentGrid::Common&) { return false; });
  }

  // The point two places back (wrapping round a closed polygon); -1 for the
  // first two points of an open one.
  int32_t previous_of(int32_t h, bool closed) const {
    const int32_t back = node(h).prev;
    if (back >= 0 && node(back).prev >= 0) return node(back).prev;
    if (!closed) return -1;
    const int32_t q = node(h).poly;
    return back < 0 ? node(tail_[std::size_t(q)]).prev : tail_[std::size_t(q)];
  }

  // Candidates of point h: the segments near its segment from prev (when
  // there is one), then those near its own segment. With refuse set, those
  // best_match would pass over for their polygon, place or direction are
  // left out: the others keep their order.
  void collect(int32_t h, std::vector<uint64_t>& out, int32_t prev, bool refuse = false) const {
    const double by = p_.zip_distance + double(point_tolerance);
    const int32_t q = node(h).poly;
    const PointDirs pd(pos(h), pos(next(h)), prev >= 0 ? pos(prev) : nullptr);
    const bool first = h == head_[std::size_t(q)];
    auto keep = [&](const SegmentGrid::Filed& f) {
      return !refuse ||
             (!directions_refuse(pd, p_.direction_cos, seg_poly(f.key) == q, f.dir, f.has_dir) &&
              !skipped(q, h, first, f.key));
    };
    auto refuse_all = [&](const SegmentGrid::Common& k) { return refused_whole(pd, q, k, refuse); };
    float box[6];
    if (prev >= 0) {
      segment_box(pos(prev), pos(h), by, box);
      grid_collect(box, out, keep, refuse_all);
    }
    seg_box(h, by, box);
    grid_collect(box, out, keep, refuse_all);
  }

  // Segments point h of polygon q never matches: of a finished polygon, or
  // its own segments and the one before (first: h heads the polygon).
  bool skipped(int32_t q, int32_t h, bool first, uint64_t k) const {
    const int32_t sq = seg_poly(k), j = seg_index(k);
    if (polys_[std::size_t(sq)]->done) return true;
    return sq == q && (j == h || next(j) == h || (first && next(j) == tail_[std::size_t(q)]));
  }

  BorderMatch best_match(int32_t q, int32_t h, int32_t prev,
                         const std::vector<uint64_t>& cands) const {
    const PointDirs pd(pos(h), pos(next(h)), prev >= 0 ? pos(prev) : nullptr);
    const bool first = h == head_[std::size_t(q)];
    BorderMatch best;
    for (uint64_t k : cands) {
      const int32_t sq = seg_poly(k), j = seg_index(k);
      if (skipped(q, h, first, k)) continue;
      int end = 0;
      BorderMatch pick = segment_pick(pd, p_.direction_cos, sq == q, pos(j), pos(next(j)), &end);
      if (pick.kind == MATCH_NONE) continue;
      pick.target_poly = sq;
      pick.target_index = end == 1 ? next(j) : j;
      if (border_match_replaces(best, pick)) best = pick;
    }
    return best;
  }

  void mark_edges(int32_t h) const {
    for (int32_t e : {h, next(h)}) {
      const Node& nd = node(e);
      if (nd.has_edge && nd.edge.tri && nd.edge.tri->topo) mark_zipped(nd.edge.tri->topo, p_);
    }
  }

  // target_index of the match is the node of the point or segment start.
  bool apply(BorderMatch m, int32_t h) {
    if (m.kind == MATCH_POINT) {
      const int32_t r = m.target_index;
      m.target_poly = m.target_index = -1;
      node(h).slot = add_match(m);
      if (node(r).slot < 0) {
        BorderMatch back = m;
        std::copy(pos(h), pos(h) + 3, back.target_pos);
        node(r).slot = add_match(back);
      }
      return true;
    }
    return apply_segment(m, h);
  }

  void set_tri(int32_t h, TriRecord* tri) {
    node(h).edge.tri = tri;
    if (tri) by_tri_[tri].push_back(h);
  }

  bool apply_segment(BorderMatch m, int32_t h) {
    const int32_t sq = m.target_poly, a = m.target_index;
    if (!node(a).has_edge || !node(a).edge.tri || !node(a).edge.tri->topo)
      return true;  // no triangle to split: the match is dropped
    TriRecord* trec = node(a).edge.tri;
    const int32_t b = next(a);
    const float A[3] = {pos(a)[0], pos(a)[1], pos(a)[2]};
    const float B[3] = {pos(b)[0], pos(b)[1], pos(b)[2]};
    TriRecord* made[2] = {nullptr, nullptr};
    TriRecord* a_side = nullptr;
    if (!split_at(trec, A, m.target_pos, B, made, &a_side, ctx_)) return false;
    if (!made[0]) return true;
    TriRecord* b_side = a_side == made[0] ? made[1] : made[0];
    // Edge records that named the triangle name the new one holding their
    // segment: of other borders near it, and of its own border.
    auto rename = [&](int32_t j) {
      TriRecord* was = node(j).edge.tri;
      rename_edge(node(j).edge, pos(j), pos(next(j)), made);
      if (node(j).edge.tri != was) set_tri(j, node(j).edge.tri);
    };
    if (lone_edge(trec)) {
      float box[6];
      segment_box(A, B, 2.0 * point_tolerance, box);
      std::vector<uint64_t> near;
      if (near_built_)
        naming(trec, box, near);
      else
        grid_collect(box, near);
      for (uint64_t k : near) {
        const int32_t j = seg_index(k);
        if (seg_poly(k) != sq && node(j).has_edge && node(j).edge.tri == trec) rename(j);
      }
    }
    if (by_tri_.count(trec) != 0) {
      const std::vector<int32_t> on = by_tri_[trec];
      for (int32_t j : on)
        if (node(j).poly == sq && j != a && node(j).has_edge && node(j).edge.tri == trec)
          rename(j);
      std::vector<int32_t>& left = by_tri_[trec];
      left.erase(std::remove_if(left.begin(), left.end(),
                                [&](int32_t j) { return j == a || node(j).edge.tri != trec; }),
                 left.end());
    }
    node(a).edge.tri = nullptr;
    drop_triangle(trec, ctx_);
    unfile(a);
    // The foot point joins the polygon after A, with A's texture coordinates.
    Node f;
    f.pt.pos[0] = m.target_pos[0];
    f.pt.pos[1] = m.target_pos[1];
    f.pt.pos[2] = m.target_pos[2];
    f.pt.code = ZIP_POINT_CODE;
    f.pt.owner = polys_[std::size_t(sq)];
    f.pt.colour = PLG_POINT_COLOUR;
    f.has_edge = true;
    f.poly = sq;
    f.prev = a;
    f.next = b;
    f.added = splits_++;
    if (node(b).label - node(a).label < 2) relabel(sq);
    f.label = node(a).label + (node(b).label - node(a).label) / 2;
    const auto fh = int32_t(nodes_.size());
    nodes_.push_back(f);
    node(a).next = fh;
    node(b).prev = fh;
    ++size_[std::size_t(sq)];
    if (!copy_texcoord(node(a).pt.texcoord, &node(fh).pt.texcoord)) return false;
    set_tri(a, a_side);
    set_tri(fh, b_side);
    if (!add_pieces(made, p_, ctx_)) return false;
    file(a);
    file(fh);
    m.target_poly = m.target_index = -1;
    node(h).slot = add_match(m);
    if (node(fh).slot < 0) node(fh).slot = add_match(back_match(m, pos(h)));
    return true;
  }

  // What grid_collect(box) gives of the filed segments whose edge records
  // name the triangle (the only ones a rename takes), from the records that
  // ever named it.
  void naming(const TriRecord* trec, const float* box, std::vector<uint64_t>& out) const {
    auto it = by_tri_.find(const_cast<TriRecord*>(trec));
    if (it == by_tri_.end()) return;
    for (int32_t j : it->second) {
      if (next(j) < 0 || !node(j).has_edge || node(j).edge.tri != trec) continue;
      float filed[6];
      seg_box(j, point_tolerance, filed);
      if (boxes_meet(filed, box)) out.push_back(key(node(j), j));
    }
    std::sort(out.begin(), out.end(), [&](uint64_t a, uint64_t b) { return key_less(a, b); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  // Labels of the polygon's points spaced out again.
  void relabel(int32_t q) {
    uint64_t k = 0;
    for (int32_t h = head_[std::size_t(q)]; h >= 0; h = next(h)) node(h).label = k++ << kLabelStep;
  }

  const ZipParams& p_;
  MeshContext* ctx_;
  std::vector<IntersectionPolygon*> polys_;
  std::deque<Node> nodes_;
  std::vector<int32_t> head_, tail_, size_;
  std::unordered_map<TriRecord*, std::vector<int32_t>> by_tri_;  // edge records naming each triangle
  std::vector<BorderMatch> matches_;
  std::unique_ptr<SegmentGrid> grid_;
  bool finite_ = true;  // every point's coordinates are finite numbers
  bool near_built_ = false;
  SegmentTree near_;  // filed segments by place, once a crowded point needs them
  std::unordered_map<PointBits, KeySet, PointBitsHash> ends_;  // filed segments by end point
  bool stopped_ = false;
  bool finished_ = false;
  int32_t applied_ = 0;
  int32_t splits_ = 0;
};

template <class Z = Zipper, class Fn>
int run_pass(const ZipParams* params, PolygonNode* list, int* err, MeshContext* ctx, Fn&& body,
             int32_t* applied = nullptr) {
  if (applied) *applied = 0;
  try {
    // Removals from big leaves (a fan of triangles on one edge fills whole
    // leaves) without walks of their lists, for the pass.
    LocatorScope locator(ctx);
    Z z(*params, list, ctx);
    z.prepass();
    const bool ok = body(z);
    if (applied) *applied = z.applied();
    if (ok) return 1;
    if (!z.was_stopped() && err) *err = 1;
    return 0;
  } catch (const std::bad_alloc&) {
  } catch (const Oom&) {
  }
  if (err) *err = 1;
  return 0;
}

}  // namespace

int gap_zip_pass(const ZipParams* params, PolygonNode* list, int* err, MeshContext* ctx,
                 int32_t* applied) {
  weld_record_drop(ctx);  // border points move and merge
  if (zip_split_in_place)
    return run_pass(params, list, err, ctx, [](Zipper& z) { return z.zip(); }, applied);
  return run_pass<LinkedZipper>(
      params, list, err, ctx, [](LinkedZipper& z) {
        const bool ok = z.zip();
        return z.finish() && ok;
      }, applied);
}

int gap_merge_pass(const ZipParams* params, PolygonNode* list, int* err, MeshContext* ctx,
                   int32_t* merged) {
  return run_pass(params, list, err, ctx, [](Zipper& z) { return z.merge_corners(); }, merged);
}

int merge_point_into(float* pos, const float* target, int midway, int* err, MeshContext* ctx) {
  try {
    if (merge_point(pos, target, midway != 0, ctx)) return 1;
  } catch (const std::bad_alloc&) {
  }
  if (err) *err = 1;
  return 0;
}
