#include "curves/akima_curves.h"

#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"

namespace {

constexpr double kRepeated = 1e-8;

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(V3 a) { return std::sqrt(dot(a, a)); }
// A zero vector becomes (0, 0, 1).
V3 unit(V3 a) {
  const double l = len(a);
  return l > 0 ? (1.0 / l) * a : V3{0, 0, 1};
}

std::vector<V3> read_points(const int32_t* chain, int dim) {
  const int n = chain_point_count(chain, dim);
  std::vector<V3> p(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = 1; k <= n; ++k) {
    const int32_t* w = chain_point(chain, dim, k);
    V3& v = p[static_cast<std::size_t>(k - 1)];
    v.x = word_float(w[0]);
    v.y = word_float(w[1]);
    v.z = dim == 3 ? word_float(w[2]) : 0.0;
  }
  return p;
}

// Writes the points as the record's data (dim coordinates each).
void write_points(int32_t* rec, const std::vector<V3>& p, int dim) {
  int32_t* d = rec + rec_headlen(rec);
  for (const V3& v : p) {
    *d++ = float_word(static_cast<float>(v.x));
    *d++ = float_word(static_cast<float>(v.y));
    if (dim == 3) *d++ = float_word(static_cast<float>(v.z));
  }
  rec[W_DATALEN] = static_cast<int32_t>(p.size()) * dim;
}

// The chain's points, 1-based, with the chord directions m(k) = unit(P(k+1) -
// P(k)); a closed chain wraps both.
class Chain {
 public:
  Chain(std::vector<V3> p, bool closed) : p_(std::move(p)), closed_(closed) {}
  int n() const { return static_cast<int>(p_.size()); }
  bool closed() const { return closed_; }
  V3 P(int k) const { return p_[static_cast<std::size_t>(wrap(k) - 1)]; }
  V3 m(int k) const { return unit(P(k + 1) - P(k)); }

 private:
  int wrap(int k) const {
    const int n = this->n();
    return ((k - 1) % n + n) % n + 1;
  }
  std::vector<V3> p_;
  bool closed_;
};

// In and out tangents at point i, whose next point is j.
void tangents(const Chain& c, int i, int j, bool smooth, V3* in, V3* out) {
  if (smooth) {
    const double w1 = len(c.m(i) - c.m(i + 1)), w2 = len(c.m(i - 2) - c.m(i - 1));
    const V3 t = (w1 > 0 || w2 > 0) ? w1 * (c.P(i) - c.P(i - 1)) + w2 * (c.P(j) - c.P(i))
                                     : c.m(i) + c.m(i - 1);
    *in = *out = unit(t);
  } else {
    *in = unit(c.P(i) - c.P(i - 1));
    *out = unit(c.P(j) - c.P(i));
  }
}

// In-handle, the point twice and the out-handle of joint i.
void push_joint(std::vector<V3>& dst, V3 prev, V3 p, V3 next, V3 in, V3 out) {
  dst.push_back(p - (len(p - prev) / 3) * in);
  dst.push_back(p);
  dst.push_back(p);
  dst.push_back(p + (len(next - p) / 3) * out);
}

bool flag(const std::vector<int>& flags, int k) {
  return k >= 1 && k < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(k)] != 0;
}

std::vector<V3> ends(const Chain& c, const std::vector<V3>& inner, const std::vector<int>& flags) {
  const int n = c.n();
  std::vector<V3> out;
  out.reserve(inner.size() + 12);
  V3 in, o;
  if (c.closed()) {
    tangents(c, 1, 2, flag(flags, 1), &in, &o);
    out.push_back(c.P(1));
    out.push_back(c.P(1) + (len(c.P(2) - c.P(1)) / 3) * o);
    const V3 in1 = in;
    tangents(c, 2, 3, flag(flags, 2), &in, &o);
    push_joint(out, c.P(1), c.P(2), c.P(3), in, o);
    out.insert(out.end(), inner.begin(), inner.end());
    out.push_back(c.P(1) - (len(c.P(1) - c.P(n)) / 3) * in1);
    out.push_back(c.P(1));
    return out;
  }
  const V3 t0 = unit(2.0 * c.m(1) - c.m(2));
  out.push_back(c.P(1));
  out.push_back(c.P(1) + (len(c.P(2) - c.P(1)) / 3) * t0);
  if (flag(flags, 2)) {
    in = o = unit(c.P(3) - c.P(1));
  } else {
    in = unit(c.P(2) - c.P(1));
    o = unit(c.P(3) - c.P(2));
  }
  push_joint(out, c.P(1), c.P(2), c.P(3), in, o);
  out.insert(out.end(), inner.begin(), inner.end());
  if (n > 3) {
    const V3 t = unit(c.P(n - 2) - c.P(n));
    const V3 q = c.P(n - 1);
    out.push_back(q + (len(c.P(n - 2) - q) / 3) * t);
    out.push_back(q);
    out.push_back(q);
    out.push_back(q - (len(c.P(n) - q) / 3) * t);
  }
  const V3 te = unit(2.0 * unit(c.P(n - 1) - c.P(n)) - unit(c.P(n - 2) - c.P(n - 1)));
  out.push_back(c.P(n) + (len(c.P(n - 1) - c.P(n)) / 3) * te);
  out.push_back(c.P(n));
  return out;
}

std::vector<V3> inner_joints(const Chain& c, const std::vector<int>& flags) {
  const int n = c.n();
  const int b = c.closed() ? n : n - 2;
  std::vector<V3> out;
  out.reserve(static_cast<std::size_t>(std::max(b - 2, 0)) * 4);
  for (int i = 3; i <= b; ++i) {
    const int j = i == n ? 1 : i + 1;
    V3 in, o;
    tangents(c, i, j, flag(flags, i), &in, &o);
    push_joint(out, c.P(i - 1), c.P(i), c.P(j), in, o);
  }
  return out;
}

std::vector<V3> straight_segments(std::vector<V3> p, bool closed) {
  std::vector<V3> out;
  if (p.size() == 1) return p;
  if (closed && !p.empty()) p.push_back(p.front());
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const V3 d = p[i + 1] - p[i];
    out.push_back(p[i]);
    out.push_back(p[i] + (1.0 / 3) * d);
    out.push_back(p[i] + (2.0 / 3) * d);
    out.push_back(p[i + 1]);
  }
  return out;
}

int straight(const int32_t* chain, int32_t* out, int dim) {
  const int32_t lt = rec_listtype(chain);
  const bool closed = lt == POLYG2 || lt == POLYG3;
  std::vector<V3> p = straight_segments(read_points(chain, dim), closed);
  init_record(out, dim == 3 ? BEZ_CURV3 : BEZ_CURV2, PDATA);
  write_points(out, p, dim);
  return 1;
}

}  // namespace

int mark_repeated_points_3d(int32_t* chain, std::vector<int>& flags) {
  std::vector<V3> p = read_points(chain, 3);
  std::vector<V3> kept;
  kept.reserve(p.size());
  flags.assign(p.size() + 1, 1);
  for (std::size_t i = 0; i < p.size();) {
    kept.push_back(p[i]);
    std::size_t k = i + 1;
    while (k < p.size() && len(p[k] - p[i]) < kRepeated) ++k;
    flags[kept.size()] = k > i + 1 ? 0 : 1;
    i = k;
  }
  if (!kept.empty() && rec_listtype(chain) == POLYG3) flags[kept.size()] = 1;
  flags.resize(kept.size() + 1);
  write_points(chain, kept, 3);
  return 1;
}

int akima_bezier_ends_3d(const int32_t* chain, int32_t* out, const std::vector<int>& flags) {
  const Chain c(read_points(chain, 3), rec_listtype(chain) == POLYG3);
  if (c.n() < 3) return 1;
  const std::vector<V3> inner = read_points(out, 3);
  write_points(out, ends(c, inner, flags), 3);
  return 1;
}

int akima_bezier_curve_3d(const int32_t* chain, int32_t* out) {
  std::vector<int32_t> work(chain, chain + rec_totlen(chain));
  std::vector<int> flags;
  mark_repeated_points_3d(work.data(), flags);
  const bool closed = rec_listtype(chain) == POLYG3;
  const Chain c(read_points(work.data(), 3), closed);
  if (c.n() <= 2) {
    straight(work.data(), out, 3);
    return 1;
  }
  init_record(out, BEZ_CURV3, PDATA);
  write_points(out, ends(c, inner_joints(c, flags), flags), 3);
  return 1;
}

namespace {

template <class Eq, class Sharp>
void seam_corners(std::vector<V3>& out, Eq equal, Sharp sharp) {
  if (equal(out.back(), out[0]) || equal(out[1], out[0])) return;
  if (sharp(out.back(), out[0], out[1])) out.insert(out.begin(), out[0]);
  const std::size_t k = out.size();
  if (equal(out[k - 1], out[0]) || equal(out[k - 2], out[k - 1])) return;
  if (sharp(out[k - 2], out[k - 1], out[0])) out.push_back(out[k - 1]);
}

}  // namespace

void double_corner_points_3d(int32_t* chain) {
  const std::vector<V3> p = read_points(chain, 3);
  const int n = static_cast<int>(p.size());
  auto P = [&](int k) { return p[static_cast<std::size_t>(k - 1)]; };
  auto equal = [](V3 a, V3 b) {
    return std::fabs(a.x - b.x) < 0.001 && std::fabs(a.y - b.y) < 0.001 &&
           std::fabs(a.z - b.z) < 0.001;
  };
  auto sharp = [&](V3 prev, V3 q, V3 next) {
    return dot(unit(prev - q), unit(next - q)) >= 0;
  };
  std::vector<V3> out;
  out.reserve(p.size() * 2 + 2);
  for (int i = 1; i <= n; ++i) {
    const bool inner = i >= 2 && i < n;
    if (inner && !equal(P(i), P(i - 1)) && !equal(P(i), P(i + 1)) &&
        sharp(P(i - 1), P(i), P(i + 1)))
      out.push_back(P(i));
    out.push_back(P(i));
  }
  if (rec_listtype(chain) == POLYG3 && out.size() >= 3) seam_corners(out, equal, sharp);
  write_points(chain, out, 3);
}

int polyline_to_straight_bezier_2d(const int32_t* chain, int32_t* out) {
  return straight(chain, out, 2);
}
int polyline_to_straight_bezier_3d(const int32_t* chain, int32_t* out) {
  return straight(chain, out, 3);
}
