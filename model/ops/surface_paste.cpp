#include "model/ops/surface_paste.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "core/drawing_services.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/io/clipboard.h"
#include "model/ops/array_copies.h"
#include "surfaces/ray_cast.h"
#include "surfaces/surface_services.h"

namespace {

constexpr double kEqual = 1e-4;

void bernstein(double t, double b[4], double d[4]) {
  const double s = 1 - t;
  b[0] = s * s * s;
  b[1] = 3 * t * s * s;
  b[2] = 3 * t * t * s;
  b[3] = t * t * t;
  d[0] = -3 * s * s;
  d[1] = 3 * s * s - 6 * t * s;
  d[2] = 6 * t * s - 3 * t * t;
  d[3] = 3 * t * t;
}

// The patch index and local parameter of a parameter over n patches.
void split_param(float p, int n, int* index, double* local) {
  if (!(p > 0)) {
    *index = 0;
    *local = 0;
    return;
  }
  const double whole = std::floor(static_cast<double>(p));
  if (whole >= n) {
    *index = n - 1;
    *local = 1;
    return;
  }
  *index = static_cast<int>(whole);
  *local = static_cast<double>(p) - whole;
}

bool normalize(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l < 1e-12) return false;
  for (int k = 0; k < 3; ++k) v[k] /= l;
  return true;
}

bool normalize(float v[3]) {
  double d[3] = {v[0], v[1], v[2]};
  if (!normalize(d)) return false;
  for (int k = 0; k < 3; ++k) v[k] = static_cast<float>(d[k]);
  return true;
}

// The pick of the point-and-normal operations: a click (1 or 3).
bool pick_window_point(int* x, int* y) {
  const int code = view_pick_point(x, y, 0);
  return code == 1 || code == 3;
}

bool facet_at(int x, int y, float point[3], float normal[3], int32_t** record) {
  FacetHit h;
  if (!pick_facet(x, y, &h) || (h.kind != POLYHD && h.kind != ICSURF) || !h.record) return false;
  for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(h.point[k]);
  facet_direction(h.corners, normal);
  *record = h.record;
  return true;
}

// Sums of segment lengths of a 3D polyline (xyz triples).
double polyline_length(const std::vector<float>& p) {
  double l = 0;
  for (std::size_t i = 3; i + 2 < p.size(); i += 3) {
    const double d[3] = {p[i] - p[i - 3], p[i + 1] - p[i - 2], p[i + 2] - p[i - 1]};
    l += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  return l;
}

bool same_point(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) <= 0.001f && std::fabs(a[1] - b[1]) <= 0.001f &&
         std::fabs(a[2] - b[2]) <= 0.001f;
}

// Every path segment cut into n - 1 equal steps.
std::vector<float> subdivide_uv(const std::vector<float>& uv, int n) {
  if (n <= 1 || uv.size() < 4) return uv;
  std::vector<float> out;
  for (std::size_t i = 0; i + 3 < uv.size(); i += 2)
    for (int k = 0; k < n - 1; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(n - 1);
      out.push_back(uv[i] + (uv[i + 2] - uv[i]) * t);
      out.push_back(uv[i + 1] + (uv[i + 3] - uv[i + 1]) * t);
    }
  out.push_back(uv[uv.size() - 2]);
  out.push_back(uv.back());
  return out;
}

std::vector<int32_t> new_record(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 8, 0);
  init_record(r.data(), listtype, subtype);
  r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
  r[W_DATALEN] = 0;
  return r;
}

// Appends a whole record to a list held in a vector.
void append_child(std::vector<int32_t>* list, const std::vector<int32_t>& child) {
  list->insert(list->end(), child.begin(), child.end());
  (*list)[W_DATALEN] += static_cast<int32_t>(child.size());
}

// The group "Paste Curve" holding the path curve in a TMPSET.
std::vector<int32_t> paste_curve_group(const std::vector<float>& path) {
  const bool closed = path.size() > 3 && same_point(path.data(), path.data() + path.size() - 3);
  std::vector<int32_t> curve = new_record(closed ? POLYG3 : POLYL3, PDATA);
  for (float f : path) curve.push_back(float_word(f));
  curve[W_DATALEN] = static_cast<int32_t>(path.size());
  curve[W_DISPLAY] |= 1;
  std::vector<int32_t> set = new_record(NODE, TMPSET);
  append_child(&set, curve);
  std::vector<int32_t> group = new_record(NODE, GROUP);
  set_record_name(group.data(), "Paste Curve");
  append_child(&group, set);
  return group;
}

SurfaceCurveSettings g_settings;

}  // namespace

std::vector<int32_t> bezier_form_copy(const int32_t* s) {
  if (get_record_curve_form(s) != BSPLINE) return std::vector<int32_t>(s, rec_end(s));
  RecordBuffer out;
  std::vector<int32_t> words;
  if (bspline_surface_to_bezier(s, &out, 0) && out.root)
    words.assign(out.root, rec_end(out.root));
  free_record_buffer(&out);
  return words;
}

int32_t* locate_on_surface(int x, int y, bool along_view, float point[3], float normal[3], float* u,
                     float* v) {
  int32_t* s = pick_surface_at(x, y, 1, nullptr, nullptr);
  if (!s) return nullptr;
  float q[3], eye[3], target[3];
  if (!view_ray(x, y, q, eye, target)) return nullptr;
  float origin[3], dir[3];
  for (int k = 0; k < 3; ++k) {
    origin[k] = along_view ? q[k] + (eye[k] - target[k]) : eye[k];
    dir[k] = along_view ? target[k] - eye[k] : eye[k] - q[k];
  }
  if (!normalize(dir)) return nullptr;
  const std::vector<int32_t> bez = bezier_form_copy(s);
  if (bez.empty()) return nullptr;
  float hit[3], cu = 0, rv = 0;
  if (!ray_surface_nearest_hit(bez.data(), origin, dir, hit, &cu, &rv, 0)) {
    message_hook_a(kMissedSurface);
    return nullptr;
  }
  if (!surface_point_normal_at(bez.data(), cu, rv, point, normal)) return nullptr;
  *u = cu;
  *v = rv;
  return s;
}

int surface_point_normal_at(const int32_t* surface, float u, float v, float point[3],
                            float normal[3]) {
  if (!surface) return 0;
  std::vector<const int32_t*> rows;
  const int32_t* c = surface + rec_headlen(surface);
  for (const int32_t* end = rec_end(surface); c < end && rec_totlen(c) > 0; c = rec_end(c))
    rows.push_back(c);
  if (rows.size() < 4) return 0;
  const int32_t columns = rec_datalen(rows[0]) / 3;
  for (const int32_t* r : rows)
    if (rec_datalen(r) / 3 != columns) return 0;
  if (columns < 4) return 0;
  int iu = 0, iv = 0;
  double su = 0, sv = 0;
  split_param(u, columns / 4, &iu, &su);
  split_param(v, static_cast<int>(rows.size()) / 4, &iv, &sv);
  double bu[4], du[4], bv[4], dv[4];
  bernstein(su, bu, du);
  bernstein(sv, bv, dv);
  double p[3] = {}, tu[3] = {}, tv[3] = {};
  for (int i = 0; i < 4; ++i) {
    const int32_t* row = rows[static_cast<std::size_t>(4 * iv + i)];
    const int32_t* pts = row + rec_headlen(row);
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 3; ++k) {
        const double x = word_float(pts[3 * (4 * iu + j) + k]);
        p[k] += bv[i] * bu[j] * x;
        tu[k] += bv[i] * du[j] * x;
        tv[k] += dv[i] * bu[j] * x;
      }
  }
  double n[3] = {tu[1] * tv[2] - tu[2] * tv[1], tu[2] * tv[0] - tu[0] * tv[2],
                 tu[0] * tv[1] - tu[1] * tv[0]};
  normalize(n);
  for (int k = 0; k < 3; ++k) {
    point[k] = static_cast<float>(p[k]);
    normal[k] = static_cast<float>(n[k]);
  }
  return 1;
}

void facet_direction(const double corners[3][3], float out[3]) {
  double e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = corners[0][k] - corners[1][k];
    e2[k] = corners[2][k] - corners[1][k];
  }
  normalize(e1);
  normalize(e2);
  double n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                 e2[0] * e1[1] - e2[1] * e1[0]};
  normalize(n);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(-n[k]);
}

int32_t* pick_surface_point_normal(float point[3], float normal[3]) {
  int x = 0, y = 0;
  if (!pick_window_point(&x, &y)) return nullptr;
  int32_t* record = nullptr;
  if (facet_at(x, y, point, normal, &record)) return record;
  float p[3], n[3], u, v;
  int32_t* s = locate_on_surface(x, y, false, p, n, &u, &v);
  if (!s) return nullptr;
  for (int k = 0; k < 3; ++k) {
    point[k] = p[k];
    normal[k] = -n[k];
  }
  return s;
}

int pick_surface_point_uv(float point[3], float normal[3], float* u, float* v) {
  int x = 0, y = 0;
  if (!pick_window_point(&x, &y)) return 0;
  return locate_on_surface(x, y, true, point, normal, u, v) ? 1 : 0;
}

int pick_facet_point_normal(float point[3], float normal[3]) {
  int x = 0, y = 0;
  if (!pick_window_point(&x, &y)) return 0;
  int32_t* record = nullptr;
  return facet_at(x, y, point, normal, &record) ? 1 : 0;
}

int32_t* paste_clipboard_at(int32_t* target, ClipboardRecord* clip, const float direction[3],
                            const float point[3], int at_fix_point, float depth) {
  if (!clip) return nullptr;
  if (model_buffer) next_modification_stamp(model_buffer, 1);
  std::unique_ptr<ClipboardRecord> dup;
  clipboard_record_clone(&dup, *clip);
  if (!dup) return nullptr;
  PastePlacement place;
  place.point = point;
  for (int k = 0; k < 3; ++k) place.direction[k] = direction[k];
  place.mode = at_fix_point;
  place.offset = depth;
  int error = 0, grown = 0;
  int32_t* made = clipboard_paste(target, dup.get(), &error, &grown, &place);
  clipboard_record_free_clone(&dup);
  if (!made) paste_warning(error);
  return made;
}

int32_t* paste_to_surface(int32_t* target, ClipboardRecord* clip) {
  float point[3], direction[3];
  if (!pick_surface_point_normal(point, direction)) {
    show_message(kNothingPicked);
    return nullptr;
  }
  return paste_clipboard_at(target, clip, direction, point, 1, 0);
}

SurfaceCurveSettings& surface_curve_settings() { return g_settings; }

std::vector<float> resample_uv_by_arc_length(const std::vector<float>& uv,
                                             const std::vector<float>& path_3d, double s) {
  std::vector<float> out;
  const std::size_t n = std::min(uv.size() / 2, path_3d.size() / 3);
  if (n == 0) return out;
  out.push_back(uv[0]);
  out.push_back(uv[1]);
  if (!(s > 0) || n < 2) return out;
  const double length = polyline_length(path_3d);
  const bool closed = same_point(path_3d.data(), path_3d.data() + 3 * (n - 1));
  // Walks the segments with the distance of the next step.
  double next = s, walked = 0;
  for (std::size_t i = 1; i < n && next <= length + kEqual; ++i) {
    const float* a = path_3d.data() + 3 * (i - 1);
    const float* b = path_3d.data() + 3 * i;
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double seg = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    while (next <= walked + seg + kEqual && next <= length + kEqual) {
      const bool at_end = std::fabs(next - length) <= kEqual;
      if (at_end && closed) return out;
      const double t = at_end ? 1.0 : seg > 0 ? std::clamp((next - walked) / seg, 0.0, 1.0) : 1.0;
      const std::size_t j = at_end ? n - 1 : i;
      const std::size_t h = at_end ? n - 2 : i - 1;
      out.push_back(static_cast<float>(uv[2 * h] + (uv[2 * j] - uv[2 * h]) * t));
      out.push_back(static_cast<float>(uv[2 * h + 1] + (uv[2 * j + 1] - uv[2 * h + 1]) * t));
      next += s;
    }
    walked += seg;
  }
  return out;
}

int32_t* paste_along_surface_curve(int32_t* target, ClipboardRecord* clip) {
  // Offsets: pastes may move the model buffer.
  const std::ptrdiff_t target_at = target && model_buffer ? target - model_buffer : -1;
  message_hook_a(kPathPickPrompt);
  std::vector<float> uv;
  std::ptrdiff_t surface_at = -1;
  for (;;) {
    int x = 0, y = 0;
    const int code = view_pick_point(&x, &y, 1);
    if (code == 3 || code == 0) break;
    if (code != 1) continue;
    SurfaceLocation loc;
    int r = vs_point_locate(x, y, 0, &loc);
    if (r == 1) r = vs_point_locate(loc.window[0], loc.window[1], 1, &loc);
    if (!r || !loc.record || !model_buffer) continue;
    const std::ptrdiff_t at = loc.record - model_buffer;
    if (surface_at < 0) surface_at = at;
    if (at != surface_at) continue;
    uv.push_back(loc.u);
    uv.push_back(loc.v);
    marker_point_add(loc.point);
  }
  message_hook_a(kPathPickDone);
  if (uv.empty() || surface_at < 0) return nullptr;

  SurfaceCurveSettings& st = g_settings;
  st.mode = uv.size() == 2 ? 2 : 1;
  if (!run_surface_curve_settings_dialog(&st.mode, &st.distance, &st.count, &st.placement,
                                         &st.depth))
    return nullptr;
  if (st.mode == 0 && st.distance < 0) {
    MsgBoxWarn(kNegativeDistance);
    return nullptr;
  }
  int32_t* surface = model_buffer + surface_at;
  if (entity_has_polyhd(surface) || rec_subtype(surface) == POLYHD ||
      rec_subtype(surface) == ICSURF || rec_subtype(surface) == FACE) {
    MsgBoxWarn(kNoTriangulatedPaste);
    return nullptr;
  }
  const std::vector<int32_t> bez = bezier_form_copy(surface);
  if (bez.empty()) return nullptr;

  int n = 0;
  if (st.mode == 0 || (st.mode == 1 && st.count > 1)) {
    std::vector<int32_t> copy(surface, rec_end(surface));
    float box[6];
    double e = 100;
    if (get_record_bbox3d(copy.data(), box, 0))
      e = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    n = static_cast<int>(std::min(std::trunc(e / 0.1), 1000.0));
  }
  const std::vector<float> path_uv = subdivide_uv(uv, n);
  auto to_3d = [&](const std::vector<float>& pts, bool normals) {
    std::vector<float> out;
    for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
      float p[3], nn[3];
      surface_point_normal_at(bez.data(), pts[i], pts[i + 1], p, nn);
      out.insert(out.end(), normals ? nn : p, (normals ? nn : p) + 3);
    }
    return out;
  };
  const std::vector<float> path_3d = to_3d(path_uv, false);
  double s = 0;
  if (st.mode == 1 && st.count > 1)
    s = polyline_length(path_3d) / static_cast<double>(st.count - 1);
  else if (st.mode == 0)
    s = st.distance;
  const std::vector<float> steps = resample_uv_by_arc_length(path_uv, path_3d, s);
  const std::vector<float> points = to_3d(steps, false);
  const std::vector<float> normals = to_3d(steps, true);

  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    int32_t* t = target_at >= 0 ? model_buffer + target_at : nullptr;
    if (!paste_clipboard_at(t, clip, normals.data() + i, points.data() + i, st.placement == 0 ? 1 : 0,
                            st.depth))
      return nullptr;
  }
  const std::vector<int32_t> group = paste_curve_group(path_3d);
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + group.size() + 100))
    return nullptr;
  return lastinsert(nullptr, model_buffer, group.data());
}
