// Curve flattening by chordal deviation.
#include "util/flatten.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "util/bezier.h"
#include "util/poly.h"
#include "util/roots.h"

namespace {

constexpr double kDegenerate = 0x1p-107;
constexpr double kSplitDistinct = 0x1p-54;

struct FlattenState {
  bool ready = false;
  double start[4] = {}, end[4] = {}, chord[4] = {}, maxdev[4] = {};
  double length2 = 0;
  double tol2 = 0;
  FlattenSegmentCallback on_segment = nullptr;
  void* user = nullptr;
  int type = 0;
  int mode = 0;
  int collect_all = 0;
  int flat = 0;
  double largest = 0;
  double parameter = 0;
  // The deviation quotient q and D = x'·q of the running exact test.
  RealArray q[4] = {};
  ComponentCurves q_group{};
};
FlattenState g;

bool present(const RealArray* p) { return p && p->data && p->length; }
double coordinate(const ComponentCurves* c, int i, double t) { return present(c->c[i]) ? poly_eval(c->c[i], t) : 0.0; }

// Four curve headers that free themselves.
struct Group {
  RealArray headers[4];
  ComponentCurves set;
  Group() { init_component_curves(&set, headers); }
  ~Group() { free_component_curves(&set); }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

// The chord of the frame, kept by value so that children do not disturb it.
struct Chord {
  double start[4], end[4];
};

void set_chord(const double s[3], const double e[3]) {
  for (int i = 0; i < 3; ++i) {
    g.start[i] = s[i];
    g.end[i] = e[i];
    g.chord[i] = e[i] - s[i];
  }
  g.start[3] = g.end[3] = g.chord[3] = 0;
  g.length2 = g.chord[0] * g.chord[0] + g.chord[1] * g.chord[1] + g.chord[2] * g.chord[2];
}

Chord saved_chord() {
  Chord c;
  std::memcpy(c.start, g.start, sizeof c.start);
  std::memcpy(c.end, g.end, sizeof c.end);
  return c;
}

bool chord_from_curve(const ComponentCurves* curve) {
  double s[3], e[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = present(curve->c[i]) ? curve->c[i]->data[0] : 0.0;
    e[i] = coordinate(curve, i, 1.0);
  }
  set_chord(s, e);
  return g.length2 <= kDegenerate;
}

bool chord_from_control(const ComponentCurves* control) {
  const std::size_t n = present(control->c[0]) ? control->c[0]->length : 0;
  double s[3] = {0, 0, 0}, e[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    if (present(control->c[i]) && n) {
      s[i] = control->c[i]->data[0];
      e[i] = control->c[i]->data[std::min<std::size_t>(n, control->c[i]->length) - 1];
    }
  set_chord(s, e);
  return g.length2 <= kDegenerate;
}

double control_value(const ComponentCurves* control, int i, std::size_t k) {
  return present(control->c[i]) && k < control->c[i]->length ? control->c[i]->data[k] : 0.0;
}

double polygon_deviation(const ComponentCurves* control) {
  const std::size_t n = present(control->c[0]) ? control->c[0]->length : 0;
  if (n < 2) return -DBL_MAX;
  double best = 0;
  for (std::size_t k = 1; k + 1 < n; ++k) {
    double p[3], step = 0;
    for (int i = 0; i < 3; ++i) {
      p[i] = control_value(control, i, k);
      step += std::fabs(p[i] - control_value(control, i, k - 1));
    }
    if (step < 1e-7) continue;
    double o = 0;
    for (int i = 0; i < 3; ++i) o += (p[i] - g.start[i]) * g.chord[i];
    double foot[3];
    for (int i = 0; i < 3; ++i) {
      if (o < 0 || g.length2 == 0) {
        foot[i] = g.start[i];
      } else if (o / g.length2 >= 1) {
        foot[i] = g.end[i];
      } else {
        foot[i] = g.start[i] + (o / g.length2) * g.chord[i];
      }
    }
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (p[i] - foot[i]) * (p[i] - foot[i]);
    if (d > best) {
      best = d;
      for (int i = 0; i < 3; ++i) g.maxdev[i] = p[i] - foot[i];
      g.maxdev[3] = 0;
    }
  }
  return best;
}

void report(int kind, double t0, double t1, const Chord& c, double parameter, double deviation, const double* vector,
            UtilTrap* trap) {
  const double interval[2] = {t0, t1};
  g.on_segment(g.user, kind, interval, c.start, c.end, parameter, deviation, vector, trap);
}

// Parameter intervals that can no longer be halved end the subdivision.
bool halvable(double t0, double t1) {
  const double m = 0.5 * (t0 + t1);
  return m > t0 && m < t1;
}

void deviation_quotient(const ComponentCurves* curve, UtilTrap* trap) {
  AutoRealArray d[3], r, p;
  std::size_t n = 1;
  for (int i = 0; i < 3; ++i) {
    const std::size_t len = present(curve->c[i]) ? curve->c[i]->length : 0;
    poly_init(&d[i], std::max<std::size_t>(len > 1 ? len - 1 : 1, 1), trap);
    for (std::size_t k = 1; k < len; ++k) d[i].data[k - 1] = curve->c[i]->data[k];
    n = std::max<std::size_t>(n, d[i].length);
  }
  poly_init(&r, n, trap);
  for (int i = 0; i < 3; ++i)
    for (std::size_t k = 0; k < d[i].length; ++k) r.data[k] += d[i].data[k] * g.chord[i] / g.length2;
  for (int i = 0; i < 3; ++i) {
    poly_init(&p, n, trap);
    for (std::size_t k = 0; k < n; ++k) p.data[k] = (k < d[i].length ? d[i].data[k] : 0.0) - g.chord[i] * r.data[k];
    if (p.length > 1) {
      poly_divide_x_minus_1(&p, &g.q[i], -1, trap);
    } else {
      poly_init(&g.q[i], 1, trap);
    }
    poly_trim(&g.q[i], trap);
  }
  destroy_real_vector(&g.q[3]);
}

int root_probe(void* user, double x, UtilTrap*) {
  if (x < 0 || x > 1) return 1;
  *static_cast<int*>(user) = 1;
  double v[3], a = 0;
  for (int i = 0; i < 3; ++i) {
    v[i] = x * (x - 1) * poly_eval(&g.q[i], x);
    a += v[i] * v[i];
  }
  if (a > g.largest) {
    for (int i = 0; i < 3; ++i) g.maxdev[i] = v[i];
    g.maxdev[3] = 0;
    g.largest = a;
    g.parameter = x;
  }
  if (a < g.tol2) return 1;
  g.flat = 0;
  return g.collect_all ? 1 : 0;
}

bool fallback_test(const ComponentCurves* derivative, RealArray* d, int* found, UtilTrap* trap) {
  double total = 0;
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    for (std::size_t k = 0; k < g.q[i].length; ++k) s += std::fabs(g.q[i].data[k]);
    total += s * s;
  }
  if (total <= g.tol2) return true;
  int zeroed = 0;
  for (int i = 0; i < 3; ++i) zeroed = flatten_zero_small(&g.q[i], zeroed);
  dot_component_curves(derivative, &g.q_group, d, trap);
  zeroed = flatten_zero_small(d, zeroed);
  if (zeroed) {
    g.flat = 1;
    if (!poly_roots_unit_interval(d, 0, root_probe, found, &g.flat, trap)) return false;
    if (*found) return true;
  }
  util_raise(trap, FLATTEN_NO_ROOTS);
}

int flatten_polynomial(const ComponentCurves* curve, double t0, double t1, UtilTrap* trap) {
  const double m = 0.5 * (t0 + t1);
  return util_cleanup_frame([&]() -> int {
    const bool degenerate = chord_from_curve(curve);
    const Chord chord = saved_chord();
    if (!degenerate) {
      Group derivative;
      AutoRealArray d;
      deviation_quotient(curve, trap);
      derive_component_curves(curve, &derivative.set, trap);
      dot_component_curves(&derivative.set, &g.q_group, &d, trap);
      g.largest = -DBL_MAX;
      g.flat = 1;
      int found = 0;
      if (poly_roots_unit_interval(&d, 0, root_probe, &found, &g.flat, trap)) {
        if (found || fallback_test(&derivative.set, &d, &found, trap)) {
          report(FLATTEN_SEGMENT_OK, t0, t1, chord, g.parameter, g.largest, g.maxdev, trap);
          return 1;
        }
      }
    }
    if (degenerate && !(t0 == 0 && t1 == 1)) return 0;
    if (!halvable(t0, t1)) {
      report(FLATTEN_SEGMENT_TOO_SMALL, t0, t1, chord, -1, -1, nullptr, trap);
      return 1;
    }
    const double l = g.parameter;
    if (g.mode && !degenerate && std::fabs(l - m) > kSplitDistinct && l > 0 && l < 1) {
      const double s = t0 + l * (t1 - t0);
      Group left, right;
      substitute_curve_parameter(curve, 0, l, &left.set, trap);
      substitute_curve_parameter(curve, l, 1 - l, &right.set, trap);
      flatten_polynomial(&left.set, t0, s, trap);
      flatten_polynomial(&right.set, s, t1, trap);
      return 1;
    }
    Group half;
    if (!scale_curve_parameter_pow2(curve, -1, &half.set, trap)) {
      report(FLATTEN_SEGMENT_TOO_SMALL, t0, t1, chord, -1, -1, nullptr, trap);
      return 1;
    }
    if (flatten_polynomial(&half.set, t0, m, trap) == 1) {
      shift_curve_parameter(&half.set, 1, &half.set, trap);
      flatten_polynomial(&half.set, m, t1, trap);
      return 1;
    }
    report(FLATTEN_SEGMENT_DEGENERATED, t0, t1, chord, 0, 0, nullptr, trap);
    return 1;
  });
}

void flatten_bezier(const ComponentCurves* control, double t0, double t1, UtilTrap* trap) {
  const bool degenerate = chord_from_control(control);
  const Chord chord = saved_chord();
  const double d = polygon_deviation(control);
  if (d < g.tol2) {
    report(degenerate ? FLATTEN_SEGMENT_DEGENERATED : FLATTEN_SEGMENT_OK, t0, t1, chord, -1, d, g.maxdev, trap);
    return;
  }
  if (!halvable(t0, t1)) {
    report(FLATTEN_SEGMENT_TOO_SMALL, t0, t1, chord, -1, d, g.maxdev, trap);
    return;
  }
  const double m = 0.5 * (t0 + t1);
  Group left, right;
  RealArray* src[4] = {control->c[0], control->c[1], control->c[2], control->c[3]};
  if (split_bezier_curve_half_xyzw(src, left.set.c, right.set.c) != UTIL_OK)
    util_raise(trap, util_code(UTIL_MODULE_FLATTEN, UTIL_CODE_NO_MEMORY));
  flatten_bezier(&left.set, t0, m, trap);
  flatten_bezier(&right.set, m, t1, trap);
}

void flatten_combined(const ComponentCurves* control, const ComponentCurves* curve, double t0, double t1,
                      UtilTrap* trap) {
  const bool degenerate = chord_from_curve(curve);
  const Chord chord = saved_chord();
  const double d = polygon_deviation(control);
  if (d < g.tol2) {
    report(degenerate ? FLATTEN_SEGMENT_DEGENERATED : FLATTEN_SEGMENT_OK, t0, t1, chord, -1, d, g.maxdev, trap);
    return;
  }
  if (!degenerate && d < 100 * g.tol2) {
    flatten_polynomial(curve, t0, t1, trap);
    return;
  }
  if (!halvable(t0, t1)) {
    report(FLATTEN_SEGMENT_TOO_SMALL, t0, t1, chord, -1, d, g.maxdev, trap);
    return;
  }
  util_cleanup_frame([&] {
    const double m = 0.5 * (t0 + t1);
    Group half, left, right;
    if (!scale_curve_parameter_pow2(curve, -1, &half.set, trap)) {
      report(FLATTEN_SEGMENT_TOO_SMALL, t0, t1, chord, -1, -1, nullptr, trap);
      return;
    }
    RealArray* src[4] = {control->c[0], control->c[1], control->c[2], control->c[3]};
    if (split_bezier_curve_half_xyzw(src, left.set.c, right.set.c) != UTIL_OK)
      util_raise(trap, util_code(UTIL_MODULE_FLATTEN, UTIL_CODE_NO_MEMORY));
    flatten_combined(&left.set, &half.set, t0, m, trap);
    shift_curve_parameter(&half.set, 1, &half.set, trap);
    flatten_combined(&right.set, &half.set, m, t1, trap);
  });
}

}  // namespace

void flatten_init(UtilTrap*) {
  if (g.ready) return;
  for (int i = 0; i < 4; ++i) {
    g.q[i] = RealArray{};
    g.q_group.c[i] = &g.q[i];
  }
  g.ready = true;
}

void reset_flatten_state() {
  for (RealArray& q : g.q) destroy_real_vector(&q);
  g = FlattenState{};
}

int flatten_zero_small(RealArray* p, int flag) {
  int zeroed = flag == 1 ? 1 : 0;
  double b = g.tol2 * 1e-6;
  for (std::size_t i = 0; p && p->data && i < p->length; ++i, b *= 0.1)
    if (p->data[i] != 0 && std::fabs(p->data[i]) < b) {
      p->data[i] = 0;
      zeroed = 1;
    }
  return zeroed;
}

int flatten_curve(const ComponentCurves* curve, FlattenSegmentCallback on_segment, void* user, double tolerance,
                  int type, int mode, UtilTrap* trap) {
  flatten_init(trap);
  if (!(tolerance > 0) || !on_segment || !curve) {
    if (trap) util_raise(trap, FLATTEN_BAD_HEIGHT);
    return 0;
  }
  g.on_segment = on_segment;
  g.user = user;
  g.tol2 = tolerance * tolerance;
  g.type = type;
  if (mode == 3) mode = type == 2 ? 1 : 2;
  g.mode = mode;
  if (mode == 0 || mode == 1) g.collect_all = 0;
  if (mode == 2) g.collect_all = 1;
  if (type < 0 || type > 2) return mode;
  uint32_t code = 0;
  int result = 1;
  try {
    if (type == 2) {
      result = flatten_polynomial(curve, 0, 1, trap);
    } else {
      util_cleanup_frame([&] {
        // Control polygons need one degree for all coordinates.
        Group padded, control;
        std::size_t n = 0;
        for (int i = 0; i < 4; ++i)
          if (present(curve->c[i])) n = std::max<std::size_t>(n, curve->c[i]->length);
        for (int i = 0; i < 4; ++i)
          if (present(curve->c[i])) {
            poly_copy(curve->c[i], padded.set.c[i], trap);
            poly_resize_keep(padded.set.c[i], n, trap);
          }
        curve = &padded.set;
        RealArray* src[4] = {curve->c[0], curve->c[1], curve->c[2], curve->c[3]};
        if (power_to_bernstein_xyzw(src, control.set.c) != UTIL_OK)
          util_raise(trap, util_code(UTIL_MODULE_FLATTEN, UTIL_CODE_NO_MEMORY));
        if (type == 1) {
          flatten_combined(&control.set, curve, 0, 1, trap);
        } else {
          flatten_bezier(&control.set, 0, 1, trap);
        }
      });
    }
  } catch (const UtilError& e) {
    code = e.code();
  }
  if (code && code != UTIL_CODE_FRAME_EXIT && trap) util_raise(trap, code | UTIL_CODE_FRAME_PASSED);
  return result;
}
