#include "VDA/convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const std::string& program_of(const VdaContext* c) {
  static const std::string fallback = "vdalib";
  return c ? c->program : fallback;
}

bool in_args(const VdaElement& e, std::size_t i) { return i < e.args.size(); }

bool integer_at(const VdaElement& e, std::size_t i) {
  return in_args(e, i) && e.args[i].kind == VDA_INTEGER;
}

// Reads k real tokens from index i into c; false when one is missing or no real.
bool reals_at(const VdaElement& e, std::size_t i, int k, double* c) {
  if (k < 0 || i + static_cast<std::size_t>(k) > e.args.size()) return false;
  for (int j = 0; j < k; ++j) {
    const VdaToken& t = e.args[i + static_cast<std::size_t>(j)];
    if (!vda_is_real(t)) return false;
    c[j] = t.real;
  }
  return true;
}

// Orders above this are malformed.
constexpr int kMaxOrder = 64;

// Power coefficients of a cubic (or lower) to Bezier control values.
void power_to_bezier(const double* a, int k, double b[4]) {
  double c[4] = {0, 0, 0, 0};
  for (int i = 0; i < k && i < 4; ++i) c[i] = a[i];
  b[0] = c[0];
  b[1] = c[0] + c[1] / 3.0;
  b[2] = c[0] + 2.0 * c[1] / 3.0 + c[2] / 3.0;
  b[3] = c[0] + c[1] + c[2] + c[3];
}

double chord_distance(const double p[3], const double a[3], const double b[3]) {
  double d[3], w[3];
  double dd = 0, wd = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = b[i] - a[i];
    w[i] = p[i] - a[i];
    dd += d[i] * d[i];
    wd += w[i] * d[i];
  }
  const double s = dd > 0 ? std::clamp(wd / dd, 0.0, 1.0) : 0.0;
  double r = 0;
  for (int i = 0; i < 3; ++i) {
    const double e = w[i] - s * d[i];
    r += e * e;
  }
  return std::sqrt(r);
}

struct Segment {
  int k = 0;
  double c[3][kMaxOrder] = {};
  void at(double t, double p[3]) const {
    for (int i = 0; i < 3; ++i) p[i] = vda_horner(c[i], k, t);
  }
};

// Intervals of [a, b] whose curve lies within tol of the chord; their starts
// go to out.
void subdivide(const Segment& s, double a, double b, double tol, int depth,
               std::vector<double>* out) {
  double pa[3], pb[3];
  s.at(a, pa);
  s.at(b, pb);
  bool flat = true;
  if (depth < 16) {
    for (double f : {0.5, 0.25, 0.75}) {
      double p[3];
      s.at(a + f * (b - a), p);
      if (chord_distance(p, pa, pb) > tol) {
        flat = false;
        break;
      }
    }
  }
  if (flat) {
    out->push_back(a);
    return;
  }
  const double m = 0.5 * (a + b);
  subdivide(s, a, m, tol, depth + 1, out);
  subdivide(s, m, b, tol, depth + 1, out);
}

int convert_curve_segment(const VdaElement& e, std::size_t at, const VdaCurveConverter& cv,
                          const VdaContext* ctx) {
  if (!vda_expect_token(ctx, e.name, e.args[at], VDA_INTEGER)) return VDA_CONVERT_SYNTAX;
  Segment s;
  s.k = e.args[at].integer;
  if (s.k < 1 || s.k > kMaxOrder) return VDA_CONVERT_STOPPED;
  for (int i = 0; i < 3; ++i)
    if (!reals_at(e, at + 1 + static_cast<std::size_t>(i * s.k), s.k, s.c[i]))
      return VDA_CONVERT_STOPPED;
  if ((s.k == 3 || s.k == 4) && cv.bezier) {
    double b[3][4];
    for (int i = 0; i < 3; ++i) power_to_bezier(s.c[i], s.k, b[i]);
    return cv.bezier(b[0], b[1], b[2]) ? VDA_CONVERT_OK : VDA_CONVERT_STOPPED;
  }
  if (!cv.point) return VDA_CONVERT_STOPPED;
  std::vector<double> ts;
  if (cv.mode == 1) {
    const int c = cv.points_per_order > 0 ? cv.points_per_order : 2;
    const int n = (s.k - 1) * c + 2;
    for (int i = 0; i < n; ++i) ts.push_back(static_cast<double>(i) / (n - 1));
  } else if (cv.mode == 2) {
    subdivide(s, 0.0, 1.0, cv.tolerance > 0 ? cv.tolerance : 0.1, 0, &ts);
    ts.push_back(1.0);
  } else {
    return VDA_CONVERT_STOPPED;
  }
  for (double t : ts) {
    double p[3];
    s.at(t, p);
    if (!cv.point(t, p[0], p[1], p[2])) return VDA_CONVERT_STOPPED;
  }
  return VDA_CONVERT_OK;
}

// ---- Faces ----------------------------------------------------------------------

// Samples the part [t0, t1] (local parameters) of the CONS segment at `at`.
int sample_trim_segment(const VdaElement& cons, std::size_t at, double t0, double t1,
                        bool include_end, int per_order, std::vector<double>* uv) {
  if (!integer_at(cons, at)) return VDA_CONVERT_SYNTAX;
  const int k = cons.args[at].integer;
  if (k < 1 || k > kMaxOrder) return VDA_CONVERT_STOPPED;
  double u[kMaxOrder], v[kMaxOrder];
  if (!reals_at(cons, at + 1, k, u) || !reals_at(cons, at + 1 + static_cast<std::size_t>(k), k, v))
    return VDA_CONVERT_STOPPED;
  const int c = per_order > 0 ? per_order : 4;
  int steps = k == 1 ? 1 : c * (k - 2);
  if (steps <= 0) steps = 1;
  const double h = (t1 - t0) / steps;
  for (int i = 0; i < steps; ++i) {
    const double t = t0 + i * h;
    uv->push_back(vda_horner(u, k, t));
    uv->push_back(vda_horner(v, k, t));
  }
  if (include_end) {
    uv->push_back(vda_horner(u, k, t1));
    uv->push_back(vda_horner(v, k, t1));
  }
  return VDA_CONVERT_OK;
}

void cons_failure(const VdaContext* ctx, const std::string& face, const std::string& cons) {
  const std::string& p = program_of(ctx);
  vda_report(ctx, p + ": conversion of FACE " + face + " cannot be done properly\n");
  vda_report(ctx, p + ": CONS element " + cons + " contained syntax errors\n");
}

int convert_face_curve(const std::string& surface, const VdaTrimConverter& cv,
                       const std::string& face, const VdaToken* refs, const VdaNameTable& names,
                       const VdaContext* ctx) {
  if (!vda_expect_token(ctx, face, refs[0], VDA_STRING)) return VDA_CONVERT_SYNTAX;
  const VdaNameEntry* entry = names.find_token(refs[0]);
  VdaElement* cons = entry ? entry->element : nullptr;
  std::string cons_surface;
  if (!cons || cons->keyword != VDA_CONS || cons->args.size() < 6 ||
      !vda_token_text(cons->args[0], &cons_surface) || cons->args[1].kind != VDA_STRING ||
      cons->args[4].kind != VDA_INTEGER) {
    cons_failure(ctx, face, cons ? cons->name : std::string("?unknown?"));
    return VDA_CONVERT_SYNTAX;
  }
  if (!vda_expect_token(ctx, face, refs[1], VDA_REAL) ||
      !vda_expect_token(ctx, face, refs[2], VDA_REAL))
    return VDA_CONVERT_SYNTAX;
  const double s1 = refs[1].real, s2 = refs[2].real;
  const std::string& p = program_of(ctx);
  if (cons_surface != surface) {
    vda_report(ctx, p + "(WARNING): FACE " + face + " is associated to surface " + surface + "\n");
    vda_report(ctx, p + "(WARNING): whereas the CONS " + cons->name + " is associated to " +
                        cons_surface + "\n");
    cons->args[0].kind = VDA_STRING;
    cons->args[0].text = surface;
  }
  const int n = cons->args[4].integer;
  if (n < 1 || !in_args(*cons, 5 + static_cast<std::size_t>(n))) {
    cons_failure(ctx, face, cons->name);
    return VDA_CONVERT_SYNTAX;
  }
  const VdaToken& first = cons->args[5];
  const VdaToken& last = cons->args[5 + static_cast<std::size_t>(n)];
  if (!vda_is_real(first) || !vda_is_real(last)) return VDA_CONVERT_SYNTAX;
  const double lo = first.real, hi = last.real;
  if (std::max(s1, s2) < std::min(lo, hi) || std::min(s1, s2) > std::max(lo, hi)) {
    vda_report(ctx, p + "(WARNING): the domains of FACE " + face + " and CONS " + cons->name +
                        " do not overlap\n");
    vda_report(ctx, p + "(WARNING): (ignoring FACE data; is this an ALIAS file?)\n");
  }
  std::vector<double> uv;
  std::size_t order_at = 6 + static_cast<std::size_t>(n);
  for (int j = 0; j < n; ++j) {
    const VdaToken& ta = cons->args[5 + static_cast<std::size_t>(j)];
    const VdaToken& tb = cons->args[6 + static_cast<std::size_t>(j)];
    if (!vda_is_real(ta) || !vda_is_real(tb)) return VDA_CONVERT_SYNTAX;
    const double a = ta.real, b = tb.real;
    if (!integer_at(*cons, order_at)) return VDA_CONVERT_SYNTAX;
    const int k = cons->args[order_at].integer;
    if (k < 1 || k > kMaxOrder) return VDA_CONVERT_STOPPED;
    const bool last_segment = j == n - 1;
    const bool inside = a >= lo && b <= hi;
    const bool holds = (a <= lo && lo <= b) || (a <= hi && hi <= b);
    if ((inside || holds) && b - a >= 0x1p-52) {
      const double from = std::max(a, lo), to = std::min(b, hi);
      const int r = sample_trim_segment(*cons, order_at, (from - a) / (b - a), (to - a) / (b - a),
                                        to == hi || last_segment, cv.points_per_order, &uv);
      if (r) return r;
    }
    order_at += 2 * static_cast<std::size_t>(k) + 1;
  }
  const std::size_t count = uv.size() / 2;
  if (s1 > s2) {
    for (std::size_t i = 0; i < count / 2; ++i) {
      std::swap(uv[2 * i], uv[2 * (count - 1 - i)]);
      std::swap(uv[2 * i + 1], uv[2 * (count - 1 - i) + 1]);
    }
  }
  if (!cv.add_points) return VDA_CONVERT_STOPPED;
  if (count > 1 && !cv.add_points(static_cast<int>(count - 1), uv.data())) return VDA_CONVERT_STOPPED;
  return VDA_CONVERT_OK;
}

}  // namespace

double vda_horner(const double* c, int k, double t) {
  double r = 0;
  for (int i = k - 1; i >= 0; --i) r = r * t + c[i];
  return r;
}

int vda_convert_curve(VdaElement& e, const VdaCurveConverter& cv, const VdaContext* ctx) {
  if (e.args.empty() || !vda_expect_token(ctx, e.name, e.args[0], VDA_INTEGER))
    return VDA_CONVERT_SYNTAX;
  const int n = e.args[0].integer;
  if (n < 0 || !in_args(e, 1 + static_cast<std::size_t>(n))) return VDA_CONVERT_SYNTAX;
  if (cv.begin_curve && !cv.begin_curve(e.name, n, &e.args[1])) return VDA_CONVERT_STOPPED;
  std::size_t at = 2 + static_cast<std::size_t>(n);
  for (int i = 0; i < n; ++i) {
    if (!integer_at(e, at)) {
      if (in_args(e, at)) vda_expect_token(ctx, e.name, e.args[at], VDA_INTEGER);
      return VDA_CONVERT_SYNTAX;
    }
    const int k = e.args[at].integer;
    const int verdict = cv.begin_segment ? cv.begin_segment(k, &e.args[at]) : 2;
    if (verdict == 0) return VDA_CONVERT_STOPPED;
    if (verdict == 2) {
      const int r = convert_curve_segment(e, at, cv, ctx);
      if (r) return r;
    }
    if (cv.end_segment && !cv.end_segment()) return VDA_CONVERT_STOPPED;
    if (k < 0) return VDA_CONVERT_STOPPED;
    at += 3 * static_cast<std::size_t>(k) + 1;
  }
  if (!cv.end_curve) return VDA_CONVERT_OK;
  return cv.end_curve() ? VDA_CONVERT_OK : VDA_CONVERT_STOPPED;
}

int vda_convert_face(VdaElement& face, const VdaNameTable& names, const VdaTrimConverter& cv,
                     const VdaContext* ctx) {
  std::string surface;
  if (face.args.size() < 2 || !vda_token_text(face.args[0], &surface)) return VDA_CONVERT_SYNTAX;
  if (!vda_expect_token(ctx, face.name, face.args[1], VDA_INTEGER)) return VDA_CONVERT_SYNTAX;
  const int m = face.args[1].integer;
  std::size_t at = 2;
  for (int loop = 0; loop < m; ++loop) {
    if (!integer_at(face, at)) return VDA_CONVERT_SYNTAX;
    const int c = face.args[at].integer;
    if (c < 0 || at + 1 + 3 * static_cast<std::size_t>(c) > face.args.size())
      return VDA_CONVERT_SYNTAX;
    ++at;
    if (cv.begin_loop && !cv.begin_loop()) return VDA_CONVERT_STOPPED;
    for (int i = 0; i < c; ++i, at += 3) {
      const int r = convert_face_curve(surface, cv, face.name, &face.args[at], names, ctx);
      if (r) return r;
    }
    if (cv.end_loop && !cv.end_loop()) return VDA_CONVERT_STOPPED;
  }
  return VDA_CONVERT_OK;
}

int vda_surf_layout(const VdaElement& e, int* nps_out, int* npt_out, int* ds_out, int* dt_out) {
  if (!integer_at(e, 0) || !integer_at(e, 1)) return 0;
  const int nps = e.args[0].integer, npt = e.args[1].integer;
  if (nps < 1 || npt < 1) return 0;
  std::size_t at = 2 + static_cast<std::size_t>(nps) + 1 + static_cast<std::size_t>(npt) + 1;
  if (at > e.args.size()) return 0;
  for (std::size_t i = 2; i < at; ++i)
    if (!vda_is_real(e.args[i])) return 0;
  int ds = 0, dt = 0;
  const std::size_t patches = static_cast<std::size_t>(nps) * static_cast<std::size_t>(npt);
  for (std::size_t p = 0; p < patches; ++p) {
    if (!integer_at(e, at) || !integer_at(e, at + 1)) return 0;
    const int ku = e.args[at].integer, kv = e.args[at + 1].integer;
    if (ku < 1 || kv < 1 || ku > kMaxOrder || kv > kMaxOrder) return 0;
    const std::size_t n = 3 * static_cast<std::size_t>(ku) * static_cast<std::size_t>(kv);
    if (at + 2 + n > e.args.size()) return 0;
    ds = std::max(ds, ku - 1);
    dt = std::max(dt, kv - 1);
    at += n + 2;
  }
  if (nps_out) *nps_out = nps;
  if (npt_out) *npt_out = npt;
  if (ds_out) *ds_out = ds;
  if (dt_out) *dt_out = dt;
  return 1;
}

bool vda_surf_data(VdaElement& e, VdaSurfaceData* out) {
  VdaSurfaceData d;
  if (!vda_surf_layout(e, &d.nps, &d.npt, &d.degree_s, &d.degree_t)) return false;
  std::size_t at = 2;
  for (int i = 0; i <= d.nps; ++i) d.s.push_back(e.args[at++].real);
  for (int i = 0; i <= d.npt; ++i) d.t.push_back(e.args[at++].real);
  const std::size_t patches = static_cast<std::size_t>(d.nps) * static_cast<std::size_t>(d.npt);
  for (std::size_t p = 0; p < patches; ++p) {
    VdaPatch patch;
    patch.ku = e.args[at].integer;
    patch.kv = e.args[at + 1].integer;
    at += 2;
    const std::size_t n = 3 * static_cast<std::size_t>(patch.ku) * static_cast<std::size_t>(patch.kv);
    patch.coefficients.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const VdaToken& t = e.args[at + i];
      if (!vda_is_real(t)) return false;
      patch.coefficients[i] = t.real;
    }
    at += n;
    d.patches.push_back(std::move(patch));
  }
  e.args.clear();
  e.args.shrink_to_fit();
  *out = std::move(d);
  return true;
}
