#include "surfaces/chain_offset_2d.h"

#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/chain_ends.h"

namespace {

struct P2 {
  double x = 0, y = 0;
};
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator*(double s, P2 a) { return {s * a.x, s * a.y}; }
double len(P2 a) { return std::hypot(a.x, a.y); }
P2 unit(P2 a) {
  const double l = len(a);
  return l > 0 ? (1.0 / l) * a : P2{};
}

class Chain {
 public:
  explicit Chain(const int32_t* rec) : rec_(rec), n_(chain_point_count(rec, 2)) {}
  int n() const { return n_; }
  const int32_t* w(int i) const { return chain_point(rec_, 2, i); }
  P2 p(int i) const { return {word_float(w(i)[0]), word_float(w(i)[1])}; }
  bool same(int a, int b) const { return points2d_equal(w(a), w(b)); }

 private:
  const int32_t* rec_;
  int n_;
};

P2 offset_point(const Chain& c, int i, bool closed, float dist, int mode) {
  const int n = c.n();
  int prev = i - 1, next = i + 1;
  while (prev > 1 && c.same(prev, i)) --prev;
  while (next < n && c.same(next, i)) ++next;
  if (closed && prev == 1 && c.same(i, n - 2)) {
    prev = n - 2;
    while (prev > 1 && c.same(prev, i)) --prev;
  }
  if (closed && next == n && c.same(i, 3)) {
    next = 3;
    while (next < n && c.same(next, i)) ++next;
  }
  const P2 pi = c.p(i), pp = c.p(prev), pn = c.p(next);
  const P2 normal = unit(P2{pp.y - pn.y, pn.x - pp.x});
  const bool end = !closed && (i == 3 || i == n - 2);
  if (mode == 2 && prev == i - 1 && next == i + 1 && !end)
    return (1.0 / 6) * (pp + 4.0 * pi + pn) + double{dist} * normal;
  if (end) return pi + double{dist} * normal;
  const P2 h = unit(pi - pp), m = unit(pn - pi), b = h + m;
  // A full turn back has no bisector: the left normal of the way in stands for it.
  if (len(b) < 1e-12) return pi + double{dist} * P2{-h.y, h.x};
  const P2 w = unit(P2{-b.y, b.x});
  const double cosine = m.x * unit(b).x + m.y * unit(b).y;
  const double f = cosine > 1e-12 ? 1 / cosine : 1;
  return pi + (double{dist} * f) * w;
}

}  // namespace

int offset_chain_2d(const int32_t* src, int32_t* dst, float dist, int mode) {
  const int n0 = chain_point_count(src, 2);
  std::vector<int32_t> work(static_cast<std::size_t>(rec_headlen(src)) +
                                static_cast<std::size_t>(2 * (n0 + 8)),
                            0);
  copy_record(work.data(), src);
  int cond = curve2d_end_condition(work.data());
  // Three points trivially repeat themselves as "the last three": not closed.
  if (cond == 2 && n0 < 6) cond = 0;
  if (cond == 0) {
    curve2d_set_end_condition(work.data(), rec_listtype(src) == POLYL2 ? 1 : 2);
    cond = curve2d_end_condition(work.data());
  }
  copy_record_header(dst, src);
  set_record_listtype(dst, cond == 2 || rec_listtype(src) == POLYG2 ? POLYG2 : POLYL2);
  set_record_datalen(dst, 0);
  const Chain c(work.data());
  const int n = c.n();
  int32_t* out = rec_data(dst);
  int k = 0;
  auto put = [&](P2 q) {
    set_point2d(out + 2 * k++, static_cast<float>(q.x), static_cast<float>(q.y));
  };
  if (cond == 1) {
    for (int i = 3; i <= n - 2; ++i) put(offset_point(c, i, false, dist, mode));
  } else if (cond == 2) {
    for (int i = 2; i <= n - 2; ++i) put(offset_point(c, i, true, dist, mode));
  }
  set_record_datalen(dst, 2 * k);
  return 1;
}
