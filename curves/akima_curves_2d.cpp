#include "curves/akima_curves_2d.h"

#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "curves/akima_curves.h"
#include "curves/bezier_surface_shape.h"
#include "curves/polyline_thin.h"

namespace {

constexpr float kCornerCosine = -0.94f;
constexpr float kRoundingDegrees = 9.9f;

struct V2 {
  double x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(double s, V2 a) { return {s * a.x, s * a.y}; }
double len(V2 a) { return std::hypot(a.x, a.y); }
// As normalize2d: a zero vector becomes (0, 1).
V2 unit(V2 a) {
  float f[2] = {static_cast<float>(a.x), static_cast<float>(a.y)};
  normalize2d(f);
  return {f[0], f[1]};
}
bool same(V2 a, V2 b) {
  const float f[2] = {static_cast<float>(a.x), static_cast<float>(a.y)};
  const float g[2] = {static_cast<float>(b.x), static_cast<float>(b.y)};
  return points2d_equal(f, g);
}

std::vector<V2> read_points(const int32_t* chain) {
  const int n = chain_point_count(chain, 2);
  std::vector<V2> p(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = 1; k <= n; ++k) {
    const int32_t* w = chain_point(chain, 2, k);
    p[static_cast<std::size_t>(k - 1)] = {word_float(w[0]), word_float(w[1])};
  }
  return p;
}

void write_points(int32_t* rec, const std::vector<V2>& p) {
  int32_t* d = rec_data(rec);
  for (const V2& v : p) {
    *d++ = float_word(static_cast<float>(v.x));
    *d++ = float_word(static_cast<float>(v.y));
  }
  rec[W_DATALEN] = static_cast<int32_t>(2 * p.size());
}

struct Chain2 {
  const std::vector<V2>& p;
  bool closed;
  int n() const { return static_cast<int>(p.size()); }
  V2 P(int k) const {
    const int m = n();
    return p[static_cast<std::size_t>(((k - 1) % m + m) % m)];
  }
  V2 m(int k) const { return unit(P(k + 1) - P(k)); }
};

// Tangents at point i by the rules of akima_tangents_2d; false when no rule
// applies to i.
bool tangents(const Chain2& c, int i, int smooth, int end_rule, V2* in, V2* out) {
  const int n = c.n();
  if (n < 2) return false;
  if (c.closed || (i >= 3 && i <= n - 2)) {
    const double w1 = len(c.m(i) - c.m(i + 1)), w2 = len(c.m(i - 2) - c.m(i - 1));
    if (!smooth) {
      *in = unit(c.P(i) - c.P(i - 1));
      *out = unit(c.P(i + 1) - c.P(i));
    } else if (w1 > 0 || w2 > 0) {
      *in = *out = unit(w1 * (c.P(i) - c.P(i - 1)) + w2 * (c.P(i + 1) - c.P(i)));
    } else {
      *in = *out = unit(c.m(i - 1) + c.m(i));
    }
    return true;
  }
  V2 a, b;
  if (n == 2) {
    // One chord: the chord itself, backwards at the last point.
    if (i != 1 && i != 2) return false;
    a = b = i == 1 ? c.P(2) - c.P(1) : c.P(1) - c.P(2);
  } else if (i == 1) {
    a = b = end_rule ? 2.0 * c.m(1) - c.m(2) : c.P(2) - c.P(1);
  } else if (i == 2) {
    if (smooth) {
      a = b = c.P(3) - c.P(1);
    } else {
      a = c.P(2) - c.P(1);
      b = c.P(3) - c.P(2);
    }
  } else if (i == n) {
    a = b = end_rule ? 2.0 * unit(c.P(n - 1) - c.P(n)) - unit(c.P(n - 2) - c.P(n - 1))
                     : c.P(n - 1) - c.P(n);
  } else if (i == n - 1) {
    if (smooth) {
      a = b = c.P(n - 2) - c.P(n);
    } else {
      a = c.P(n - 1) - c.P(n);
      b = c.P(n - 2) - c.P(n - 1);
    }
  } else {
    return false;
  }
  *in = unit(a);
  *out = unit(b);
  return true;
}

int flag_of(const std::vector<int>& f, int k) {
  return k >= 1 && k < static_cast<int>(f.size()) ? f[static_cast<std::size_t>(k)] : 1;
}

// The chain's joints 3 .. b (b = n closed, n - 2 open) with the given flags.
std::vector<V2> inner_joints(const Chain2& c, const std::vector<int>& flags) {
  const int n = c.n();
  const int b = c.closed ? n : n - 2;
  std::vector<V2> out;
  out.reserve(static_cast<std::size_t>(std::max(b - 2, 0)) * 4);
  for (int i = 3; i <= b; ++i) {
    V2 in, o;
    tangents(c, i, flag_of(flags, i), 1, &in, &o);
    const V2 p = c.P(i);
    out.push_back(p - (len(p - c.P(i - 1)) / 3) * in);
    out.push_back(p);
    out.push_back(p);
    out.push_back(p + (len(c.P(i + 1) - p) / 3) * o);
  }
  return out;
}

// The segments the ends add around the inner joints.
std::vector<V2> with_ends(const Chain2& c, const std::vector<V2>& inner, int s1, int s2, int sn1,
                          int sn) {
  const int n = c.n();
  std::vector<V2> r;
  r.reserve(inner.size() + 12);
  V2 in, o;
  if (c.closed) {
    V2 in1, o1;
    tangents(c, 1, s1, 1, &in1, &o1);
    tangents(c, 2, s2, 1, &in, &o);
    r.push_back(c.P(1));
    r.push_back(c.P(1) + (len(c.P(2) - c.P(1)) / 3) * o1);
    r.push_back(c.P(2) - (len(c.P(2) - c.P(1)) / 3) * in);
    r.push_back(c.P(2));
    r.push_back(c.P(2));
    r.push_back(c.P(2) + (len(c.P(3) - c.P(2)) / 3) * o);
    r.insert(r.end(), inner.begin(), inner.end());
    r.push_back(c.P(1) - (len(c.P(n) - c.P(1)) / 3) * in1);
    r.push_back(c.P(1));
    return r;
  }
  tangents(c, 1, s1, s2, &in, &o);
  r.push_back(c.P(1));
  r.push_back(c.P(1) + (len(c.P(2) - c.P(1)) / 3) * in);
  tangents(c, 2, s2, 1, &in, &o);
  r.push_back(c.P(2) - (len(c.P(2) - c.P(1)) / 3) * in);
  r.push_back(c.P(2));
  r.push_back(c.P(2));
  r.push_back(c.P(2) + (len(c.P(3) - c.P(2)) / 3) * o);
  r.insert(r.end(), inner.begin(), inner.end());
  if (n > 3) {
    tangents(c, n - 1, sn1, 1, &in, &o);
    const V2 q = c.P(n - 1);
    r.push_back(q + (len(q - c.P(n - 2)) / 3) * o);
    r.push_back(q);
    r.push_back(q);
    r.push_back(q - (len(q - c.P(n)) / 3) * in);
  }
  tangents(c, n, sn, sn1, &in, &o);
  r.push_back(c.P(n) + (len(c.P(n) - c.P(n - 1)) / 3) * in);
  r.push_back(c.P(n));
  return r;
}

void mark_repeated(std::vector<V2>& p, std::vector<int>& flags) {
  std::vector<V2> r;
  r.reserve(p.size());
  flags.assign(p.size() + 1, 1);
  for (std::size_t j = 0; j < p.size();) {
    r.push_back(p[j]);
    std::size_t k = j + 1;
    while (k < p.size() && same(p[k], p[j])) ++k;
    flags[r.size()] = k > j + 1 ? 0 : 1;
    j = k;
  }
  p.swap(r);
  flags.resize(p.size() + 1);
}

void straight(const std::vector<V2>& p, std::vector<V2>* r) {
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const V2 d = p[i + 1] - p[i];
    r->insert(r->end(), {p[i], p[i] + (1.0 / 3) * d, p[i] + (2.0 / 3) * d, p[i + 1]});
  }
}

// The curve through the points with their flags into out (BEZ_CURV2 /
// PDATA); two points give one straight segment. False for fewer.
int build_curve(const std::vector<V2>& p, bool closed, const std::vector<int>& flags,
                int32_t* out) {
  init_record(out, BEZ_CURV2, PDATA);
  const int n = static_cast<int>(p.size());
  if (n < 2) return 0;
  std::vector<V2> r;
  if (n == 2) {
    straight(p, &r);
  } else {
    const Chain2 c{p, closed};
    r = with_ends(c, inner_joints(c, flags), flag_of(flags, 1), flag_of(flags, 2),
                  flag_of(flags, n - 1), flag_of(flags, n));
  }
  write_points(out, r);
  return 1;
}

// The lifted 3D Akima curve, back in 2D with its sharp corners rounded.
int akima_through_3d(const int32_t* chain, int32_t* out) {
  const std::size_t words = static_cast<std::size_t>(rec_totlen(chain));
  std::vector<int32_t> lifted(words + words / 2 + 16, 0);
  convert_record_2d_to_3d(chain, lifted.data());
  const int n = chain_point_count(lifted.data(), 3);
  std::vector<int32_t> curve(static_cast<std::size_t>(rec_headlen(lifted.data())) +
                                 12 * static_cast<std::size_t>(n + 2) + 16,
                             0);
  const int r = akima_bezier_curve_3d(lifted.data(), curve.data());
  convert_record_3d_to_2d(curve.data(), out);
  smooth_sharp_corners_2d(out, deg_to_rad(kRoundingDegrees));
  return r;
}

}  // namespace

void akima_tangents_2d(const int32_t* chain, int i, float in[2], float out[2], int smooth,
                       int end_rule) {
  const std::vector<V2> p = read_points(chain);
  V2 a, b;
  if (tangents(Chain2{p, rec_listtype(chain) == POLYG2}, i, smooth, end_rule, &a, &b)) {
    in[0] = static_cast<float>(a.x), in[1] = static_cast<float>(a.y);
    out[0] = static_cast<float>(b.x), out[1] = static_cast<float>(b.y);
    return;
  }
  normalize2d(in);
  normalize2d(out);
}

int mark_repeated_points_2d(int32_t* chain, std::vector<int>& flags) {
  std::vector<V2> p = read_points(chain);
  mark_repeated(p, flags);
  write_points(chain, p);
  return 1;
}

void double_corner_points_2d(int32_t* chain) {
  std::vector<V2> p = read_points(chain);
  auto sharp = [](V2 a, V2 q, V2 b) {
    const V2 u = unit(a - q), v = unit(b - q);
    return static_cast<float>(u.x * v.x + u.y * v.y) >= kCornerCosine;
  };
  std::vector<V2> r;
  r.reserve(2 * p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (i > 0 && i + 1 < p.size() && !same(p[i], p[i - 1]) && !same(p[i], p[i + 1]) &&
        sharp(p[i - 1], p[i], p[i + 1]))
      r.push_back(p[i]);
    r.push_back(p[i]);
  }
  if (rec_listtype(chain) == POLYG2 && r.size() >= 3) {
    const std::size_t n = r.size();
    if (!same(r[n - 1], r[0]) && !same(r[1], r[0])) {
      if (sharp(r[n - 1], r[0], r[1])) r.insert(r.begin(), r[0]);
      const std::size_t m = r.size();
      if (!same(r[m - 1], r[0]) && !same(r[m - 2], r[m - 1]) && sharp(r[m - 2], r[m - 1], r[0]))
        r.push_back(r[m - 1]);
    }
  }
  write_points(chain, r);
}

int akima_bezier_ends_2d(const int32_t* chain, int32_t* out, int smooth1, int smooth2,
                         int smooth_n_minus_1, int smooth_n) {
  const std::vector<V2> p = read_points(chain);
  if (p.size() < 3) return 0;
  const Chain2 c{p, rec_listtype(chain) == POLYG2};
  const std::vector<V2> inner = read_points(out);
  const std::vector<V2> r = with_ends(c, inner, smooth1, smooth2, smooth_n_minus_1, smooth_n);
  write_points(out, r);
  return 1;
}

int akima_bezier_curve_2d(const int32_t* chain, int32_t* out) {
  std::vector<V2> p = read_points(chain);
  if (rec_listtype(chain) == POLYG2 && !p.empty()) p.push_back(p.front());
  std::vector<int> flags;
  mark_repeated(p, flags);
  return build_curve(p, false, flags, out);
}

int akima_bezier_curve_flagged_2d(const int32_t* chain, const std::vector<int>& smooth,
                                  int32_t* out) {
  return build_curve(read_points(chain), rec_listtype(chain) == POLYG2, smooth, out);
}

int polyline_to_bezier_curve(const int32_t* chain, int32_t* out, int code) {
  const int dim = get_record_dimension(chain);
  int method = 1;
  if (rec_datalen(chain) / 2 > 2) {
    int answer = 1;
    bool ask = true;
    if (code == 9999) {
      que_prepare_message(1280, 8, &answer, 1724, 1725, 1726);
    } else if (code == 0) {
      que_prepare_messagef(2378, 7, nullptr, &answer, 2379, 2381);
    } else if (code == 1 || code == 2) {
      method = code;
      ask = false;
    } else if (dim == 2) {
      que_prepare_messagef(1281, 7, nullptr, &answer, 1710, 1711);
    } else {
      method = 2;
      ask = false;
    }
    if (ask) {
      if (!que_wait_answer("OK", "CANCEL")) return 0;
      method = code == 9999 || code == 0 ? answer : answer + 1;
    }
  }
  if (method == 1) {
    return dim == 3 ? polyline_to_straight_bezier_3d(chain, out)
                    : polyline_to_straight_bezier_2d(chain, out);
  }
  if (method == 2) {
    if (dim == 3) return akima_bezier_curve_3d(chain, out);
    return akima_through_3d(chain, out);
  }
  std::vector<int32_t> work(2 * static_cast<std::size_t>(rec_totlen(chain)) + 16, 0);
  init_record(work.data(), rec_listtype(chain), rec_subtype(chain));
  if (!thin_curve_record(chain, work.data(), 1, 0)) return 0;
  double_corner_points_2d(work.data());
  return akima_bezier_curve_2d(work.data(), out);
}
