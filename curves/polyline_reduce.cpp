#include "curves/polyline_reduce.h"

#include <algorithm>
#include <cmath>

#include "core/records.h"
#include "curves/polyline_thin.h"

namespace {

struct P {
  double x, y, z;
};

P at(const int32_t* c, int k) {
  const int32_t* w = c + rec_headlen(c) + 3 * (k - 1);
  return {word_float(w[0]), word_float(w[1]), word_float(w[2])};
}
P sub(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
bool same(P a, P b) { return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3 && std::fabs(a.z - b.z) < 1e-3; }

}  // namespace

int find_split_point(const int32_t* chain, int a, int b, float width2, int rule) {
  if (b <= a + 1) return 0;
  const P pa = at(chain, a), pb = at(chain, b), d = sub(pb, pa);
  const double dd = dot(d, d);
  const auto dev = [&](int h) {
    const P c = cross(d, sub(pb, at(chain, h)));
    return dot(c, c) - double{width2} * dd;
  };
  if (rule == 0) return dev((a + b) / 2) > 0 ? (a + b) / 2 : 0;
  int best = 0;
  double most = 0;
  for (int h = a + 1; h < b; ++h) {
    const double e = dev(h);
    if (e > 0 && rule == 1) return h;
    if (e > most) most = e, best = h;
  }
  return best;
}

void reduce_polyline_points(const int32_t* chain, float w, float c, float g, std::vector<int32_t>& out,
                            bool turn_test) {
  const int n = rec_datalen(chain) / 3;
  out.assign(chain, chain + rec_headlen(chain));
  const auto keep = [&](int k) {
    const int32_t* p = chain + rec_headlen(chain) + 3 * (k - 1);
    out.insert(out.end(), p, p + 3);
  };
  if (n < 1) {
    out[W_DATALEN] = 0;
    return;
  }
  keep(1);
  int s = 1, last_kept = 1, candidate = 0;
  double q = 1e6;
  const double half2 = double{w} * w / 4, c2 = double{c} * c;
  const auto take = [&](int k) {
    const P seg = sub(at(chain, k), at(chain, last_kept));
    keep(k);
    last_kept = s = k;
    candidate = 0;
    return dot(seg, seg);
  };
  for (int i = 2; i < n; ++i) {
    const P pi = at(chain, i), prev = at(chain, i - 1), next = at(chain, i + 1);
    double cosine = 1;
    const bool coincide = same(pi, prev) || same(pi, next);
    if (turn_test && !coincide) {
      const P u = sub(pi, prev), v = sub(next, pi);
      cosine = std::fabs(dot(u, v)) / std::sqrt(dot(u, u) * dot(v, v));
    }
    if (cosine < 0.95) {
      take(i);
      q = 1e6;
      continue;
    }
    if (coincide) {
      take(i);
      continue;
    }
    const int h = find_split_point(chain, s, i, static_cast<float>(half2), 2);
    if (h) {
      q = take(h);
      continue;
    }
    const P chord = sub(pi, at(chain, s));
    const double l2 = dot(chord, chord);
    if (l2 > c2) {
      take(i);
    } else if (l2 > 1.5 * g * q && candidate) {
      q = take(candidate);
    } else if (l2 > g * q) {
      candidate = i;
    }
  }
  if (n > 1) keep(n);
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - out[W_HEADLEN];
}

void reduce_polyline(const int32_t* chain, float tolerance, std::vector<int32_t>& out) {
  const int n = rec_datalen(chain) / 3;
  double extent = 0;
  if (n > 0) {
    P lo = at(chain, 1), hi = lo;
    for (int k = 2; k <= n; ++k) {
      const P p = at(chain, k);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  }
  const float tiny = static_cast<float>(1e-6 * extent);
  std::vector<int32_t> first;
  reduce_polyline_points(chain, tiny, tiny, 1000000.0f, first);
  reduce_polyline_points(first.data(), tolerance, 1000000.0f, 2.0f, out);
}

void average_polyline(std::vector<int32_t>& chain, int passes) {
  const int lt = rec_listtype(chain.data());
  const int d = lt >= POLYL2 && lt <= BEZ_CTRL2 ? 2 : 3;
  const bool closed = lt == POLYG2 || lt == POLYG3;
  const int n = rec_datalen(chain.data()) / d;
  if (n < (closed ? 2 : 3)) return;
  int32_t* w = chain.data() + rec_headlen(chain.data());
  std::vector<float> old(static_cast<std::size_t>(n * d));
  for (int pass = 0; pass < passes; ++pass) {
    for (int i = 0; i < n * d; ++i) old[static_cast<std::size_t>(i)] = word_float(w[i]);
    const int last = closed ? n : n - 1;
    for (int i = closed ? 0 : 1; i < last; ++i)
      for (int k = 0; k < d; ++k) {
        const float a = old[static_cast<std::size_t>(i * d + k)];
        const float b = old[static_cast<std::size_t>((i + 1) % n * d + k)];
        w[i * d + k] = float_word((a + b) / 2);
      }
  }
}

void approximate_polyline_2d(const int32_t* chain, float tolerance, int passes, std::vector<int32_t>& out) {
  out.assign(static_cast<std::size_t>(rec_totlen(chain)) + 8, 0);
  thin_polyline_2d(chain, tolerance, 0.0, 1, out.data());
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  average_polyline(out, passes);
}
