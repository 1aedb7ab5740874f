#include "view/cutter_curves.h"

#include <algorithm>
#include <cmath>

#include "core/core_defaults.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "curves/arc_curves.h"
#include "model/entity_kinds.h"
#include "model/model_buffer.h"
#include "surfaces/curve_sets.h"
#include "view/gl_windows.h"
#include "view/redraw.h"
#include "view/scene.h"

namespace {

constexpr int kEye = 26, kTarget = 29, kUp = 32, kWindow = 35, kNear = 39, kFar = 40;
constexpr int kToolColour = 2;
constexpr float kLimit16 = 32767.0f;

float g_cut_depth = 0.0f;
std::vector<int32_t> g_tool;

struct Frame {
  float s[3], u[3], f[3];  // right, up, towards the eye
};

Frame frame_of(const float eye[3], const float target[3], const float up_in[3]) {
  Frame r{};
  float up[3] = {up_in[0], up_in[1], up_in[2]};
  for (int k = 0; k < 3; ++k) r.f[k] = eye[k] - target[k];
  normalize3d(r.f);
  cross3(r.s, up, r.f);
  if (is_zero_vector3d(r.s)) {
    const float y[3] = {0, 1, 0};
    cross3(r.s, y, r.f);
  }
  normalize3d(r.s);
  cross3(r.u, r.f, r.s);
  return r;
}

const PaneCamera& active_camera() {
  const int pane = std::clamp(get_active_pane(), 0, 4);
  return view_panes().camera[static_cast<std::size_t>(pane)];
}

void camera_floats(const PaneCamera& c, float eye[3], float target[3], float up[3]) {
  for (std::size_t k = 0; k < 3; ++k) {
    eye[k] = static_cast<float>(c.eye[k]);
    target[k] = static_cast<float>(c.target[k]);
    up[k] = static_cast<float>(c.up[k]);
  }
}

Frame active_frame() {
  float e[3], t[3], u[3];
  camera_floats(active_camera(), e, t, u);
  return frame_of(e, t, u);
}

float word_at(const int32_t* rec, int w) { return word_float(rec[w]); }
void put_word(int32_t* rec, int w, float v) { rec[w] = float_word(v); }

bool is_3d_polyline(const int32_t* c) {
  return c && (rec_listtype(c) == POLYL3 || rec_listtype(c) == POLYG3) &&
         listdepth_of_subtype(rec_subtype(c)) == LEVEL_SUBOBJECT && rec_datalen(c) / 3 > 1;
}

// The outline of a cutter record: its first child.
const int32_t* outline_of(const int32_t* rec) {
  return rec && rec_listtype(rec) == NODE && rec_datalen(rec) > 0 ? rec + rec_headlen(rec) : nullptr;
}

void box_of(const int32_t* c, float lo[3], float hi[3]) {
  const int32_t* w = c + rec_headlen(c);
  const int n = rec_datalen(c) / 3;
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = n ? word_float(w[k]) : 0.0f;
  for (int i = 1; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], word_float(w[3 * i + k]));
      hi[k] = std::max(hi[k], word_float(w[3 * i + k]));
    }
}

// A flat closed outline turned counter-clockwise, so that the swept walls face out.
void orient_counter_clockwise(std::vector<int32_t>& flat) {
  int32_t* w = flat.data() + rec_headlen(flat.data());
  const int n = rec_datalen(flat.data()) / 2;
  double area = 0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    area += double{word_float(w[2 * i])} * word_float(w[2 * j + 1]) -
            double{word_float(w[2 * j])} * word_float(w[2 * i + 1]);
  }
  if (area < 0)
    for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap_ranges(w + 2 * i, w + 2 * i + 2, w + 2 * j);
}

// Ear clipping of a simple counter-clockwise polygon: point index triples,
// counter-clockwise; none when it finds no ear (a self-crossing outline).
std::vector<int> ear_triangles(const std::vector<int32_t>& flat) {
  const int32_t* w = flat.data() + rec_headlen(flat.data());
  const int n = rec_datalen(flat.data()) / 2;
  const auto x = [&](int i) { return double{word_float(w[2 * i])}; };
  const auto y = [&](int i) { return double{word_float(w[2 * i + 1])}; };
  const auto cross = [&](int a, int b, int c) {
    return (x(b) - x(a)) * (y(c) - y(a)) - (y(b) - y(a)) * (x(c) - x(a));
  };
  std::vector<int> left(static_cast<std::size_t>(n)), out;
  for (int i = 0; i < n; ++i) left[static_cast<std::size_t>(i)] = i;
  while (left.size() > 3) {
    bool cut = false;
    const std::size_t m = left.size();
    for (std::size_t k = 0; k < m && !cut; ++k) {
      const int a = left[(k + m - 1) % m], b = left[k], c = left[(k + 1) % m];
      if (cross(a, b, c) <= 0) continue;  // reflex or flat
      bool empty = true;
      for (int q : left)
        if (q != a && q != b && q != c && cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0) {
          empty = false;
          break;
        }
      if (!empty) continue;
      out.insert(out.end(), {a, b, c});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      cut = true;
    }
    if (!cut) return {};
  }
  if (left.size() == 3) out.insert(out.end(), {left[0], left[1], left[2]});
  return out;
}

}  // namespace

int get_scene_box(float box[6]) {
  return model_buffer && get_record_bbox3d(model_buffer, box, 0) ? 1 : 0;
}

float get_scene_size() {
  float box[6];
  if (!get_scene_box(box)) return 1.0f;
  const float d = std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
  return d > 0 ? d : 1.0f;
}

float current_cut_depth() { return g_cut_depth; }

float cutter_curve_depth(const float* point) {
  float p[3] = {0, 0, 0};
  float box[6];
  if (point) {
    std::copy(point, point + 3, p);
  } else if (get_scene_box(box)) {
    for (int k = 0; k < 3; ++k) p[k] = (box[k] + box[k + 3]) / 2;
  }
  const Frame fr = active_frame();
  g_cut_depth = dot3(p, fr.f);
  return g_cut_depth;
}

void cutter_curve_to_view(std::vector<int32_t>& curve, float depth) {
  if (curve.empty() || get_record_point_dim(curve.data()) != 3) return;
  const Frame fr = active_frame();
  int32_t* w = curve.data() + rec_headlen(curve.data());
  for (int i = 0; i + 2 < rec_datalen(curve.data()); i += 3) {
    float p[3] = {word_float(w[i]), word_float(w[i + 1]), word_float(w[i + 2])};
    const float move = depth - dot3(p, fr.f);
    for (int k = 0; k < 3; ++k) w[i + k] = float_word(p[k] + move * fr.f[k]);
  }
}

std::vector<int32_t> cutter_curve_record(const int32_t* outline) {
  if (!outline || get_record_point_dim(outline) != 3) return {};
  std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(rec.data(), NODE, INTERSET3);
  entity_set_kind(rec.data(), kCutterCurveKind);
  const PaneCamera& c = active_camera();
  float e[3], t[3], u[3];
  camera_floats(c, e, t, u);
  for (int k = 0; k < 3; ++k) {
    put_word(rec.data(), kEye + k, e[k]);
    put_word(rec.data(), kTarget + k, t[k]);
    put_word(rec.data(), kUp + k, u[k]);
  }
  const int pane = std::clamp(get_active_pane(), 0, 4);
  const auto& half = view_panes().half_extent[static_cast<std::size_t>(pane)];
  const float window[4] = {-static_cast<float>(half[0]), -static_cast<float>(half[1]),
                           static_cast<float>(half[0]), static_cast<float>(half[1])};
  for (int k = 0; k < 4; ++k) put_word(rec.data(), kWindow + k, window[k]);
  put_word(rec.data(), kNear, g_cut_depth);
  put_word(rec.data(), kFar, g_cut_depth - 1.0f);
  rec.insert(rec.end(), outline, rec_end(outline));
  rec[W_DATALEN] = rec_totlen(outline);
  entity_tree_stamp_modified(rec.data());
  return rec;
}

bool get_cutter_depths(const int32_t* record, float* near_depth, float* far_depth) {
  const float n = word_at(record, kNear), f = word_at(record, kFar);
  if (n > f) {
    *near_depth = -kCutterNoLimitDepth;
    *far_depth = kCutterNoLimitDepth;
    return false;
  }
  *near_depth = n;
  *far_depth = f;
  return true;
}

void set_cutter_depths(int32_t* record, bool has_far, float near_depth, float far_depth) {
  put_word(record, kNear, near_depth);
  put_word(record, kFar, has_far ? far_depth : near_depth - 1.0f);
  entity_tree_stamp_modified(record);
}

int cutter_depth_offsets(const int32_t* record, int flags, float* near_depth, float* far_depth,
                         float near_offset[3], float far_offset[3]) {
  float n = 0, f = 0;
  get_cutter_depths(record, &n, &f);
  if (flags & 4) *near_depth = n, *far_depth = f;
  if (flags & 2) {
    float e[3], t[3], d[3];
    for (int k = 0; k < 3; ++k) e[k] = word_at(record, kEye + k), t[k] = word_at(record, kTarget + k);
    for (int k = 0; k < 3; ++k) d[k] = e[k] - t[k];
    normalize3d(d);
    const float size = get_scene_size();
    for (int k = 0; k < 3; ++k) {
      near_offset[k] = size * d[k] * n;
      far_offset[k] = size * d[k] * f;
    }
  }
  return 1;
}

std::vector<int32_t> cutter_curve_prepare(const int32_t* record) {
  const int32_t* outline = outline_of(record);
  std::vector<int32_t> poly;
  if (is_3d_polyline(outline)) {
    poly.assign(outline, rec_end(outline));
  } else if (outline && rec_listtype(outline) == BSP_CURV3) {
    curve_to_polyline(outline, curve_steps_for_level(display_resolution_levels[2] - 1), poly);
    if (!is_3d_polyline(poly.data())) return {};
  } else {
    return {};
  }
  // The frame that turns the viewing direction into z, about the outline's box centre.
  float dir[3];
  for (int k = 0; k < 3; ++k) dir[k] = word_at(record, kEye + k) - word_at(record, kTarget + k);
  normalize3d(dir);
  float lo[3], hi[3], centre[3];
  box_of(poly.data(), lo, hi);
  for (int k = 0; k < 3; ++k) centre[k] = (lo[k] + hi[k]) / 2;
  float near_depth = 0, far_depth = 0;
  get_cutter_depths(record, &near_depth, &far_depth);
  const float size = get_scene_size();
  near_depth *= size;
  far_depth *= size;
  const double length = std::fabs(double{far_depth} - near_depth);
  float m[12], back[12], d[3] = {dir[0], dir[1], dir[2]};
  make_axis_alignment_matrices(centre, d, m, back);
  // The outline flat in that frame.
  const bool closed = rec_listtype(poly.data()) == POLYG3;
  std::vector<int32_t> flat(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(flat.data(), closed ? POLYG2 : POLYL2, PDATA);
  const int32_t* w = poly.data() + rec_headlen(poly.data());
  for (int i = 0; i + 2 < rec_datalen(poly.data()); i += 3) {
    float p[3] = {word_float(w[i]), word_float(w[i + 1]), word_float(w[i + 2])};
    transform_point3d(p, m);
    flat.push_back(float_word(p[0]));
    flat.push_back(float_word(p[1]));
  }
  flat[W_DATALEN] = static_cast<int32_t>(flat.size()) - flat[W_HEADLEN];
  if (!(length > 0) || !closed) return {};
  orient_counter_clockwise(flat);
  const std::vector<int> caps = ear_triangles(flat);
  const std::size_t walls = row_group_words(flat.data());
  if (!walls || caps.empty()) return {};
  const std::size_t face = static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9;
  std::vector<int32_t> tool(walls + 2 * face * (caps.size() / 3), 0);
  const double mid = (double{near_depth} + far_depth) / 2;
  if (!curve_to_row_group(flat.data(), length, mid, 3, 0, tool.data())) return {};
  // The two caps, facing out of the tool.
  const int32_t* fw = flat.data() + rec_headlen(flat.data());
  int32_t* f = rec_end(tool.data());
  const auto cap = [&](int a, int b, int c, double z) {
    init_record(f, POLYG3, FACE);
    int32_t* d = f + rec_headlen(f);
    for (int k : {a, b, c}) {
      *d++ = fw[2 * k];
      *d++ = fw[2 * k + 1];
      *d++ = float_word(static_cast<float>(z));
    }
    f[W_DATALEN] = 9;
    tool[W_DATALEN] += rec_totlen(f);
    f += rec_totlen(f);
  };
  for (std::size_t t = 0; t + 2 < caps.size(); t += 3) {
    cap(caps[t], caps[t + 1], caps[t + 2], mid + length / 2);
    cap(caps[t + 2], caps[t + 1], caps[t], mid - length / 2);
  }
  tool.resize(static_cast<std::size_t>(rec_totlen(tool.data())));
  transform_record_3d(tool.data(), back);
  g_cut_depth = static_cast<float>(mid);
  entity_set_kind(tool.data(), 2);
  set_record_colour_code(tool.data(), kToolColour);
  return tool;
}

const int32_t* make_cutter_polyline(const int32_t* curve) {
  if (!curve || get_record_point_dim(curve) != 3) return nullptr;
  std::vector<int32_t> copy(curve, rec_end(curve));
  cutter_curve_to_view(copy, cutter_curve_depth(nullptr));
  std::vector<int32_t> rec = cutter_curve_record(copy.data());
  if (rec.empty()) return nullptr;
  set_record_colour_code(rec.data(), kToolColour);
  entity_set_draw_flags(rec.data(), DRAW_SHADED | DRAW_WIREFRAME | DRAW_VISIBLE, DRAW_WIREFRAME | DRAW_VISIBLE);
  g_tool = cutter_curve_prepare(rec.data());
  return g_tool.empty() ? nullptr : g_tool.data();
}

// ---- Overlay pictures --------------------------------------------------------------

namespace {

float clamp16(float v) { return std::clamp(v, -kLimit16 - 1, kLimit16); }
bool in16(float x, float y) {
  return x >= -kLimit16 - 1 && x <= kLimit16 && y >= -kLimit16 - 1 && y <= kLimit16;
}

void add_box(OverlayPicture& pic, float x, float y, float r) {
  const float a = clamp16(x - r), b = clamp16(y - r), c = clamp16(x + r), d = clamp16(y + r);
  const float box[10] = {a, b, c, b, c, d, a, d, a, b};
  pic.add_points(OverlayPicture::strip, box, 5);
}

// The segment clipped by the viewport rectangle (Liang-Barsky); false when
// nothing of it lies inside.
bool clip_segment(float s[4], const std::array<int, 4>& vp) {
  if (vp[2] <= vp[0] || vp[3] <= vp[1]) return true;  // no viewport: as it is
  const float dx = s[2] - s[0], dy = s[3] - s[1];
  float t0 = 0, t1 = 1;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {s[0] - static_cast<float>(vp[0]), static_cast<float>(vp[2]) - s[0],
                      s[1] - static_cast<float>(vp[1]), static_cast<float>(vp[3]) - s[1]};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  const float x0 = s[0], y0 = s[1];
  s[0] = x0 + t0 * dx, s[1] = y0 + t0 * dy, s[2] = x0 + t1 * dx, s[3] = y0 + t1 * dy;
  return true;
}

void add_segment(OverlayPicture& pic, std::vector<float>& lines, const float* a, const float* b,
                 const std::array<int, 4>& vp) {
  (void)pic;
  if (!in16(a[0], a[1]) || !in16(b[0], b[1])) return;
  float s[4] = {a[0], a[1], b[0], b[1]};
  if (clip_segment(s, vp)) lines.insert(lines.end(), s, s + 4);
}

}  // namespace

OverlayPicture cutter_overlay_picture(const CutterOverlay& o, bool draw_points, bool draw_selected) {
  OverlayPicture pic;
  const std::size_t n = o.xy.size() / 2;
  if (!n) return pic;
  pic.add(OverlayPicture::colour, {1.0f, 1.0f, 1.0f, 0.0f});
  if (draw_points)
    for (std::size_t i = 0; i < n; ++i) add_box(pic, o.xy[2 * i], o.xy[2 * i + 1], 2);
  const std::vector<float>& c = o.curve_xy.empty() ? o.xy : o.curve_xy;
  const std::size_t m = c.size() / 2;
  std::vector<float> lines;
  if (n > 1) {
    for (std::size_t i = 1; i < m; ++i) add_segment(pic, lines, &c[2 * i - 2], &c[2 * i], o.viewport);
    if (o.closed && o.curve_xy.empty() && m > 2) add_segment(pic, lines, &c[2 * m - 2], &c[0], o.viewport);
  }
  if (!lines.empty()) pic.add_points(OverlayPicture::lines, lines.data(), lines.size() / 2);
  const bool any = !o.selected.empty();
  if (o.edit_mode == 1 && any) {
    const int s = o.selected.front();
    if (s >= 1 && static_cast<std::size_t>(s) <= n && (s > 1 || o.closed)) {
      const std::size_t before = s > 1 ? static_cast<std::size_t>(s - 2) : n - 1;
      std::vector<float> hl;
      add_segment(pic, hl, &o.xy[2 * before], &o.xy[2 * static_cast<std::size_t>(s - 1)], o.viewport);
      if (!hl.empty()) {
        pic.add(OverlayPicture::colour, {1.0f, 0.0f, 0.0f, 0.0f});
        pic.add_points(OverlayPicture::lines, hl.data(), hl.size() / 2);
      }
    }
  }
  if (draw_selected && any) {
    pic.add(OverlayPicture::colour, {1.0f, 0.0f, 0.0f, 0.0f});
    for (int s : o.selected)
      if (s >= 1 && static_cast<std::size_t>(s) <= n)
        add_box(pic, o.xy[2 * static_cast<std::size_t>(s - 1)], o.xy[2 * static_cast<std::size_t>(s - 1) + 1], 3);
    if (o.selected.size() > 1) {
      const std::size_t f = static_cast<std::size_t>(o.selected.front() - 1);
      if (f < n) add_box(pic, o.xy[2 * f], o.xy[2 * f + 1], 5);
    }
  }
  return pic;
}

namespace {

// The model point in the active pane's window pixels (y downwards).
void window_point(const float p[3], float* x, float* y) {
  const ViewPanes& v = view_panes();
  const PaneTransform& t = v.world_to_window[static_cast<std::size_t>(std::clamp(get_active_pane(), 0, 4))];
  *x = static_cast<float>(t[0] * p[0] + t[1] * p[1] + t[2] * p[2] + t[3]);
  *y = static_cast<float>(v.height - (t[4] * p[0] + t[5] * p[1] + t[6] * p[2] + t[7]));
}

}  // namespace

std::vector<std::vector<float>> cutter_depth_preview(const int32_t* record) {
  float n = 0, f = 0;
  if (!record || entity_get_kind(record) != kCutterCurveKind || !get_cutter_depths(record, &n, &f)) return {};
  const int32_t* outline = outline_of(record);
  if (!outline || get_record_point_dim(outline) != 3) return {};
  float no[3], fo[3];
  cutter_depth_offsets(record, 2, &n, &f, no, fo);
  std::vector<std::vector<float>> out(2);
  const int32_t* w = outline + rec_headlen(outline);
  for (int i = 0; i + 2 < rec_datalen(outline); i += 3)
    for (int side = 0; side < 2; ++side) {
      const float* o = side ? fo : no;
      const float p[3] = {word_float(w[i]) + o[0], word_float(w[i + 1]) + o[1], word_float(w[i + 2]) + o[2]};
      float x = 0, y = 0;
      window_point(p, &x, &y);
      out[static_cast<std::size_t>(side)].push_back(x);
      out[static_cast<std::size_t>(side)].push_back(y);
    }
  return out;
}

OverlayPicture start_marker_picture(const float point[3]) {
  OverlayPicture pic;
  float x = 0, y = 0;
  window_point(point, &x, &y);
  pic.add(OverlayPicture::colour, {1.0f, 0.0f, 0.0f, 0.0f});
  add_box(pic, std::round(x), std::round(y), 4);
  return pic;
}

namespace {
float g_marker[3] = {0, 0, 0};
bool g_marker_flag = false;
bool make_view_current();
}  // namespace

void start_point_marker_pass() {
  if (g_marker_flag) {
    overlay_put_picture(kOverlayKeyStartMarker, start_marker_picture(g_marker), OverlayPut::replace);
    overlay_present();  // at the pass's end
    g_marker_flag = false;
  } else {
    overlay_forget_pictures_everywhere([](uint64_t key, bool) { return key == kOverlayKeyStartMarker; });
  }
}

void show_start_point_marker(const float point[3]) {
  if (!point || redraw_running) return;
  std::copy(point, point + 3, g_marker);
  g_marker_flag = true;
  // The overlay pass of this redraw draws it; the flag stays up for the
  // caller's own redraw after it.
  redraw_all_views("show_start_marker");
  g_marker_flag = true;
}

namespace {

bool make_view_current() {
  GlWindowNode* node = gl_window_current();
  return !redraw_running && node && node->window && node->window->MakeCurrent();
}

std::array<int, 4> active_viewport() {
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[static_cast<std::size_t>(std::clamp(get_active_pane(), 0, 4))];
  return {static_cast<int>(vp[0]), v.height - static_cast<int>(vp[3]), static_cast<int>(vp[2]),
          v.height - static_cast<int>(vp[1])};
}

std::vector<float> window_points(const int32_t* c) {
  std::vector<float> xy;
  if (!c || get_record_point_dim(c) != 3) return xy;
  const int32_t* w = c + rec_headlen(c);
  for (int i = 0; i + 2 < rec_datalen(c); i += 3) {
    const float p[3] = {word_float(w[i]), word_float(w[i + 1]), word_float(w[i + 2])};
    float x = 0, y = 0;
    window_point(p, &x, &y);
    xy.push_back(x);
    xy.push_back(y);
  }
  return xy;
}

}  // namespace

CutterOverlayState& cutter_overlay_state() {
  static CutterOverlayState s;
  return s;
}

void draw_cutter_overlay(bool restore_only, bool draw_points, bool draw_selected) {
  CutterOverlayState& st = cutter_overlay_state();
  if (!st.active || !make_view_current()) return;
  if (restore_only || st.curve.empty()) {
    overlay_forget_pictures([](uint64_t key, bool) { return key == kOverlayKeyCutter; });
    overlay_present();
    return;
  }
  CutterOverlay o;
  o.xy = window_points(st.curve.data());
  o.closed = st.closed;
  o.edit_mode = st.edit_mode;
  o.selected = st.selected;
  o.viewport = active_viewport();
  const int lt = rec_listtype(st.curve.data());
  if (lt == BSP_CURV3 || lt == BEZ_CURV3) {
    std::vector<int32_t> poly;
    curve_to_polyline(st.curve.data(), display_level_steps(2), poly);
    o.curve_xy = window_points(poly.data());
  }
  overlay_put_picture(kOverlayKeyCutter, cutter_overlay_picture(o, draw_points, draw_selected),
                      OverlayPut::replace);
  overlay_present();
}

void preview_cutter_depth(const int32_t* record) {
  const std::vector<std::vector<float>> chains = cutter_depth_preview(record);
  if (chains.empty() || !make_view_current()) return;
  OverlayPicture pic;
  for (const std::vector<float>& xy : chains) {
    CutterOverlay o;
    o.xy = xy;
    o.closed = true;
    o.viewport = active_viewport();
    pic.append(cutter_overlay_picture(o, false, false));
  }
  overlay_put_picture(kOverlayKeyCutter, std::move(pic), OverlayPut::replace);
  overlay_present();
}
