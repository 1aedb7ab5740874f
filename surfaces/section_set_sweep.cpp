#include "surfaces/section_set_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numbers>

#include "core/core_hooks.h"
#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/akima_curves_2d.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_surface_shape.h"
#include "curves/curve_join.h"
#include "curves/section_sets.h"
#include "curves/sweep_context.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/section_points.h"
#include "surfaces/view_projection.h"

namespace {

using Words = std::vector<int32_t>;

constexpr int32_t kMsgNoNodeLists = 92;
constexpr int32_t kMsgOneOrTwoCurves = 93;
constexpr int32_t kMsgPointCountsDiffer = 94;
constexpr int32_t kMsgSetDoesNotFit = 95;
constexpr int32_t kMsgSetAlreadyFull = 96;
constexpr int32_t kMsgNoSpineChain = 97;
constexpr int32_t kMsgSlotsDoNotFit = 98;
constexpr int32_t kMsgNotTwoSpines = 99;
constexpr int32_t kMsgNoSpineChains = 100;
constexpr int32_t kMsgSetNotPlanar = 2726;

constexpr int kSectionSteps = 8;
constexpr double kBlendSmoothing = 9.9 * std::numbers::pi / 180;
constexpr float kQuarterTurn = static_cast<float>(std::numbers::pi / 2);
constexpr float kFlat = 0.001f;

// The state the sweep routines share for one run of sweep_section_set.
struct SweepRun {
  const int32_t* source = nullptr;  // the set being swept
  bool preview = false;
  bool same_spine = true;
  int32_t form = BEZIER;
  bool x_view = false;  // the spine group is an XPROJSET
};
SweepRun g_run;

bool is_node_list(const int32_t* r) { return r && rec_listtype(r) == NODE; }

Words copy_of(const int32_t* r) { return Words(r, r + rec_totlen(r)); }

Words node_with(const int32_t* head, const std::vector<Words>& kids) {
  Words s(head, head + rec_headlen(head));
  for (const Words& k : kids) s.insert(s.end(), k.begin(), k.end());
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - rec_headlen(head);
  return s;
}

bool defined(const Words& section) { return chain_point_count(section.data(), 2) > 0; }

float dist2(const float* a, const float* b) { return static_cast<float>(std::hypot(a[0] - b[0], a[1] - b[1])); }

// Cumulative arc length at each station; closed spines also give the length
// of the closing leg as the last entry.
std::vector<double> station_lengths(const std::vector<float>& st, bool closed) {
  const std::size_t n = st.size() / 2;
  std::vector<double> len(n + 1, 0);
  for (std::size_t i = 1; i < n; ++i) len[i] = len[i - 1] + dist2(&st[2 * i - 2], &st[2 * i]);
  len[n] = len[n - 1] + (closed && n > 1 ? dist2(&st[2 * n - 2], &st[0]) : 0.0);
  return len;
}

// Fills the empty slots by arc length between the defined ones around them.
void fill_empty_slots(std::vector<Words>& slots, const std::vector<float>& st, bool closed) {
  const std::size_t n = slots.size();
  std::vector<std::size_t> known;
  for (std::size_t i = 0; i < n; ++i)
    if (defined(slots[i])) known.push_back(i);
  if (known.empty() || known.size() == n) return;
  const std::vector<double> len = station_lengths(st, closed);
  const double total = len[n];
  const std::vector<Words> fixed = slots;
  for (std::size_t i = 0; i < n; ++i) {
    if (defined(fixed[i])) continue;
    const auto next_it = std::upper_bound(known.begin(), known.end(), i);
    const bool has_next = next_it != known.end(), has_prev = next_it != known.begin();
    std::size_t p, q;
    double before, after;
    if (has_prev && has_next) {
      p = *(next_it - 1), q = *next_it;
      before = len[i] - len[p], after = len[q] - len[i];
    } else if (closed) {
      p = has_prev ? *(next_it - 1) : known.back();
      q = has_next ? *next_it : known.front();
      before = has_prev ? len[i] - len[p] : len[i] + total - len[p];
      after = has_next ? len[q] - len[i] : total - len[i] + len[q];
    } else {
      slots[i] = fixed[has_prev ? *(next_it - 1) : *next_it];
      continue;
    }
    const double sum = before + after;
    const float w = sum > 0 ? static_cast<float>(after / sum) : 0.5f;
    const int32_t number = get_subrecord_word7(slots[i].data());
    interpolate_section_in_set(slots[i], fixed[p].data(), fixed[q].data(), w);
    set_subrecord_word7(slots[i].data(), number);
  }
}

// The section sampled at 8 steps per span as 2D points.
std::vector<float> sample_section(const int32_t* section) {
  const int n = chain_point_count(section, 2);
  std::vector<float> pts;
  if (n <= 0) return pts;
  Words poly(polyline_record_size(n, kSectionSteps, 2), 0);
  if (get_record_curve_form(section) == BSPLINE)
    tessellate_bspline_curve_2d(section, 4, n, kSectionSteps, poly.data());
  else if (get_record_curve_form(section) == BEZIER)
    tessellate_bezier_curve_2d(section, 4, n, kSectionSteps, poly.data());
  else
    std::copy(section + rec_headlen(section), rec_end(section), poly.begin() + rec_headlen(section)),
        poly[W_HEADLEN] = rec_headlen(section), poly[W_DATALEN] = rec_datalen(section);
  const int m = chain_point_count(poly.data(), 2);
  for (int k = 1; k <= m; ++k) {
    const int32_t* w = chain_point(poly.data(), 2, k);
    pts.push_back(word_float(w[0]));
    pts.push_back(word_float(w[1]));
  }
  return pts;
}

// A point list of the kind (2D or 3D values), the source's header.
Words curve3d(const int32_t* src, int32_t listtype, int32_t subtype, const std::vector<float>& xyz) {
  Words w(static_cast<std::size_t>(kMaxCopiedHeaderWords) + xyz.size(), 0);
  begin_polyline_record(w.data(), src, listtype);
  w[W_SUBTYPE] = subtype;
  const auto head = static_cast<std::size_t>(rec_headlen(w.data()));
  w.resize(head);
  for (float v : xyz) w.push_back(float_word(v));
  w[W_DATALEN] = static_cast<int32_t>(xyz.size());
  return w;
}

// The section of the source set carrying this slot's number, if any.
const int32_t* source_section(int32_t number) {
  if (!g_run.source) return nullptr;
  const int32_t* found = nullptr;
  rec_for_each_child(g_run.source, [&](const int32_t* c) {
    if (get_subrecord_word7(c) != number || chain_point_count(c, 2) == 0) return true;
    found = c;
    return false;
  });
  return found;
}

// Appends the placed section to out: in the surface as a polyline, in a
// preview only for stations with a section of the source set.
void emit_section(const Words& slot, const std::vector<float>& placed, std::vector<Words>& out) {
  if (!g_run.preview) {
    out.push_back(curve3d(slot.data(), POLYL3, PDATA, placed));
    return;
  }
  if (const int32_t* src = source_section(get_subrecord_word7(slot.data())))
    out.push_back(curve3d(src, BSP_CURV3, SECTION, placed));
}

// A CURVESET-class list of the kind holding the curves.
void finish(const std::vector<Words>& curves, std::vector<int32_t>& out, int32_t kind = BUILD) {
  Words head(static_cast<std::size_t>(get_header_length_for_subtype(kind)), 0);
  init_record(head.data(), NODE, CURVESET);
  head.resize(static_cast<std::size_t>(rec_headlen(head.data())));
  set_record_subtype(head.data(), kind);
  out = node_with(head.data(), curves);
}

bool is_outline_mode(int mode) { return (mode >= 1 && mode <= 5) || mode == 10 || mode == 11; }

// The set kind of a projection mode's outlines: 3 and 5 the Z view, 10 and
// 11 the length view, the others the Y view. The outline curves are of the
// matching SUBOBJECT kind (102, 103, 104).
int32_t outline_set_kind(int mode) {
  if (mode == 3 || mode == 5) return ZPROJSET;
  if (mode == 10 || mode == 11) return LPROJSET;
  return YPROJSET;
}

// The outline chains of a projection sweep: one point per station on the
// side of the sections' smallest x and one on the side of their largest.
struct Outline {
  std::vector<float> low, high;  // x, y pairs
};

// The index of the section's outline point at its smallest (largest) x:
// the last of the first run of points within 0.001 of that x.
std::size_t outline_point(const std::vector<float>& pts, bool largest) {
  const std::size_t n = pts.size() / 2;
  float edge = pts[0];
  for (std::size_t i = 1; i < n; ++i) edge = largest ? std::max(edge, pts[2 * i]) : std::min(edge, pts[2 * i]);
  std::size_t i = 0;
  while (i < n && std::fabs(pts[2 * i] - edge) > kFlat) ++i;
  while (i + 1 < n && std::fabs(pts[2 * i + 2] - edge) <= kFlat) ++i;
  return std::min(i, n - 1);
}

// Adds the placed outline points of one station, seen as the mode's view:
// Y (x, z), Z (x, y), length (x, the arc length s of the station).
void add_outline(Outline& o, int mode, const std::vector<float>& pts, const std::vector<float>& placed,
                 double s) {
  if (pts.size() < 2) return;
  const int32_t kind = outline_set_kind(mode);
  for (const bool largest : {false, true}) {
    const float* p = &placed[3 * outline_point(pts, largest)];
    std::vector<float>& chain = largest ? o.high : o.low;
    chain.push_back(p[0]);
    chain.push_back(kind == LPROJSET ? static_cast<float>(s) : kind == ZPROJSET ? p[1] : p[2]);
  }
}

// The outline chains interpolated into 2D Bezier curves of the mode's kind,
// closed along a closed spine. With trim_ends, repeated points at the ends of
// an open chain are left out of the interpolation and come back as as many
// zero-length segments, so each station keeps its joint.
void finish_outline(const Outline& o, const int32_t* spine, int mode, bool closed, bool trim_ends,
                    std::vector<int32_t>& out) {
  const int32_t kind = outline_set_kind(mode);
  std::vector<Words> curves;
  for (const std::vector<float>* chain : {&o.low, &o.high}) {
    std::vector<float> pts = *chain;
    std::size_t head = 0, tail = 0;
    if (trim_ends && !closed) {
      while (pts.size() >= 6 && points2d_equal(&pts[0], &pts[2])) pts.erase(pts.begin(), pts.begin() + 2), ++head;
      while (pts.size() >= 6 && points2d_equal(&pts[pts.size() - 2], &pts[pts.size() - 4]))
        pts.resize(pts.size() - 2), ++tail;
    }
    const Words poly = curve3d(spine, closed ? POLYG2 : POLYL2, PDATA, pts);
    Words curve(static_cast<std::size_t>(rec_headlen(poly.data())) + 8 * (pts.size() + 4) + 16, 0);
    if (!akima_bezier_curve_2d(poly.data(), curve.data())) continue;
    curve.resize(static_cast<std::size_t>(rec_totlen(curve.data())));
    curve[W_LISTTYPE] = BEZ_CURV2;
    curve[W_SUBTYPE] = kind - (XPROJSET - XPROJ);
    const auto segments = [&](const float* p, std::size_t count) {
      Words w;
      for (std::size_t k = 0; k < 4 * count; ++k) w.push_back(float_word(p[0])), w.push_back(float_word(p[1]));
      return w;
    };
    const auto hl = static_cast<std::ptrdiff_t>(rec_headlen(curve.data()));
    const Words front = segments(pts.data(), head), back = segments(&pts[pts.size() - 2], tail);
    curve.insert(curve.end(), back.begin(), back.end());
    curve.insert(curve.begin() + hl, front.begin(), front.end());
    curve[W_DATALEN] = static_cast<int32_t>(curve.size()) - rec_headlen(curve.data());
    curves.push_back(std::move(curve));
  }
  finish(curves, out, kind);
}

// The marks of the stations alone: each mapped between the boxes, coloured
// after the source section of its run, numbered where a run of equal
// stations ends.
void mark_stations(const std::vector<float>& st, const std::vector<float>* partner, const float box[8]) {
  const std::size_t n = st.size() / 2;
  const auto mapped = [&](const std::vector<float>& s, std::size_t i, float p[2]) {
    p[0] = s[2 * i], p[1] = s[2 * i + 1];
    map_point2d_between_boxes(p, box[0], box[1], box[2], box[3], box[4], box[5], box[6], box[7]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t run_end = i;
    while (run_end + 1 < n && points2d_equal(&st[2 * run_end], &st[2 * run_end + 2])) ++run_end;
    int colour = 1;
    if (g_run.source)
      rec_for_each_child(g_run.source, [&](const int32_t* c) {
        const auto k = static_cast<std::size_t>(get_subrecord_word7(c));
        if (k < i + 1 || k > run_end + 1) return true;
        colour = get_record_colour_code(c);
        return false;
      });
    draw_mark_colour_hook(colour);
    float p[2], q[2];
    mapped(st, i, p);
    const bool last_of_run = i + 1 >= n || !points2d_equal(&st[2 * i], &st[2 * i + 2]);
    if (partner) {
      mapped(*partner, i, q);
      draw_mark_line_hook(p, q, 0);
    }
    if (last_of_run) {
      char text[16];
      std::snprintf(text, sizeof text, " %d", static_cast<int>(i + 1));
      draw_mark_text_hook(p, text, 0);
      draw_mark_point_hook(p, 0);
      if (partner) draw_mark_point_hook(q, 0);
    }
    draw_mark_end_hook();
  }
}

// The first curve of a group.
const int32_t* first_curve(const int32_t* group) {
  const std::vector<const int32_t*> kids = rec_children(group);
  return kids.empty() ? nullptr : kids.front();
}

int curve_count(const int32_t* group) { return static_cast<int>(rec_children(group).size()); }

// The spine x as the result's y.
float spine_x(float x) { return g_run.x_view ? x : -x; }

// The slots of a NODE list as records, checked against the station count.
bool take_slots(const std::vector<int32_t>& slots, std::size_t stations, std::vector<Words>& out) {
  out = curve_set_children(slots.data());
  return out.size() == stations;
}

// Puts the (filled) slots back into their list.
void put_slots(std::vector<int32_t>& slots, const std::vector<Words>& kids) {
  slots = node_with(slots.data(), kids);
}

// The section's lowest and highest y.
std::pair<float, float> y_extent(const std::vector<float>& pts) {
  float lo = 0, hi = 0;
  for (std::size_t k = 1; k < pts.size(); k += 2) {
    if (k == 1 || pts[k] < lo) lo = pts[k];
    if (k == 1 || pts[k] > hi) hi = pts[k];
  }
  return {lo, hi};
}

bool is_sweep_mode(int mode) { return mode == 0 || (mode >= 6 && mode <= 9); }

}  // namespace

std::vector<float> spine_stations(const int32_t* chain) {
  const int n = chain_point_count(chain, 2);
  std::vector<float> st;
  if (n < 4) return st;
  const int end = curve2d_end_condition(chain);
  const auto point = [&](int a, float out[2]) {
    const int32_t* w = chain_point(chain, 2, a);
    out[0] = word_float(w[0]), out[1] = word_float(w[1]);
  };
  for (int a = 2; a <= n - 1; ++a) {
    if (end == 1 && (a == 3 || a == n - 2)) continue;
    if (end == 2 && a == n - 1) continue;
    float p[2], l[2], r[2];
    point(a, p);
    point(a - 1, l);
    point(a + 1, r);
    if (!points2d_equal(p, l) && !points2d_equal(p, r)) bspline_curve_knot_point_2d(chain, a, p);
    st.push_back(p[0]);
    st.push_back(p[1]);
  }
  return st;
}

void interpolate_section_in_set(std::vector<int32_t>& slot, const int32_t* a, const int32_t* b, float w) {
  if (w > 0.99f) {
    slot = copy_of(a);
    return;
  }
  if (w < 0.01f) {
    slot = copy_of(b);
    return;
  }
  const auto size = [](const int32_t* s) {
    double z = 1;
    if (sweep_context().section_size_mode) {
      float box[4];
      z = get_record_bbox2d(s, box) ? std::hypot(box[2] - box[0], box[3] - box[1]) : 0.0;
      z = std::max(z, 1e-6);
    }
    return z / section_scale(s);
  };
  const double sa = size(a), sb = size(b), s = w * sa + (1 - w) * sb;
  const int count = chain_point_count(a, 2), count_b = chain_point_count(b, 2);
  Words r(a, a + rec_headlen(a));
  r[W_SUBTYPE] = SECTION;
  set_subrecord_float6(r.data(), 1.0f);
  for (int k = 1; k <= count; ++k) {
    const int32_t* pa = chain_point(a, 2, k);
    const int32_t* pb = count_b > 0 ? chain_point(b, 2, std::min(k, count_b)) : pa;
    for (int c = 0; c < 2; ++c) {
      const double v = (w * word_float(pa[c]) / sa + (1 - w) * word_float(pb[c]) / sb) * s;
      r.push_back(float_word(static_cast<float>(v)));
    }
  }
  r[W_DATALEN] = 2 * std::max(count, 0);
  if (g_run.form == BEZIER && get_record_curve_form(r.data()) == BEZIER)
    smooth_sharp_corners_2d(r.data(), kBlendSmoothing);
  slot = std::move(r);
}

int sweep_sections_along_spine(const int32_t* spines, std::vector<int32_t>& slots, const float box[8],
                               int mode, std::vector<int32_t>& out) {
  const int32_t* spine = first_curve(spines);
  if (!spine || rec_listtype(spine) != BSP_CURV2) return show_message(kMsgNoSpineChain);
  const std::vector<float> st = spine_stations(spine);
  const std::size_t n = st.size() / 2;
  const bool closed = curve2d_end_condition(spine) == 2;
  if (mode < 0) {
    mark_stations(st, nullptr, box);
    return 1;
  }
  std::vector<Words> kids;
  if (n == 0 || !take_slots(slots, n, kids)) return show_message(kMsgSlotsDoNotFit);
  fill_empty_slots(kids, st, closed);
  put_slots(slots, kids);

  bool on_axis = true;
  for (int k = 1; k <= chain_point_count(spine, 2); ++k)
    on_axis = on_axis && word_float(chain_point(spine, 2, k)[0]) == 0.0f;
  const bool outline = is_outline_mode(mode);
  const std::vector<double> len = station_lengths(st, closed);
  Outline lines;
  std::vector<Words> curves;
  for (std::size_t i = 0; i < n; ++i) {
    const float* c = &st[2 * i];
    // The nearest stations before and after that differ from this one.
    const float *l = c, *k = c;
    for (std::size_t j = 1; j < n; ++j) {
      if (i < j && !closed) break;
      const float* q = &st[2 * ((i + n - j) % n)];
      if (!points2d_equal(q, c)) {
        l = q;
        break;
      }
    }
    for (std::size_t j = 1; j < n; ++j) {
      if (i + j >= n && !closed) break;
      const float* q = &st[2 * ((i + j) % n)];
      if (!points2d_equal(q, c)) {
        k = q;
        break;
      }
    }
    const double t = on_axis ? -std::numbers::pi / 2
                             : std::atan2(k[1] - l[1], spine_x(k[0]) - spine_x(l[0]));
    const double turn = std::numbers::pi / 2 + t, ct = std::cos(turn), stt = std::sin(turn);
    const std::vector<float> pts = sample_section(kids[i].data());
    std::vector<float> placed;
    for (std::size_t p = 0; p + 1 < pts.size(); p += 2) {
      const double y = pts[p + 1];
      placed.push_back(pts[p]);
      placed.push_back(static_cast<float>(y * ct + spine_x(c[0])));
      placed.push_back(static_cast<float>(y * stt + c[1]));
    }
    if (outline)
      add_outline(lines, mode, pts, placed, len[i]);
    else
      emit_section(kids[i], placed, curves);
  }
  if (outline) {
    finish_outline(lines, spine, mode, closed, false, out);
    return 1;
  }
  if (closed && !curves.empty() && !g_run.preview) curves.push_back(curves.front());
  finish(curves, out);
  return 1;
}

int sweep_sections_between_spines(const int32_t* spines, std::vector<int32_t>& slots, const float box[8],
                                  int mode, int uniform, std::vector<int32_t>& out) {
  const std::vector<const int32_t*> two = rec_children(spines);
  if (two.size() != 2) return show_message(kMsgNotTwoSpines);
  if (rec_listtype(two[0]) != BSP_CURV2 || rec_listtype(two[1]) != BSP_CURV2)
    return show_message(kMsgNoSpineChains);
  if (rec_datalen(two[0]) != rec_datalen(two[1])) return show_message(kMsgPointCountsDiffer);
  const std::vector<float> si = spine_stations(two[0]), sk = spine_stations(two[1]);
  const std::size_t n = si.size() / 2;
  if (mode < 0) {
    mark_stations(si, &sk, box);
    return 1;
  }
  std::vector<Words> kids;
  if (n == 0 || !take_slots(slots, n, kids)) return show_message(kMsgSlotsDoNotFit);
  // Blends go by the length along the middle of the two spines.
  std::vector<float> mid(si.size());
  for (std::size_t j = 0; j < si.size(); ++j) mid[j] = (si[j] + sk[j]) / 2;
  const bool closed = curve2d_end_condition(two[0]) == 2;
  fill_empty_slots(kids, mid, closed);
  put_slots(slots, kids);

  const bool outline = is_outline_mode(mode);
  const std::vector<double> len = station_lengths(mid, closed);
  Outline lines;
  std::vector<Words> curves;
  for (std::size_t i = 0; i < n; ++i) {
    const float I[2] = {spine_x(si[2 * i]), si[2 * i + 1]};
    const float K[2] = {spine_x(sk[2 * i]), sk[2 * i + 1]};
    const std::vector<float> pts = sample_section(kids[i].data());
    const auto [lo, hi] = y_extent(pts);
    const float span = g_run.same_spine ? dist2(I, K) : std::fabs(I[0] - K[0]);
    const bool flat = hi - lo <= 0 || points2d_equal(I, K);
    const double f = flat ? 1.0 : span / (hi - lo);
    const double angle = flat ? 0.0 : std::atan2(K[1] - I[1], K[0] - I[0]);
    const double ca = std::cos(angle), sa = std::sin(angle);
    std::vector<float> placed;
    for (std::size_t p = 0; p + 1 < pts.size(); p += 2) {
      const double x = uniform ? pts[p] * f : pts[p];
      const double y = (pts[p + 1] - lo) * f;
      placed.push_back(static_cast<float>(x));
      placed.push_back(static_cast<float>(y * ca + I[0]));
      placed.push_back(static_cast<float>(y * sa + I[1]));
    }
    if (outline)
      add_outline(lines, mode, pts, placed, len[i]);
    else
      emit_section(kids[i], placed, curves);
  }
  if (outline) {
    finish_outline(lines, two[0], mode, closed, true, out);
    return 1;
  }
  if (closed && !curves.empty() && !g_run.preview) curves.push_back(curves.front());
  finish(curves, out);
  return 1;
}

namespace {

// Brings the set's sections to the size of their slots (set word 11).
void update_section_sizes(int32_t* set, const std::vector<Words>& slots) {
  std::vector<int32_t*> kids = rec_children(set);
  const auto sides = [](const int32_t* r, float& dx, float& dy) {
    float b[4];
    if (!get_record_bbox2d(r, b)) b[0] = b[1] = b[2] = b[3] = 0;
    dx = b[2] - b[0], dy = b[3] - b[1];
  };
  if (kids.size() == 1) {
    float best = -1, dx = 0, dy = 0;
    for (const Words& s : slots) {
      float x, y;
      sides(s.data(), x, y);
      if (std::hypot(x, y) > best) best = std::hypot(x, y), dx = x, dy = y;
    }
    float ox, oy;
    sides(kids[0], ox, oy);
    const float own = dx <= dy ? oy : ox;
    if (own <= kFlat) return;
    const float s = (dx <= dy ? dy : dx) / own;
    turn_record_2d(kids[0], s, s, 0, true);
    return;
  }
  for (int32_t* k : kids) {
    const Words* slot = nullptr;
    for (const Words& s : slots)
      if (get_subrecord_word7(s.data()) == get_subrecord_word7(k)) slot = &s;
    if (!slot) continue;
    float sx, sy, ox, oy;
    sides(slot->data(), sx, sy);
    sides(k, ox, oy);
    if (sx > kFlat && sy > kFlat && rec_totlen(slot->data()) == rec_totlen(k)) {
      std::copy(slot->begin(), slot->end(), k);
      continue;
    }
    const auto factor = [](float slot_side, float own) {
      if (own <= kFlat) return 1.0f;
      return slot_side <= kFlat ? 1.0f / own : slot_side / own;
    };
    turn_record_2d(k, factor(sx, ox), factor(sy, oy), 0, true);
  }
}

// The first outline curve takes its x values from the y values of the
// first curve of the sweep across the rails, point by point.
void take_rail_widths(std::vector<int32_t>& out, const std::vector<int32_t>& across) {
  const std::vector<int32_t*> mine = rec_children(out.data());
  const std::vector<const int32_t*> theirs = rec_children(across.data());
  if (mine.empty() || theirs.empty()) return;
  const int n = chain_point_count(mine[0], 2);
  if (n != chain_point_count(theirs[0], 2)) return;
  int32_t* to = mine[0] + rec_headlen(mine[0]);
  const int32_t* from = theirs[0] + rec_headlen(theirs[0]);
  for (int k = 0; k < n; ++k) to[2 * k] = from[2 * k + 1];
}

// The outline list and its curves labelled as the mode's kind.
void label_outlines(std::vector<int32_t>& out, int mode) {
  const int32_t kind = outline_set_kind(mode);
  set_record_subtype(out.data(), kind);
  for (int32_t* c : rec_children(out.data())) set_record_subtype(c, kind - (XPROJSET - XPROJ));
}

// Copies every slot into the set's section of the same number, where the
// sizes allow it in place.
void copy_slots_back(int32_t* set, const std::vector<Words>& slots) {
  for (int32_t* k : rec_children(set))
    for (const Words& s : slots)
      if (get_subrecord_word7(s.data()) == get_subrecord_word7(k) && rec_totlen(s.data()) == rec_totlen(k))
        std::copy(s.begin(), s.end(), k);
}

// The point after which the result goes: the set, past the DRAWING records
// that follow it, or the spine group.
int32_t* insert_after(int32_t* parent, const int32_t* anchor, bool past_drawings) {
  std::vector<int32_t*> kids = rec_children(parent);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (kids[i] != anchor) continue;
    while (past_drawings && i + 1 < kids.size() && rec_subtype(kids[i + 1]) == DRAWING) ++i;
    return kids[i];
  }
  return nullptr;
}

}  // namespace

int sweep_section_set(const int32_t* spines, const int32_t* rails, int32_t* set, int32_t* parent,
                      const float box[8], int mode, std::vector<int32_t>* result) {
  if (!is_node_list(spines) || !is_node_list(rails)) return show_message(kMsgNoNodeLists);
  const int ns = curve_count(spines), nr = curve_count(rails);
  if (ns < 1 || ns > 2 || nr < 1 || nr > 2) return show_message(kMsgOneOrTwoCurves);
  if (rec_datalen(first_curve(spines)) != rec_datalen(first_curve(rails)))
    return show_message(kMsgPointCountsDiffer);
  if (!set || get_record_dimension(set) != 2) return show_message(kMsgSetNotPlanar);

  g_run = SweepRun{};
  g_run.source = set;
  g_run.x_view = rec_subtype(spines) == XPROJSET;
  if (mode == -2) g_run.preview = true, mode = 0;
  const float no_box[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  if (!box) box = no_box;
  const bool same = spines == rails;
  const int32_t* spine = first_curve(spines);
  if (mode < 0) {
    g_run.same_spine = true;
    Words none;
    std::vector<int32_t> out;
    return ns == 2 ? sweep_sections_between_spines(spines, none, box, mode, 0, out)
                   : sweep_sections_along_spine(spines, none, box, mode, out);
  }
  if (!is_sweep_mode(mode) && !is_outline_mode(mode)) return 0;

  const int stations = bspline_defining_point_count_2d(spine);
  std::vector<int32_t*> sections = rec_children(set);
  if (sections.size() == 1 && get_subrecord_word7(sections[0]) == 0) set_subrecord_word7(sections[0], 1);
  // Sections of different sizes are brought to one point count first.
  Words work = copy_of(set);
  {
    bool mixed = false;
    for (const int32_t* s : sections) mixed = mixed || rec_datalen(s) != rec_datalen(sections[0]);
    Words even;
    if (mixed && equalize_section_points(set, &even, 0) && rec_datalen(even.data()) > 0) {
      std::vector<Words> kids = curve_set_children(even.data());
      for (std::size_t i = 0; i < kids.size() && i < sections.size(); ++i)
        set_subrecord_word7(kids[i].data(), get_subrecord_word7(sections[i]));
      work = node_with(set, kids);
    }
  }
  if (!check_section_set(work.data())) return 0;
  if (!order_sections_by_number(work.data(), work.data(), stations)) return 0;
  if (work.size() == static_cast<std::size_t>(rec_totlen(set)) && !std::equal(work.begin(), work.end(), set))
    std::copy(work.begin(), work.end(), set);  // sorted or numbered in place
  g_run.form = get_record_curve_form(first_curve(work.data()));

  Words slots;
  const bool full = static_cast<int>(rec_children(work.data()).size()) == stations;
  if (full) {
    if (mode == 7) return show_message(kMsgSetAlreadyFull);
    slots = work;
  } else if (!expand_section_set(work.data(), stations, curve2d_end_condition(spine), &slots)) {
    return show_message(kMsgSetDoesNotFit);
  }
  const bool slots_copy = !full || work.size() != static_cast<std::size_t>(rec_totlen(set));

  // Two distinct rails go in the order of their boxes' x minimum.
  Words rail_group = copy_of(rails);
  if (!same && nr == 2) {
    std::vector<Words> r = curve_set_children(rails);
    float a[4], b[4];
    if (get_record_bbox2d(r[0].data(), a) && get_record_bbox2d(r[1].data(), b) && b[0] < a[0])
      std::swap(r[0], r[1]);
    rail_group = node_with(rails, r);
  }
  const int32_t w7 = get_section_word7(set), w8 = get_section_word8(set), w9 = get_section_word9(set);
  const int uniform = w7 == 2 && ((same && ns == 2) || (!same && (ns == 2) != (nr == 2)));
  sweep_context().section_size_mode = (w8 == 1 || w7 == 1) ? 1 : 0;

  const float sx = w9 / 10 != 0 ? -1.0f : 1.0f, sy = w9 % 10 != 0 ? -1.0f : 1.0f;
  const float angle = static_cast<float>(get_section_word6(set) - 1) * kQuarterTurn;
  turn_record_2d(slots.data(), sx, sy, angle, true);
  const float rail_turn = nr == 2 ? kQuarterTurn : -kQuarterTurn;

  // Across distinct rails, the Y and length outlines with a rail's x are
  // swept as Z outlines.
  const int sweep_mode = !same && (mode == 4 || mode == 11) ? 5 : mode;
  std::vector<int32_t> out, across;
  int ok = 1;
  if (!same) {
    turn_record_2d(slots.data(), 1, 1, rail_turn, true);
    g_run.same_spine = false;
    ok = nr == 2 ? sweep_sections_between_spines(rail_group.data(), slots, box, sweep_mode, uniform, across)
                 : sweep_sections_along_spine(rail_group.data(), slots, box, sweep_mode, across);
    turn_record_2d(slots.data(), 1, 1, -rail_turn, true);
  }
  if (ok) {
    g_run.same_spine = true;
    ok = ns == 2 ? sweep_sections_between_spines(spines, slots, box, sweep_mode, uniform, out)
                 : sweep_sections_along_spine(spines, slots, box, sweep_mode, out);
  }
  if (ok && !same && (mode == 4 || mode == 5 || mode == 11)) take_rail_widths(out, across);
  if (ok && is_outline_mode(mode)) label_outlines(out, mode);
  turn_record_2d(slots.data(), 1, 1, -angle, true);
  turn_record_2d(slots.data(), sx, sy, 0, true);
  if (!ok) {
    g_run = SweepRun{};
    return 0;
  }
  if (slots_copy) {
    const std::vector<Words> filled = curve_set_children(slots.data());
    if (mode == 7 && parent && parent != set) {
      pick_sections_interactive(set, parent, slots.data());
    } else if (mode == 7) {
      // A set outside a tree is merged in a copy with room for every slot.
      Words merged = copy_of(set);
      merged.resize(merged.size() + slots.size());
      pick_sections_interactive(merged.data(), merged.data(), slots.data());
      merged.resize(static_cast<std::size_t>(rec_totlen(merged.data())));
      slots = std::move(merged);
    } else if (get_section_word11(set) != 0)
      update_section_sizes(set, filled);
    if (mode == 8) copy_slots_back(set, filled);
  }
  const bool preview = g_run.preview;
  g_run = SweepRun{};
  if (preview) {
    preview_view_box_hook(box);
    rec_for_each_child(out.data(), [](const int32_t* c) {
      draw_curve_hook(c, 0);
      return true;
    });
    draw_curve_done_hook();
    return 1;
  }
  if (mode >= 6 && mode <= 9) {
    if (result) *result = slots;
    return 1;
  }
  if (result) {
    *result = std::move(out);
  } else if (parent) {
    int32_t* after = mode == 0 ? insert_after(parent, set, true) : insert_after(parent, spines, false);
    if (after) nextinsert(after, parent, out.data());
  }
  return 1;
}
