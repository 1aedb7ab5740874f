#include "surfaces/kernel/uv_bezier_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/planar_vector.h"

namespace {

struct Sample {
  double q[2];
  double t;
  double h[4];
};

// The cubic Hermite weights at t: the two ends, then the two tangents.
void hermite_weights(double t, double* h) {
  h[1] = t * t * (3 - 2 * t);
  h[0] = 1 - h[1];
  h[2] = t * (1 - t) * (1 - t);
  h[3] = t * t * (t - 1);
}

void weights(Sample& s, double t) {
  s.t = t;
  hermite_weights(t, s.h);
}

// One Hermite cubic from p to p1 with unit tangents m, o and lengths a, b.
struct Hermite {
  const double *p, *p1, *m, *o;
  double a = 0, b = 0;

  void at(double t, double* out) const {
    double h[4];
    hermite_weights(t, h);
    for (int c = 0; c < 2; ++c) out[c] = h[0] * p[c] + h[1] * p1[c] + h[2] * a * m[c] + h[3] * b * o[c];
  }
  void derivative(double t, double* out) const {
    const double g0 = 6 * t * (t - 1), g1 = 6 * t * (1 - t), g2 = 1 - 4 * t + 3 * t * t, g3 = t * (3 * t - 2);
    for (int c = 0; c < 2; ++c) out[c] = g0 * p[c] + g1 * p1[c] + g2 * a * m[c] + g3 * b * o[c];
  }
  // Least-squares a, b over the samples; false when the system is singular.
  bool solve(const Sample* s, int count) {
    double s22 = 0, s23 = 0, s33 = 0, f = 0, g = 0;
    const double mp = dvec2_dot(m, p), mp1 = dvec2_dot(m, p1);
    const double op = dvec2_dot(o, p), op1 = dvec2_dot(o, p1);
    for (int i = 0; i < count; ++i) {
      const double* h = s[i].h;
      s22 += h[2] * h[2];
      s23 += h[2] * h[3];
      s33 += h[3] * h[3];
      f += dvec2_dot(s[i].q, m) * h[2] - mp * h[2] * h[0] - mp1 * h[2] * h[1];
      g += dvec2_dot(s[i].q, o) * h[3] - op * h[3] * h[0] - op1 * h[3] * h[1];
    }
    s23 *= dvec2_dot(m, o);
    const double det = s22 * s33 - s23 * s23;
    if (!(det > 0)) return false;
    a = (s33 * f - s23 * g) / det;
    b = (s22 * g - s23 * f) / det;
    return true;
  }
};

struct Segment {
  double p[3][2];
};

}  // namespace

void fit_uv_bezier_chain(KernelSurface*, double pos_tol, double tan_tol, double* points, int first, int last,
                         int, UvFitChain* chain) {
  const int n = last - first + 1;
  auto Q = [&](int k) { return points + 6 * (first + k); };
  auto T = [&](int k) { return points + 6 * (first + k) + 2; };
  for (int k = 0; k < n; ++k) {
    double* t = T(k);
    const double len = std::hypot(t[0], t[1]);
    t[0] /= len;
    t[1] /= len;
  }
  std::vector<Segment> span(n > 1 ? n - 1 : 0);
  std::vector<double> chord(n, 0.0), r(n, 1.0), tk(n, 0.0);
  std::vector<Sample> samples(3 * n);
  for (int k = 0; k < n; ++k) {
    samples[3 * k].q[0] = Q(k)[0];
    samples[3 * k].q[1] = Q(k)[1];
  }
  for (int k = 0; k + 1 < n; ++k) {
    const double* m = T(k);
    const double* o = T(k + 1);
    const double d[2] = {Q(k + 1)[0] - Q(k)[0], Q(k + 1)[1] - Q(k)[1]};
    const double c = dvec2_dot(m, o);
    Hermite h{Q(k), Q(k + 1), m, o};
    h.a = (6 * dvec2_dot(m, d) - 3 * c * dvec2_dot(o, d)) / (4 - c * c);
    h.b = (6 * dvec2_dot(o, d) - 3 * c * dvec2_dot(m, d)) / (4 - c * c);
    for (int cc = 0; cc < 2; ++cc) {
      span[k].p[0][cc] = Q(k)[cc] + h.a / 3 * m[cc];
      span[k].p[1][cc] = Q(k + 1)[cc] - h.b / 3 * o[cc];
      span[k].p[2][cc] = Q(k + 1)[cc];
    }
    chord[k] = std::hypot(d[0], d[1]);
    h.at(0.25, samples[3 * k + 1].q);
    h.at(0.75, samples[3 * k + 2].q);
  }
  for (int i = 0; i + 2 < n; ++i) {
    Hermite h{Q(i), Q(i + 2), T(i), T(i + 2)};
    double tau = chord[i] / (chord[i] + chord[i + 1]);
    Sample* s = &samples[3 * i + 2];
    for (int iter = 0; iter < 4; ++iter) {
      weights(s[0], 0.75 * tau);
      weights(s[1], tau);
      weights(s[2], 0.75 * tau + 0.25);
      if (!h.solve(s, 3)) break;
      double hp[2], dh[2], e[2];
      h.at(tau, hp);
      h.derivative(tau, dh);
      e[0] = Q(i + 1)[0] - hp[0], e[1] = Q(i + 1)[1] - hp[1];
      const double dd = dvec2_dot(dh, dh);
      if (!(dd > 0)) break;
      const double next = tau + dvec2_dot(e, dh) / dd;
      if (next < 0 || next > 1) break;
      h.at(next, hp);
      const double e2[2] = {Q(i + 1)[0] - hp[0], Q(i + 1)[1] - hp[1]};
      if (dvec2_dot(e2, e2) >= dvec2_dot(e, e)) break;
      tau = next;
    }
    r[i] = (1 - tau) / tau;
  }

  // Trial of one cubic from Q[R] to Q[e].
  Segment trial_seg{};
  auto trial = [&](int R, int e) {
    tk[R] = 0;
    double step = 1;
    for (int k = R + 1; k <= e; ++k) {
      tk[k] = tk[k - 1] + step;
      step *= r[k - 1];
    }
    for (int k = R + 1; k <= e; ++k) tk[k] /= tk[e];
    for (int k = R; k < e; ++k) {
      weights(samples[3 * k], tk[k]);
      weights(samples[3 * k + 1], 0.75 * tk[k] + 0.25 * tk[k + 1]);
      weights(samples[3 * k + 2], 0.25 * tk[k] + 0.75 * tk[k + 1]);
    }
    Hermite h{Q(R), Q(e), T(R), T(e)};
    if (!h.solve(&samples[3 * R + 2], 3 * e - 2 - (3 * R + 2) + 1)) return false;
    for (int k = R + 1; k < e; ++k) {
      double hp[2], dh[2];
      h.at(tk[k], hp);
      h.derivative(tk[k], dh);
      const double len = std::hypot(dh[0], dh[1]);
      const double pe[2] = {hp[0] - Q(k)[0], hp[1] - Q(k)[1]};
      if (dvec2_dot(pe, pe) > pos_tol * pos_tol || !(len > 0)) return false;
      const double te[2] = {T(k)[0] - dh[0] / len, T(k)[1] - dh[1] / len};
      if (dvec2_dot(te, te) > tan_tol * tan_tol) return false;
    }
    for (int c = 0; c < 2; ++c) {
      trial_seg.p[0][c] = Q(R)[c] + h.a / 3 * T(R)[c];
      trial_seg.p[1][c] = Q(e)[c] - h.b / 3 * T(e)[c];
      trial_seg.p[2][c] = Q(e)[c];
    }
    return true;
  };

  UvFitSegment* head = nullptr;
  UvFitSegment* tail = nullptr;
  int added = 0;
  for (int R = 0, L = n - 1; R < L;) {
    int e = R + 1;
    Segment best{};
    int best_e = R + 1;
    if (R + 1 < L) {
      e = R + 2;
      int bad = 0, good = 0;
      for (;;) {
        if (trial(R, e)) {
          best = trial_seg, best_e = e;
          if (e >= L) break;
          e = std::min(2 * e - R, L);
          continue;
        }
        bad = e - R;
        good = bad / 2;
        while (bad - good > 1) {
          const int mid = (bad + good) / 2;
          if (trial(R, R + mid)) {
            good = mid;
            best = trial_seg, best_e = R + mid;
          } else {
            bad = mid;
          }
        }
        e = R + good;
        break;
      }
      // The segment must be one that passed its trial.
      if (e > R + 1 && best_e != e) {
        if (trial(R, e))
          best = trial_seg, best_e = e;
        else
          e = best_e;
      }
    }
    auto* seg = static_cast<UvFitSegment*>(kernel_calloc(1, sizeof(UvFitSegment)));
    const Segment& s = e == R + 1 ? span[R] : best;
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 2; ++c) seg->p[j][c] = s.p[j][c];
    if (tail)
      tail->next = seg;
    else
      head = seg;
    tail = seg;
    ++added;
    R = e;
  }
  if (!chain->first) {
    chain->start[0] = Q(0)[0];
    chain->start[1] = Q(0)[1];
    chain->first = head;
  } else if (head) {
    chain->last->next = head;
  }
  if (tail) chain->last = tail;
  chain->count += added;
}
