#include "mesh/zip.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "mesh/cut.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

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

// Uniform grid over the border segments.
class SegmentIndex {
 public:
  SegmentIndex(const std::vector<IntersectionPolygon*>& polys, double cell)
      : polys_(polys), cell_(cell > 0 ? cell : 1.0) {}

  void insert_polygon(int32_t q, int32_t first) {
    const IntersectionPolygon* p = polys_[q];
    for (int32_t i = first; i + 1 < p->count; ++i) {
      float box[6];
      segment_box(p->points[i].pos, p->points[i + 1].pos, point_tolerance, box);
      for_cells(box, [&](uint64_t c) { cells_[c].push_back(seg_key(q, i)); });
    }
  }

  void remove_polygon(int32_t q) {
    const IntersectionPolygon* p = polys_[q];
    for (int32_t i = 0; i + 1 < p->count; ++i) {
      float box[6];
      segment_box(p->points[i].pos, p->points[i + 1].pos, 2.0 * point_tolerance, box);
      for_cells(box, [&](uint64_t c) {
        auto it = cells_.find(c);
        if (it == cells_.end()) return;
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [q](uint64_t k) { return seg_poly(k) == q; }),
                v.end());
      });
    }
  }

  // Segments whose boxes meet the box, in key order, appended to out.
  void collect(const float* box, std::vector<uint64_t>& out) const {
    const std::size_t from = out.size();
    for_cells(box, [&](uint64_t c) {
      auto it = cells_.find(c);
      if (it == cells_.end()) return;
      for (uint64_t k : it->second) {
        const IntersectionPolygon* p = polys_[seg_poly(k)];
        float sb[6];
        segment_box(p->points[seg_index(k)].pos, p->points[seg_index(k) + 1].pos, point_tolerance,
                    sb);
        if (boxes_meet(sb, box)) out.push_back(k);
      }
    });
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
    out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(from), out.end()), out.end());
  }

 private:
  int64_t cell_of(double x) const { return static_cast<int64_t>(std::floor(x / cell_)); }

  template <class Fn>
  void for_cells(const float* box, Fn&& fn) const {
    const int64_t x0 = cell_of(box[0]), y0 = cell_of(box[1]), z0 = cell_of(box[2]);
    const int64_t x1 = cell_of(box[3]), y1 = cell_of(box[4]), z1 = cell_of(box[5]);
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t z = z0; z <= z1; ++z)
          fn((uint64_t(x & 0x1fffff) << 42) | (uint64_t(y & 0x1fffff) << 21) |
             uint64_t(z & 0x1fffff));
  }

  const std::vector<IntersectionPolygon*>& polys_;
  double cell_;
  std::unordered_map<uint64_t, std::vector<uint64_t>> cells_;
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
  if (!tree_collect_in_box(ctx->tree, box, cells, &count, ctx)) throw Oom{};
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

bool merge_point(float* pos, const float* target, bool midway, MeshContext* ctx) {
  TriCell* cells = nullptr;
  bool ok = true;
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
      for (TriRecord* r : moved) tree_remove_triangle(r, ctx);
      kept->x = static_cast<float>((double(kept->x) + pos[0]) / 2);
      kept->y = static_cast<float>((double(kept->y) + pos[1]) / 2);
      kept->z = static_cast<float>((double(kept->z) + pos[2]) / 2);
      for (TriRecord* r : moved) {
        rebox(r);
        ok = ok && reinsert(r, ctx);
      }
    }
    trilist_free(&cells, ctx);
    std::vector<TriRecord*> at_pos = triangles_at(pos, &cells, ctx);
    for (TriRecord* r : at_pos) {
      tree_remove_triangle(r, ctx);
      TopoTriangle* t = r->topo;
      for (MeshVertex*& v : t->v)
        if (v != kept && points_equal_tol(vertex_point(v), pos, 3)) {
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

  void prepass() {
    if (!p_.prepass) return;
    const double g = p_.gap_tolerance;
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      IntersectionPolygon* P = polys_[q];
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
        collect(int32_t(q), i, 0, cands);
        for (uint64_t k : cands) {
          IntersectionPolygon* other = polys_[seg_poly(k)];
          if (seg_poly(k) == int32_t(q) || other->done) continue;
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
        const int32_t s = slot(q, i);
        if (s < 0 || !border_match_mergeable(matches_[std::size_t(s)], d)) continue;
        if (!merge_point(P->points[i].pos, matches_[std::size_t(s)].target_pos, true, ctx_))
          return false;
      }
    }
    return true;
  }

  bool merge_corners() {
    const double g = p_.gap_tolerance;
    for (std::size_t q = 0; q < polys_.size(); ++q) {
      IntersectionPolygon* P = polys_[q];
      if (P->done) continue;
      const bool closed = plg_is_closed(P) != 0;
      for (int32_t i = 0; i < P->count - 1; ++i) {
        if (topo_poll_stop()) return stopped();
        const int32_t prev = previous_of(P, i, closed);
        if (!sharp_corner(P, prev, i)) continue;
        std::vector<uint64_t> cands;
        collect(int32_t(q), i, 1, cands, prev);
        const float* cur = P->points[i].pos;
        const float* nxt = P->points[i + 1].pos;
        const float* prv = P->points[prev].pos;
        double best = g;
        const float* target = nullptr;
        for (uint64_t k : cands) {
          const int32_t rq = seg_poly(k), rj = seg_index(k);
          const IntersectionPolygon* R = polys_[rq];
          if (R->done) continue;
          if (rq == int32_t(q) && (rj == i || (i == 0 && rj + 1 == R->count - 1))) continue;
          const float* r = R->points[rj].pos;
          if (points_equal_tol(r, cur, 3)) continue;
          const double dr = dist(r, cur);
          if (!(dr < best)) continue;
          if (side_cos(prv, cur, r) <= 0 || side_cos(nxt, cur, r) <= 0) continue;
          best = dr;
          target = r;
        }
        if (!target) continue;
        const float to[3] = {target[0], target[1], target[2]};
        mark_edges(P, i);
        ++applied_;
        if (!merge_point(P->points[i].pos, to, false, ctx_)) return false;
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
    const float* Q = P->points[i].pos;
    const double tol = point_tolerance;
    const double c = p_.direction_cos;
    double u[3] = {}, up[3] = {};
    const bool has_u = unit(Q, P->points[i + 1].pos, u);
    const bool has_up = prev >= 0 && unit(P->points[prev].pos, Q, up);
    BorderMatch best;
    for (uint64_t k : cands) {
      const int32_t sq = seg_poly(k), j = seg_index(k);
      const IntersectionPolygon* S = polys_[sq];
      if (S->done) continue;
      if (sq == q && (j == i || j + 1 == i || (i == 0 && j + 1 == S->count - 1))) continue;
      const float* A = S->points[j].pos;
      const float* B = S->points[j + 1].pos;
      double w[3] = {};
      const bool has_w = unit(A, B, w);
      auto passes = [&](bool has, const double* dir) {
        if (!has || !has_w) return true;
        const double cw = dot(dir, w);
        return cw <= -c || (sq != q && cw >= c);
      };
      if (!passes(has_u, u) && prev >= 0 && !passes(has_up, up)) continue;
      // End match: the nearer end, B only when strictly nearer.
      const double da = dist(A, Q), db = dist(B, Q), s = dist(A, B);
      BorderMatch end;
      end.kind = MATCH_POINT;
      const bool at_b = db < da;
      end.distance = at_b ? db : da;
      std::copy(at_b ? B : A, (at_b ? B : A) + 3, end.target_pos);
      end.target_poly = sq;
      end.target_index = at_b ? j + 1 : j;
      bool end_counts = true;
      BorderMatch inner;
      if (da <= tol || db <= tol || s <= tol) {
        inner = end;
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
            inner.target_poly = sq;
            inner.target_index = fb ? j + 1 : j;
          } else {
            inner.kind = MATCH_SEGMENT;
            inner.distance = dist(F, Q);
            std::copy(F, F + 3, inner.target_pos);
            inner.target_poly = sq;
            inner.target_index = j;
          }
        }
      }
      BorderMatch pick;
      if (inner.kind != MATCH_NONE && inner.distance + tol < end.distance)
        pick = inner;
      else if (end_counts)
        pick = end;
      else
        continue;
      if (border_match_replaces(best, pick)) best = pick;
    }
    return best;
  }

  void mark(TopoTriangle* t) const {
    toptri_set_bit(t, ZIP_MARK_BIT);
    if (p_.mark_stitched) toptri_set_bit(t, TRI_BIT_GAP_STITCHED);
  }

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
    TopoTriangle* T = trec->topo;
    const float A[3] = {S->points[a].pos[0], S->points[a].pos[1], S->points[a].pos[2]};
    const float B[3] = {S->points[a + 1].pos[0], S->points[a + 1].pos[1], S->points[a + 1].pos[2]};
    int e = -1;
    if (!toptri_find_edge(A, B, T, &e) || e < 0) return true;
    TriRecord* made[2] = {nullptr, nullptr};
    if (!split_triangle(T, (e + 2) % 3, m.target_pos, made)) return false;
    // made[0] holds corner e and F, made[1] F and corner e + 1.
    TriRecord* a_side = points_equal_tol(vertex_point(T->v[e]), A, 3) ? made[0] : made[1];
    TriRecord* b_side = a_side == made[0] ? made[1] : made[0];
    index_->remove_polygon(sq);
    // Edge records that named T name the new triangle holding their segment.
    auto renamed = [&](PolygonEdge& edge, const float* p0, const float* p1) {
      int k = -1;
      for (TriRecord* r : {made[0], made[1]})
        if (toptri_find_edge(p0, p1, r->topo, &k)) {
          edge.tri = r;
          return;
        }
    };
    int neighbours = 0;
    for (TopoTriangle* n : T->nb) neighbours += n != nullptr;
    if (neighbours < 2) {
      float box[6];
      segment_box(A, B, 2.0 * point_tolerance, box);
      std::vector<uint64_t> near;
      index_->collect(box, near);
      for (uint64_t k : near) {
        IntersectionPolygon* O = polys_[seg_poly(k)];
        const int32_t j = seg_index(k);
        if (O->edges && j < O->edge_count && O->edges[j].tri == trec)
          renamed(O->edges[j], O->points[j].pos, O->points[j + 1].pos);
      }
    }
    for (int32_t j = 0; j < S->edge_count; ++j)
      if (j != a && S->edges[j].tri == trec)
        renamed(S->edges[j], S->points[j].pos, S->points[j + 1].pos);
    S->edges[a].tri = nullptr;
    tri_addref(trec);
    mesh_remove_triangle(trec, ctx_);
    tri_release(trec, ctx_);
    // The foot point joins the polygon after A, with A's texture coordinates.
    PointTexCoord tc{};
    const bool textured = S->points[a].texcoord != nullptr;
    if (textured) tc = *S->points[a].texcoord;
    if (!plg_insert_point(S, m.target_pos, nullptr, a + 1, ZIP_POINT_CODE) ||
        !plg_insert_edge(S, nullptr, nullptr, 0, a + 1))
      return false;
    if (textured) {
      const float uv[2] = {tc.u, tc.v};
      S->points[a + 1].texcoord = nullptr;
      auto* t = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
      if (!t) return false;
      *t = PointTexCoord{tc.tag, uv[0], uv[1]};
      S->points[a + 1].texcoord = t;
    }
    slots_[std::size_t(sq)].insert(slots_[std::size_t(sq)].begin() + a + 1, -1);
    S->edges[a].tri = a_side;
    S->edges[a + 1].tri = b_side;
    for (TriRecord* r : {made[0], made[1]}) {
      tri_assign_id(r, 1, ctx_);
      if (!reinsert(r, ctx_)) return false;
      mark(r->topo);
    }
    index_->insert_polygon(sq, 0);
    const int32_t qi = *before ? i + 1 : i;
    m.target_poly = m.target_index = -1;
    slots_[std::size_t(q)][std::size_t(qi)] = add_match(m);
    if (slot(sq, a + 1) < 0) {
      BorderMatch back = m;
      back.kind = MATCH_POINT;
      const float* Qp = polys_[q]->points[qi].pos;
      std::copy(Qp, Qp + 3, back.target_pos);
      slots_[std::size_t(sq)][std::size_t(a + 1)] = add_match(back);
    }
    return true;
  }

  // Two new triangles (k, k+1, F) and (k, F, k+2) over T's vertices and a new
  // vertex at F, with T's colours, shell and texture.
  bool split_triangle(const TopoTriangle* T, int k, const float* F, TriRecord** made) {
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
      if (ok && trirec_new(&r, ctx_)) {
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
          tri_release(made[n], ctx_);
          made[n] = nullptr;
        }
    return ok;
  }

  const ZipParams& p_;
  MeshContext* ctx_;
  std::vector<IntersectionPolygon*> polys_;
  std::vector<std::vector<int32_t>> slots_;  // match of each point, -1 none
  std::vector<BorderMatch> matches_;
  std::unique_ptr<SegmentIndex> index_;
  bool stopped_ = false;
  int32_t applied_ = 0;  // matches the zip step applied
};

template <class Fn>
int run_pass(const ZipParams* params, PolygonNode* list, int* err, MeshContext* ctx, Fn&& body,
             int32_t* applied = nullptr) {
  if (applied) *applied = 0;
  try {
    Zipper z(*params, list, ctx);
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
  return run_pass(params, list, err, ctx, [](Zipper& z) { return z.zip(); }, applied);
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
