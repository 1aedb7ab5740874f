#include "surfaces/loop_self_crossings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/records.h"

namespace {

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

}  // namespace

// Cuts the loop at its first crossing of two non-adjacent segments (the
// crossing of segments i < j with the smallest i, then the smallest j),
// keeping the part with the longer perimeter; false when it crosses
// nowhere. Segments are swept by their x extents.
bool cut_first_crossing(TrimLoop* loop) {
  TrimLoop& l = *loop;
  const std::size_t n = l.size();
  if (n < 4) return false;
  struct Seg {
    double x0, x1, y0, y1;
    std::size_t i;
  };
  std::vector<Seg> segs(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TrimPoint& a = l[i];
    const TrimPoint& b = l[(i + 1) % n];
    segs[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), i};
  }
  std::sort(segs.begin(), segs.end(), [](const Seg& p, const Seg& q) {
    return p.x0 < q.x0 || (p.x0 == q.x0 && p.i < q.i);
  });
  std::size_t bi = n, bj = n;
  TrimPoint at;
  for (std::size_t k = 0; k < n; ++k) {
    const Seg& p = segs[k];
    for (std::size_t m = k + 1; m < n && segs[m].x0 <= p.x1; ++m) {
      const Seg& q = segs[m];
      if (q.y1 < p.y0 || q.y0 > p.y1) continue;
      const std::size_t i = std::min(p.i, q.i), j = std::max(p.i, q.i);
      if (j < i + 2 || (i == 0 && j == n - 1)) continue;  // neighbours
      if (i > bi || (i == bi && j >= bj)) continue;
      TrimPoint x;
      if (!segments_cross(l[i], l[(i + 1) % n], l[j], l[(j + 1) % n], &x)) continue;
      bi = i, bj = j, at = x;
    }
  }
  if (bi == n) return false;
  // Part one: x, l[i+1..j]; part two: x, l[j+1..n-1], l[0..i].
  TrimLoop one{at}, two{at};
  for (std::size_t k = bi + 1; k <= bj; ++k) one.push_back(l[k]);
  for (std::size_t k = bj + 1; k < n; ++k) two.push_back(l[k]);
  for (std::size_t k = 0; k <= bi; ++k) two.push_back(l[k]);
  l = perimeter(one) >= perimeter(two) ? std::move(one) : std::move(two);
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
  for (int guard = 0; guard < 100000 && cut_first_crossing(loop); ++guard) drop_repeated_points(loop);
}

int remove_loop_self_crossings(const int32_t* loop, std::vector<int32_t>* work) {
  work->clear();
  if (!loop || rec_listtype(loop) != POLYG2) return 0;
  const int n = rec_datalen(loop) / 2;
  const int32_t* d = loop + rec_headlen(loop);
  TrimLoop l;
  l.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) l.push_back({word_float(d[2 * i]), word_float(d[2 * i + 1])});
  drop_repeated_points(&l, 1e-6);
  const int kept = static_cast<int>(l.size());
  cut_all_self_crossings(&l);
  work->assign(loop, loop + rec_headlen(loop));
  for (const TrimPoint& p : l) {
    work->push_back(float_word(static_cast<float>(p.x)));
    work->push_back(float_word(static_cast<float>(p.y)));
  }
  (*work)[W_DATALEN] = static_cast<int32_t>(2 * l.size());
  return std::max(0, kept - static_cast<int>(l.size()));
}
