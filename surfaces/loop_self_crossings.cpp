#include "surfaces/loop_self_crossings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/records.h"

namespace {

// A loop as an open path: its first point repeated at the end, so that the
// closing segment is an ordinary one.
using Path = std::vector<TrimPoint>;

double dist(const TrimPoint& a, const TrimPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double chain_length(const Path& c, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t k = from; k < to; ++k) s += dist(c[k], c[k + 1]);
  return s;
}

bool boxes_apart(const TrimPoint& p, const TrimPoint& q, const TrimPoint& r, const TrimPoint& s) {
  return std::max(p.x, q.x) < std::min(r.x, s.x) || std::max(r.x, s.x) < std::min(p.x, q.x) ||
         std::max(p.y, q.y) < std::min(r.y, s.y) || std::max(r.y, s.y) < std::min(p.y, q.y);
}

// The segments of a path bucketed by a uniform grid over its box (up to 4
// cells a segment), so that a segment meets only its neighbours.
class SegmentGrid {
 public:
  explicit SegmentGrid(const Path& c) {
    const std::size_t m = c.size() > 1 ? c.size() - 1 : 0;
    if (m == 0) return;
    x0_ = x1_ = c[0].x, y0_ = y1_ = c[0].y;
    for (const TrimPoint& q : c) {
      x0_ = std::min(x0_, q.x), x1_ = std::max(x1_, q.x);
      y0_ = std::min(y0_, q.y), y1_ = std::max(y1_, q.y);
    }
    n_ = std::clamp<std::size_t>(static_cast<std::size_t>(2 * std::sqrt(static_cast<double>(m))), 1, 1024);
    start_.assign(n_ * n_ + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
      for (std::size_t k = 0; k < m; ++k) {
        const Range r = range(std::min(c[k].x, c[k + 1].x), std::max(c[k].x, c[k + 1].x),
                              std::min(c[k].y, c[k + 1].y), std::max(c[k].y, c[k + 1].y));
        for (std::size_t j = r.j0; j <= r.j1; ++j)
          for (std::size_t i = r.i0; i <= r.i1; ++i) {
            if (pass == 0)
              ++start_[j * n_ + i + 1];
            else
              index_[fill[j * n_ + i]++] = k;
          }
      }
      if (pass == 0) {
        for (std::size_t q = 1; q < start_.size(); ++q) start_[q] += start_[q - 1];
        index_.resize(start_.back());
      }
    }
  }

  // The segments from `first` on whose cells the box touches, in order.
  void near(double x0, double x1, double y0, double y1, std::size_t first, std::vector<std::size_t>* out) const {
    out->clear();
    if (n_ == 0) return;
    const Range r = range(x0, x1, y0, y1);
    for (std::size_t j = r.j0; j <= r.j1; ++j)
      for (std::size_t i = r.i0; i <= r.i1; ++i)
        for (std::size_t q = start_[j * n_ + i]; q < start_[j * n_ + i + 1]; ++q)
          if (index_[q] >= first) out->push_back(index_[q]);
    // One cell holds its segments in order already.
    if (r.i0 == r.i1 && r.j0 == r.j1) return;
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
  }

 private:
  struct Range {
    std::size_t i0, i1, j0, j1;
  };

  std::size_t cell(double v, double lo, double hi) const {
    if (!(hi > lo)) return 0;
    const double t = (v - lo) / (hi - lo) * static_cast<double>(n_);
    return !(t > 0) ? 0 : std::min(n_ - 1, static_cast<std::size_t>(t));
  }
  Range range(double x0, double x1, double y0, double y1) const {
    return {cell(x0, x0_, x1_), cell(x1, x0_, x1_), cell(y0, y0_, y1_), cell(y1, y0_, y1_)};
  }

  double x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;
  std::size_t n_ = 0;
  std::vector<std::size_t> start_, index_;
};

// The crossing of segment (p, p+1) with a later, non-adjacent segment
// (r, r+1): the first such r, and the crossing point.
bool crossing_from(const Path& c, const SegmentGrid& grid, std::size_t p, std::size_t* r_out, TrimPoint* x) {
  const TrimPoint& a = c[p];
  const TrimPoint& b = c[p + 1];
  thread_local std::vector<std::size_t> near;
  grid.near(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), p + 2, &near);
  for (std::size_t r : near) {
    if (r + 1 >= c.size()) break;
    const TrimPoint& e = c[r];
    const TrimPoint& f = c[r + 1];
    if (boxes_apart(a, b, e, f)) continue;
    const double vx = b.x - a.x, vy = b.y - a.y, wx = f.x - e.x, wy = f.y - e.y;
    const double den = vx * wy - vy * wx;
    if (den == 0) continue;
    const double qx = e.x - a.x, qy = e.y - a.y;
    const double u = (qx * wy - qy * wx) / den;
    const double v = (qx * vy - qy * vx) / den;
    if (!(u > 0 && u < 1 && v > 0 && v < 1)) continue;
    *r_out = r;
    *x = {a.x + u * vx, a.y + u * vy};
    return true;
  }
  return false;
}

struct Crossing {
  std::size_t p = 0, r = 0;
  TrimPoint x;
  bool inner_goes = false;  // the loop Q..R is the shorter part
};

Crossing measure(const Path& c, std::size_t p, std::size_t r, TrimPoint x) {
  const std::size_t q = p + 1, s = r + 1, last = c.size() - 1;
  const double inner = dist(x, c[q]) + chain_length(c, q, r) + dist(c[r], x);
  const double outer = dist(x, c[s]) + chain_length(c, s, last) + chain_length(c, 0, p) + dist(c[p], x);
  return {p, r, x, outer > inner};
}

// The first crossing of the path, scanning its segments in order.
bool first_crossing(const Path& c, Crossing* out) {
  const SegmentGrid grid(c);
  for (std::size_t p = 0; p + 2 < c.size(); ++p) {
    std::size_t r = 0;
    TrimPoint x;
    if (crossing_from(c, grid, p, &r, &x)) {
      *out = measure(c, p, r, x);
      return true;
    }
  }
  return false;
}

// Cuts every crossing out of the path; the path stays in path form. Answers
// the number of loop points removed.
std::size_t remove_crossings(Path* path) {
  Path& c = *path;
  std::size_t removed = 0, p = 0;
  SegmentGrid grid(c);
  while (c.size() >= 4 && p + 2 < c.size()) {
    std::size_t r = 0;
    TrimPoint x;
    if (!crossing_from(c, grid, p, &r, &x)) {
      ++p;
      continue;
    }
    const Crossing k = measure(c, p, r, x);
    if (k.inner_goes) {
      // P, X, S, ...: the same P is looked at again.
      c[r] = x;
      c.erase(c.begin() + static_cast<std::ptrdiff_t>(p + 1), c.begin() + static_cast<std::ptrdiff_t>(r));
      removed += r - (p + 1);
    } else {
      // X, Q, ..., R and X again to close the path; the scan starts over.
      Path kept{x};
      kept.insert(kept.end(), c.begin() + static_cast<std::ptrdiff_t>(p + 1), c.begin() + static_cast<std::ptrdiff_t>(r + 1));
      kept.push_back(x);
      removed += c.size() - kept.size();
      c = std::move(kept);
      p = 0;
    }
    grid = SegmentGrid(c);
  }
  return removed;
}

Path path_of(const TrimLoop& l) {
  Path c = l;
  if (!c.empty()) c.push_back(c.front());
  return c;
}

// The loop points of a 2D chain record (near repeats dropped) as a path.
Path path_of_record(const int32_t* rec) {
  TrimLoop l;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 1 < rec_datalen(rec); i += 2) l.push_back({word_float(d[i]), word_float(d[i + 1])});
  Path c = path_of(l);
  Path out;
  for (const TrimPoint& q : c)
    if (out.empty() || !(std::fabs(q.x - out.back().x) < 1e-6 && std::fabs(q.y - out.back().y) < 1e-6))
      out.push_back(q);
  return out;
}

// header_of's header with the points from..to (exclusive) of c, as a closed loop.
void write_loop(const int32_t* header_of, const Path& c, std::size_t from, std::size_t to, std::vector<int32_t>* dst) {
  const std::size_t head = static_cast<std::size_t>(rec_headlen(header_of));
  dst->assign(header_of, header_of + head);
  for (std::size_t k = from; k < to; ++k) {
    dst->push_back(float_word(static_cast<float>(c[k].x)));
    dst->push_back(float_word(static_cast<float>(c[k].y)));
  }
  (*dst)[W_LISTTYPE] = POLYG2;
  (*dst)[W_DATALEN] = static_cast<int32_t>(dst->size() - head);
}

void copy_chain(const int32_t* src, std::vector<int32_t>* dst) { dst->assign(src, src + rec_totlen(src)); }

// The two parts of the path at a crossing: the kept (longer) part as a path
// and the other part's loop points.
void split_at(const Path& c, const Crossing& k, Path* kept, TrimLoop* other) {
  const auto at = [&](std::size_t i) { return c.begin() + static_cast<std::ptrdiff_t>(i); };
  TrimLoop inner{k.x}, outer{k.x};
  inner.insert(inner.end(), at(k.p + 1), at(k.r + 1));
  outer.insert(outer.end(), at(k.r + 1), at(c.size() - 1));
  outer.insert(outer.end(), c.begin(), at(k.p + 1));
  if (k.inner_goes) {
    // P, X, S, ...: the chain keeps its start.
    Path rest(c.begin(), at(k.p + 1));
    rest.push_back(k.x);
    rest.insert(rest.end(), at(k.r + 1), c.end());
    *kept = std::move(rest);
    *other = std::move(inner);
  } else {
    *kept = path_of(inner);
    *other = std::move(outer);
  }
}

}  // namespace

bool cut_first_crossing(TrimLoop* loop) {
  const Path c = path_of(*loop);
  Crossing k;
  if (loop->size() < 4 || !first_crossing(c, &k)) return false;
  Path kept;
  TrimLoop other;
  split_at(c, k, &kept, &other);
  kept.pop_back();
  *loop = std::move(kept);
  return true;
}

void drop_repeated_points(TrimLoop* loop, double tolerance) {
  auto same = [tolerance](const TrimPoint& a, const TrimPoint& b) {
    return tolerance > 0 ? std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance
                         : a.x == b.x && a.y == b.y;
  };
  TrimLoop out;
  for (const TrimPoint& p : *loop)
    if (out.empty() || !same(p, out.back())) out.push_back(p);
  while (out.size() > 1 && same(out.front(), out.back())) out.pop_back();
  loop->swap(out);
}

void cut_all_self_crossings(TrimLoop* loop) {
  if (loop->size() < 4) return;
  Path c = path_of(*loop);
  remove_crossings(&c);
  c.pop_back();
  *loop = std::move(c);
  drop_repeated_points(loop);
}

int remove_loop_self_crossings(const int32_t* src, std::vector<int32_t>* dst) {
  copy_chain(src, dst);
  if (rec_listtype(src) != POLYG2) return 0;
  Path c = path_of_record(src);
  const std::size_t removed = c.size() >= 4 ? remove_crossings(&c) : 0;
  write_loop(src, c, 0, c.empty() ? 0 : c.size() - 1, dst);
  return static_cast<int>(removed);
}

int split_polygon_at_self_crossing(const int32_t* src, std::vector<int32_t>* work, std::vector<int32_t>* loop) {
  copy_chain(src, work);
  if (rec_listtype(src) != POLYG2) return 0;
  const Path c = path_of_record(src);
  Crossing k;
  if (c.size() < 4 || !first_crossing(c, &k)) {
    write_loop(src, c, 0, c.empty() ? 0 : c.size() - 1, work);
    write_loop(src, c, 0, 0, loop);
    return 0;
  }
  Path kept;
  TrimLoop other;
  split_at(c, k, &kept, &other);
  write_loop(src, kept, 0, kept.size() - 1, work);
  write_loop(src, other, 0, other.size(), loop);
  return other.empty() ? 0 : 1;
}
