#include "surfaces/patch_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/records.h"
#include "surfaces/kernel/dense_linear.h"
#include "surfaces/trim_domain_clip.h"

namespace {

using Params = std::vector<std::array<double, 2>>;

double dot(const FitPoint& a, const FitPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

FitPoint combine(const FitPoint& o, double s, const FitPoint& a, double t, const FitPoint& b) {
  return {o[0] + s * a[0] + t * b[0], o[1] + s * a[1] + t * b[1], o[2] + s * a[2] + t * b[2]};
}

// A 1-based n x n matrix for the kernel's routines, its rows in one block.
class Square {
 public:
  explicit Square(int n)
      : n_(n), cells_(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1), 0.0),
        rows_(static_cast<std::size_t>(n + 1), nullptr) {
    for (int i = 1; i <= n; ++i) rows_[static_cast<std::size_t>(i)] = &cells_[static_cast<std::size_t>(i) * static_cast<std::size_t>(n + 1)];
  }
  double** rows() { return rows_.data(); }
  double& at(int i, int j) { return rows_[static_cast<std::size_t>(i + 1)][j + 1]; }  // 0-based
  int size() const { return n_; }

 private:
  int n_;
  std::vector<double> cells_;
  std::vector<double*> rows_;
};

// A symmetric n x n matrix of half-bandwidth b: the lower band, row i holding
// columns i - b .. i (0-based).
class Band {
 public:
  Band(int n, int b) : n_(n), b_(b), cells_(static_cast<std::size_t>(n) * static_cast<std::size_t>(b + 1), 0.0) {}
  // (i, j) with |i - j| <= b.
  double& at(int i, int j) {
    if (j > i) std::swap(i, j);
    return cells_[static_cast<std::size_t>(i) * static_cast<std::size_t>(b_ + 1) + static_cast<std::size_t>(b_ - (i - j))];
  }
  int size() const { return n_; }
  int band() const { return b_; }

  // Cholesky factor in place (L L^T); false at a pivot that is not positive.
  bool factor() {
    for (int i = 0; i < n_; ++i) {
      const int lo = std::max(0, i - b_);
      for (int j = lo; j <= i; ++j) {
        double sum = at(i, j);
        for (int k = std::max(lo, j - b_); k < j; ++k) sum -= at(i, k) * at(j, k);
        if (j == i) {
          if (!(sum > 0)) return false;
          at(i, i) = std::sqrt(sum);
        } else {
          at(i, j) = sum / at(j, j);
        }
      }
    }
    return true;
  }
  // Solves L L^T x = r in place (0-based r).
  void solve(double* r) {
    for (int i = 0; i < n_; ++i) {
      double sum = r[i];
      for (int k = std::max(0, i - b_); k < i; ++k) sum -= at(i, k) * r[k];
      r[i] = sum / at(i, i);
    }
    for (int i = n_ - 1; i >= 0; --i) {
      double sum = r[i];
      for (int k = i + 1; k <= std::min(n_ - 1, i + b_); ++k) sum -= at(k, i) * r[k];
      r[i] = sum / at(i, i);
    }
  }

 private:
  int n_, b_;
  std::vector<double> cells_;
};

// One direction of the fitted spline: cubic uniform B-spline of `spans` spans
// (spans + 3 controls), or linear of one span (2 controls), over [lo, hi].
struct Axis {
  int degree = 3;
  int spans = 1;
  double lo = 0, hi = 1;
  int controls() const { return degree == 1 ? 2 : spans + 3; }
  // The parameter in spans (0..spans).
  double span_param(double x) const { return (x - lo) / (hi - lo) * spans; }
  // First control and the basis values at span parameter a.
  int basis(double a, double* b) const {
    int i = static_cast<int>(std::floor(a));
    i = std::clamp(i, 0, spans - 1);
    const double t = a - i;
    if (degree == 1) {
      b[0] = 1 - t;
      b[1] = t;
      return 0;
    }
    const double s = 1 - t;
    b[0] = s * s * s / 6;
    b[1] = (3 * t * t * t - 6 * t * t + 4) / 6;
    b[2] = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
    b[3] = t * t * t / 6;
    return i;
  }
  int width() const { return degree + 1; }
};

// The Bezier controls of span i of the spline with controls d (stride apart).
void span_bezier(const Axis& a, int i, const FitPoint* d, std::size_t stride, FitPoint* out) {
  auto p = [&](int k) { return d[static_cast<std::size_t>(k) * stride]; };
  for (int c = 0; c < 3; ++c) {
    if (a.degree == 1) {
      const double q0 = p(0)[c], q1 = p(1)[c];
      out[0][c] = q0;
      out[1][c] = (2 * q0 + q1) / 3;
      out[2][c] = (q0 + 2 * q1) / 3;
      out[3][c] = q1;
    } else {
      const double d0 = p(i)[c], d1 = p(i + 1)[c], d2 = p(i + 2)[c], d3 = p(i + 3)[c];
      out[0][c] = (d0 + 4 * d1 + d2) / 6;
      out[1][c] = (2 * d1 + d2) / 3;
      out[2][c] = (d1 + 2 * d2) / 3;
      out[3][c] = (d1 + 4 * d2 + d3) / 6;
    }
  }
}

struct Spline {
  Axis u, v;
  std::vector<FitPoint> controls;  // v-major: index iv * u.controls() + iu

  FitPoint at(double su, double sv) const {
    double bu[4], bv[4];
    const int iu = u.basis(su, bu), iv = v.basis(sv, bv);
    FitPoint p{0, 0, 0};
    const int nu = u.controls();
    for (int b = 0; b < v.width(); ++b)
      for (int a = 0; a < u.width(); ++a) {
        const FitPoint& c = controls[static_cast<std::size_t>((iv + b) * nu + iu + a)];
        const double w = bu[a] * bv[b];
        for (int k = 0; k < 3; ++k) p[k] += w * c[k];
      }
    return p;
  }
};

// Adds w r r^T for the sparse row r (indices, values): the lower half.
void add_penalty(Band& m, const int* idx, const double* val, int n, double w) {
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      if (idx[b] <= idx[a]) m.at(idx[a], idx[b]) += w * val[a] * val[b];
}

// Least squares with smoothing for the spline's controls. False when the
// system is singular.
// `scale` is the tolerance over the box's size.
bool solve_spline(const std::vector<FitPoint>& pts, const Params& sp, double smoothing,
                  double scale, Spline* s) {
  const int nu = s->u.controls(), nv = s->v.controls();
  const int n = nu * nv;
  // Controls a point or a difference couples lie at most this far apart.
  const int band = std::max((s->v.width() - 1) * nu + s->u.width() - 1, s->v.degree == 3 ? 2 * nu : 0);
  Band m(n, std::min(band, n - 1));
  std::vector<double> rhs[3];
  for (auto& r : rhs) r.assign(static_cast<std::size_t>(n + 1), 0.0);
  const int wu = s->u.width(), wv = s->v.width();
  for (std::size_t k = 0; k < pts.size(); ++k) {
    double bu[4], bv[4];
    const int iu = s->u.basis(sp[k][0], bu), iv = s->v.basis(sp[k][1], bv);
    int idx[16];
    double val[16];
    int cnt = 0;
    for (int b = 0; b < wv; ++b)
      for (int a = 0; a < wu; ++a) {
        idx[cnt] = (iv + b) * nu + iu + a;
        val[cnt++] = bu[a] * bv[b];
      }
    add_penalty(m, idx, val, cnt, 1.0);
    for (int a = 0; a < cnt; ++a)
      for (int c = 0; c < 3; ++c) rhs[c][static_cast<std::size_t>(idx[a] + 1)] += val[a] * pts[k][static_cast<std::size_t>(c)];
  }
  // Second differences of the controls along each cubic direction and the
  // mixed ones, weighted by the points a control carries on average times
  // the tolerance over the box's size: a pull that fades as the spans are
  // split, and the least bending for controls no point reaches.
  const double w = smoothing * static_cast<double>(pts.size()) / n * scale;
  const double w_uu = w, w_vv = w, w_uv = 2 * w;
  if (w > 0) {
    const double second[3] = {1, -2, 1};
    int idx[4];
    if (s->u.degree == 3)
      for (int iv = 0; iv < nv; ++iv)
        for (int iu = 0; iu + 2 < nu; ++iu) {
          for (int a = 0; a < 3; ++a) idx[a] = iv * nu + iu + a;
          add_penalty(m, idx, second, 3, w_uu);
        }
    if (s->v.degree == 3)
      for (int iu = 0; iu < nu; ++iu)
        for (int iv = 0; iv + 2 < nv; ++iv) {
          for (int a = 0; a < 3; ++a) idx[a] = (iv + a) * nu + iu;
          add_penalty(m, idx, second, 3, w_vv);
        }
    if (s->u.degree == 3 && s->v.degree == 3) {
      const double mixed[4] = {1, -1, -1, 1};
      for (int iv = 0; iv + 1 < nv; ++iv)
        for (int iu = 0; iu + 1 < nu; ++iu) {
          idx[0] = iv * nu + iu;
          idx[1] = iv * nu + iu + 1;
          idx[2] = (iv + 1) * nu + iu;
          idx[3] = (iv + 1) * nu + iu + 1;
          add_penalty(m, idx, mixed, 4, w_uv);
        }
    }
  }
  // A trace-relative ridge keeps controls no point or difference reaches.
  double trace = 0;
  for (int i = 0; i < n; ++i) trace += m.at(i, i);
  const double ridge = 1e-10 * trace / n;
  for (int i = 0; i < n; ++i) m.at(i, i) += ridge;

  // Symmetric and positive definite: a banded Cholesky; should rounding
  // spoil that, the kernel's LU on the whole matrix.
  Band factors = m;
  if (factors.factor()) {
    for (auto& r : rhs) factors.solve(r.data() + 1);
  } else {
    Square full(n);
    for (int i = 0; i < n; ++i)
      for (int j = std::max(0, i - m.band()); j <= i; ++j) full.at(i, j) = full.at(j, i) = m.at(i, j);
    std::vector<double> work(static_cast<std::size_t>(n + 1));
    LuWorkspace ws{work.data(), n};
    std::vector<int> indx(static_cast<std::size_t>(n + 1));
    double d = 0;
    // The ridge leaves no row of zeros; the determinant answered may underflow.
    lu_decompose(full.rows(), n, indx.data(), &d, &ws);
    for (auto& r : rhs) lu_back_substitute(full.rows(), n, indx.data(), r.data());
  }
  s->controls.assign(static_cast<std::size_t>(n), FitPoint{});
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const double x = rhs[c][static_cast<std::size_t>(i + 1)];
      if (!std::isfinite(x)) return false;
      s->controls[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = x;
    }
  return true;
}

// The spline's Bezier patches into the result's grid.
void to_bezier_grid(const Spline& s, PatchFitResult* r) {
  const int pu = s.u.degree == 1 ? 1 : s.u.spans, pv = s.v.degree == 1 ? 1 : s.v.spans;
  const int nu = s.u.controls(), nv = s.v.controls();
  // Rows first: each control row along u becomes 4 pu points.
  std::vector<FitPoint> rows(static_cast<std::size_t>(nv) * static_cast<std::size_t>(4 * pu));
  for (int iv = 0; iv < nv; ++iv)
    for (int i = 0; i < pu; ++i)
      span_bezier(s.u, i, &s.controls[static_cast<std::size_t>(iv * nu)], 1,
                  &rows[static_cast<std::size_t>(iv * 4 * pu + 4 * i)]);
  const std::size_t row_len = static_cast<std::size_t>(4 * pu);
  r->patches_u = pu;
  r->patches_v = pv;
  r->grid.assign(row_len * static_cast<std::size_t>(4 * pv), FitPoint{});
  for (std::size_t col = 0; col < row_len; ++col)
    for (int j = 0; j < pv; ++j) {
      FitPoint out[4];
      span_bezier(s.v, j, &rows[col], row_len, out);
      for (int k = 0; k < 4; ++k) r->grid[static_cast<std::size_t>(4 * j + k) * row_len + col] = out[k];
    }
}

}  // namespace

bool fit_frame(const std::vector<FitCurve>& curves, double margin, FitFrame* frame) {
  std::size_t count = 0;
  FitPoint c{0, 0, 0};
  for (const FitCurve& cv : curves)
    for (const FitPoint& p : cv) {
      for (int k = 0; k < 3; ++k) c[static_cast<std::size_t>(k)] += p[static_cast<std::size_t>(k)];
      ++count;
    }
  if (count < 3) return false;
  for (double& x : c) x /= static_cast<double>(count);
  // The scatter matrix's singular vectors are the principal axes.
  double cells[4][4] = {};
  for (const FitCurve& cv : curves)
    for (const FitPoint& p : cv)
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) cells[a + 1][b + 1] += (p[static_cast<std::size_t>(a)] - c[static_cast<std::size_t>(a)]) * (p[static_cast<std::size_t>(b)] - c[static_cast<std::size_t>(b)]);
  double vcells[4][4] = {};
  double* a[4] = {nullptr, cells[1], cells[2], cells[3]};
  double* v[4] = {nullptr, vcells[1], vcells[2], vcells[3]};
  double w[4] = {};
  double work[4] = {};
  SvdWorkspace ws{work, 3};
  SVDCMP(a, 3, 3, w, v, &ws);
  int order[3] = {1, 2, 3};
  std::sort(order, order + 3, [&](int x, int y) { return w[x] > w[y] || (w[x] == w[y] && x < y); });
  if (!(w[order[0]] > 0) || w[order[1]] <= 1e-12 * w[order[0]]) return false;
  auto axis = [&](int j) { return FitPoint{v[1][j], v[2][j], v[3][j]}; };
  frame->origin = c;
  frame->u_axis = axis(order[0]);
  frame->v_axis = axis(order[1]);
  const FitPoint& e1 = frame->u_axis;
  const FitPoint& e2 = frame->v_axis;
  frame->normal = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                   e1[0] * e2[1] - e1[1] * e2[0]};
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  for (const FitCurve& cv : curves)
    for (const FitPoint& p : cv) {
      const FitPoint d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
      const double s = dot(d, e1), t = dot(d, e2);
      u0 = std::min(u0, s);
      u1 = std::max(u1, s);
      v0 = std::min(v0, t);
      v1 = std::max(v1, t);
    }
  // A box that is flat in v (points on a line) was refused above; a thin one
  // is widened to a hundredth of its length at least.
  const double du = u1 - u0;
  if (v1 - v0 < 0.01 * du) {
    const double mid = 0.5 * (v0 + v1);
    v0 = mid - 0.005 * du;
    v1 = mid + 0.005 * du;
  }
  const double mu = margin * (u1 - u0), mv = margin * (v1 - v0);
  frame->u0 = u0 - mu;
  frame->u1 = u1 + mu;
  frame->v0 = v0 - mv;
  frame->v1 = v1 + mv;
  return true;
}

bool fit_patch_surface(const std::vector<FitCurve>& curves, const PatchFitOptions& o,
                       PatchFitResult* r) {
  if ((o.degree_u != 1 && o.degree_u != 3) || (o.degree_v != 1 && o.degree_v != 3) ||
      !(o.tolerance >= 0) || !(o.smoothing >= 0) || !(o.margin >= 0) || o.max_spans < 1)
    return false;
  FitFrame f;
  if (!fit_frame(curves, o.margin, &f)) return false;
  std::vector<FitPoint> pts;
  Params box;  // (u, v) in model units along the axes
  for (const FitCurve& cv : curves)
    for (const FitPoint& p : cv) {
      const FitPoint d{p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
      pts.push_back(p);
      box.push_back({dot(d, f.u_axis), dot(d, f.v_axis)});
    }

  Spline s;
  s.u = Axis{o.degree_u, 1, f.u0, f.u1};
  s.v = Axis{o.degree_v, 1, f.v0, f.v1};
  const bool plane = o.degree_u == 1 && o.degree_v == 1;
  const double size = std::max(f.u1 - f.u0, f.v1 - f.v0);
  const double scale = std::max(o.tolerance, 1e-6 * size) / size;
  double smoothing = o.smoothing;
  Params sp(pts.size());
  double worst = 0;
  auto deviation = [&] {
    double e = 0;
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const FitPoint q = s.at(sp[k][0], sp[k][1]);
      e = std::max(e, std::sqrt((q[0] - pts[k][0]) * (q[0] - pts[k][0]) +
                                (q[1] - pts[k][1]) * (q[1] - pts[k][1]) +
                                (q[2] - pts[k][2]) * (q[2] - pts[k][2])));
    }
    return e;
  };
  for (;;) {
    for (std::size_t k = 0; k < pts.size(); ++k)
      sp[k] = {s.u.span_param(box[k][0]), s.v.span_param(box[k][1])};
    if (plane) {
      // The principal plane over the box.
      s.controls = {combine(f.origin, f.u0, f.u_axis, f.v0, f.v_axis),
                    combine(f.origin, f.u1, f.u_axis, f.v0, f.v_axis),
                    combine(f.origin, f.u0, f.u_axis, f.v1, f.v_axis),
                    combine(f.origin, f.u1, f.u_axis, f.v1, f.v_axis)};
      worst = deviation();
      break;
    }
    if (!solve_spline(pts, sp, smoothing, scale, &s)) return false;
    worst = deviation();
    if (worst <= o.tolerance) break;
    // Before a split, the same spans with a hundredth of the smoothing: the
    // pull at the border of few spans may be all that is off.
    if (smoothing > 0) {
      Spline kept = s;
      if (!solve_spline(pts, sp, smoothing / 100, scale, &s)) return false;
      const double loose = deviation();
      if (loose <= o.tolerance) {
        worst = loose;
        break;
      }
      s = std::move(kept);
    }
    bool split = false;
    for (Axis* a : {&s.u, &s.v})
      if (a->degree == 3 && a->spans < o.max_spans) {
        a->spans = std::min(2 * a->spans, o.max_spans);
        split = true;
      }
    if (split) continue;
    // At the span limit the smoothing gives way, then stops.
    if (smoothing > 1e-6 * o.smoothing && smoothing > 0) {
      smoothing = smoothing > 1e-4 * o.smoothing ? smoothing / 10 : 0;
      continue;
    }
    break;
  }
  to_bezier_grid(s, r);
  r->max_deviation = worst;
  r->within_tolerance = plane || worst <= o.tolerance;
  r->params.clear();
  std::size_t k = 0;
  for (const FitCurve& cv : curves) {
    Params cp;
    for (std::size_t i = 0; i < cv.size(); ++i, ++k) cp.push_back(sp[k]);
    r->params.push_back(std::move(cp));
  }
  return true;
}

bool fit_loop_crosses_itself(const std::vector<std::array<double, 2>>& loop) {
  const std::size_t n = loop.size();
  if (n < 4) return false;
  auto orient = [](const std::array<double, 2>& a, const std::array<double, 2>& b,
                   const std::array<double, 2>& c) {
    const double d = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    return (d > 0) - (d < 0);
  };
  // Segments i and j that share no end and properly cross.
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = loop[i];
    const auto& b = loop[(i + 1) % n];
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      const auto& c = loop[j];
      const auto& d = loop[(j + 1) % n];
      if (std::max(a[0], b[0]) < std::min(c[0], d[0]) || std::max(c[0], d[0]) < std::min(a[0], b[0]) ||
          std::max(a[1], b[1]) < std::min(c[1], d[1]) || std::max(c[1], d[1]) < std::min(a[1], b[1]))
        continue;
      const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
      if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    }
  }
  return false;
}

FitPoint evaluate_fit(const PatchFitResult& r, double u, double v) {
  const int i = std::clamp(static_cast<int>(std::floor(u)), 0, r.patches_u - 1);
  const int j = std::clamp(static_cast<int>(std::floor(v)), 0, r.patches_v - 1);
  const double s = u - i, t = v - j;
  auto bern = [](double x, double* b) {
    const double y = 1 - x;
    b[0] = y * y * y;
    b[1] = 3 * x * y * y;
    b[2] = 3 * x * x * y;
    b[3] = x * x * x;
  };
  double bu[4], bv[4];
  bern(s, bu);
  bern(t, bv);
  const std::size_t row_len = static_cast<std::size_t>(4 * r.patches_u);
  FitPoint p{0, 0, 0};
  for (int b = 0; b < 4; ++b)
    for (int a = 0; a < 4; ++a) {
      const FitPoint& c = r.grid[static_cast<std::size_t>(4 * j + b) * row_len + static_cast<std::size_t>(4 * i + a)];
      for (int k = 0; k < 3; ++k) p[static_cast<std::size_t>(k)] += bu[a] * bv[b] * c[static_cast<std::size_t>(k)];
    }
  return p;
}

void fit_rulings(const FitFrame& f, FitCurve* along_v, FitCurve* along_u) {
  const double um = 0.5 * (f.u0 + f.u1), vm = 0.5 * (f.v0 + f.v1);
  *along_v = {combine(f.origin, um, f.u_axis, f.v0, f.v_axis),
              combine(f.origin, um, f.u_axis, f.v1, f.v_axis)};
  *along_u = {combine(f.origin, f.u0, f.u_axis, vm, f.v_axis),
              combine(f.origin, f.u1, f.u_axis, vm, f.v_axis)};
}

std::vector<int32_t> fit_surface_record(const PatchFitResult& r) {
  std::vector<int32_t> w(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(w.data(), NODE, SURFACE);
  const std::size_t row_len = static_cast<std::size_t>(4 * r.patches_u);
  for (std::size_t row = 0; row < static_cast<std::size_t>(4 * r.patches_v); ++row) {
    std::vector<float> xs;
    for (std::size_t i = 0; i < row_len; ++i)
      for (double x : r.grid[row * row_len + i]) xs.push_back(static_cast<float>(x));
    const std::vector<int32_t> rec = point_list_record(BEZ_CTRL3, CONTROL, xs);
    w.insert(w.end(), rec.begin(), rec.end());
  }
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - w[W_HEADLEN];
  return w;
}

std::vector<int32_t> fit_param_curve_record(const std::vector<std::array<double, 2>>& params,
                                            bool closed) {
  std::vector<float> xs;
  for (const auto& p : params)
    xs.insert(xs.end(), {static_cast<float>(p[1]), static_cast<float>(p[0]), 0.0f});
  return point_list_record(closed ? POLYG3 : POLYL3, PDATA, xs);
}

FitCurve fit_curve_points(const int32_t* rec) {
  FitCurve out;
  const int32_t lt = rec_listtype(rec);
  if (lt != POLYL3 && lt != POLYG3) return out;
  const int n = rec_datalen(rec) / 3;
  const int32_t* d = rec + rec_headlen(rec);
  for (int i = 0; i < n; ++i)
    out.push_back({word_float(d[3 * i]), word_float(d[3 * i + 1]), word_float(d[3 * i + 2])});
  return out;
}
