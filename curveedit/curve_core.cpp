#include "curveedit/curve_core.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "curveedit/editor_view.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831854f;

// Set while move_point applies the base unit of a repeated curve again.
int move_propagating = 0;

bool valid_curve(int32_t curve) { return curve >= 0 && curve < curve_count(); }

std::size_t at(int i) { return static_cast<std::size_t>(i); }

int group_start(const EditorCurve& c, int i) {
  while (i > 0 && c.points[at(i)].weight == 0) --i;
  return i;
}

int last_group_start(const EditorCurve& c) { return c.count() > 0 ? group_start(c, c.count() - 1) : 0; }

// Entries past the last point (closed) or the last entry that starts units
// and copies (open).
int wrap_count(const EditorCurve& c) {
  if (c.closed == 1) return c.spline() ? 3 : 0;
  return c.spline() ? 3 : 1;
}

int unit_length(const EditorCurve& c) { return std::max(c.repeat_length, 1); }

int unit_count(const EditorCurve& c) { return std::max((c.count() - wrap_count(c)) / unit_length(c), 1); }

bool at_position(const EditorPoint& p, float x, float y, float z) { return p.x == x && p.y == y && p.z == z; }

// Frees the samples of spans [from, to).
void free_slots(const EditorCurve& c, int from, int to) {
  const int spans = static_cast<int>(c.span_cache.size());
  for (int j = std::max(from, 0); j < std::min(to, spans); ++j) c.span_cache[at(j)].reset();
}

void drop_cache(EditorCurve& c) {
  c.span_cache.clear();
  c.span_cache.shrink_to_fit();
}

// Applies a primitive at a point and each of its copies: g0 = i, then
// g(k+1) = g(k) + e(k+1), e(k+1) = 2 unit - e(k).
template <class Apply>
void at_copies(int i, int e0, int unit, int n, Apply apply) {
  int g = i, e = e0;
  for (int k = 0; k < n; ++k) {
    apply(g);
    e = 2 * unit - e;
    g += e;
  }
}

// Weights of the four control entries at t = s / 10: (1, t, t^2, t^3) times
// the basis matrix; sample 10 at t = 1.
using SampleWeights = std::array<std::array<float, 4>, 11>;

SampleWeights make_sample_weights() {
  static constexpr float kBasis[4][4] = {{1, 4, 1, 0}, {-3, 0, 3, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};
  SampleWeights w{};
  for (int s = 0; s <= 10; ++s) {
    const float t = s == 10 ? 1.0f : static_cast<float>(s) / 10.0f;
    const float tt[4] = {1.0f, t, t * t, t * t * t};
    for (int c = 0; c < 4; ++c)
      w[at(s)][at(c)] = tt[0] * kBasis[0][c] + tt[1] * kBasis[1][c] + tt[2] * kBasis[2][c] + tt[3] * kBasis[3][c];
  }
  return w;
}

const SampleWeights kSampleWeights = make_sample_weights();

SpanSamples sample_span(const EditorPoint* p) {
  float q[4][3];
  for (int k = 0; k < 4; ++k) {
    q[k][0] = p[k].x / 6.0f;
    q[k][1] = p[k].y / 6.0f;
    q[k][2] = p[k].z / 6.0f;
  }
  SpanSamples out;
  for (std::size_t s = 0; s <= 10; ++s) {
    const auto& w = kSampleWeights[s];
    for (int d = 0; d < 3; ++d) out[s][at(d)] = w[0] * q[0][d] + w[1] * q[1][d] + w[2] * q[2][d] + w[3] * q[3][d];
  }
  return out;
}

using SpanSlot = std::optional<SpanSamples>;

// Makes the cache one slot a span long; true when its slots are new and still
// to be constructed.
bool size_span_cache(const EditorCurve& c) {
  const std::size_t spans = at(c.count() - 3);
  if (c.span_cache.size() == spans) return false;
  c.span_cache.clear();
  c.span_cache.resize(spans);
  return true;
}

// fn(j) for every slot j of the cache, on all cores.
template <class Fn>
void for_each_slot(const EditorCurve& c, Fn fn) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c.span_cache.size(), 1024),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t j = r.begin(); j < r.end(); ++j) fn(j);
                    });
}

// Splines: clamped ends on open curves, wrap entries on closed ones.
void normalise(int32_t curve) {
  const EditorCurve& c = curve_at(curve);
  if (!c.spline()) return;
  if (c.closed == 1) {
    if (c.count() < 4) {
      EditorCurve& e = curve_for_edit(curve);
      while (e.count() < 4) e.points.push_back({0.0f, 0.0f, 0.0f, 1});
      drop_cache(e);
    }
    for (int m = 0; m < 3; ++m) {
      const EditorCurve& r = curve_at(curve);
      const int k = std::max(r.count() - 3 + m, 0);
      const EditorPoint src = r.points[at(std::min(m, r.count() - 1))];
      const EditorPoint& dst = r.points[at(k)];
      if (at_position(dst, src.x, src.y, src.z) && dst.weight == 1) continue;
      EditorCurve& e = curve_for_edit(curve);
      e.points[at(k)] = {src.x, src.y, src.z, 1};
      free_slots(e, k - 3, k + 1);
    }
    return;
  }
  if (c.closed != 0 || c.count() == 0) return;
  if (c.points[0].weight != 3) set_entry_multiplicity(curve, 0, 3);
  const EditorCurve& r = curve_at(curve);
  const int e = last_group_start(r);
  if (r.points[at(e)].weight != 3) set_entry_multiplicity(curve, e, 3);
}

// Turns p about the axis from the fixed point along the active view's normal.
void turn_about_axis(ModelPoint& p, float angle) {
  const EditorBlock& b = ce_block();
  const ModelPoint fp = b.fixed_point;
  ModelPoint normal{};
  if (b.active_view >= 0 && b.active_view < view_count()) normal = b.views[at(b.active_view)].axes[2];
  const ModelPoint o2{fp[0] + normal[0], fp[1] + normal[1], fp[2] + normal[2]};
  CeMatrix m;
  matrix_identity(m);
  matrix_rotate_about(m, angle, &fp, &o2);
  transform_point(m, p);
}

// Angle of a point's pixel about the origin's pixel in view 0.
float pixel_angle(const ModelPoint& p) {
  float ox = 0.0f, oy = 0.0f, px = 0.0f, py = 0.0f;
  model_to_screen_xy(0, {0.0f, 0.0f, 0.0f}, &ox, &oy);
  model_to_screen_xy(0, p, &px, &py);
  return std::atan2(px - ox, py - oy);
}

float into_half_turn(float a) {
  if (std::fabs(a) > kPi) a -= kTwoPi * (a > 0.0f ? 1.0f : -1.0f);
  return a;
}

void place(int32_t curve, int f, const ModelPoint& p) {
  if (f < 0 || f >= curve_at(curve).count()) return;
  place_point_entries(curve, f, p[0], p[1], p[2]);
}

// The entries that mirror entry f in the units after the first, in order.
std::vector<int> mirror_copies(const EditorCurve& c, int f) {
  std::vector<int> out;
  const int unit = unit_length(c);
  const int count = c.count();
  const int wf = c.points[at(f)].weight;
  if (c.closed == 1) {
    const int total = count - wrap_count(c);
    for (int t = 2 * (unit - f) - wf, g = f + t; g < total; t = 2 * unit - t, g += t) out.push_back(g);
  } else {
    const int last = count - wrap_count(c);
    for (int t = 2 * (unit - f) + (c.spline() ? 3 - wf : 0), g = f + t; g <= last; t = 2 * unit - t, g += t)
      out.push_back(g);
  }
  return out;
}

// The copies of entry f follow it.
void propagate(int32_t curve, int f, ModelPoint running) {
  const EditorCurve& c = curve_at(curve);
  const int unit = unit_length(c);
  const int wrap = wrap_count(c);
  const int count = c.count();
  if (c.closed == 1) {
    const int total = count - wrap;
    if (total <= 0) return;
    const float u = kTwoPi * static_cast<float>(unit) / static_cast<float>(total);
    if (c.mirror_repeats) {
      const float t0 = pixel_angle(position(c, 0));
      const float d0 = into_half_turn(pixel_angle(position(c, f)) - t0);
      const float r = into_half_turn(pixel_angle(position(c, std::min(unit - 1, count - 1))) - t0);
      float d = 2.0f * d0 - u + (u - r) / 2.0f;
      for (int g : mirror_copies(c, f)) {
        d = -d;
        turn_about_axis(running, u + d);
        place(curve, g, running);
      }
    } else {
      for (;;) {
        f += unit;
        if (f >= total) break;
        turn_about_axis(running, u);
        place(curve, f, running);
      }
    }
    return;
  }
  const ModelPoint a = position(c, 0);
  const ModelPoint s = position(c, std::min(unit, count - 1));
  const ModelPoint step{s[0] - a[0], s[1] - a[1], s[2] - a[2]};
  if (c.mirror_repeats) {
    ModelPoint e{2.0f * (running[0] - a[0]), 2.0f * (running[1] - a[1]), 2.0f * (running[2] - a[2])};
    for (int g : mirror_copies(c, f)) {
      for (int k = 0; k < 3; ++k) {
        e[at(k)] = 2.0f * step[at(k)] - e[at(k)];
        running[at(k)] += e[at(k)];
      }
      place(curve, g, running);
    }
  } else {
    for (;;) {
      f += unit;
      if (f > count - wrap) break;
      for (int k = 0; k < 3; ++k) running[at(k)] += step[at(k)];
      place(curve, f, running);
    }
  }
}

// Moves every point of the base unit in [from, to] to where it is, so that
// the copies follow changed unit ends.
void settle_base_unit(int32_t curve, int from, int to) {
  move_propagating = 1;
  for (int m = from; m <= to && m < curve_at(curve).count();) {
    const EditorCurve& c = curve_at(curve);
    m = group_start(c, m);
    const ModelPoint p = position(c, m);
    const int next = m + run_length(c, m);
    move_point(curve, m, p[0], p[1], p[2]);
    m = next;
  }
  move_propagating = 0;
}

void notify_views(int32_t curve, int entry) {
  const auto& views = ce_block().views;
  for (std::size_t v = 0; v < views.size(); ++v)
    draw_point_marker(views[v].window, static_cast<int32_t>(v), curve, entry);
}

}  // namespace

// ---- Ordinals and selection --------------------------------------------------------

int point_ordinal(int32_t curve, int i) {
  if (!valid_curve(curve)) return 0;
  const EditorCurve& c = curve_at(curve);
  const int bound = c.count() - (c.spline() ? 3 : 0);
  i = bound <= 0 ? 0 : std::clamp(i, 0, bound);
  if (i < c.count()) i = group_start(c, i);
  int n = 0;
  for (int j = 0; j < i; ++j)
    if (c.points[at(j)].weight > 0) ++n;
  return n;
}

int point_index_of_ordinal(int32_t curve, int n) {
  if (!valid_curve(curve)) return 0;
  const EditorCurve& c = curve_at(curve);
  const int bound = c.count() - (c.spline() ? 3 : 0);
  int i = 0;
  for (int k = 0; k < n && i < c.count(); ++k) {
    const int next = i + run_length(c, i);
    if (next > bound) break;
    i = next;
  }
  return i;
}

int is_point_selected(int32_t curve, int entry) {
  const auto& sel = ce_state().point_selection;
  return std::find(sel.begin(), sel.end(), SelectedPoint{entry, curve}) != sel.end() ? 1 : 0;
}

int find_selected_point(int32_t curve, int entry) {
  const auto& sel = ce_state().point_selection;
  const auto it = std::find(sel.begin(), sel.end(), SelectedPoint{entry, curve});
  return it == sel.end() ? 0 : static_cast<int>(it - sel.begin());
}

int toggle_point_selection(int32_t curve, int entry) {
  if (!valid_curve(curve)) return 0;
  const EditorCurve& c = curve_at(curve);
  if (entry < 0 || entry >= c.count()) return 0;
  if (c.repeat && entry > c.repeat_length - (c.closed == 1 ? 1 : 0)) return 0;
  entry = group_start(c, entry);
  auto& sel = ce_state().point_selection;
  const auto it = std::find(sel.begin(), sel.end(), SelectedPoint{entry, curve});
  int result = 0;
  if (it != sel.end()) {
    sel.erase(it);
  } else {
    sel.push_back({entry, curve});
    result = 1;
  }
  notify_views(curve, entry);
  return result;
}

void deselect_point(int32_t curve, int entry) {
  auto& sel = ce_state().point_selection;
  const auto it = std::find(sel.begin(), sel.end(), SelectedPoint{entry, curve});
  if (it == sel.end()) return;
  sel.erase(it);
  if (sel.empty()) sel.shrink_to_fit();
  notify_views(curve, entry);
}

void clear_point_selection() {
  auto& sel = ce_state().point_selection;
  while (!sel.empty()) {
    const SelectedPoint p = sel.back();
    deselect_point(p.curve, p.entry);
  }
}

int selection_is_valid() {
  for (const SelectedPoint& p : ce_state().point_selection)
    if (!valid_curve(p.curve) || p.entry < 0 || p.entry >= curve_at(p.curve).count()) return 0;
  return 1;
}

// ---- Span cache --------------------------------------------------------------------

int alloc_span_cache(int32_t curve) {
  if (!valid_curve(curve)) return 0;
  const EditorCurve& c = curve_at(curve);
  if (!c.spline() || c.count() < 4) return 0;
  if (size_span_cache(c))
    for_each_slot(c, [&](std::size_t j) { ::new (static_cast<void*>(&c.span_cache[j])) SpanSlot(); });
  return 1;
}

void free_span_cache(int32_t curve) {
  if (!valid_curve(curve)) return;
  curve_at(curve).span_cache.clear();
  curve_at(curve).span_cache.shrink_to_fit();
}

int evaluate_span(int32_t curve, int i) {
  if (!alloc_span_cache(curve)) return 0;
  const EditorCurve& c = curve_at(curve);
  if (i < 0 || i >= c.count() - 3) return 0;
  c.span_cache[at(i)] = sample_span(&c.points[at(i)]);
  return 1;
}

int fill_span_cache(int32_t curve) {
  if (!valid_curve(curve)) return 0;
  const EditorCurve& c = curve_at(curve);
  if (!c.spline() || c.count() < 4) return 0;
  if (size_span_cache(c)) {
    for_each_slot(c, [&](std::size_t j) {
      ::new (static_cast<void*>(&c.span_cache[j])) SpanSlot(sample_span(&c.points[j]));
    });
  } else {
    for_each_slot(c, [&](std::size_t j) {
      if (!c.span_cache[j]) c.span_cache[j] = sample_span(&c.points[j]);
    });
  }
  return 1;
}

// ---- Entry primitives --------------------------------------------------------------

int32_t insert_point_entries(int32_t curve, float x, float y, float z, int n, int weight) {
  if (!valid_curve(curve) || weight < 1 || weight > 3) return curve;
  EditorCurve& c = curve_for_edit(curve);
  n = std::clamp(n, 0, c.count());
  drop_cache(c);
  // The array holds exactly its entries.
  std::vector<EditorPoint> next;
  next.reserve(c.points.size() + at(weight));
  next.insert(next.end(), c.points.begin(), c.points.begin() + n);
  next.push_back({x, y, z, weight});
  next.insert(next.end(), at(weight - 1), EditorPoint{x, y, z, 0});
  next.insert(next.end(), c.points.begin() + n, c.points.end());
  c.points.swap(next);
  return curve;
}

void remove_point_entries(int32_t curve, int i) {
  if (!valid_curve(curve)) return;
  const EditorCurve& r = curve_at(curve);
  if (i < 0 || i >= r.count()) return;
  EditorCurve& c = curve_for_edit(curve);
  const int g = group_start(c, i);
  const int end = std::min(g + run_length(c, g), c.count());
  drop_cache(c);
  c.points.erase(c.points.begin() + g, c.points.begin() + end);
  c.points.shrink_to_fit();
}

int32_t set_entry_multiplicity(int32_t curve, int i, int weight) {
  if (!valid_curve(curve) || weight < 1 || weight > 3) return curve;
  const EditorCurve& c = curve_at(curve);
  if (i < 0 || i >= c.count()) return curve;
  i = group_start(c, i);
  if (c.points[at(i)].weight == weight) return curve;
  const EditorPoint p = c.points[at(i)];
  insert_point_entries(curve, p.x, p.y, p.z, i, weight);
  remove_point_entries(curve, i + weight);
  return curve;
}

void place_point_entries(int32_t curve, int i, float x, float y, float z) {
  if (!valid_curve(curve)) return;
  const EditorCurve& r = curve_at(curve);
  if (i < 0 || i >= r.count()) return;
  const int g = group_start(r, i);
  const int m = run_length(r, g);
  const int end = std::min(g + m, r.count());
  bool same = true;
  for (int k = g; k < end; ++k) same = same && at_position(r.points[at(k)], x, y, z);
  if (same) return;
  EditorCurve& c = curve_for_edit(curve);
  for (int k = g; k < end; ++k) c.points[at(k)].x = x, c.points[at(k)].y = y, c.points[at(k)].z = z;
  free_slots(c, g - 3, std::min(c.count() - 3, g + m + 1));
  free_slots(c, c.count() + g - 6, c.count() - 3);
}

// ---- Operations -------------------------------------------------------------------

int insert_point(int32_t curve, float x, float y, float z, int i, int weight) {
  if (!valid_curve(curve)) return 0;
  const EditorCurve& c = curve_at(curve);
  if ((c.flags & kCurveLocked) || weight < 1 || weight > 3) return 0;
  if (!c.repeat) {
    insert_point_entries(curve, x, y, z, i, weight);
    return 1;
  }
  const int unit = unit_length(c);
  const int n = unit_count(c);
  const int next_unit = unit + weight;
  const int e0 = !c.mirror_repeats ? next_unit
                 : c.closed == 1   ? weight + 2 * i
                                   : weight + 2 * i - (c.spline() ? 3 : 1);
  at_copies(i, e0, next_unit, n, [&](int g) {
    if (g >= 0 && g <= curve_at(curve).count()) insert_point_entries(curve, x, y, z, g, weight);
  });
  curve_for_edit(curve).repeat_length = next_unit;
  move_point(curve, i, x, y, z);
  return 1;
}

int insert_point_at_pixel(int32_t curve, int view, int pixel_x, int pixel_y, int i, int weight) {
  ModelPoint p{};
  pixel_to_model(view, {pixel_x, pixel_y}, &p);
  return insert_point(curve, p[0], p[1], p[2], i, weight);
}

void delete_point(int32_t curve, int i) {
  if (!valid_curve(curve)) return;
  const EditorCurve& c = curve_at(curve);
  if ((c.flags & kCurveLocked) || i < 0 || i >= c.count()) return;
  const int g = group_start(c, i);
  if (!c.repeat) {
    remove_point_entries(curve, g);
  } else {
    const int w = run_length(c, g);
    const int unit = unit_length(c);
    const int n = unit_count(c);
    const int next_unit = unit - w;
    const int e0 = !c.mirror_repeats ? unit - w
                   : c.closed == 1   ? 2 * g + 1 - w
                                     : 2 * g - (c.spline() ? 3 : 1) + 1 - w;
    at_copies(g, e0, next_unit, n, [&](int at_entry) {
      if (at_entry >= 0 && at_entry < curve_at(curve).count()) remove_point_entries(curve, at_entry);
    });
    curve_for_edit(curve).repeat_length = std::max(next_unit, 1);
  }
  const EditorCurve& r = curve_at(curve);
  if (r.spline() && r.closed == 1 && r.count() <= 3) {
    EditorCurve& e = curve_for_edit(curve);
    e.points.clear();
    e.points.shrink_to_fit();
    drop_cache(e);
    e.closed = 0;
  }
}

int32_t set_point_weight(int32_t curve, int i, int weight) {
  if (!valid_curve(curve)) return curve;
  const EditorCurve& c = curve_at(curve);
  if ((c.flags & kCurveLocked) || !c.spline() || i < 0 || i >= c.count()) return curve;
  const bool open = c.closed == 0;
  if (open && c.repeat && i == c.repeat_length) return curve;
  const int g = group_start(c, i);
  if (open && (g == 0 || g == last_group_start(c))) weight = 3;
  weight = std::clamp(weight, 1, 3);
  if (!c.repeat) {
    set_entry_multiplicity(curve, g, weight);
  } else {
    const int old = run_length(c, g);
    const int unit = unit_length(c);
    const int n = unit_count(c);
    const int next_unit = unit + weight - old;
    const int e0 = !c.mirror_repeats ? next_unit : c.closed == 1 ? weight + 2 * g : weight + 2 * g - 3;
    at_copies(g, e0, next_unit, n, [&](int at_entry) {
      if (at_entry >= 0 && at_entry < curve_at(curve).count()) set_entry_multiplicity(curve, at_entry, weight);
    });
    curve_for_edit(curve).repeat_length = next_unit;
  }
  return move_point(curve, -1, 0.0f, 0.0f, 0.0f);
}

int32_t move_point(int32_t curve, int f, float x, float y, float z) {
  if (!valid_curve(curve)) return curve;
  const EditorCurve& c = curve_at(curve);
  if (c.closed == -1 || c.count() == 0) return curve;
  if (f >= c.count()) f = c.count() - 1;
  if (f >= 0) f = group_start(c, f);
  ModelPoint target{x, y, z};
  if (c.lock_mode != 0 && f >= 0) {
    ModelPoint p = position(c, f);
    switch (c.lock_mode) {
      case 1:
      case 2: {
        CeMatrix frame, back;
        view_frame(ce_block().active_view, frame, &back);
        transform_point(frame, p);
        transform_point(frame, target);
        target[c.lock_mode == 1 ? 1 : 0] = p[c.lock_mode == 1 ? 1 : 0];
        transform_point(back, target);
        break;
      }
      case 3: target[1] = p[1], target[2] = p[2]; break;
      case 4: target[0] = p[0], target[2] = p[2]; break;
      case 5: target[0] = p[0], target[1] = p[1]; break;
      default: break;
    }
  }
  if (f >= 0) {
    place_point_entries(curve, f, target[0], target[1], target[2]);
    const EditorCurve& r = curve_at(curve);
    if (r.repeat) {
      propagate(curve, f, target);
      const int unit = unit_length(r);
      if (!move_propagating) {
        if (r.closed == 0 && (f == 0 || f == unit))
          settle_base_unit(curve, 0, unit);
        else if (r.closed == 1 && r.mirror_repeats && (f == 0 || f == unit - 1))
          settle_base_unit(curve, f == 0 ? 1 : 0, f == unit - 1 ? unit - 2 : unit - 1);
      }
    }
  }
  normalise(curve);
  return curve;
}

void mirror_copy_entries(int32_t curve, int f, std::vector<int>& out) {
  out.clear();
  if (!valid_curve(curve)) return;
  const EditorCurve& c = curve_at(curve);
  if (!c.repeat || !c.mirror_repeats || f < 0 || f >= c.count()) return;
  out = mirror_copies(c, group_start(c, f));
}

int32_t toggle_curve_closed(int32_t curve) {
  if (!valid_curve(curve)) return curve;
  const EditorCurve& c = curve_at(curve);
  if (c.flags & kCurveLocked) return curve;
  if (!c.spline()) {
    curve_for_edit(curve).closed = c.closed == 1 ? 0 : 1;
    return curve;
  }
  if (c.count() == 0) return curve;
  if (c.closed == 1) {
    curve_for_edit(curve).closed = -1;
    const int start = std::max(curve_at(curve).count() - 3, 0);
    for (int k = curve_at(curve).count() - 1; k >= start; --k)
      if (k < curve_at(curve).count() && curve_at(curve).points[at(k)].weight > 0) remove_point_entries(curve, k);
    if (curve_at(curve).count() > 0) {
      set_entry_multiplicity(curve, last_group_start(curve_at(curve)), 3);
      set_entry_multiplicity(curve, 0, 3);
    }
    curve_for_edit(curve).closed = 0;
    return curve;
  }
  curve_for_edit(curve).closed = -1;
  if (c.type == 1) {
    set_entry_multiplicity(curve, 0, 1);
    const EditorCurve& r = curve_at(curve);
    if (r.count() >= 3) set_entry_multiplicity(curve, group_start(r, r.count() - 3), 1);
  }
  for (int b = 0; b < 3 && b < curve_at(curve).count();) {
    const EditorCurve& r = curve_at(curve);
    const int w = run_length(r, b);
    const EditorPoint p = r.points[at(b)];
    insert_point_entries(curve, p.x, p.y, p.z, r.count(), std::min(w, 3 - b));
    b += w;
  }
  curve_for_edit(curve).closed = 1;
  return curve;
}

void reverse_curve(int32_t curve) {
  if (!valid_curve(curve)) return;
  EditorCurve& c = curve_for_edit(curve);
  drop_cache(c);
  const int count = c.count();
  auto& p = c.points;
  // A closed curve keeps its first point (its whole run) and the wrap
  // entries; the points behind it run the other way.
  int from = 0, to = count;
  if (c.closed == 1 && count > 0) {
    from = std::min(run_length(c, 0), count);
    to = c.spline() ? std::max(count - 3, from) : count;
  }
  std::reverse(p.begin() + from, p.begin() + to);
  // Each run's length back on its first entry.
  for (int i = from; i < to; ++i) {
    const int m = p[at(i)].weight;
    if (m > 1 && i - m + 1 >= from) std::swap(p[at(i)], p[at(i - m + 1)]);
  }
  normalise(curve);
  redraw_views(0);
  free_span_cache(curve);
}

int duplicate_curve(int32_t curve) {
  if (!valid_curve(curve)) return curve_count();
  const EditorCurve& src = curve_at(curve);
  auto copy = std::make_shared<EditorCurve>(src);
  int32_t key = src.key + 1;
  while (find_curve_key(key) >= 0) ++key;
  copy->key = key;
  ce_block().curves.push_back(std::move(copy));
  return curve_count();
}

void curvature_vector(int32_t curve, float s, float* x, float* y) {
  if (x) *x = 0.0f;
  if (y) *y = 0.0f;
  if (!valid_curve(curve)) return;
  const EditorCurve& c = curve_at(curve);
  const int spans = c.count() - 3;
  if (spans <= 0 || static_cast<int>(c.span_cache.size()) != spans || !(s == s)) return;
  s = std::clamp(s, 0.1f, static_cast<float>(spans) - 0.1f);
  const int j = static_cast<int>(std::floor(s));
  const int k = static_cast<int>(std::lround(10.0f * (s - static_cast<float>(j))));
  auto sample = [&](int span, int index, ModelPoint* out) {
    if (span < 0 || span >= spans || !c.span_cache[at(span)]) return false;
    *out = (*c.span_cache[at(span)])[at(index)];
    return true;
  };
  ModelPoint m1{}, m2{}, m3{};
  if (!sample(j, k, &m2)) return;
  if (!(k == 0 ? sample(j - 1, 9, &m1) : sample(j, k - 1, &m1))) return;
  if (!(k == 10 ? sample(j + 1, 1, &m3) : sample(j, k + 1, &m3))) return;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
  model_to_screen_xy(0, m1, &x1, &y1);
  model_to_screen_xy(0, m2, &x2, &y2);
  model_to_screen_xy(0, m3, &x3, &y3);
  const float s1 = y2 == y1 ? -1000000.0f : -(x2 - x1) / (y2 - y1);
  const float s2 = y3 == y2 ? -1000000.0f : -(x3 - x2) / (y3 - y2);
  if (std::fabs(s1 - s2) < 0.001f) return;
  const float mx1 = (x1 + x2) / 2.0f, my1 = (y1 + y2) / 2.0f;
  const float mx2 = (x2 + x3) / 2.0f, my2 = (y2 + y3) / 2.0f;
  const float zx = (my2 - my1 + s1 * mx1 - s2 * mx2) / (s1 - s2);
  const float zy = my1 + s1 * (zx - mx1);
  if (x) *x = 0.2f * (x2 - zx);
  if (y) *y = 0.2f * (y2 - zy);
}
