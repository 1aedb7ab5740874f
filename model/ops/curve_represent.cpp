#include "model/ops/curve_represent.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/bezier_fit.h"
#include "curves/bezier_subdivide.h"
#include "curves/contours.h"
#include "curves/curve_refine.h"
#include "curves/curve_smoothing.h"
#include "curves/polyline_reduce.h"
#include "curves/polyline_thin.h"
#include "model/ops/curve_op_hooks.h"
#include "model/ops/curve_records.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/curve_sets.h"

namespace {

constexpr int32_t kMsgNoMemory = 42;
constexpr int32_t kMsgNotCurve = 114;
constexpr int32_t kMsgWrongLevel = 252;
constexpr int32_t kMsgMethodNotForForm = 3732;
constexpr std::size_t kWordsPerPlainPoint = 60;
constexpr float kBezierCornerAngle = 175.0f;

using Pts = std::vector<Vec3>;

int level_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

Pts points_of(const int32_t* c) {
  const int d = curve_dim(rec_listtype(c));
  Pts out;
  if (!d) return out;
  const int32_t* w = c + rec_headlen(c);
  const int n = rec_datalen(c) / d;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    out.push_back({word_float(w[d * i]), word_float(w[d * i + 1]), d == 3 ? word_float(w[d * i + 2]) : 0.0});
  return out;
}

bool same_point(const Vec3& a, const Vec3& b, int dim) {
  const float p[3] = {float(a.x), float(a.y), float(a.z)}, q[3] = {float(b.x), float(b.y), float(b.z)};
  return dim == 2 ? points2d_equal(p, q) : points3d_equal(p, q);
}

// The curve's header with listtype `form` (1 polyline, 2 polygon, 3 B-spline,
// 4 Bezier) in its own dimension and the points.
CurveWords make_curve(const int32_t* like, int dim, int form, const Pts& pts) {
  CurveWords w(like, like + rec_headlen(like));
  w[W_LISTTYPE] = (dim == 2 ? 20 : 30) + form;
  w[W_DATALEN] = 0;
  w.reserve(w.size() + pts.size() * static_cast<std::size_t>(dim));
  for (const Vec3& p : pts) {
    w.push_back(float_word(float(p.x)));
    w.push_back(float_word(float(p.y)));
    if (dim == 3) w.push_back(float_word(float(p.z)));
  }
  w[W_DATALEN] = static_cast<int32_t>(pts.size()) * dim;
  return w;
}

// A plain chain: its points, closed for a polygon or a chain whose last point
// repeats its first (dropped).
struct Chain {
  Pts pts;
  bool closed = false;
};

Chain chain_of(const int32_t* c) {
  Chain ch{points_of(c), curve_form(rec_listtype(c)) == 2};
  const int dim = curve_dim(rec_listtype(c));
  if (ch.pts.size() > 2 && same_point(ch.pts.front(), ch.pts.back(), dim)) {
    ch.pts.pop_back();
    ch.closed = true;
  }
  return ch;
}

// A smooth curve sampled at `level` (a closed one as a polygon); a plain one as it is.
Chain sampled(const int32_t* c, int level) {
  const int f = curve_form(rec_listtype(c));
  if (f == 1 || f == 2) return chain_of(c);
  std::vector<int32_t> poly;
  curve_to_polyline(c, curve_steps_for_level(level), poly);
  if (poly.empty()) return {};
  Chain ch{points_of(poly.data()), false};
  const int dim = curve_dim(rec_listtype(c));
  if (ch.pts.size() > 2 && same_point(ch.pts.front(), ch.pts.back(), dim)) {
    ch.pts.pop_back();
    ch.closed = true;
  }
  return ch;
}

CurveWords plain_curve(const int32_t* like, int dim, const Chain& ch) {
  return make_curve(like, dim, ch.closed ? 2 : 1, ch.pts);
}

// The points of a record made by a library routine.
Pts result_points(const std::vector<int32_t>& rec) { return points_of(rec.data()); }

// The uniform cubic B-spline through the chain.
bool interpolate_chain(const int32_t* like, int dim, const Chain& ch, CurveWords& out) {
  if (ch.pts.size() < 2) return false;
  const CurveWords chain = plain_curve(like, dim, ch);
  std::vector<int32_t> r(chain.size() + static_cast<std::size_t>(dim) * (ch.pts.size() + 8) + 16, 0);
  const int ok = dim == 2 ? interpolate_bspline_curve_2d(chain.data(), r.data(),
                                                         ch.closed ? kInterpolateClosed : kInterpolateOpen)
                          : interpolate_bspline_curve_3d(chain.data(), r.data(), ch.closed ? 2 : 1);
  if (!ok) return false;
  r.resize(static_cast<std::size_t>(rec_totlen(r.data())));
  Pts p = result_points(r);
  // A fourth repeat of an end point goes.
  while (p.size() > 4 && same_point(p[0], p[3], dim)) p.erase(p.begin());
  while (p.size() > 4 && same_point(p[p.size() - 1], p[p.size() - 4], dim)) p.pop_back();
  out = make_curve(like, dim, 3, p);
  return true;
}

// A piecewise cubic Bezier curve within the tolerance of the chain; a closed
// one ends on its first point.
bool fit_chain(const int32_t* like, int dim, const Chain& ch, float tolerance, float angle,
               CurveWords& out) {
  Pts p;
  if (!fit_bezier_points(ch.pts, ch.closed, tolerance, angle, &p) || p.empty()) return false;
  if (ch.closed) p.back() = p.front();
  if (dim == 2)
    for (Vec3& v : p) v.z = 0;
  out = make_curve(like, dim, 4, p);
  return true;
}

// Every point three times (sharp corners), a polygon closed by its first
// point three times more.
CurveWords sharp_bspline(const int32_t* like, int dim, Chain ch) {
  Pts u;
  for (const Vec3& p : ch.pts)
    if (u.empty() || !same_point(u.back(), p, dim)) u.push_back(p);
  if (ch.closed && u.size() > 1 && same_point(u.front(), u.back(), dim)) u.pop_back();
  Pts t;
  for (const Vec3& p : u) t.insert(t.end(), 3, p);
  if (ch.closed && !u.empty()) t.insert(t.end(), 3, u.front());
  return make_curve(like, dim, 3, t);
}

// Midpoints put into the longest segment (a polygon's closing one counts)
// until the chain has `count` points.
void add_midpoints(Chain& ch, std::size_t count) {
  if (ch.pts.size() < 2) return;
  while (ch.pts.size() < count) {
    const std::size_t n = ch.pts.size(), segs = ch.closed ? n : n - 1;
    std::size_t best = 0;
    double most = -1;
    for (std::size_t i = 0; i < segs; ++i) {
      const double l = norm(ch.pts[(i + 1) % n] - ch.pts[i]);
      if (l > most) most = l, best = i;
    }
    const Vec3 m = 0.5 * (ch.pts[best] + ch.pts[(best + 1) % n]);
    ch.pts.insert(ch.pts.begin() + static_cast<std::ptrdiff_t>(best + 1), m);
  }
}

Chain thinned(const int32_t* like, int dim, const Chain& ch, float tolerance) {
  const CurveWords src = plain_curve(like, dim, ch);
  std::vector<int32_t> dst(src.size() + 8, 0);
  if (dim == 2)
    thin_polyline_2d(src.data(), tolerance, 0.0, 1, dst.data());
  else
    thin_polyline_3d(src.data(), tolerance, 0.0, 1, dst.data());
  return {points_of(dst.data()), ch.closed};
}

bool resampled(const int32_t* like, int dim, const Chain& ch, int count, Chain& out) {
  const CurveWords src = plain_curve(like, dim, ch);
  std::vector<int32_t> dst;
  if (!resample_polyline_to_count(src.data(), count, &dst) || dst.empty()) return false;
  out = {points_of(dst.data()), ch.closed};
  if (out.closed && out.pts.size() > 2 && same_point(out.pts.front(), out.pts.back(), dim))
    out.pts.pop_back();
  return true;
}

// The chain in the target form by interpolation or fitting (variant 2: the
// representation's tolerance, a corner at 175 degrees).
bool make_form(const int32_t* like, int dim, const Chain& ch, int target, float tolerance,
               CurveWords& out) {
  switch (target) {
    case kReprBspline: return interpolate_chain(like, dim, ch, out);
    case kReprBezier: return fit_chain(like, dim, ch, tolerance, kBezierCornerAngle, out);
    default: out = plain_curve(like, dim, ch); return true;
  }
}

bool convert_form(const int32_t* c, int from, const CurveRepresentation& r, CurveWords& out) {
  const int dim = curve_dim(rec_listtype(c));
  if (from == kReprBspline && r.target == kReprBezier) {
    const int n = curve_points(c);
    if (n < 4) return false;
    std::vector<int32_t> bez(static_cast<std::size_t>(rec_headlen(c) + 4 * dim * (n - 3)) + 8, 0);
    const int ok = dim == 2 ? bspline_curve_to_bezier_2d(c, bez.data()) : bspline_curve_to_bezier_3d(c, bez.data());
    if (!ok) return false;
    out = make_curve(c, dim, 4, result_points(bez));
    return true;
  }
  if (r.target == kReprPlain) {  // from a smooth form
    out = plain_curve(c, dim, sampled(c, 3));
    return true;
  }
  if (from == kReprBezier) {  // to B-spline through the segment ends
    const Pts p = points_of(c);
    Chain ends;
    for (std::size_t i = 0; i < p.size(); i += 4) ends.pts.push_back(p[i]);
    if (ends.pts.size() > 2 && same_point(ends.pts.front(), ends.pts.back(), dim)) {
      ends.pts.pop_back();
      ends.closed = true;
    }
    return interpolate_chain(c, dim, ends, out);
  }
  // From a plain curve.
  if (r.target == kReprBspline) {
    out = sharp_bspline(c, dim, chain_of(c));
    return true;
  }
  return fit_chain(c, dim, chain_of(c), r.tolerance, kBezierCornerAngle, out);
}

bool refine_form(const int32_t* c, int from, CurveWords& out) {
  const int dim = curve_dim(rec_listtype(c));
  if (from == kReprBspline) {
    refine_bspline_curve(c, dim, out);
    return true;
  }
  if (from == kReprBezier) {
    out.assign(static_cast<std::size_t>(rec_headlen(c) + 2 * rec_datalen(c)) + 8, 0);
    if (dim == 2)
      subdivide_bezier_curve_2d(c, out.data());
    else
      subdivide_bezier_curve(c, out.data());
    out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
    out = make_curve(c, dim, 4, result_points(out));
    return true;
  }
  Chain ch = chain_of(c);
  add_midpoints(ch, ch.closed ? 2 * ch.pts.size() : 2 * ch.pts.size() - 1);
  out = plain_curve(c, dim, ch);
  return true;
}


// Room in the work buffer for 60 words a point of the largest plain curve.
bool work_room_for(const std::vector<std::ptrdiff_t>& curves) {
  std::size_t most = 0;
  for (std::ptrdiff_t c : curves) {
    const int f = curve_form(rec_listtype(model_buffer + c));
    if (f == 1 || f == 2) most = std::max(most, static_cast<std::size_t>(curve_points(model_buffer + c)));
  }
  const std::size_t need = most * kWordsPerPlainPoint;
  if (need <= work_buffer_capacity) return true;
  return grow_work_buffer(&work_buffer, &work_buffer_capacity, need) && work_buffer_capacity >= need;
}

// Puts the new curves in their places (backwards, so that earlier offsets
// hold) after making room for all of them; false with nothing changed when
// the model buffer cannot grow.
bool replace_curves(std::vector<std::pair<std::ptrdiff_t, CurveWords>>& made, std::ptrdiff_t* keep) {
  std::ptrdiff_t growth = 0;
  for (const auto& [c, w] : made) growth += static_cast<std::ptrdiff_t>(w.size()) - rec_totlen(model_buffer + c);
  const std::size_t need =
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, rec_totlen(model_buffer) + growth)) + 16;
  if (!model_buffer_room(need)) {
    show_message(kMsgNoMemory);
    return false;
  }
  std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [c, w] : made) {
    const std::ptrdiff_t change = static_cast<std::ptrdiff_t>(w.size()) - rec_totlen(model_buffer + c);
    if (!replace_model_record(model_buffer + c, w)) return false;
    if (*keep > c) *keep += change;
  }
  return true;
}

void reset_ids(int32_t* rec) {
  int32_t* obj = level_of(rec) == LEVEL_SUBOBJECT ? find_parent_record(rec, model_buffer) : rec;
  if (obj) entity_reset_list_ids(obj);
}

}  // namespace

CurveRepresentation& curve_representation_settings() {
  static CurveRepresentation s;
  return s;
}

CurveApproximation& curve_approximation_settings() {
  static CurveApproximation s;
  return s;
}

int curve_repr_form(const int32_t* curve) {
  switch (curve && is_curve_record(curve) ? curve_form(rec_listtype(curve)) : 0) {
    case 1:
    case 2: return kReprPlain;
    case 3: return kReprBspline;
    case 4: return kReprBezier;
    default: return 0;
  }
}

bool represent_curve(const int32_t* curve, const CurveRepresentation& r, std::vector<int32_t>& out,
                     int* message) {
  *message = 0;
  const int from = curve_repr_form(curve);
  const int dim = curve_dim(rec_listtype(curve));
  if (!from) {
    *message = kMsgNotCurve;
    return false;
  }
  switch (r.method) {
    case kReprConvert:
      return from != r.target && convert_form(curve, from, r, out);
    case kReprRefine:
      if (from != r.target) {
        *message = kMsgMethodNotForForm;
        return false;
      }
      return refine_form(curve, from, out);
    case kReprTolerance:
    case kReprCount: {
      Chain ch = sampled(curve, 5);
      if (ch.pts.size() < 2) return false;
      if (r.method == kReprTolerance) {
        ch = thinned(curve, dim, ch, r.tolerance);
      } else if (from != kReprPlain || static_cast<int>(ch.pts.size()) > r.count) {
        if (!resampled(curve, dim, ch, r.count, ch)) return false;
      } else {
        add_midpoints(ch, static_cast<std::size_t>(std::max(r.count, 0)));
      }
      return make_form(curve, dim, ch, r.target, r.tolerance, out);
    }
    default: {
      if (from != kReprPlain || r.target != kReprPlain) {
        *message = kMsgMethodNotForForm;
        return false;
      }
      out.assign(curve, rec_end(curve));
      average_polyline(out, r.passes);
      return true;
    }
  }
}

int32_t* convert_curve_representation(int32_t* record, int fixed) {
  if (!record || (!is_curve_record(record) && (level_of(record) != LEVEL_OBJECT || is_surface_like_record(record)))) {
    show_message(kMsgNotCurve);
    return nullptr;
  }
  CurveRepresentation r;
  if (fixed != 1) {
    r = curve_representation_settings();
    CurveOpHooks& h = curve_op_hooks();
    if (!h.ask_representation || !h.ask_representation(curve_repr_form(record), &r)) return nullptr;
    curve_representation_settings() = r;
  }
  const bool single = is_curve_record(record);
  std::ptrdiff_t at = record - model_buffer;
  const std::vector<std::ptrdiff_t> curves = curve_offsets_of(record);
  if (r.method == kReprConvert && r.target != kReprPlain && !work_room_for(curves)) {
    show_message(kMsgNoMemory);
    return nullptr;
  }
  std::vector<std::pair<std::ptrdiff_t, CurveWords>> made;
  for (std::ptrdiff_t c : curves) {
    CurveWords w;
    int message = 0;
    if (represent_curve(model_buffer + c, r, w, &message)) {
      made.emplace_back(c, std::move(w));
    } else if (single) {
      if (message) show_message(message);
      return nullptr;
    }
  }
  if (made.empty() && single) return nullptr;
  if (!replace_curves(made, &at)) return nullptr;
  reset_ids(model_buffer + at);
  return model_buffer + at;
}

int32_t* approximate_curves(int32_t* record, int mode) {
  if (!record) return nullptr;
  if (level_of(record) < LEVEL_OBJECT) {
    show_message(kMsgWrongLevel);
    return nullptr;
  }
  if (rec_listtype(record) == NODE && count_child_records(record) == 1) record = rec_child_at(record, 0);
  const std::vector<std::ptrdiff_t> curves = curve_offsets_of(record);
  if (curves.empty()) {
    show_message(kMsgNotCurve);
    return nullptr;
  }
  bool smooth = false;
  for (std::ptrdiff_t c : curves) smooth = smooth || curve_repr_form(model_buffer + c) != kReprPlain;
  CurveApproximation a = curve_approximation_settings();
  a.control = smooth || !(mode == kApproxThin || mode == kApproxBezier) ? 2 : 1;
  CurveOpHooks& h = curve_op_hooks();
  if (!h.ask_approximation || !h.ask_approximation(mode, smooth, &a)) return nullptr;
  if (smooth) a.control = 2;
  curve_approximation_settings() = a;

  std::ptrdiff_t at = record - model_buffer;
  std::vector<std::pair<std::ptrdiff_t, CurveWords>> made;
  for (std::ptrdiff_t off : curves) {
    const int32_t* c = model_buffer + off;
    const int dim = curve_dim(rec_listtype(c));
    Chain ch = sampled(c, 6);
    if (ch.pts.size() < 2) continue;
    CurveWords w;
    bool ok = true;
    if (a.control == 2) {
      ok = resampled(c, dim, ch, smooth ? a.smooth_count : a.count, ch);
      if (ok && mode == kApproxBspline) ok = interpolate_chain(c, dim, ch, w);
      else if (ok && mode == kApproxBezier) ok = fit_chain(c, dim, ch, a.tolerance, kBezierCornerAngle, w);
      else if (ok) w = plain_curve(c, dim, ch);
    } else if (mode == kApproxBspline) {
      // The two-stage reduction works in 3D; a 2D chain goes up and back.
      const CurveWords chain3 = make_curve(c, 3, ch.closed ? 2 : 1, ch.pts);
      std::vector<int32_t> kept;
      reduce_polyline(chain3.data(), a.tolerance, kept);
      ok = interpolate_chain(c, dim, {points_of(kept.data()), ch.closed}, w);
    } else if (mode == kApproxBezier) {
      const CurveWords chain3 = make_curve(c, 3, ch.closed ? 2 : 1, ch.pts);
      std::vector<int32_t> bez(chain3.size() * 4 + 64, 0);
      SmoothingSettings& s = smoothing_settings();
      const SmoothingSettings saved = s;
      s.preset = 1;
      s.preset_tolerance = a.tolerance;
      s.preset_angle = a.angle;
      ok = smooth_curve(chain3.data(), bez.data(), 3) != 0;
      s = saved;
      if (ok) {
        Pts p = result_points(bez);
        if (ch.closed && !p.empty()) p.back() = p.front();
        if (dim == 2)
          for (Vec3& v : p) v.z = 0;
        w = make_curve(c, dim, 4, p);
        ok = !p.empty();
      }
    } else if (dim == 3) {
      w = plain_curve(c, dim, thinned(c, dim, ch, a.tolerance));
      average_polyline(w, a.count);
    } else {
      const CurveWords src = plain_curve(c, dim, ch);
      std::vector<int32_t> out;
      approximate_polyline_2d(src.data(), a.tolerance, a.count, out);
      w = make_curve(c, dim, ch.closed ? 2 : 1, points_of(out.data()));
    }
    if (ok) made.emplace_back(off, std::move(w));
  }
  if (made.empty()) return nullptr;
  if (!replace_curves(made, &at)) return nullptr;
  reset_ids(model_buffer + at);
  return model_buffer + at;
}
