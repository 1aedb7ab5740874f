#include "triangulate/trimkernel/trim_verify.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/utilmem.h"

namespace trimk {
namespace {

constexpr double kMinArea2 = 2.220446049250313e-16;  // doubled area below which a loop is degenerate
constexpr double kTol = 2.220446049250313e-14;       // coincidence, box gaps, squared distances
constexpr double kHalfTol = 1.1102230246251565e-14;  // box margins of the near-duplicate test
constexpr double kOverlapGrow = 8.881784197001252e-14;
constexpr double kSame2 = 4.930380657631324e-28;     // squared distance of one point
constexpr double kOnSegment2 = 1.9721522630525295e-25;
constexpr double kEndOnSegment2 = 1.9721522630525295e-23;
constexpr double kEqualFar2 = 7.888609052210118e-25;
constexpr double kCrossTol = 4.440892098500626e-13;

// Outcome of one check. kGiveUp ends the bucket's checks without a failure.
enum class Res { kDone, kChanged, kGiveUp, kFailed, kStopped };

bool is_closed(const TrimLoop* loop) { return (loop->list.closed & 1) != 0; }

// Vertices without the closing repeat.
int32_t vertex_count(const TrimLoop* loop) {
  return is_closed(loop) ? loop->list.count - 1 : loop->list.count;
}

TrimUV uv_at(const TrimLoop* loop, int32_t i) { return loop->list.entries[i].point->uv; }

TrimUVSegment seg_at(const TrimLoop* loop, int32_t i) { return {uv_at(loop, i), uv_at(loop, i + 1)}; }

// Vertex i of a closed loop, any i.
TrimUV uv_wrap(const TrimLoop* loop, int32_t i) {
  const int32_t n = vertex_count(loop);
  return uv_at(loop, ((i % n) + n) % n);
}

bool coincide(TrimUV a, TrimUV b) { return trim_uv_equal_tol(a, b, kTol) != 0; }

uint32_t low_bits(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x)); }

// XOR of the low 32 bits of u and v over all entries but the last.
uint32_t loop_checksum(const TrimLoop* loop) {
  uint32_t sum = 0;
  for (int32_t i = 0; i + 1 < loop->list.count; ++i) {
    const TrimUV p = uv_at(loop, i);
    sum ^= low_bits(p.u) ^ low_bits(p.v);
  }
  return sum;
}

bool same_points(const TrimLoop* a, const TrimLoop* b) {
  if (a->group != b->group || a->list.count != b->list.count) return false;
  for (int32_t i = 0; i < a->list.count; ++i)
    if (!trim_uv_equal(uv_at(a, i), uv_at(b, i))) return false;
  return true;
}

struct Verifier {
  TrimContext* context;
  TrimMessageFn message;
  void* message_data;

  TrimLoop* loop(int32_t id) const { return trim_loop(context, id); }
  bool live(int32_t id) const { return trim_loop_live(context, id); }

  // Logs the fault and asks the callback; false: stop.
  bool send(int duplicate, int code, const char* text, int32_t a, int32_t b) const {
    char line[128];
    if (a == b)
      std::snprintf(line, sizeof line, "%s: loop %d\n", text, static_cast<int>(a));
    else
      std::snprintf(line, sizeof line, "%s: loops %d and %d\n", text, static_cast<int>(a),
                    static_cast<int>(b));
    trim_log(context, line);
    return message == nullptr || message(message_data, duplicate, code, text, a, b) != 0;
  }

  void remove_vertex(TrimLoop* l, int32_t index) const {
    if (is_closed(l) && index == l->list.count - 1) index = 0;
    trim_vertex_list_remove(context, &l->list, index, 1);
    trim_loop_boxes(l);
  }

  // Evaluates the point's 3D position when the context keeps 3D points.
  bool evaluate(const TrimLoop* l, TrimUVPoint* p) const {
    if ((context->options.flags & kTrimNoXYZ) != 0 || p->xyz == nullptr) return true;
    TrimVec out;
    if (trim_evaluate(context, l->surface, p->uv, &out) == 0) return false;
    p->xyz->pos = out;
    return true;
  }

  // A new vertex at index with its own 3D point; false (nothing left) on failure.
  bool insert_vertex(TrimLoop* l, int32_t index, TrimUV uv) const {
    const bool no_xyz = (context->options.flags & kTrimNoXYZ) != 0;
    TrimUVPoint* p = no_xyz ? trim_loop_insert_point(context, l, index)
                            : trim_loop_insert_point_with_xyz(context, l, index);
    if (p == nullptr) return false;
    p->uv = uv;
    if (!evaluate(l, p)) {
      trim_vertex_list_remove(context, &l->list, index, 1);
      return false;
    }
    return true;
  }
};

// ---- pair checks -------------------------------------------------------------------

// Every vertex of a near some segment of b, where every segment of b near
// the vertex lies within the tolerance.
bool near_duplicate_of(const TrimLoop* a, const TrimLoop* b) {
  if (!trim_boxes_equal_tol(a->uvbox, b->uvbox, kTol)) return false;
  TrimBox ga = a->uvbox, gb = b->uvbox, overlap;
  trim_box_grow(&ga, kHalfTol);
  trim_box_grow(&gb, kHalfTol);
  if (trim_box_intersect_uv(ga, gb, &overlap) == 0) return false;
  for (int32_t i = 0; i + 1 < a->list.count; ++i) {
    const TrimUV p = uv_at(a, i);
    if (!trim_uv_in_box(p, overlap)) continue;
    const TrimBox pbox = trim_box_around_uv(p, kHalfTol);
    bool near = false;
    for (int32_t s = 0; s + 1 < b->list.count; ++s) {
      const TrimUVSegment seg = seg_at(b, s);
      if (trim_box_intersect_uv(trim_box_of_uv_segment_pair(seg, kHalfTol), pbox, nullptr) == 0)
        continue;
      if (trim_uv_segment_distance2(p, seg) > kTol) return false;
      near = true;
    }
    if (!near) return false;
  }
  return true;
}

// Joins q into p at the coincident vertices p[i], q[j]. kGiveUp when the
// loops coincide all the way round (nothing changed).
Res join_loops(const Verifier& vf, TrimLoop* p, TrimLoop* q, int32_t i, int32_t j) {
  const int32_t np = vertex_count(p), nq = vertex_count(q);
  const int32_t dq = coincide(uv_wrap(q, j + 1), uv_wrap(p, i + 1)) ? 1 : -1;
  auto qnext = [&](int32_t l) { return ((l + dq) % nq + nq) % nq; };
  int32_t k = i, l = j;
  for (;;) {
    const int32_t nk = (k + 1) % np, nl = qnext(l);
    if (nk == i && nl == j) return Res::kGiveUp;
    if (nk == i || nl == j || !coincide(uv_at(p, nk), uv_at(q, nl))) break;
    k = nk;
    l = nl;
  }

  // p from i back to k, then q from beyond l on to j (exclusive).
  std::vector<TrimUVPoint*> points;
  std::vector<int32_t> from_p, from_q;
  for (int32_t x = i;; x = (x - 1 + np) % np) {
    points.push_back(p->list.entries[x].point);
    from_p.push_back(x);
    if (x == k) break;
  }
  for (int32_t y = qnext(l); y != j; y = qnext(y)) {
    points.push_back(q->list.entries[y].point);
    from_q.push_back(y);
  }
  // Keep p's sense of rotation: the walk above runs against it.
  double area = 0;
  for (size_t t = 1; t + 1 < points.size(); ++t) {
    const TrimUV a = trim_uv_sub(points[t]->uv, points[0]->uv);
    const TrimUV b = trim_uv_sub(points[t + 1]->uv, points[0]->uv);
    area += a.u * b.v - a.v * b.u;
  }
  if ((area < 0) != (trim_loop_area2(p) < 0)) std::reverse(points.begin() + 1, points.end());

  const int32_t n = static_cast<int32_t>(points.size()) + 1;
  const int32_t capacity = n + std::max(n / 10, 10);
  auto* entries = static_cast<TrimVertex*>(mm_malloc(sizeof(TrimVertex) * capacity));
  if (entries == nullptr) return Res::kFailed;
  for (int32_t e = 0; e < capacity; ++e) new (entries + e) TrimVertex{};
  for (int32_t e = 0; e + 1 < n; ++e) entries[e].point = points[e];
  entries[n - 1].point = points[0];
  entries[n - 1].flags = kVertexClosing | kVertexLast;

  // Take the moved points out of the old lists.
  for (int32_t x : from_p) {
    p->list.entries[x].point = nullptr;
    if (x == 0) p->list.entries[p->list.count - 1].point = nullptr;
  }
  for (int32_t y : from_q) {
    TrimUVPoint* pt = q->list.entries[y].point;
    q->list.entries[y].point = nullptr;
    if (y == 0) q->list.entries[q->list.count - 1].point = nullptr;
    pt->loop = p->id;
    if (pt->xyz != nullptr) trim_xyz_set_user_loop(pt, p->id);
  }
  trim_vertex_list_free(vf.context, &p->list);
  p->list.entries = entries;
  p->list.capacity = capacity;
  p->list.count = n;
  p->list.unmatched = 0;
  p->list.closed = 1;
  trim_loop_boxes(p);
  return trim_delete_loop(vf.context, q->id) != 0 ? Res::kChanged : Res::kFailed;
}

Res check_overlap(const Verifier& vf, TrimLoop* p, TrimLoop* q) {
  if (!is_closed(p) || !is_closed(q)) return Res::kDone;
  if (trim_boxes_near_uv(p->uvbox, q->uvbox, kTol) == 0) return Res::kDone;
  TrimBox gp = p->uvbox, gq = q->uvbox, box;
  trim_box_grow(&gp, kOverlapGrow);
  trim_box_grow(&gq, kOverlapGrow);
  if (trim_box_intersect_uv(gp, gq, &box) == 0) return Res::kDone;
  const int32_t np = vertex_count(p), nq = vertex_count(q);
  for (int32_t i = 0; i < np; ++i) {
    const TrimUV pi = uv_at(p, i);
    if (!trim_uv_in_box(pi, box)) continue;
    for (int32_t j = 0; j < nq; ++j) {
      const TrimUV qj = uv_at(q, j);
      if (!trim_uv_in_box(qj, box) || !coincide(pi, qj)) continue;
      const TrimUV pnext = uv_wrap(p, i + 1);
      if (!coincide(pnext, uv_wrap(q, j + 1)) && !coincide(pnext, uv_wrap(q, j - 1))) continue;
      if (!vf.send(0, 2, "overlapping curves", p->id, q->id)) return Res::kStopped;
      if ((vf.context->options.flags & kTrimStopOnOverlap) != 0) return Res::kStopped;
      const Res r = join_loops(vf, p, q, i, j);
      if (r != Res::kGiveUp) return r;
      const bool go_on = vf.send(1, 1, "near duplicate curves", p->id, q->id);
      if (trim_delete_loop(vf.context, q->id) == 0) return Res::kFailed;
      return go_on ? Res::kChanged : Res::kStopped;
    }
  }
  return Res::kDone;
}

// Near duplicates and overlaps among the loops of one bucket (newest first).
Res pair_checks(const Verifier& vf, const std::vector<int32_t>& order) {
  for (size_t pi = 0; pi < order.size(); ++pi) {
    if (!vf.live(order[pi])) continue;
    TrimLoop* p = vf.loop(order[pi]);
    for (size_t qi = pi + 1; qi < order.size();) {
      if (!vf.live(order[qi]) || vf.loop(order[qi])->group != p->group) {
        ++qi;
        continue;
      }
      TrimLoop* q = vf.loop(order[qi]);
      if (near_duplicate_of(p, q) && near_duplicate_of(q, p)) {
        const bool go_on = vf.send(1, 1, "near duplicate curves", p->id, q->id);
        if (trim_delete_loop(vf.context, q->id) == 0) return Res::kFailed;
        if (!go_on) return Res::kStopped;
        qi = pi + 1;
        continue;
      }
      const Res r = check_overlap(vf, p, q);
      if (r == Res::kChanged) {
        qi = pi + 1;
        continue;
      }
      if (r != Res::kDone) return r;
      ++qi;
    }
  }
  return Res::kDone;
}

// ---- self-intersection ----------------------------------------------------------------

// Where a crossing segment gets its new vertex: X becomes the midpoint of
// the part (next to the nearer end) that holds it.
struct SplitPlan {
  bool insert = false;
  bool near_start = false;
  TrimUV at;
};

SplitPlan plan_split(const TrimUVSegment& s, TrimUV x, const TrimBox& box) {
  SplitPlan plan;
  const double da = trim_uv_distance2(x, s.a), db = trim_uv_distance2(x, s.b);
  if (std::fabs(da - db) <= kEqualFar2) return plan;
  plan.insert = true;
  plan.near_start = da < db;
  const TrimUV e = plan.near_start ? s.a : s.b;
  const double dn = plan.near_start ? da : db;
  const TrimUV n = dn < kTol ? trim_uv_mid(s.a, s.b) : TrimUV{2 * x.u - e.u, 2 * x.v - e.v};
  plan.at = trim_uv_clamp(n, box);
  return plan;
}

// Replaces the crossing parts a1-b1 and a2-b2 (a1 < b1 <= a2 < b2) by
// connections between their ends.
void reconnect(TrimLoop* loop, int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
  TrimVertexList& list = loop->list;
  const int32_t m = list.count - 1;
  std::vector<TrimVertex> order;
  order.reserve(m);
  for (int32_t x = a1; x >= 0; --x) order.push_back(list.entries[x]);
  for (int32_t x = m - 1; x >= b2; --x) order.push_back(list.entries[x]);
  for (int32_t x = b1; x <= a2; ++x) order.push_back(list.entries[x]);
  for (int32_t x = 0; x < m; ++x) {
    list.entries[x] = order[x];
    list.entries[x].flags &= static_cast<uint8_t>(~(kVertexClosing | kVertexLast));
  }
  list.entries[m] = TrimVertex{};
  list.entries[m].point = list.entries[0].point;
  list.entries[m].flags = kVertexClosing | kVertexLast;
}

// Repair of the contact between segment i and the later segment k at x.
Res repair_self(const Verifier& vf, TrimLoop* loop, int32_t i, int32_t k, TrimUV x, int code,
                bool* untied) {
  *untied = false;
  if (code >= kParallelS1Start && code <= kParallelS2End) {
    vf.remove_vertex(loop, k);
    return Res::kChanged;
  }
  const TrimUVSegment si = seg_at(loop, i);
  if (trim_uv_segment_distance2(uv_at(loop, k + 1), si) < kEndOnSegment2) {
    vf.remove_vertex(loop, k == i + 2 ? i + 1 : k + 1);
    return Res::kChanged;
  }
  if (trim_uv_segment_distance2(uv_at(loop, k), si) < kEndOnSegment2) {
    vf.remove_vertex(loop, k);
    return Res::kChanged;
  }
  const SplitPlan pi = plan_split(si, x, loop->uvbox);
  const SplitPlan pk = plan_split(seg_at(loop, k), x, loop->uvbox);
  if (pk.insert && !vf.insert_vertex(loop, k + 1, pk.at)) return Res::kFailed;
  if (pi.insert && !vf.insert_vertex(loop, i + 1, pi.at)) return Res::kFailed;
  const int32_t a1 = pi.insert && !pi.near_start ? i + 1 : i;
  const int32_t k2 = pi.insert ? k + 1 : k;
  const int32_t a2 = pk.insert && !pk.near_start ? k2 + 1 : k2;
  reconnect(loop, a1, a1 + 1, a2, a2 + 1);
  trim_loop_boxes(loop);
  *untied = true;
  return Res::kChanged;
}

Res self_check(const Verifier& vf, TrimLoop* loop, int* reported) {
  TrimVertexList& list = loop->list;
  const bool closed = is_closed(loop);
  while (list.count > 5) {
    const int32_t n = list.count;
    if (closed && trim_uv_distance2(uv_at(loop, 0), uv_at(loop, n - 2)) < kSame2) {
      vf.remove_vertex(loop, 0);
      continue;
    }
    bool removed = false;
    for (int32_t i = 0; i < n - 2 && !removed; ++i) {
      const TrimUVSegment si = seg_at(loop, i);
      const TrimUV c = uv_at(loop, i + 2);
      if (trim_uv_distance2(si.a, si.b) < kSame2) {
        vf.remove_vertex(loop, i + 1);
        removed = true;
      } else if (trim_uv_distance2(c, si.a) < kSame2) {
        // The loop turns back onto vertex i: the spike goes.
        trim_vertex_list_remove(vf.context, &list, i, 2);
        trim_loop_boxes(loop);
        removed = true;
      } else if (trim_uv_segment_distance2(c, si) < kOnSegment2) {
        // Vertex i + 2 lies back on segment i: only the tip goes.
        vf.remove_vertex(loop, i + 1);
        removed = true;
      }
      if (removed) break;
      const TrimBox bi = trim_box_of_uv_segment_pair(si, 0);
      const int32_t last = (i == 0 && closed) ? n - 3 : n - 2;
      for (int32_t k = i + 2; k <= last; ++k) {
        const TrimUVSegment sk = seg_at(loop, k);
        if (trim_boxes_near_uv(bi, trim_box_of_uv_segment_pair(sk, 0), kTol) == 0) continue;
        TrimUV x;
        const int code = trim_uv_segment_intersect(si, sk, &x, kTol);
        if (code == kCrossNone) continue;
        if ((vf.context->options.flags & kTrimStopOnCrossing) != 0) return Res::kStopped;
        bool untied = false;
        const Res r = repair_self(vf, loop, i, k, x, code, &untied);
        if (r != Res::kChanged || !untied) return r;
        if (reported == nullptr || *reported == 0) {
          if (reported != nullptr) *reported = 1;
          if (!vf.send(0, 1, "self-intersecting curve", loop->id, loop->id)) return Res::kStopped;
        }
        return Res::kChanged;
      }
    }
    if (!removed) return Res::kDone;
  }
  return Res::kDone;
}

// ---- two loops of a surface ----------------------------------------------------------

// Moves a vertex of a that touches b off b: cuts its corner, or drops it.
Res corner_cut(const Verifier& vf, TrimLoop* a, const TrimLoop* b) {
  const bool closed = is_closed(a);
  for (int32_t idx = closed ? 0 : 1; idx < vertex_count(a) - (closed ? 0 : 1);) {
    const TrimUV v = uv_at(a, idx);
    const TrimBox vbox = trim_box_around_uv(v, kHalfTol);
    bool touch = false;
    for (int32_t s = 0; s + 1 < b->list.count && !touch; ++s) {
      const TrimUVSegment seg = seg_at(b, s);
      if (trim_box_intersect_uv(trim_box_of_uv_segment_pair(seg, kHalfTol), vbox, nullptr) == 0)
        continue;
      touch = coincide(v, seg.a) || coincide(v, seg.b) ||
              trim_uv_segment_distance2(v, seg) < kOnSegment2;
    }
    if (!touch) {
      ++idx;
      continue;
    }
    const TrimUV prev = uv_wrap(a, idx - 1), next = uv_at(a, idx + 1);
    const TrimUV m1 = trim_uv_mid(prev, v), m2 = trim_uv_mid(v, next);
    if (trim_loop_crosses_segment(b, {m1, m2}) != 0) {
      if (a->list.count > 4 && trim_loop_crosses_segment(b, {prev, next}) == 0)
        vf.remove_vertex(a, idx);
      else
        ++idx;
      continue;
    }
    TrimUVPoint* p = a->list.entries[idx].point;
    p->uv = m1;
    if (!vf.evaluate(a, p)) {
      p->uv = v;
      return Res::kFailed;
    }
    if (!vf.insert_vertex(a, idx + 1, m2)) return Res::kFailed;
    trim_loop_boxes(a);
    idx += 2;
  }
  return Res::kDone;
}

// Whether most vertices of a lie inside b.
bool mostly_inside(const TrimLoop* a, const TrimLoop* b) {
  const int32_t n = vertex_count(a);
  int32_t inside = 0;
  for (int32_t i = 0; i < n; ++i) inside += trim_point_in_loop(b, uv_at(a, i));
  return !(2 * inside < n);
}

void exchange_points(TrimLoop* p, int32_t ip, TrimLoop* q, int32_t iq) {
  TrimUVPoint* a = p->list.entries[ip].point;
  TrimUVPoint* b = q->list.entries[iq].point;
  trim_loop_set_point(&p->list, ip, b);
  trim_loop_set_point(&q->list, iq, a);
  a->loop = q->id;
  b->loop = p->id;
  if (a->xyz != nullptr) trim_xyz_set_user_loop(a, q->id);
  if (b->xyz != nullptr) trim_xyz_set_user_loop(b, p->id);
  trim_loop_boxes(p);
  trim_loop_boxes(q);
}

// One repair of a crossing between p and q; kDone when none is left to repair.
Res crossing_repair(const Verifier& vf, TrimLoop* p, TrimLoop* q, bool* reported) {
  if (trim_box_intersect_uv(p->uvbox, q->uvbox, nullptr) == 0) return Res::kDone;
  int p_inside = -1, q_inside = -1;
  const auto vertex = [](const TrimLoop* l, int32_t e) {
    return is_closed(l) && e == l->list.count - 1 ? 0 : e;
  };
  for (int32_t sp = 0; sp + 1 < p->list.count; ++sp) {
    const TrimUVSegment a = seg_at(p, sp);
    const TrimBox abox = trim_box_of_uv_segment_pair(a, 0);
    for (int32_t sq = 0; sq + 1 < q->list.count; ++sq) {
      const TrimUVSegment b = seg_at(q, sq);
      if (trim_box_intersect_uv(abox, trim_box_of_uv_segment_pair(b, 0), nullptr) == 0) continue;
      if (trim_uv_segment_intersect(a, b, nullptr, kCrossTol) != kCrossProper) continue;
      if (!*reported) {
        *reported = true;
        if (!vf.send(0, 0, "intersecting curves", p->id, q->id)) return Res::kStopped;
      }
      if ((vf.context->options.flags & kTrimStopOnCrossing) != 0) return Res::kStopped;
      if (p_inside < 0) p_inside = mostly_inside(p, q) ? 1 : 0;
      if (q_inside < 0) q_inside = mostly_inside(q, p) ? 1 : 0;
      const bool ps = trim_point_in_loop(q, a.a) != p_inside;
      const bool pe = trim_point_in_loop(q, a.b) != p_inside;
      const bool qs = trim_point_in_loop(p, b.a) != q_inside;
      const bool qe = trim_point_in_loop(p, b.b) != q_inside;
      const int np = ps + pe, nq = qs + qe;
      const int32_t ip = vertex(p, ps ? sp : sp + 1), iq = vertex(q, qs ? sq : sq + 1);
      TrimLoop* drop = nullptr;
      int32_t drop_at = 0;
      switch (np + nq) {
        case 0:
          return Res::kGiveUp;
        case 1:
        case 3:
          // A lone intruder goes; of three, the one whose loop has a single one.
          drop = np == 1 ? p : q;
          drop_at = np == 1 ? ip : iq;
          break;
        case 2:
          if (np != 1) continue;
          exchange_points(p, ip, q, iq);
          return Res::kChanged;
        default:
          continue;
      }
      if (drop->list.count <= 4) return Res::kGiveUp;
      vf.remove_vertex(drop, drop_at);
      return Res::kChanged;
    }
  }
  return Res::kDone;
}

// Self-intersections, then touching and crossing pairs of one bucket.
Res crossing_checks(const Verifier& vf, const std::vector<int32_t>& order) {
  for (int32_t id : order) {
    if (!vf.live(id)) continue;
    TrimLoop* loop = vf.loop(id);
    int reported = 0;
    const int32_t limit = loop->list.count / 2;
    for (int32_t t = 0; t < limit; ++t) {
      const Res r = self_check(vf, loop, &reported);
      if (r == Res::kDone) break;
      if (r != Res::kChanged) return r;
    }
  }
  for (size_t pi = 0; pi < order.size(); ++pi) {
    if (!vf.live(order[pi])) continue;
    TrimLoop* p = vf.loop(order[pi]);
    for (size_t qi = pi + 1; qi < order.size(); ++qi) {
      if (!vf.live(order[qi])) continue;
      TrimLoop* q = vf.loop(order[qi]);
      if (q->group != p->group) continue;
      Res r = corner_cut(vf, q, p);
      if (r == Res::kDone) r = corner_cut(vf, p, q);
      if (r != Res::kDone) return r;
      bool reported = false;
      const int32_t limit = q->list.count + p->list.count + 2;
      for (int32_t t = 0; t < limit; ++t) {
        r = crossing_repair(vf, p, q, &reported);
        if (r == Res::kDone) break;
        if (r != Res::kChanged) return r;
      }
    }
  }
  return Res::kDone;
}

struct BucketNode {
  int32_t loop = 0;
  uint32_t checksum = 0;
  bool summed = false;
};

uint32_t node_checksum(const Verifier& vf, BucketNode& node) {
  if (!node.summed) {
    node.checksum = loop_checksum(vf.loop(node.loop));
    node.summed = true;
  }
  return node.checksum;
}

int verify(TrimContext* context, TrimMessageFn message, void* message_data,
           TrimProgressFn progress, void* progress_data) {
  const Verifier vf{context, message, message_data};
  // Loops of each surface in the order they were put in (the newest is the head).
  std::map<int32_t, std::vector<BucketNode>> buckets;
  const int32_t initial = trim_count_loops(context);
  int32_t handled = 0;
  for (int32_t id = trim_first_loop_id(context); id != 0;) {
    const int32_t next = trim_next_loop_id(context, id);
    TrimLoop* loop = vf.loop(id);
    if (loop->list.count < 4 || std::fabs(trim_loop_area2(loop)) < kMinArea2) {
      const bool go_on = vf.send(0, 3, "degenerated curve", id, id);
      if (trim_delete_loop(context, id) == 0 || !go_on) return 0;
    } else {
      std::vector<BucketNode>& bucket = buckets[loop->surface];
      BucketNode node{id, 0, false};
      int32_t duplicate_of = 0;
      if (!bucket.empty()) {
        const uint32_t sum = node_checksum(vf, node);
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
          if (node_checksum(vf, *it) == sum && same_points(loop, vf.loop(it->loop))) {
            duplicate_of = it->loop;
            break;
          }
        }
      }
      if (duplicate_of != 0) {
        const bool go_on = vf.send(1, 0, "exact duplicate curves", id, duplicate_of);
        if (trim_delete_loop(context, id) == 0 || !go_on) return 0;
      } else {
        bucket.push_back(node);
      }
    }
    ++handled;
    const int percent = static_cast<int>(std::lround(100.0 * handled / initial));
    if (progress != nullptr && progress(progress_data, percent) == 0) return 0;
    id = next;
  }

  bool failed = false;
  for (auto& [surface, bucket] : buckets) {
    std::vector<int32_t> order;
    order.reserve(bucket.size());
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) order.push_back(it->loop);
    Res r = pair_checks(vf, order);
    if (r == Res::kDone) r = crossing_checks(vf, order);
    if (r == Res::kStopped) return 0;
    if (r == Res::kFailed) failed = true;
  }
  return failed ? 0 : 1;
}

}  // namespace

double trim_loop_area2(const TrimLoop* loop) {
  const TrimVertexList& list = loop->list;
  if (list.count < 3) return 0;
  const TrimUV o = uv_at(loop, 0);
  double sum = 0;
  for (int32_t i = 1; i + 1 < list.count; ++i) {
    const TrimUV a = trim_uv_sub(uv_at(loop, i), o), b = trim_uv_sub(uv_at(loop, i + 1), o);
    sum += a.u * b.v - a.v * b.u;
  }
  return sum;
}

int trim_verify_loops(TrimContext* context, TrimMessageFn message, void* message_data,
                      TrimProgressFn progress, void* progress_data) {
  if (context == nullptr) return 0;
  try {
    return verify(context, message, message_data, progress, progress_data);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int trim_check_self_intersection(TrimContext* context, TrimMessageFn message,
                                 void* message_data, int32_t loop, int* reported) {
  if (context == nullptr || !trim_loop_live(context, loop)) return 0;
  const Verifier vf{context, message, message_data};
  try {
    switch (self_check(vf, vf.loop(loop), reported)) {
      case Res::kDone:
        return 1;
      case Res::kChanged:
        return -1;
      default:
        return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace trimk
