#include "model/ops/curve_offset.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/curve_offsets.h"
#include "model/ops/curve_edit_ops.h"
#include "model/ops/curve_records.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/curve_plane_normal.h"

namespace {

constexpr float kMaxMitre = 10.0f;

void unit(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 1e-12f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

bool bezier_form(const int32_t* c, CurveWords& out) {
  if (rec_listtype(c) == BEZ_CURV3) {
    out = record_words(c);
    return true;
  }
  const int n = curve_points(c);
  if (rec_listtype(c) != BSP_CURV3 || n < 4) return false;
  out.assign(static_cast<std::size_t>(rec_headlen(c) + 12 * (n - 3)) + 8, 0);
  if (!bspline_curve_to_bezier_3d(c, out.data())) return false;
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return true;
}

bool closed_bezier(const CurveWords& w) {
  const int n = curve_points(w.data());
  const int32_t* p = w.data() + w[W_HEADLEN];
  return n >= 8 && points3d_equal(p, p + 3 * (n - 1));
}

}  // namespace

std::vector<float> offset_curve_points(const int32_t* bez, bool closed, float distance,
                                       const float normal[3]) {
  const int n = rec_datalen(bez) / 3;
  std::vector<float> out;
  const auto at = [&](int k, int i) { return word_float(bez[rec_headlen(bez) + 3 * (k - 1) + i]); };
  const auto put = [&](int k, float t[3], float factor) {
    unit(t);
    float nv[3] = {t[1] * normal[2] - t[2] * normal[1], t[2] * normal[0] - t[0] * normal[2],
                   t[0] * normal[1] - t[1] * normal[0]};
    unit(nv);
    for (int i = 0; i < 3; ++i) out.push_back(at(k, i) + distance * factor * nv[i]);
  };
  for (int k = 1; k + 3 <= n; k += 4) {
    float tin[3];
    if (k >= 2)
      bezier_tangent_at(bez, k - 4, 1024, tin);
    else if (closed)
      bezier_tangent_at(bez, n - 3, 1024, tin);
    else
      bezier_tangent_at(bez, 1, 0, tin);
    float factor = 1.0f;
    if ((k > 1 || closed) && !is_sharp_junction(k, bez, closed)) {
      float tout[3];
      bezier_tangent_at(bez, k, 0, tout);
      unit(tin);
      unit(tout);
      float m[3] = {tin[0] + tout[0], tin[1] + tout[1], tin[2] + tout[2]};
      unit(m);
      const float c = m[0] * tout[0] + m[1] * tout[1] + m[2] * tout[2];
      factor = c > 1.0f / kMaxMitre ? 1.0f / c : kMaxMitre;
      for (int i = 0; i < 3; ++i) tin[i] = m[i];
    }
    put(k, tin, factor);
  }
  if (!closed && n >= 4) {
    float t[3];
    bezier_tangent_at(bez, n - 3, 1024, t);
    put(n, t, 1.0f);
  }
  return out;
}

int32_t* offset_curve_record(int32_t* record, float distance, int refine) {
  if (!record) return nullptr;
  int32_t* curve = is_curve_record(record) ? record : rec_child_at(record, 0);
  if (!curve || (rec_listtype(curve) != BSP_CURV3 && rec_listtype(curve) != BEZ_CURV3)) return nullptr;
  const std::ptrdiff_t at = curve - model_buffer;
  if (refine) {
    if (!refine_curve(curve, 0)) return nullptr;
    curve = model_buffer + at;
  }
  CurveWords bez;
  if (!bezier_form(curve, bez)) return nullptr;
  const bool closed = closed_bezier(bez);
  float normal[3];
  curve_plane_normal(curve, normal);
  std::vector<float> pts = offset_curve_points(bez.data(), closed, distance, normal);
  CurveWords result;
  if (rec_listtype(curve) == BEZ_CURV3) {
    if (!fit_offset_bezier(pts, bez.data(), closed, result)) return nullptr;
  } else {
    if (!closed && pts.size() >= 12) {
      pts.erase(pts.end() - 6, pts.end() - 3);
      pts.erase(pts.begin() + 3, pts.begin() + 6);
    }
    const int m = static_cast<int>(pts.size() / 3);
    CurveWords chain(curve, curve + rec_headlen(curve));
    chain[W_LISTTYPE] = closed ? POLYG3 : POLYL3;
    for (float v : pts) chain.push_back(float_word(v));
    chain[W_DATALEN] = 3 * m;
    result.assign(static_cast<std::size_t>(rec_headlen(curve) + 3 * (m + 8)) + 8, 0);
    if (!interpolate_bspline_curve_3d(chain.data(), result.data(), closed ? 2 : 1)) return nullptr;
    result.resize(static_cast<std::size_t>(rec_totlen(result.data())));
  }
  copy_record_colour(result.data(), model_buffer + at);
  return insert_model_record_after(model_buffer + at, result);
}
