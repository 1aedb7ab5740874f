#include "surfaces/trim_regions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/grid.h"
#include "core/msgout.h"
#include "core/records.h"
#include "surfaces/curve_crossings.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_domain_clip.h"

namespace {

using Words = std::vector<int32_t>;
using Points = std::vector<UVPoint>;

constexpr double kSame = 0.001;
constexpr double kInside = 0.00001;
constexpr int32_t kClosedColour = 1;
constexpr int32_t kOpenColour = 247;
// Curves that overlap along a run of segments cannot be cut.
constexpr int32_t kOverlappingCurves = 2642;

bool same_point(UVPoint p, UVPoint q) {
  return std::fabs(double{p.u} - q.u) < kSame && std::fabs(double{p.v} - q.v) < kSame;
}

Points points_of(const int32_t* rec) {
  Points pts;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 1 < rec_datalen(rec); i += 2) pts.push_back({word_float(d[i]), word_float(d[i + 1])});
  return pts;
}

Words record_of(const Points& pts, int32_t listtype) {
  std::vector<float> xs;
  xs.reserve(2 * pts.size());
  for (const UVPoint& p : pts) xs.insert(xs.end(), {p.u, p.v});
  return point_list_record(listtype, INTER, xs);
}

bool is_plain_2d(const int32_t* rec) { return rec_listtype(rec) == POLYL2 || rec_listtype(rec) == POLYG2; }

Words empty_group(int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), NODE, subtype);
  return w;
}

void append_child(Words* group, const int32_t* rec) {
  group->insert(group->end(), rec, rec + rec_totlen(rec));
  (*group)[W_DATALEN] += rec_totlen(rec);
}

std::vector<const int32_t*> children(const int32_t* group) {
  std::vector<const int32_t*> out;
  rec_for_each_child(group, [&](const int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

// Even-odd test of the point against the group's closed loops.
bool inside_loops(UVPoint p, const std::vector<Points>& loops) {
  bool in = false;
  for (const Points& l : loops) {
    const std::size_t n = l.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      if ((l[i].v > p.v) != (l[j].v > p.v) &&
          p.u < (double{l[j].u} - l[i].u) * (double{p.v} - l[i].v) / (double{l[j].v} - l[i].v) + l[i].u)
        in = !in;
    }
  }
  return in;
}

std::vector<Points> closed_loops_of(const int32_t* group) {
  std::vector<Points> loops;
  for (const int32_t* c : children(group))
    if (rec_listtype(c) == POLYG2) loops.push_back(points_of(c));
  return loops;
}

bool parity_at(const int32_t* group, UVPoint p) { return group && inside_loops(p, closed_loops_of(group)); }

// One pass: the pieces of s's loops that lie inside w (w's own loops cut at
// the domain's edge too).
std::vector<Points> pass_pieces(const Words& w, const Words& s, double width, double height) {
  Words cutter = w;
  int32_t* g = cutter.data();
  // The domain rectangle just inside the domain, as the first child.
  {
    const float lo = 1e-6f, hu = static_cast<float>(width - 1e-6), hv = static_cast<float>(height - 1e-6);
    Words rect = point_list_record(POLYG2, FRAME, {lo, lo, hu, lo, hu, hv, lo, hv});
    cutter.insert(cutter.begin() + rec_headlen(g), rect.begin(), rect.end());
    cutter[W_DATALEN] += static_cast<int32_t>(rect.size());
  }
  Words cut;
  cut_loops_by_loops(cutter.data(), s.data(), &cut);
  const std::vector<Points> w_loops = closed_loops_of(w.data());
  const bool keep_all = trim_switches().trim_keep_all_pieces != 0;
  std::vector<Points> out;
  for (const int32_t* c : children(cut.data())) {
    Points p = points_of(c);
    // A loop left whole runs back to its first point.
    if (rec_listtype(c) == POLYG2 && !p.empty() && !same_point(p.front(), p.back())) p.push_back(p.front());
    const bool inner = std::any_of(p.begin(), p.end(), [&](UVPoint q) {
      return q.u > kInside && q.u < width - kInside && q.v > kInside && q.v < height - kInside;
    });
    if (!inner) continue;
    if (!keep_all) {
      const std::size_t n = p.size();
      std::vector<UVPoint> samples;
      if (n == 3) {
        samples.push_back(p[1]);
      } else if (n < 3) {
        samples.push_back({(p[0].u + p[1].u) / 2, (p[0].v + p[1].v) / 2});
      } else {
        samples.push_back(p[n / 2 - 1]);
        samples.push_back(p[n / 2]);
      }
      if (!std::any_of(samples.begin(), samples.end(), [&](UVPoint q) { return inside_loops(q, w_loops); }))
        continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

void cut_loops_by_loops(const int32_t* p, const int32_t* q, Words* out) {
  *out = empty_group(INTERSET2);
  const std::vector<const int32_t*> cutters = children(p);
  for (const int32_t* s : children(q)) {
    if (!is_plain_2d(s)) continue;
    std::vector<Words> pieces{Words(s, s + rec_totlen(s))};
    for (const int32_t* c : cutters) {
      if (!is_plain_2d(c)) continue;
      std::vector<Words> next;
      for (const Words& piece : pieces) {
        Words cut;
        if (intersect_curves_2d(piece.data(), c, &cut) < 0) {
          message_hook_a(kOverlappingCurves);  // the piece is lost
          continue;
        }
        for (const int32_t* k : children(cut.data())) next.emplace_back(k, k + rec_totlen(k));
      }
      pieces = std::move(next);
    }
    for (const Words& piece : pieces) append_child(out, piece.data());
  }
}

void join_trim_pieces(Words* group) {
  std::vector<Words> kids;
  for (const int32_t* c : children(group->data())) kids.emplace_back(c, c + rec_totlen(c));
  if (kids.size() < 2) return;
  auto open_linear = [](const Words& r) { return rec_listtype(r.data()) == POLYL2; };
  for (std::size_t si = 0; si < kids.size(); ++si) {
    if (!open_linear(kids[si])) continue;
    bool again = true;
    while (again) {
      again = false;
      bool joined = false, closed = false;
      for (std::size_t qi = si + 1; qi < kids.size() && !closed; ++qi) {
        if (rec_listtype(kids[qi].data()) == POLYG2 || !open_linear(kids[qi])) continue;
        Points s = points_of(kids[si].data()), q = points_of(kids[qi].data());
        if (s.empty() || q.empty()) continue;
        Points a, b;
        if (same_point(s.back(), q.front())) {
          a = s, b = q;
        } else if (same_point(s.front(), q.back())) {
          a.assign(s.rbegin(), s.rend()), b.assign(q.rbegin(), q.rend());
        } else if (same_point(s.front(), q.front())) {
          a.assign(s.rbegin(), s.rend()), b = q;
        } else if (same_point(s.back(), q.back())) {
          a = s, b.assign(q.rbegin(), q.rend());
        } else {
          continue;
        }
        a.insert(a.end(), b.begin() + 1, b.end());
        int32_t type = POLYL2;
        if (a.size() > 2 && same_point(a.front(), a.back())) {
          a.pop_back();
          type = POLYG2;
          closed = true;
        }
        Words joined_rec = record_of(a, type);
        joined_rec[W_COLOUR] = kids[si][W_COLOUR];
        kids[si] = std::move(joined_rec);
        kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(qi));
        --qi;
        joined = true;
      }
      again = joined && !closed;
    }
  }
  Words g(group->begin(), group->begin() + rec_headlen(group->data()));
  g[W_DATALEN] = 0;
  for (const Words& k : kids) append_child(&g, k.data());
  *group = std::move(g);
}

void intersect_trim_regions(const int32_t* surface, const int32_t* a, const int32_t* b, Words* out) {
  TrimSwitches& sw = trim_switches();
  const int saved_close = sw.close_open_trims;
  sw.close_open_trims = 0;
  int rows_count = 0, cols_count = 0;
  surface_patch_counts(surface, &rows_count, &cols_count);
  const double width = cols_count, height = rows_count;
  const UVPoint ref{0.5f, 0.5f};
  const bool in_a = parity_at(a, ref), in_b = parity_at(b, ref);

  // Copies holding only the closed linear loops; the rest set aside.
  Words ca = empty_group(INTERSET2), cb = empty_group(INTERSET2), aside = empty_group(INTERSET2);
  for (const int32_t* c : a ? children(a) : std::vector<const int32_t*>{})
    append_child(rec_listtype(c) == POLYG2 ? &ca : &aside, c);
  for (const int32_t* c : b ? children(b) : std::vector<const int32_t*>{})
    append_child(rec_listtype(c) == POLYG2 ? &cb : &aside, c);

  std::vector<Points> pieces = pass_pieces(cb, ca, width, height);
  std::vector<Points> second = pass_pieces(ca, cb, width, height);
  pieces.insert(pieces.end(), second.begin(), second.end());

  Words joined = empty_group(INTERSET2);
  for (const Points& p : pieces) {
    Words r = record_of(p, POLYL2);
    append_child(&joined, r.data());
  }
  join_trim_pieces(&joined);

  // Clipped to the domain without splitting.
  sw.trim_no_split = 1;
  Words clipped = empty_group(INTERSET2);
  for (const int32_t* c : children(joined.data())) {
    Words piece(c, c + rec_totlen(c)), group;
    clip_uv_curve_to_domain(&piece, width, height, &group);
    for (const int32_t* g : children(group.data())) append_child(&clipped, g);
  }
  sw.trim_no_split = 0;

  // Closed pieces become loops; colour codes.
  Words result = empty_group(INTERSET2);
  for (const int32_t* c : children(clipped.data())) {
    Points p = points_of(c);
    int32_t type = rec_listtype(c);
    if (type == POLYL2 && p.size() > 2 && same_point(p.front(), p.back())) {
      p.pop_back();
      type = POLYG2;
    }
    Words r = record_of(p, type);
    r[W_COLOUR] = type == POLYG2 ? kClosedColour : kOpenColour;
    append_child(&result, r.data());
  }

  // Parity at the reference point made (in_a and in_b).
  const bool in_r = parity_at(result.data(), ref);
  const float lo = -1.0f, hu = static_cast<float>(width + 1), hv = static_cast<float>(height + 1);
  const Words rect = point_list_record(POLYG2, FRAME, {lo, lo, hu, lo, hu, hv, lo, hv});
  const int copies = in_r == (in_a && in_b) ? 2 : 1;
  for (int i = 0; i < copies; ++i) {
    result.insert(result.begin() + rec_headlen(result.data()), rect.begin(), rect.end());
    result[W_DATALEN] += static_cast<int32_t>(rect.size());
  }
  for (const int32_t* c : children(aside.data())) append_child(&result, c);
  *out = std::move(result);
  sw.close_open_trims = saved_close;
}
