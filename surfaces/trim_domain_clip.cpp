#include "surfaces/trim_domain_clip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/geometry.h"
#include "core/records.h"
#include "surfaces/loop_self_crossings.h"

namespace {

TrimSwitches g_switches;

constexpr double kOnEdge = 1e-6;
constexpr double kNearEdge = 0.01;
constexpr double kEdgeCode = 1.01;
constexpr double kPush = 0.5;
constexpr double kSame = 0.001;

double step_length(UVPoint p, UVPoint q) { return std::hypot(double{q.u} - p.u, double{q.v} - p.v); }

bool same_point(UVPoint p, UVPoint q) {
  return std::fabs(double{p.u} - q.u) < kSame && std::fabs(double{p.v} - q.v) < kSame;
}

// Distances to u = 0, u = n, v = 0, v = m with their edge codes, in the
// order of the tie rule.
struct EdgeDistance {
  double d;
  int code;
};
void edge_distances(UVPoint p, double n, double m, EdgeDistance out[4]) {
  out[0] = {p.u, 1};
  out[1] = {n - p.u, 3};
  out[2] = {p.v, 2};
  out[3] = {m - p.v, 4};
}

// The nearest edge (ties to the later one) and its distance.
EdgeDistance nearest_edge(UVPoint p, double n, double m) {
  EdgeDistance e[4];
  edge_distances(p, n, m, e);
  EdgeDistance best = e[0];
  for (int i = 1; i < 4; ++i)
    if (e[i].d <= best.d) best = e[i];
  return best;
}

// p pushed kPush beyond the edge of the code.
UVPoint pushed_beyond(UVPoint p, int code, double n, double m) {
  switch (code) {
    case 1: p.u = static_cast<float>(-kPush); break;
    case 3: p.u = static_cast<float>(n + kPush); break;
    case 2: p.v = static_cast<float>(-kPush); break;
    default: p.v = static_cast<float>(m + kPush); break;
  }
  return p;
}

void add_at_end(UVPiece* piece, int end, UVPoint p) {
  if (end == 0)
    piece->insert(piece->begin(), p);
  else
    piece->push_back(p);
}

UVPoint clamped(UVPoint p, double n, double m) {
  p.u = static_cast<float>(std::clamp(double{p.u}, 0.0, n));
  p.v = static_cast<float>(std::clamp(double{p.v}, 0.0, m));
  return p;
}

double diagonal(const UVPiece& p) {
  if (p.empty()) return 0;
  double x0 = p[0].u, x1 = p[0].u, y0 = p[0].v, y1 = p[0].v;
  for (const UVPoint& q : p) {
    x0 = std::min(x0, double{q.u}), x1 = std::max(x1, double{q.u});
    y0 = std::min(y0, double{q.v}), y1 = std::max(y1, double{q.v});
  }
  return std::hypot(x1 - x0, y1 - y0);
}

std::vector<int32_t> piece_record(const UVPiece& p, int32_t listtype) {
  std::vector<float> xy;
  xy.reserve(2 * p.size());
  for (const UVPoint& q : p) xy.insert(xy.end(), {q.u, q.v});
  return point_list_record(listtype, INTER, xy);
}

bool crosses_itself(const UVPiece& p) {
  std::vector<int32_t> work;
  return remove_loop_self_crossings(piece_record(p, POLYG2).data(), &work) != 0;
}

void append_child(std::vector<int32_t>* group, const std::vector<int32_t>& rec) {
  group->insert(group->end(), rec.begin(), rec.end());
  (*group)[W_DATALEN] += static_cast<int32_t>(rec.size());
}

}  // namespace

std::vector<int32_t> point_list_record(int32_t listtype, int32_t subtype, const std::vector<float>& xs) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  for (float f : xs) r.push_back(float_word(f));
  r[W_DATALEN] = static_cast<int32_t>(xs.size());
  return r;
}

TrimSwitches& trim_switches() { return g_switches; }
void trim_switches_reset() { g_switches = TrimSwitches{}; }

int uv_boundary_side(UVPoint p, double n, double m) {
  if (p.u < 0 && p.v < m) return 1;
  if (p.v > m && p.u < n) return 2;
  if (p.u > n && p.v > 0) return 3;
  return 4;
}

int nearest_domain_edge(UVPoint p, double n, double m) {
  const EdgeDistance e = nearest_edge(p, n, m);
  return e.d < kEdgeCode ? e.code : 0;
}

bool uv_on_domain_edge(UVPoint p, double n, double m) {
  return std::fabs(p.u) < kOnEdge || std::fabs(p.u - n) < kOnEdge || std::fabs(p.v) < kOnEdge ||
         std::fabs(p.v - m) < kOnEdge;
}

bool uv_near_domain_edge(UVPoint p, double n, double m) {
  return std::fabs(p.u) < kNearEdge || std::fabs(p.u - n) < kNearEdge || std::fabs(p.v) < kNearEdge ||
         std::fabs(p.v - m) < kNearEdge;
}

bool uv_outside_domain(UVPoint p, double n, double m) { return p.u < 0 || p.u > n || p.v < 0 || p.v > m; }

bool uv_step_leaves_domain(UVPoint p, UVPoint q, double n, double m) {
  if (g_switches.trim_no_split) return false;
  if (std::fabs(double{q.u} - p.u) > 1 || std::fabs(double{q.v} - p.v) > 1) return true;
  const double len = step_length(p, q);
  if (g_switches.close_open_trims && len > 1)
    return uv_near_domain_edge(p, n, m) && uv_near_domain_edge(q, n, m);
  const int c = nearest_domain_edge(p, n, m), d = nearest_domain_edge(q, n, m);
  const bool one_on_edge = uv_on_domain_edge(p, n, m) || uv_on_domain_edge(q, n, m);
  if (c != d && (c + d) % 2 == 0) return one_on_edge && len > 0.5;
  if (c != d) return one_on_edge && uv_near_domain_edge(p, n, m) && uv_near_domain_edge(q, n, m);
  return uv_on_domain_edge(p, n, m) && uv_on_domain_edge(q, n, m) && len > kNearEdge;
}

void extend_end_to_edge(UVPiece* piece, double n, double m, int end, UVPoint partner) {
  if (piece->empty()) return;
  UVPoint& e = end == 0 ? piece->front() : piece->back();
  const EdgeDistance near = nearest_edge(e, n, m);
  if (near.d > kSame) {
    // A seam crossing: the end goes onto its edge at the partner's height.
    if (near.code == 1 && std::fabs(partner.u - n) < 0.1) e = {0.0f, partner.v};
    if (near.code == 3 && std::fabs(double{partner.u}) < 0.1) e = {static_cast<float>(n), partner.v};
    if (near.code == 2 && std::fabs(partner.v - m) < 0.1) e = {partner.u, 0.0f};
    if (near.code == 4 && std::fabs(double{partner.v}) < 0.1) e = {partner.u, static_cast<float>(m)};
  }
  add_at_end(piece, end, pushed_beyond(e, near.code, n, m));
}

void extend_end_to_frame(UVPiece* piece, double n, double m, int end) {
  if (piece->empty()) return;
  const UVPoint e = end == 0 ? piece->front() : piece->back();
  if (nearest_edge(e, n, m).d > kSame) {
    const UVPoint* inner = nullptr;
    const int count = static_cast<int>(piece->size());
    for (int k = 1; k < count && !inner; ++k) {
      const UVPoint& q = (*piece)[static_cast<std::size_t>(end == 0 ? k : count - 1 - k)];
      if (!same_point(q, e)) inner = &q;
    }
    if (!inner) return;
    const float a1[2] = {inner->u, inner->v}, a2[2] = {e.u, e.v};
    const float fn = static_cast<float>(n), fm = static_cast<float>(m);
    const float corners[4][2] = {{0, 0}, {fn, 0}, {fn, fm}, {0, fm}};
    double best = 1e30;
    for (int i = 0; i < 4; ++i) {
      float s = 0, t = 0;
      if (!intersect_lines2d(a1, a2, corners[i], corners[(i + 1) % 4], &s, &t)) continue;
      const double param = s < 0 ? 1e30 : s;
      best = std::min(best, param);
    }
    if (best < 1e30) {
      const UVPoint hit{static_cast<float>(a1[0] + best * (double{a2[0]} - a1[0])),
                        static_cast<float>(a1[1] + best * (double{a2[1]} - a1[1]))};
      add_at_end(piece, end, clamped(hit, n, m));
    }
  }
  const UVPoint ne = end == 0 ? piece->front() : piece->back();
  add_at_end(piece, end, pushed_beyond(ne, nearest_edge(ne, n, m).code, n, m));
}

void close_along_boundary(UVPiece* piece, double n, double m) {
  if (piece->empty()) return;
  int first = uv_boundary_side(piece->front(), n, m), last = uv_boundary_side(piece->back(), n, m);
  if (first == last) return;
  if (first < last || (first == 4 && last == 1)) {
    std::reverse(piece->begin(), piece->end());
    std::swap(first, last);
  }
  for (int guard = 0; guard < 4 && last != first; ++guard) {
    UVPoint c = piece->back();
    switch (last) {
      case 1: c.v = static_cast<float>(m + kPush); break;
      case 2: c.u = static_cast<float>(n + kPush); break;
      case 3: c.v = static_cast<float>(-kPush); break;
      default: c.u = static_cast<float>(-kPush); break;
    }
    piece->push_back(c);
    last = uv_boundary_side(c, n, m);
  }
}

bool start_at_boundary_step(UVPiece* curve, bool closed, double n, double m) {
  const std::size_t k = curve->size();
  if (k == 0) return false;
  if (!closed) return uv_near_domain_edge(curve->front(), n, m) && uv_near_domain_edge(curve->back(), n, m);
  for (std::size_t i = 0; i < k; ++i)
    if (uv_step_leaves_domain((*curve)[i], (*curve)[(i + 1) % k], n, m)) {
      std::rotate(curve->begin(), curve->begin() + static_cast<std::ptrdiff_t>((i + 1) % k), curve->end());
      return true;
    }
  return false;
}

void clip_uv_curve_to_domain(std::vector<int32_t>* curve, double n, double m, std::vector<int32_t>* out) {
  int32_t* c = curve->data();
  const bool closed = rec_listtype(c) == POLYG2;
  UVPiece pts;
  for (int32_t i = 0; i + 1 < rec_datalen(c); i += 2)
    pts.push_back({word_float(c[rec_headlen(c) + i]), word_float(c[rec_headlen(c) + i + 1])});

  // 1. Dangling ends outside the domain; 2. clamping.
  while (pts.size() >= 3 && uv_outside_domain(pts[0], n, m) && uv_outside_domain(pts[1], n, m))
    pts.erase(pts.begin());
  while (pts.size() >= 3 && uv_outside_domain(pts.back(), n, m) && uv_outside_domain(pts[pts.size() - 2], n, m))
    pts.pop_back();
  for (UVPoint& p : pts) p = clamped(p, n, m);
  // 3. Edge to edge.
  const bool edge_to_edge = start_at_boundary_step(&pts, closed, n, m);
  // The curve as it now is.
  curve->resize(static_cast<std::size_t>(rec_headlen(c)));
  for (const UVPoint& p : pts) {
    curve->push_back(float_word(p.u));
    curve->push_back(float_word(p.v));
  }
  (*curve)[W_DATALEN] = static_cast<int32_t>(2 * pts.size());

  // 4. The group.
  out->assign(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET2)), 0);
  init_record(out->data(), NODE, INTERSET2);
  (*out)[W_DATALEN] = 0;
  const int32_t piece_type = closed || edge_to_edge ? POLYG2 : POLYL2;

  // 5. Split at boundary steps.
  std::size_t start = 0;
  const std::size_t count = pts.size();
  while (start < count) {
    std::size_t end = start + 1;
    while (end < count && !uv_step_leaves_domain(pts[end - 1], pts[end], n, m)) ++end;
    UVPiece piece(pts.begin() + static_cast<std::ptrdiff_t>(start), pts.begin() + static_cast<std::ptrdiff_t>(end));
    const std::size_t own = piece.size();
    int32_t type = piece_type;
    if (edge_to_edge) {
      const UVPoint before = start == 0 ? pts.back() : pts[start - 1];
      const UVPoint after = end == count ? pts.front() : pts[end];
      extend_end_to_edge(&piece, n, m, 0, before);
      extend_end_to_edge(&piece, n, m, 1, after);
      close_along_boundary(&piece, n, m);
    } else if (g_switches.close_open_trims && type == POLYL2) {
      const UVPiece copy = piece;
      extend_end_to_frame(&piece, n, m, 0);
      extend_end_to_frame(&piece, n, m, 1);
      close_along_boundary(&piece, n, m);
      type = POLYG2;
      if (crosses_itself(piece) || diagonal(piece) > 2 * diagonal(copy)) {
        piece = copy;
        if (crosses_itself(piece)) type = POLYL2;
      }
    }
    if (own >= 2) append_child(out, piece_record(piece, type));
    start = end;
  }
}
