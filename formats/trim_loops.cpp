#include "formats/trim_loops.h"

#include <algorithm>
#include <cmath>

#include "core/grid.h"
#include "core/records.h"

int trim_outer_loop_count = 0;

namespace {

constexpr double kInside = 1e-6;
constexpr int kWordLoopMark = 7;

// The crossing of segments ab and cd (proper or touching), with a's parameter.
bool segments_cross(const TrimPoint& a, const TrimPoint& b, const TrimPoint& c, const TrimPoint& d,
                    TrimPoint* at) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  if (den == 0) return false;
  const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
  const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / den;
  if (t < 0 || t > 1 || u < 0 || u > 1) return false;
  at->x = a.x + t * rx;
  at->y = a.y + t * ry;
  return true;
}

double perimeter(const TrimLoop& l) {
  double s = 0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const TrimPoint& a = l[i];
    const TrimPoint& b = l[(i + 1) % l.size()];
    s += std::hypot(b.x - a.x, b.y - a.y);
  }
  return s;
}

double area(const TrimLoop& l) {
  double s = 0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const TrimPoint& a = l[i];
    const TrimPoint& b = l[(i + 1) % l.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

// Cuts the loop at its first crossing of two non-adjacent segments, keeping
// the part with the longer perimeter; false when it crosses nowhere.
bool cut_first_crossing(TrimLoop* loop) {
  TrimLoop& l = *loop;
  const std::size_t n = l.size();
  if (n < 4) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const TrimPoint& a = l[i];
    const TrimPoint& b = l[(i + 1) % n];
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours across the closing point
      const TrimPoint& c = l[j];
      const TrimPoint& d = l[(j + 1) % n];
      if (std::max(c.x, d.x) < x0 || std::min(c.x, d.x) > x1 || std::max(c.y, d.y) < y0 ||
          std::min(c.y, d.y) > y1)
        continue;
      TrimPoint x;
      if (!segments_cross(a, b, c, d, &x)) continue;
      // Part one: x, l[i+1..j]; part two: x, l[j+1..n-1], l[0..i].
      TrimLoop one{x}, two{x};
      for (std::size_t k = i + 1; k <= j; ++k) one.push_back(l[k]);
      for (std::size_t k = j + 1; k < n; ++k) two.push_back(l[k]);
      for (std::size_t k = 0; k <= i; ++k) two.push_back(l[k]);
      l = perimeter(one) >= perimeter(two) ? std::move(one) : std::move(two);
      return true;
    }
  }
  return false;
}

void drop_repeats(TrimLoop* l) {
  TrimLoop out;
  for (const TrimPoint& p : *l)
    if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
  while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y)
    out.pop_back();
  l->swap(out);
}

// The loop clipped to one side of an edge (Sutherland-Hodgman), closed along it.
template <class Inside, class Cut>
TrimLoop clip_side(const TrimLoop& l, Inside inside, Cut cut) {
  TrimLoop out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const TrimPoint& p = l[i];
    const TrimPoint& q = l[(i + 1) % l.size()];
    const bool pin = inside(p), qin = inside(q);
    if (pin) out.push_back(p);
    if (pin != qin) out.push_back(cut(p, q));
  }
  return out;
}

TrimLoop clip_to_domain(const TrimLoop& l, double d, double e) {
  auto at_x = [](double v) {
    return [v](const TrimPoint& p, const TrimPoint& q) {
      const double t = (v - p.x) / (q.x - p.x);
      return TrimPoint{v, p.y + t * (q.y - p.y)};
    };
  };
  auto at_y = [](double v) {
    return [v](const TrimPoint& p, const TrimPoint& q) {
      const double t = (v - p.y) / (q.y - p.y);
      return TrimPoint{p.x + t * (q.x - p.x), v};
    };
  };
  TrimLoop r = clip_side(l, [](const TrimPoint& p) { return p.x >= 0; }, at_x(0));
  r = clip_side(r, [d](const TrimPoint& p) { return p.x <= d; }, at_x(d));
  r = clip_side(r, [](const TrimPoint& p) { return p.y >= 0; }, at_y(0));
  r = clip_side(r, [e](const TrimPoint& p) { return p.y <= e; }, at_y(e));
  return r;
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

std::vector<PreparedTrimLoop> prepare_trim_loops(const std::vector<TrimLoop>& input, double d,
                                                 double e) {
  trim_outer_loop_count = 0;
  std::vector<TrimLoop> loops;
  for (const TrimLoop& in : input) {
    if (in.size() <= 2) continue;
    TrimLoop l = in;
    drop_repeats(&l);
    for (int guard = 0; guard < 100000 && cut_first_crossing(&l); ++guard) drop_repeats(&l);
    if (l.size() >= 3) loops.push_back(std::move(l));
  }
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const TrimLoop& l : loops)
    for (const TrimPoint& p : l) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  const bool inside = x0 >= -kInside && y0 >= -kInside && x1 <= d + kInside && y1 <= e + kInside;
  std::vector<TrimLoop> kept;
  for (TrimLoop& l : loops) {
    if (!inside) l = clip_to_domain(l, d, e);
    for (TrimPoint& p : l) {
      p.x = std::clamp(p.x, 0.0, d);
      p.y = std::clamp(p.y, 0.0, e);
      if (std::fabs(p.x) <= kInside) p.x = 0;
      if (std::fabs(p.x - d) <= kInside) p.x = d;
      if (std::fabs(p.y) <= kInside) p.y = 0;
      if (std::fabs(p.y - e) <= kInside) p.y = e;
    }
    drop_repeats(&l);
    if (l.size() < 3) continue;
    double bx0 = HUGE_VAL, by0 = HUGE_VAL, bx1 = -HUGE_VAL, by1 = -HUGE_VAL;
    for (const TrimPoint& p : l) {
      bx0 = std::min(bx0, p.x), bx1 = std::max(bx1, p.x);
      by0 = std::min(by0, p.y), by1 = std::max(by1, p.y);
    }
    if (bx1 - bx0 <= kInside && by1 - by0 <= kInside) continue;
    kept.push_back(std::move(l));
  }
  // Orientation by nesting depth: outer loops first.
  std::vector<PreparedTrimLoop> outer, holes;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    int depth = 0;
    for (std::size_t j = 0; j < kept.size(); ++j)
      if (j != i && trim_point_inside(kept[i][0], kept[j])) ++depth;
    PreparedTrimLoop p{std::move(kept[i]), depth % 2 ? -1 : 1};
    const bool ccw = area(p.points) > 0;
    if ((p.mark > 0) != ccw) std::reverse(p.points.begin(), p.points.end());
    (p.mark > 0 ? outer : holes).push_back(std::move(p));
  }
  if (outer.size() > 1) trim_outer_loop_count = static_cast<int>(outer.size());
  for (PreparedTrimLoop& h : holes) outer.push_back(std::move(h));
  return outer;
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
