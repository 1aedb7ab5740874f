#include "curves/polyline_thin.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/geometry.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"

ThinSettings g_thin_settings;

void thin_settings_reset() { g_thin_settings = ThinSettings{}; }

namespace {

constexpr int32_t kMsgNotPolyline = 113;
constexpr int32_t kMsgTolerance = 1285;
constexpr float kSamePoint = 1e-6f;
constexpr double kCornerCos = 0.95;

using Words = std::vector<int32_t>;

template <int D>
struct Pt {
  double v[3] = {0, 0, 0};
};

template <int D>
Pt<D> at(const int32_t* chain, int k) {
  const int32_t* w = chain_point(chain, D, k);
  Pt<D> p;
  for (int i = 0; i < D; ++i) p.v[i] = word_float(w[i]);
  return p;
}

template <int D>
double dist2(const Pt<D>& a, const Pt<D>& b) {
  double s = 0;
  for (int i = 0; i < D; ++i) s += (a.v[i] - b.v[i]) * (a.v[i] - b.v[i]);
  return s;
}

// Squared distance of point i from the line through `from` and `to`, times
// |c|^2, and |c|^2 itself.
template <int D>
double cross2(const int32_t* chain, int from, int to, int i, double* c2) {
  const Pt<D> a = at<D>(chain, from), b = at<D>(chain, to), p = at<D>(chain, i);
  double c[3], d[3];
  for (int k = 0; k < 3; ++k) c[k] = b.v[k] - a.v[k], d[k] = b.v[k] - p.v[k];
  *c2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  if constexpr (D == 2) {
    const double x = c[1] * d[0] - c[0] * d[1];
    return x * x;
  } else {
    const double x = c[1] * d[2] - c[2] * d[1];
    const double y = c[2] * d[0] - c[0] * d[2];
    const double z = c[0] * d[1] - c[1] * d[0];
    return x * x + y * y + z * z;
  }
}

template <int D>
int chord_deviation(const int32_t* chain, int from, int to, double limit, int mode) {
  if (to <= from + 1) return 0;
  double c2 = 0;
  if (mode == 0) {
    const int mid = (from + to) / 2;
    return cross2<D>(chain, from, to, mid, &c2) > c2 * limit ? mid : 0;
  }
  int best = 0;
  double best_x = 0;
  for (int i = from + 1; i < to; ++i) {
    const double x = cross2<D>(chain, from, to, i, &c2);
    if (!(x > c2 * limit)) continue;
    if (mode == 1) return i;
    if (best == 0 || x > best_x) best = i, best_x = x;
  }
  return best;
}

// The cone of directions from the last kept point along which the line
// passes within h of every point added so far (directions taken both ways).
// It is kept inside the true set: a direction it holds needs no exact test.
class ChordCone {
 public:
  explicit ChordCone(double h) : h_(h * (1.0 - 1e-5)) {}

  void reset(const double origin[3]) {
    for (int k = 0; k < 3; ++k) o_[k] = origin[k];
    free_ = true;
    empty_ = false;
  }

  void add(const double p[3]) {
    if (empty_) return;
    double u[3] = {p[0] - o_[0], p[1] - o_[1], p[2] - o_[2]};
    const double r = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (r <= h_) return;  // every line through the origin passes within h
    for (double& x : u) x /= r;
    const double beta = std::asin(h_ / r) - kAngleSlack;
    if (beta <= 0) {
      empty_ = true;
      return;
    }
    if (free_) {
      for (int k = 0; k < 3; ++k) axis_[k] = u[k];
      alpha_ = beta;
      free_ = false;
      return;
    }
    double gamma = angle_to_axis(u);
    if (dot(axis_, u) < 0) {
      for (double& x : u) x = -x;
    }
    if (gamma + alpha_ <= beta) return;
    if (gamma + beta <= alpha_) {
      for (int k = 0; k < 3; ++k) axis_[k] = u[k];
      alpha_ = beta;
      return;
    }
    if (gamma >= alpha_ + beta) {
      empty_ = true;
      return;
    }
    // The largest cap inside the lens of the two caps, centred on the arc
    // from the axis towards u.
    const double centre = 0.5 * (gamma - beta + alpha_);
    const double half = 0.5 * (alpha_ + beta - gamma) - kAngleSlack;
    if (half <= 0 || gamma <= 0) {
      empty_ = true;
      return;
    }
    double w[3];
    const double s = std::sin(gamma);
    const double ka = std::sin(gamma - centre) / s, ku = std::sin(centre) / s;
    for (int k = 0; k < 3; ++k) w[k] = ka * axis_[k] + ku * u[k];
    const double n = std::sqrt(dot(w, w));
    if (!(n > 0)) {
      empty_ = true;
      return;
    }
    for (int k = 0; k < 3; ++k) axis_[k] = w[k] / n;
    alpha_ = half;
  }

  // True when the line from the origin through p certainly passes within h
  // of every point added.
  bool holds(const double p[3]) const {
    if (free_) return true;
    if (empty_) return false;
    double u[3] = {p[0] - o_[0], p[1] - o_[1], p[2] - o_[2]};
    const double r = std::sqrt(dot(u, u));
    if (!(r > 0)) return false;
    for (double& x : u) x /= r;
    return angle_to_axis(u) < alpha_ - kAngleSlack;
  }

 private:
  static constexpr double kAngleSlack = 1e-12;
  static double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }
  // Angle between the axis and the line of u, in [0, pi/2].
  double angle_to_axis(const double u[3]) const {
    const double x = axis_[1] * u[2] - axis_[2] * u[1];
    const double y = axis_[2] * u[0] - axis_[0] * u[2];
    const double z = axis_[0] * u[1] - axis_[1] * u[0];
    return std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(dot(axis_, u)));
  }

  double h_;
  double o_[3] = {0, 0, 0};
  double axis_[3] = {0, 0, 1};
  double alpha_ = 0;
  bool free_ = true;
  bool empty_ = false;
};

template <int D>
void append(int32_t* dst, const int32_t* chain, int k) {
  const int32_t* w = chain_point(chain, D, k);
  int32_t* end = rec_end(dst);
  for (int i = 0; i < D; ++i) end[i] = w[i];
  dst[W_DATALEN] += D;
}

// Step 1: drops every point within 1e-6 of the kept point before it; of
// three coincident points the first and third stay.
template <int D>
Words without_repeats(const int32_t* src) {
  const int n = chain_point_count(src, D);
  const int head = rec_headlen(src);
  Words w(src, src + head);
  w[W_DATALEN] = 0;
  w.reserve(static_cast<std::size_t>(head) + static_cast<std::size_t>(std::max(n, 0)) * D);
  auto keep = [&](int k) {
    const int32_t* p = chain_point(src, D, k);
    w.insert(w.end(), p, p + D);
    w[W_DATALEN] += D;
  };
  auto near = [&](int a, int b) {
    return D == 2 ? points2d_within(chain_point(src, D, a), chain_point(src, D, b), kSamePoint)
                  : points3d_within(chain_point(src, D, a), chain_point(src, D, b), kSamePoint);
  };
  int c = 1;
  if (n >= 1) keep(1);
  while (c + 1 <= n) {
    if (near(c, c + 1)) {
      c += 2;
    } else {
      c += 1;
    }
    if (c <= n) keep(c);
  }
  return w;
}

void copy_words(int32_t* dst, const Words& w) { std::copy(w.begin(), w.end(), dst); }

// dst as init_record makes it for the chain's kinds, with the chain's
// colour; a chain whose header is shorter than that lends its own header,
// so that dst never needs more words than the chain.
void begin_output(int32_t* dst, const int32_t* chain) {
  const int32_t lt = rec_listtype(chain), st = rec_subtype(chain);
  if (get_header_length_for_subtype(st) <= rec_headlen(chain)) {
    init_record(dst, lt, st);
    copy_record_colour(dst, chain);
  } else {
    std::copy(chain, chain + rec_headlen(chain), dst);
    dst[W_DATALEN] = 0;
  }
}

template <int D>
bool is_corner(const int32_t* chain, int m) {
  const Pt<D> a = at<D>(chain, m - 1), b = at<D>(chain, m), c = at<D>(chain, m + 1);
  double uv = 0, uu = 0, vv = 0;
  for (int i = 0; i < D; ++i) {
    const double u = a.v[i] - b.v[i], v = c.v[i] - b.v[i];
    uv += u * v, uu += u * u, vv += v * v;
  }
  if (!(uu > 0 && vv > 0)) return false;
  return std::sqrt(std::fabs(uv * uv / (uu * vv))) < kCornerCos;
}

template <int D>
void thin_polyline(const int32_t* src, double tol, double maxlen, int mode, int32_t* dst,
                   bool corners) {
  const Words work = without_repeats<D>(src);
  const int32_t* chain = work.data();
  const int n = chain_point_count(chain, D);
  if ((tol <= 0 && maxlen <= 0) || n <= 4) {
    copy_words(dst, work);
    return;
  }
  const double h = tol / 2;
  const double limit = static_cast<float>(h * h);
  const double len2 = maxlen > 0 ? maxlen * maxlen : 0;
  begin_output(dst, chain);
  append<D>(dst, chain, 1);
  int last = 1, m = 2;
  ChordCone cone(std::sqrt(limit));
  auto restart = [&](int from) {
    cone.reset(at<D>(chain, from).v);
  };
  restart(last);
  while (m <= n) {
    if (corners && m < n && is_corner<D>(chain, m)) {
      append<D>(dst, chain, m);
      last = m++;
      restart(last);
      continue;
    }
    if (h > 0) {
      int k = 0;
      if (mode == 0) {
        k = chord_deviation<D>(chain, last, m, limit, 0);
      } else if (!cone.holds(at<D>(chain, m).v)) {
        k = chord_deviation<D>(chain, last, m, limit, 2);
      }
      if (k != 0) {
        append<D>(dst, chain, k);
        last = k;
        m = k + 1;
        restart(last);
        continue;
      }
    }
    if (maxlen > 0 && dist2<D>(at<D>(chain, last), at<D>(chain, m)) > len2) {
      append<D>(dst, chain, m);
      last = m++;
      restart(last);
      continue;
    }
    cone.add(at<D>(chain, m).v);
    ++m;
  }
  if (last != n) append<D>(dst, chain, n);
}

double last_segment2(const int32_t* dst) {
  const int k = chain_point_count(dst, 2);
  if (k < 2) return 0;
  return dist2<2>(at<2>(dst, k - 1), at<2>(dst, k));
}

// Asks for the thinning tolerance; false at CANCEL.
bool ask_tolerance(float* tol) {
  float v = thin_settings().thin_tolerance;
  que_prepare_float(kMsgTolerance, &v);
  if (!que_wait_answer("OK", "CANCEL")) return false;
  thin_settings().thin_tolerance = v;
  *tol = v;
  return true;
}

}  // namespace

int chord_deviation_2d(const int32_t* chain, int from, int to, double limit, int mode) {
  return chord_deviation<2>(chain, from, to, limit, mode);
}
int chord_deviation_3d(const int32_t* chain, int from, int to, double limit, int mode) {
  return chord_deviation<3>(chain, from, to, limit, mode);
}

void thin_polyline_2d(const int32_t* src, double tol, double maxlen, int mode, int32_t* dst) {
  thin_polyline<2>(src, tol, maxlen, mode, dst, thin_settings().thin_keep_corners != 0);
}
void thin_polyline_3d(const int32_t* src, double tol, double maxlen, int mode, int32_t* dst) {
  thin_polyline<3>(src, tol, maxlen, mode, dst, false);
}

void thin_polyline_graded(const int32_t* chain, float chord, float maxlen, float growth,
                          int32_t* dst) {
  const int n = chain_point_count(chain, 2);
  begin_output(dst, chain);
  if (n < 1) return;
  append<2>(dst, chain, 1);
  if (n == 1) return;
  const double limit = static_cast<float>((chord / 2) * (chord / 2));
  const double len2 = static_cast<double>(maxlen) * maxlen;
  constexpr double kUnset = 1000000;
  double ref = kUnset;
  int last = 1, pending = 0;
  const bool corners = thin_settings().thin_keep_corners != 0;
  auto equal = [&](int a, int b) {
    return points2d_equal(chain_point(chain, 2, a), chain_point(chain, 2, b));
  };
  auto keep = [&](int k, bool unset) {
    append<2>(dst, chain, k);
    ref = unset ? kUnset : last_segment2(dst);
    last = k;
    pending = 0;
  };
  for (int i = 2; i <= n; ++i) {
    if (i < n) {
      const bool repeated = equal(i, i - 1) || equal(i, i + 1);
      if (corners && !repeated && is_corner<2>(chain, i)) {
        keep(i, true);
        continue;
      }
      if (repeated) {
        keep(i, true);
        continue;
      }
    }
    if (chord_deviation<2>(chain, last, i, limit, 0) != 0) {
      const int k = chord_deviation<2>(chain, last, i, limit, 2);
      if (k != 0) {
        keep(k, false);
        i = k;  // the loop's step moves on to k + 1
        continue;
      }
    }
    const double d = dist2<2>(at<2>(chain, last), at<2>(chain, i));
    if (d > len2) {
      if (i != n) {
        keep(i, false);
      } else {
        last = i, pending = 0;
      }
    } else if (d > 1.5 * growth * ref && pending != 0) {
      const int k = pending;
      keep(k, false);
      i = k;
    } else if (d > growth * ref) {
      pending = i;
    }
  }
  append<2>(dst, chain, n);
}

int thin_curve_record(const int32_t* obj, int32_t* dst, int mode, float tol) {
  const int32_t depth = obj ? listdepth_of_subtype(rec_subtype(obj)) : 0;
  const bool list = obj && rec_listtype(obj) == NODE;
  if (!obj || get_record_dimension(obj) != 2 || (depth != 2 && depth != 3) ||
      get_record_curve_form(obj) != 1 || (mode != 0 && list))
    return show_message(kMsgNotPolyline);
  if (mode != 2 && !ask_tolerance(&tol)) return 0;
  if (mode == 1) {
    float box[4] = {0, 0, 0, 0};
    get_record_bbox2d(obj, box);
    const float e = std::max(box[2] - box[0], box[3] - box[1]) / 1000000.0f;
    Words work(2 * static_cast<std::size_t>(rec_totlen(obj)) + 16, 0);
    thin_polyline_graded(obj, e, e, 1000000.0f, work.data());
    thin_polyline_graded(work.data(), tol, 1000000.0f, 2.0f, dst);
    return 1;
  }
  if (!list) {
    thin_polyline_2d(obj, tol, -1, 1, dst);
    return 1;
  }
  std::copy(obj, obj + rec_headlen(obj), dst);
  dst[W_DATALEN] = 0;
  rec_for_each_child(obj, [&](const int32_t* child) {
    int32_t* slot = rec_end(dst);
    thin_polyline_2d(child, tol, -1, 1, slot);
    dst[W_DATALEN] += rec_totlen(slot);
    return true;
  });
  return 1;
}
