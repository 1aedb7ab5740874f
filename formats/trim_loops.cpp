#include "formats/trim_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/grid.h"
#include "core/header_fields.h"
#include "curves/contours.h"
#include "core/records.h"
#include "surfaces/trim_domain_clip.h"


namespace {

constexpr double kInside = 1e-6;
constexpr int kWordLoopMark = 7;

bool near_equal(const TrimPoint& a, const TrimPoint& b) {
  return std::fabs(a.x - b.x) < 0.001 && std::fabs(a.y - b.y) < 0.001;
}

bool exactly_equal(const TrimPoint& a, const TrimPoint& b) { return a.x == b.x && a.y == b.y; }

struct Box {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  void add(const TrimLoop& l) {
    for (const TrimPoint& p : l) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  bool inside(double d, double e) const {
    return x0 >= -kInside && y0 >= -kInside && x1 <= d + kInside && y1 <= e + kInside;
  }
};

Box box_of(const TrimLoop& l) {
  Box b;
  b.add(l);
  return b;
}

void clamp_loop(TrimLoop* l, double d, double e) {
  for (TrimPoint& p : *l) {
    p.x = std::clamp(p.x, 0.0, d);
    p.y = std::clamp(p.y, 0.0, e);
  }
}

// A loop or a piece of one: closed (the last point joins the first) or open.
struct Chain {
  TrimLoop points;
  bool closed = true;
};

// The chain as an open point sequence: a closed chain repeats its first point.
TrimLoop as_path(const Chain& c) {
  TrimLoop p = c.points;
  if (c.closed && !p.empty()) p.push_back(p.front());
  return p;
}

// The pieces of chain a split at its crossings with the closed loop b, in
// order along a; a itself when they do not cross.
std::vector<Chain> split_at_crossings(const Chain& a, const TrimLoop& b) {
  const TrimLoop path = as_path(a);
  const Box bb = box_of(b);
  std::vector<Chain> out;
  Chain cur;
  cur.closed = false;
  bool split = false;
  const std::size_t nb = b.size();
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const TrimPoint& p = path[i];
    const TrimPoint& q = path[i + 1];
    if (cur.points.empty() || !exactly_equal(cur.points.back(), p)) cur.points.push_back(p);
    if (std::max(p.x, q.x) < bb.x0 || std::min(p.x, q.x) > bb.x1 || std::max(p.y, q.y) < bb.y0 ||
        std::min(p.y, q.y) > bb.y1)
      continue;
    // Crossings along the segment, by their parameter.
    std::vector<std::pair<double, TrimPoint>> at;
    const double rx = q.x - p.x, ry = q.y - p.y;
    for (std::size_t j = 0; j < nb; ++j) {
      const TrimPoint& c = b[j];
      const TrimPoint& dpt = b[(j + 1) % nb];
      const double sx = dpt.x - c.x, sy = dpt.y - c.y;
      const double den = rx * sy - ry * sx;
      if (den == 0) continue;
      const double t = ((c.x - p.x) * sy - (c.y - p.y) * sx) / den;
      const double u = ((c.x - p.x) * ry - (c.y - p.y) * rx) / den;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      at.push_back({t, TrimPoint{p.x + t * rx, p.y + t * ry}});
    }
    std::sort(at.begin(), at.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (k > 0 && at[k].first - at[k - 1].first < 1e-12) continue;  // a corner of b met twice
      const TrimPoint& x = at[k].second;
      const bool at_start = i == 0 && at[k].first == 0;
      const bool at_end = i + 2 == path.size() && at[k].first == 1;
      if (at_start || at_end) continue;
      if (!exactly_equal(cur.points.back(), x)) cur.points.push_back(x);
      if (cur.points.size() >= 2) {
        out.push_back(std::move(cur));
        cur = Chain{};
        cur.closed = false;
      }
      cur.points.clear();
      cur.points.push_back(x);
      split = true;
    }
  }
  if (!split) return {a};
  if (!path.empty() && !exactly_equal(cur.points.back(), path.back())) cur.points.push_back(path.back());
  if (cur.points.size() >= 2) out.push_back(std::move(cur));
  return out;
}

// Parity of the closed loops around p.
int loops_around(const std::vector<Chain>& loops, const TrimPoint& p) {
  int n = 0;
  for (const Chain& c : loops)
    if (c.closed && c.points.size() >= 3 && trim_point_inside(p, c.points)) ++n;
  return n % 2;
}

// The loops oriented by orient_contours: outer loops counter-clockwise with
// +1, holes clockwise with -1, an outer loop found after a hole moved to the
// front; loops of 2 points or fewer stay open. The points keep their double
// values: the loop record only tells the order, the marks and which loops
// turned.
std::vector<PreparedTrimLoop> orient(const std::vector<Chain>& loops) {
  constexpr int kIndexWord = 11;
  std::vector<int32_t> set(12, 0);
  set[W_LISTTYPE] = NODE, set[W_SUBTYPE] = INTERSET2, set[W_HEADLEN] = 12;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    std::vector<int32_t> c(12, 0);
    c[W_LISTTYPE] = loops[i].closed ? POLYG2 : POLYL2, c[W_SUBTYPE] = INTER, c[W_HEADLEN] = 12;
    c[kIndexWord] = static_cast<int32_t>(i);
    for (const TrimPoint& p : loops[i].points) {
      c.push_back(float_word(static_cast<float>(p.x)));
      c.push_back(float_word(static_cast<float>(p.y)));
    }
    c[W_DATALEN] = static_cast<int32_t>(c.size()) - 12;
    set.insert(set.end(), c.begin(), c.end());
  }
  set[W_DATALEN] = static_cast<int32_t>(set.size()) - 12;
  orient_contours(set.data());
  std::vector<PreparedTrimLoop> out;
  rec_for_each_child(set.data(), [&](const int32_t* c) {
    const Chain& src = loops[static_cast<std::size_t>(c[kIndexWord])];
    PreparedTrimLoop p{src.points, get_subrecord_word7(c), rec_listtype(c) != POLYG2};
    // Kept when its first two points are still the source's first two.
    const auto at = [&](int k, std::size_t i) {
      return word_float(c[12 + 2 * k]) == static_cast<float>(src.points[i].x) &&
             word_float(c[13 + 2 * k]) == static_cast<float>(src.points[i].y);
    };
    if (p.points.size() >= 2 && !(at(0, 0) && at(1, 1))) std::reverse(p.points.begin(), p.points.end());
    out.push_back(std::move(p));
    return true;
  });
  return out;
}

// Clamped loops lose the repeats clamping made; those left too short, or
// flattened onto an edge (a loop wholly beside the domain), go.
std::vector<Chain> clamped_loops(std::vector<Chain> loops) {
  std::vector<Chain> out;
  for (Chain& c : loops) {
    drop_repeated_points(&c.points);
    const Box b = box_of(c.points);
    if (c.points.size() < 3 || b.x1 - b.x0 <= kInside || b.y1 - b.y0 <= kInside) continue;
    out.push_back(std::move(c));
  }
  return out;
}

// The loops rebuilt against the domain boundary; loops[0] is the frame.
std::vector<PreparedTrimLoop> rebuild_at_boundary(std::vector<Chain> loops, double d, double e,
                                                  int corner_parity, int* result) {
  // Cutting: points on or near an edge go just outside it, so that loops
  // cross the boundary; the frame becomes the boundary.
  for (Chain& c : loops)
    for (TrimPoint& p : c.points) {
      if (p.x < kInside) p.x = -0.001;
      if (p.y < kInside) p.y = -0.001;
      if (p.x > d - kInside) p.x = d + 0.001;
      if (p.y > e - kInside) p.y = e + 0.001;
    }
  clamp_loop(&loops[0].points, d, e);
  const TrimLoop boundary = loops[0].points;
  Chain whole{boundary, false};
  whole.points.push_back(boundary.front());
  std::vector<Chain> b{whole};
  for (std::size_t i = 1; i < loops.size(); ++i) {
    std::vector<Chain> next;
    for (const Chain& piece : b)
      for (Chain& q : split_at_crossings(piece, loops[i].points)) next.push_back(std::move(q));
    b.swap(next);
  }
  std::vector<Chain> group;
  for (std::size_t i = loops.size(); i-- > 1;)
    for (Chain& piece : split_at_crossings(loops[i], boundary))
      if (box_of(piece.points).inside(d, e)) group.push_back(std::move(piece));

  // Joining.
  std::size_t first = b.size();
  for (std::size_t i = 0; i < b.size() && first == b.size(); ++i)
    for (const TrimPoint& p : b[i].points)
      if (p.x == 0 && p.y == 0) {
        first = i;
        break;
      }
  if (first == b.size()) {
    std::fputs("ERROR in converting trim curves to vda", stderr);
    if (result) *result = 0;
    std::vector<PreparedTrimLoop> out;
    for (Chain& c : group) out.push_back({std::move(c.points), 0, !c.closed});
    return out;
  }
  std::rotate(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(first), b.end());
  std::vector<Chain> pieces;
  for (std::size_t i = 0; i < b.size(); ++i)
    if ((i % 2 == 0) == (corner_parity == 1)) pieces.push_back(std::move(b[i]));
  for (Chain& c : group) pieces.push_back(std::move(c));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Chain& p = pieces[i];
    if (p.closed) continue;
    for (std::size_t j = i + 1; j < pieces.size();) {
      Chain& q = pieces[j];
      if (q.closed || p.points.empty() || q.points.empty()) {
        ++j;
        continue;
      }
      if (near_equal(p.points.back(), q.points.front())) {
      } else if (near_equal(q.points.back(), p.points.front())) {
        std::reverse(p.points.begin(), p.points.end());
        std::reverse(q.points.begin(), q.points.end());
      } else if (near_equal(q.points.front(), p.points.front())) {
        std::reverse(p.points.begin(), p.points.end());
      } else if (near_equal(q.points.back(), p.points.back())) {
        std::reverse(q.points.begin(), q.points.end());
      } else {
        ++j;
        continue;
      }
      p.points.insert(p.points.end(), q.points.begin() + 1, q.points.end());
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
      if (near_equal(p.points.front(), p.points.back())) {
        p.points.pop_back();
        p.closed = true;
        break;
      }
      j = i + 1;
    }
  }
  std::vector<Chain> loops_out;
  for (Chain& c : pieces) {
    const Box bx = box_of(c.points);
    if (c.points.size() < 3 || (bx.x1 - bx.x0 <= kInside && bx.y1 - bx.y0 <= kInside)) continue;
    if (!c.closed && exactly_equal(c.points.front(), c.points.back())) c.points.pop_back();
    c.closed = true;
    loops_out.push_back(std::move(c));
  }
  if (loops_out.empty()) return {};
  for (Chain& c : loops_out) clamp_loop(&c.points, d, e);
  std::vector<PreparedTrimLoop> out = orient(loops_out);
  for (PreparedTrimLoop& l : out)
    for (TrimPoint& p : l.points) {
      if (std::fabs(p.x) <= kInside) p.x = 0;
      if (std::fabs(p.x - d) <= kInside) p.x = d;
      if (std::fabs(p.y) <= kInside) p.y = 0;
      if (std::fabs(p.y - e) <= kInside) p.y = e;
    }
  return out;
}

// Whether p lies inside the closed loop or on its boundary.
bool inside_or_on(const TrimPoint& p, const TrimLoop& l) {
  for (std::size_t i = 0; i < l.size(); ++i) {
    const TrimPoint& a = l[i];
    const TrimPoint& b = l[(i + 1) % l.size()];
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
        p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y))
      return true;
  }
  return trim_point_inside(p, l);
}

}  // namespace

bool trim_point_inside(const TrimPoint& p, const TrimLoop& l) {
  bool in = false;
  for (std::size_t i = 0, j = l.size() - 1; i < l.size(); j = i++) {
    const TrimPoint& a = l[i];
    const TrimPoint& b = l[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

TrimLoop trim_domain_frame(double d, double e) {
  return {{-1, -1}, {d + 1, -1}, {d + 1, e + 1}, {-1, e + 1}};
}

bool replace_outside_loop_by_domain_boundary(TrimLoop* loop, double d, double e) {
  for (const TrimPoint& p : *loop)
    if ((p.x > -kInside && p.x < d + kInside) || (p.y > -kInside && p.y < e + kInside)) return false;
  const TrimLoop& l = *loop;
  if (l.size() == 4 && l[0].x <= 0 && l[0].y <= 0 && l[1].y <= 0 && l[3].x <= 0) return true;
  *loop = trim_domain_frame(d, e);
  return true;
}

void snap_trim_loops_to_domain(std::vector<TrimLoop>* loops, double d, double e) {
  double xmin = HUGE_VAL;
  for (const TrimLoop& l : *loops)
    for (const TrimPoint& p : l) xmin = std::min(xmin, p.x);
  for (TrimLoop& l : *loops) {
    TrimLoop out;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const TrimPoint& a = l[i];
      const TrimPoint& b = l[(i + 1) % l.size()];
      out.push_back(a);
      if (l.size() > 1 && (std::fabs(b.x - a.x) > d - 0.001 || std::fabs(b.y - a.y) > e - 0.001))
        out.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
    }
    for (TrimPoint& p : out) {
      if (p.x < 0.001) p.x = -0.001;
      if (p.y < 0.001) p.y = -0.001;
      if (p.x > d - 0.001) p.x = d + 0.001;
      if (p.y > e - 0.001) p.y = e + 0.001;
    }
    l.swap(out);
  }
  if (xmin >= 0) {
    loops->insert(loops->begin(), trim_domain_frame(d, e));
    loops->insert(loops->begin(), trim_domain_frame(d, e));
  }
}

std::vector<PreparedTrimLoop> prepare_trim_loops(const std::vector<TrimLoop>& input, double d,
                                                 double e, int* result) {
  outer_loop_count = 0;
  if (result) *result = 1;
  std::vector<Chain> loops;
  for (const TrimLoop& in : input) {
    if (in.size() <= 2) continue;
    Chain c{in, true};
    drop_repeated_points(&c.points);
    cut_all_self_crossings(&c.points);
    if (c.points.size() >= 3) loops.push_back(std::move(c));
  }
  if (loops.empty()) return {};
  Box all;
  for (const Chain& c : loops) all.add(c.points);
  if (all.inside(d, e)) {
    for (Chain& c : loops) clamp_loop(&c.points, d, e);
    return orient(clamped_loops(std::move(loops)));
  }
  const int corner_parity = loops_around(loops, {kInside, kInside});
  if (loops.size() > 1 && replace_outside_loop_by_domain_boundary(&loops[0].points, d, e) &&
      replace_outside_loop_by_domain_boundary(&loops[1].points, d, e)) {
    // Two frames cancel (odd parity): the region is the inside of the rest.
    loops.erase(loops.begin(), loops.begin() + 2);
    if (loops.empty()) return {};
    for (Chain& c : loops) clamp_loop(&c.points, d, e);
    return orient(clamped_loops(std::move(loops)));
  }
  if (replace_outside_loop_by_domain_boundary(&loops[0].points, d, e))
    return rebuild_at_boundary(std::move(loops), d, e, corner_parity, result);
  for (Chain& c : loops) clamp_loop(&c.points, d, e);
  return orient(clamped_loops(std::move(loops)));
}

std::vector<std::vector<PreparedTrimLoop>> group_loops_with_holes(
    const std::vector<PreparedTrimLoop>& loops, int outer_count) {
  std::vector<std::vector<PreparedTrimLoop>> regions;
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(outer_count, 0)), loops.size());
  for (std::size_t i = 0; i < k; ++i) {
    const PreparedTrimLoop& outer = loops[i];
    std::vector<const PreparedTrimLoop*> holes;
    for (std::size_t j = k; j < loops.size(); ++j)
      if (!loops[j].points.empty() && inside_or_on(loops[j].points[0], outer.points))
        holes.push_back(&loops[j]);
    std::vector<PreparedTrimLoop> region{outer};
    for (const PreparedTrimLoop* h : holes) {
      bool island = false;
      for (const PreparedTrimLoop* o : holes)
        if (o != h && trim_point_inside(h->points[0], o->points)) island = true;
      if (!island) region.push_back(*h);
    }
    regions.push_back(std::move(region));
  }
  return regions;
}

void trim_domain_of_surface(const int32_t* surface, double* d, double* e) {
  *d = *e = 0;
  const int rows = grid_row_count(surface), cols = grid_row_length(surface);
  const int32_t form = get_record_curve_form(surface);
  if (form == BEZIER) {
    *d = cols / 4;
    *e = rows / 4;
  } else if (form == BSPLINE && rows >= 4 && cols >= 4) {
    *d = cols - 3;
    *e = rows - 3;
  }
}

TrimLoop trim_loop_of_record(const int32_t* polygon) {
  TrimLoop l;
  const int32_t* w = polygon + rec_headlen(polygon);
  for (int32_t i = 0; i + 1 < rec_datalen(polygon); i += 2) l.push_back({word_float(w[i]), word_float(w[i + 1])});
  return l;
}

std::vector<int32_t> prepare_trim_group(const int32_t* surface, const int32_t* group) {
  double d = 0, e = 0;
  trim_domain_of_surface(surface, &d, &e);
  std::vector<TrimLoop> loops;
  std::vector<const int32_t*> sources;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (rec_listtype(c) == POLYG2) {
      loops.push_back(trim_loop_of_record(c));
      sources.push_back(c);
    }
    return true;
  });
  const std::vector<PreparedTrimLoop> prepared = prepare_trim_loops(loops, d, e);
  std::vector<int32_t> out(group, group + rec_headlen(group));
  for (const PreparedTrimLoop& p : prepared) {
    std::vector<int32_t> r(sources.empty() ? 12 : static_cast<std::size_t>(rec_headlen(sources[0])), 0);
    if (sources.empty()) {
      init_record(r.data(), POLYG2, INTER);
    } else {
      std::copy(sources[0], sources[0] + r.size(), r.begin());
    }
    r[kWordLoopMark] = p.mark;
    if (p.open) set_record_listtype(r.data(), POLYL2);
    for (const TrimPoint& q : p.points) {
      r.push_back(float_word(static_cast<float>(q.x)));
      r.push_back(float_word(static_cast<float>(q.y)));
    }
    r[W_DATALEN] = static_cast<int32_t>(2 * p.points.size());
    out.insert(out.end(), r.begin(), r.end());
  }
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(group);
  return out;
}

std::vector<PatchLoops> prepared_trim_regions(const int32_t* surface, const int32_t* trim_group) {
  double d = 0, e = 0;
  trim_domain_of_surface(surface, &d, &e);
  std::vector<TrimLoop> loops;
  if (trim_group) {
    rec_for_each_child(trim_group, [&](const int32_t* c) {
      if (rec_listtype(c) == POLYG2) loops.push_back(trim_loop_of_record(c));
      return true;
    });
  }
  const std::vector<PreparedTrimLoop> prepared = prepare_trim_loops(loops, d, e);
  std::vector<std::vector<PreparedTrimLoop>> regions;
  if (outer_loop_count > 1)
    regions = group_loops_with_holes(prepared, outer_loop_count);
  else
    regions.push_back(prepared);
  std::vector<PatchLoops> out;
  for (const std::vector<PreparedTrimLoop>& r : regions) {
    PatchLoops l;
    for (const PreparedTrimLoop& p : r) {
      if (p.open || p.points.size() < 3) continue;
      std::vector<std::array<double, 2>> loop;
      loop.reserve(p.points.size() + 1);
      for (const TrimPoint& q : p.points) loop.push_back({q.x, q.y});
      loop.push_back(loop.front());
      l.loops.push_back(std::move(loop));
    }
    out.push_back(std::move(l));
  }
  return out;
}

void append_loop_records(std::vector<int32_t>& out, const std::vector<TrimLoop>& loops) {
  for (const TrimLoop& l : loops) {
    std::vector<float> xs;
    for (const TrimPoint& p : l) xs.insert(xs.end(), {static_cast<float>(p.x), static_cast<float>(p.y)});
    const std::vector<int32_t> r = point_list_record(POLYG2, INTER, xs);
    out.insert(out.end(), r.begin(), r.end());
  }
}
