#include "curveedit/snap_aids.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/editor_input.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kFiveDegrees = 0.0872664638888889f;
constexpr float kThirtyDegrees = 0.5235987833333333f;
constexpr int kAlignTolerance = 5;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool valid_view(int v) { return v >= 0 && v < view_count(); }

int active_view() { return ce_block().active_view; }

EditorWindow active_window() {
  return valid_view(active_view()) ? ce_block().views[at(active_view())].window : nullptr;
}

int32_t round_to_int(float v) { return truncate_to_int(std::floor(v + 0.5f)); }

enum class LockKind { AlignY, AlignX, Snap };

// Alt (or Super) switches the locks off while LockOn is set and on while it
// is clear; with Alt, Ctrl keeps the y alignment, Shift the x alignment and
// either of them the snaps.
bool locks_active(LockKind kind) {
  const uint32_t keys = editor_keys();
  const bool alt = keys & kEditorAlt, ctrl = keys & kEditorCtrl, shift = keys & kEditorShift;
  if (!ce_block().LockOn) return alt;
  if (!alt) return true;
  switch (kind) {
    case LockKind::AlignY: return ctrl;
    case LockKind::AlignX: return shift;
    default: return ctrl || shift;
  }
}

void hide_alignment_guide(int axis) {
  if (axis == 1)
    show_horizontal_guide(nullptr, 0, 0);
  else
    show_vertical_guide(nullptr, 0, 0);
}

void hide_angle_guide() { show_angle_guide(nullptr, 0, 0, 0.0f, 0); }

int coordinate(BandPixel p, int axis) { return axis == 1 ? p.y : p.x; }

// Which curve points are alignment candidates now.
struct PointFilter {
  int32_t own_curve = -1;
  int prev = -1, next = -1;
  bool all_curves = false;
  // The selected points and their mirror copies (curve, entry), sorted.
  std::vector<SelectedPoint> skipped;

  PointFilter(int32_t curve, int entry) : own_curve(curve) {
    const EditorBlock& b = ce_block();
    all_curves = b.LockPoints || b.LockEnds;
    if (curve >= 0 && curve < curve_count() && entry >= 0 && entry < curve_at(curve).count()) {
      const EditorCurve& k = curve_at(curve);
      if (entry > 0) prev = previous_point_index(k, entry);
      const int n = entry + std::max(k.points[at(entry)].weight, 1);
      if (n < k.count()) next = n;
    }
    std::vector<int> copies;
    for (const SelectedPoint& s : ce_state().point_selection) {
      skipped.push_back(s);
      mirror_copy_entries(s.curve, s.entry, copies);
      for (int g : copies) skipped.push_back({g, s.curve});
    }
    std::sort(skipped.begin(), skipped.end(), by_curve_entry);
  }
  static bool by_curve_entry(const SelectedPoint& a, const SelectedPoint& b) {
    return a.curve != b.curve ? a.curve < b.curve : a.entry < b.entry;
  }
  bool curve_scanned(int32_t c) const {
    return (curve_at(c).flags & kCurveLockable) && (all_curves || c == own_curve);
  }
  bool qualifies(int32_t c, int h) const {
    const EditorBlock& b = ce_block();
    const EditorCurve& k = curve_at(c);
    if (h < 0 || h >= distinct_limit(k) || k.points[at(h)].weight == 0) return false;
    if (std::binary_search(skipped.begin(), skipped.end(), SelectedPoint{h, c}, by_curve_entry)) return false;
    if (b.LockNeighbours && c == own_curve && (h == prev || h == next)) return true;
    if (b.LockPoints) return true;
    return b.LockEnds && k.closed == 0 && (h == 0 || h == previous_point_index(k, k.count()));
  }
};

// The best curve point: the smallest distance, then the first in table order.
struct PointHit {
  int distance = INT_MAX;
  int32_t curve = -1;
  int entry = -1;
  int pixel = 0;
  bool better(int d, int32_t c, int h) const {
    if (d != distance) return d < distance;
    return c < curve || (c == curve && h < entry);
  }
};

// ---- Buckets ---------------------------------------------------------------------------

// Pixel buckets of the active view for one drag.
struct Buckets {
  bool wanted = false;
  bool built = false;
  int view = -1;
  std::array<float, 16> matrix{};
  std::vector<char> curve_lockable;
  // Curves scanned directly: repeated ones that own selected points (their
  // copies move with them).
  std::vector<char> live;
  // Points: per-curve offsets of ids (id = offset + entry); (pixel, id)
  // sorted, by y and by x.
  std::vector<uint32_t> point_base;
  std::vector<std::pair<int32_t, uint32_t>> by_y, by_x;
  // Segments: per-curve offsets (id = offset + edge, or + 10 span + piece),
  // a grid of cells over the view with a margin, and the segments reaching
  // outside it.
  std::vector<uint32_t> segment_base;
  int cell_x0 = 0, cell_y0 = 0, cells_w = 0, cells_h = 0;
  std::vector<uint32_t> cell_start;
  std::vector<uint32_t> cell_ids;
  std::vector<uint32_t> outside;
  // Segments of spans that moved during the drag (sorted, unique).
  std::vector<uint32_t> moved;
};

Buckets g_buckets;

constexpr int kCell = 32;
constexpr int kGridMargin = 512;
constexpr int kSegmentReach = 5;

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The curve of an id by its offsets.
int32_t curve_of(const std::vector<uint32_t>& base, uint32_t id) {
  return static_cast<int32_t>(std::upper_bound(base.begin(), base.end(), id) - base.begin()) - 1;
}

int segment_count(const EditorCurve& c) {
  if (c.spline()) return std::max(c.count() - 3, 0) * 10;
  return c.count();
}

// Pixels of segment `local` of curve c in view v; false when it does not
// exist now (a spline span without samples, an edge past the end).
bool segment_pixels(int v, const EditorCurve& c, int local, BandPixel& a, BandPixel& b) {
  if (c.spline()) {
    const int span = local / 10, piece = local % 10;
    if (span >= c.count() - 3 || at(span) >= c.span_cache.size()) return false;
    const auto& slot = c.span_cache[at(span)];
    if (!slot) return false;
    const auto& s = *slot;
    model_to_pixel(v, {s[at(piece)][0], s[at(piece)][1], s[at(piece)][2]}, &a);
    model_to_pixel(v, {s[at(piece + 1)][0], s[at(piece + 1)][1], s[at(piece + 1)][2]}, &b);
    return true;
  }
  const int n = c.count();
  if (local >= n) return false;
  if (local == n - 1) {
    if (c.closed != 1 || n < 2) return false;
    model_to_pixel(v, position(c, n - 1), &a);
    model_to_pixel(v, position(c, 0), &b);
    return true;
  }
  model_to_pixel(v, position(c, local), &a);
  model_to_pixel(v, position(c, local + 1), &b);
  return true;
}

// Calls fn(first cell x, last cell x, first cell y, last cell y) for the
// cells a segment may snap in, clamped to the grid; returns false when it
// reaches outside the grid.
template <class Fn>
bool segment_cells(const Buckets& k, BandPixel a, BandPixel b, Fn fn) {
  const int x0 = floor_div(std::min(a.x, b.x) - kSegmentReach, kCell) - k.cell_x0;
  const int x1 = floor_div(std::max(a.x, b.x) + kSegmentReach, kCell) - k.cell_x0;
  const int y0 = floor_div(std::min(a.y, b.y) - kSegmentReach, kCell) - k.cell_y0;
  const int y1 = floor_div(std::max(a.y, b.y) + kSegmentReach, kCell) - k.cell_y0;
  const bool inside = x0 >= 0 && y0 >= 0 && x1 < k.cells_w && y1 < k.cells_h;
  const int cx0 = std::max(x0, 0), cx1 = std::min(x1, k.cells_w - 1);
  const int cy0 = std::max(y0, 0), cy1 = std::min(y1, k.cells_h - 1);
  if (cx0 <= cx1 && cy0 <= cy1) fn(cx0, cx1, cy0, cy1);
  return inside;
}

void build_buckets() {
  Buckets& k = g_buckets;
  const EditorBlock& b = ce_block();
  const int v = active_view();
  k.built = true;
  k.view = v;
  k.matrix = b.views[at(v)].model_to_screen;
  const int32_t n = curve_count();
  k.curve_lockable.assign(at(n), 0);
  k.live.assign(at(n), 0);
  for (const SelectedPoint& s : ce_state().point_selection)
    if (s.curve >= 0 && s.curve < n && curve_at(s.curve).repeat) k.live[at(s.curve)] = 1;
  k.point_base.assign(at(n), 0);
  k.segment_base.assign(at(n), 0);
  uint32_t points = 0, segments = 0;
  for (int32_t c = 0; c < n; ++c) {
    const EditorCurve& cv = curve_at(c);
    k.curve_lockable[at(c)] = (cv.flags & kCurveLockable) != 0;
    k.point_base[at(c)] = points;
    k.segment_base[at(c)] = segments;
    points += static_cast<uint32_t>(cv.count());
    segments += static_cast<uint32_t>(segment_count(cv));
  }
  // Points.
  k.by_y.clear();
  k.by_x.clear();
  for (int32_t c = 0; c < n; ++c) {
    if (!k.curve_lockable[at(c)] || k.live[at(c)]) continue;
    const EditorCurve& cv = curve_at(c);
    const int limit = distinct_limit(cv);
    for (int h = 0; h < limit; h += std::max(cv.points[at(h)].weight, 1)) {
      BandPixel p{};
      model_to_pixel(v, position(cv, h), &p);
      const uint32_t id = k.point_base[at(c)] + static_cast<uint32_t>(h);
      k.by_y.push_back({p.y, id});
      k.by_x.push_back({p.x, id});
    }
  }
  std::sort(k.by_y.begin(), k.by_y.end());
  std::sort(k.by_x.begin(), k.by_x.end());
  // Segments: counted, then placed, in id order so that each cell is sorted.
  const EditorView& view = b.views[at(v)];
  k.cell_x0 = floor_div(view.left - kGridMargin, kCell);
  k.cell_y0 = floor_div(view.top - kGridMargin, kCell);
  k.cells_w = floor_div(view.right + kGridMargin, kCell) - k.cell_x0 + 1;
  k.cells_h = floor_div(view.bottom + kGridMargin, kCell) - k.cell_y0 + 1;
  k.cell_start.assign(at(k.cells_w * k.cells_h + 1), 0);
  k.outside.clear();
  k.moved.clear();
  auto each_segment = [&](auto fn) {
    for (int32_t c = 0; c < n; ++c) {
      if (!k.curve_lockable[at(c)] || k.live[at(c)]) continue;
      const EditorCurve& cv = curve_at(c);
      const int m = segment_count(cv);
      for (int local = 0; local < m; ++local) {
        BandPixel a{}, e{};
        if (segment_pixels(v, cv, local, a, e)) fn(k.segment_base[at(c)] + static_cast<uint32_t>(local), a, e);
      }
    }
  };
  each_segment([&](uint32_t id, BandPixel a, BandPixel e) {
    const bool inside = segment_cells(k, a, e, [&](int x0, int x1, int y0, int y1) {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ++k.cell_start[at(y * k.cells_w + x + 1)];
    });
    if (!inside) k.outside.push_back(id);
  });
  for (std::size_t i = 1; i < k.cell_start.size(); ++i) k.cell_start[i] += k.cell_start[i - 1];
  k.cell_ids.resize(k.cell_start.back());
  std::vector<uint32_t> fill(k.cell_start.begin(), k.cell_start.end() - 1);
  each_segment([&](uint32_t id, BandPixel a, BandPixel e) {
    segment_cells(k, a, e, [&](int x0, int x1, int y0, int y1) {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) k.cell_ids[fill[at(y * k.cells_w + x)]++] = id;
    });
  });
}

// The buckets when they answer for the active view now; a drag that ended
// without its release drops them.
Buckets* buckets() {
  Buckets& k = g_buckets;
  if (!k.wanted) return nullptr;
  if (!left_drag_state(ce_block().edit_state)) {
    k = Buckets{};
    return nullptr;
  }
  const int v = active_view();
  if (!valid_view(v)) return nullptr;
  if (k.built && (k.view != v || k.matrix != ce_block().views[at(v)].model_to_screen ||
                  k.curve_lockable.size() != at(curve_count())))
    k.built = false;
  if (!k.built) build_buckets();
  return &k;
}

// The best curve point candidate for alignment along axis (1 y, 0 x).
PointHit best_point(int axis, BandPixel p, int best_so_far, const PointFilter& filter) {
  const int v = active_view();
  PointHit hit;
  hit.distance = best_so_far;
  const int target = coordinate(p, axis);
  auto consider = [&](int32_t c, int h) {
    if (!filter.curve_scanned(c) || !filter.qualifies(c, h)) return;
    BandPixel q{};
    model_to_pixel(v, position(curve_at(c), h), &q);
    const int d = std::abs(coordinate(q, axis) - target);
    if (hit.better(d, c, h)) hit = {d, c, h, coordinate(q, axis)};
  };
  auto scan_curve = [&](int32_t c) {
    if (!filter.curve_scanned(c)) return;
    const EditorCurve& k = curve_at(c);
    const int limit = distinct_limit(k);
    for (int h = 0; h < limit; h += run_length(k, h)) consider(c, h);
  };
  Buckets* k = buckets();
  if (!k) {
    for (int32_t c = 0; c < curve_count(); ++c) scan_curve(c);
    return hit;
  }
  const auto& index = axis == 1 ? k->by_y : k->by_x;
  auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(target - (kAlignTolerance - 1), uint32_t{0}));
  for (; it != index.end() && it->first <= target + (kAlignTolerance - 1); ++it) {
    const int32_t c = curve_of(k->point_base, it->second);
    const int h = static_cast<int>(it->second - k->point_base[at(c)]);
    if (c < curve_count() && h < curve_at(c).count()) consider(c, h);
  }
  for (int32_t c = 0; c < curve_count(); ++c)
    if (k->live[at(c)]) scan_curve(c);
  return hit;
}

// Shared by align_pixel_y (axis 1) and align_pixel_x (axis 0).
int align_pixel(int axis, BandPixel& p, int use_fixed, int32_t curve, int entry, ModelPoint* model) {
  const int v = active_view();
  if (!valid_view(v)) return 0;
  if (!locks_active(axis == 1 ? LockKind::AlignY : LockKind::AlignX)) {
    hide_alignment_guide(axis);
    return 0;
  }
  const EditorState& s = ce_state();
  const EditorBlock& b = s.block;
  int best = kAlignTolerance;
  bool found = false;
  int pixel = 0;
  ModelPoint found_model{};
  const int target = coordinate(p, axis);
  auto offer = [&](BandPixel q, const ModelPoint& m) {
    const int d = std::abs(coordinate(q, axis) - target);
    if (d < best) {
      best = d;
      found = true;
      pixel = coordinate(q, axis);
      found_model = m;
    }
  };
  if (b.edit_state == kStateDragPoints || b.edit_state == kStateDragFixedPoint) offer(s.drag_screen, s.drag_origin);
  if (b.LockZero) {
    BandPixel q{};
    model_to_pixel(v, {0.0f, 0.0f, 0.0f}, &q);
    offer(q, {0.0f, 0.0f, 0.0f});
  }
  if (use_fixed && b.LockFixed) {
    BandPixel q{};
    model_to_pixel(v, b.fixed_point, &q);
    offer(q, b.fixed_point);
  }
  if (b.LockEnds || b.LockPoints || b.LockNeighbours) {
    const PointFilter filter(curve, entry);
    const PointHit hit = best_point(axis, p, best, filter);
    if (hit.curve >= 0) {
      found = true;
      pixel = hit.pixel;
      found_model = position(curve_at(hit.curve), hit.entry);
    }
  }
  if (!found) {
    hide_alignment_guide(axis);
    return 0;
  }
  if (axis == 1)
    p.y = pixel;
  else
    p.x = pixel;
  if (model) {
    CeMatrix frame, back;
    view_frame(v, frame, &back);
    ModelPoint m = *model, c = found_model;
    transform_point(frame, m);
    transform_point(frame, c);
    m[at(axis)] = c[at(axis)];
    transform_point(back, m);
    *model = m;
  }
  const EditorWindow w = active_window();
  if (axis == 1)
    show_horizontal_guide(w, pixel, 1);
  else
    show_vertical_guide(w, pixel, 1);
  return 1;
}

// The snap of cursor c onto segment ab under the constraint; true with the
// new cursor in out.
bool segment_snap(BandPixel a, BandPixel b, BandPixel c, int constraint, BandPixel& out) {
  if (constraint == kSnapAlongX || constraint == kSnapAlongY) {
    const BandPixel d = constraint == kSnapAlongX ? BandPixel{c.x + 100, c.y} : BandPixel{c.x, c.y + 100};
    BandPixel x{};
    // On the 100-pixel piece and, unlike the segment's whole line, on the
    // segment itself.
    if (pixel_line_intersection(c, d, a, b, &x) != 1) return false;
    if (pixel_line_intersection(a, b, c, d, nullptr) != 1) return false;
    if (pixel_distance(x, c) >= 5) return false;
    out = c;
    if (constraint == kSnapAlongX)
      out.x = x.x;
    else
      out.y = x.y;
    return true;
  }
  BandPixel x{};
  if (segment_foot(a, b, c, &x) != 1 || pixel_distance(x, c) > 4) return false;
  out = x;
  return true;
}

}  // namespace

int grid_snap_active(int v) {
  const EditorBlock& b = ce_block();
  if (!b.SnapOn || b.grid_step < 0.001f) return 0;
  if (!valid_view(v)) return 0;
  const int axis_view = b.views[at(v)].axis_view;
  if (view_count() > 1 && axis_view == 0) return 0;
  if (b.GridOblique) return 1;
  return axis_view != 0 ? 1 : 0;
}

void snap_pixel_to_grid(BandPixel& pixel, int constraint, ModelPoint* model) {
  const int v = active_view();
  if (!grid_snap_active(v)) return;
  const EditorBlock& b = ce_block();
  const float size = b.views[at(v)].pixel_size;
  // A degenerate view snaps nothing.
  if (!(size > 0.0f)) return;
  const float step = b.grid_step;
  const float tolerance = std::max(5.0f, step / 5.0f / size);
  ModelPoint cursor{}, rounded{};
  pixel_to_model(v, pixel, &cursor);
  for (int i = 0; i < 3; ++i) rounded[at(i)] = std::floor(cursor[at(i)] / step + 0.5f) * step;
  BandPixel q{};
  model_to_pixel(v, rounded, &q);
  const bool snap_x = std::fabs(static_cast<float>(q.x - pixel.x)) < tolerance &&
                      (constraint == kSnapFree || constraint == kSnapAlongX);
  const bool snap_y = std::fabs(static_cast<float>(q.y - pixel.y)) < tolerance &&
                      (constraint == kSnapFree || constraint == kSnapAlongY);
  if (snap_x) pixel.x = q.x;
  if (snap_y) pixel.y = q.y;
  if (model) {
    CeMatrix frame, back;
    view_frame(v, frame, &back);
    ModelPoint m = *model;
    transform_point(frame, m);
    transform_point(frame, rounded);
    transform_point(frame, cursor);
    m[0] = snap_x ? rounded[0] : cursor[0];
    m[1] = snap_y ? rounded[1] : cursor[1];
    transform_point(back, m);
    *model = m;
  }
}

int align_pixel_y(BandPixel& pixel, int use_fixed, int32_t curve, int entry, ModelPoint* model) {
  return align_pixel(1, pixel, use_fixed, curve, entry, model);
}

int align_pixel_x(BandPixel& pixel, int use_fixed, int32_t curve, int entry, ModelPoint* model) {
  return align_pixel(0, pixel, use_fixed, curve, entry, model);
}

int snap_to_extension(BandPixel a, BandPixel b, BandPixel& cursor, int constraint, ModelPoint* vector) {
  const EditorBlock& blk = ce_block();
  const int v = active_view();
  const int state = blk.edit_state;
  bool accepted = false;
  BandPixel x{};
  if (valid_view(v) && blk.LockNeighbours && !blk.SnapOn && state != kStateDragInserted &&
      state != kStateDragPrepended && state != kStateDragAppended && pixel_distance(a, b) >= 5 &&
      locks_active(LockKind::Snap) && (constraint == kSnapFree || pixel_distance(cursor, a) > 4)) {
    segment_foot_parameter(a, b, cursor, &x);
    if (pixel_distance(x, cursor) < 4) {
      if (constraint == kSnapAlongX || constraint == kSnapAlongY) {
        const BandPixel d = constraint == kSnapAlongX ? BandPixel{cursor.x + 1, cursor.y} : BandPixel{cursor.x, cursor.y + 1};
        float angle = safe_atan2(static_cast<float>(b.y - a.y), static_cast<float>(b.x - a.x));
        if (constraint == kSnapAlongY) angle += kPi / 2.0f;
        const float off = std::fabs(angle - kPi * std::round(angle / kPi));
        accepted = pixel_line_intersection(a, b, cursor, d, &x) != -1 && off > kFiveDegrees;
      } else {
        accepted = true;
      }
    }
  }
  if (!accepted) {
    show_angle_guide(nullptr, 0, 0, 0.0f, 0);
    return 0;
  }
  if (vector && (constraint == kSnapAlongX || constraint == kSnapAlongY)) {
    const EditorView& view = blk.views[at(v)];
    const float shift = constraint == kSnapAlongX ? static_cast<float>(x.x - cursor.x) : static_cast<float>(cursor.y - x.y);
    const ModelPoint& axis = view.axes[constraint == kSnapAlongX ? 0 : 1];
    for (int i = 0; i < 3; ++i) (*vector)[at(i)] += shift * view.pixel_size * axis[at(i)];
  }
  cursor = x;
  show_angle_guide(active_window(), a.x, a.y, safe_atan2(static_cast<float>(b.y - a.y), static_cast<float>(b.x - a.x)), 1);
  return 1;
}

int snap_to_angle(BandPixel a, BandPixel& cursor) {
  const EditorBlock& b = ce_block();
  const int v = active_view();
  if (!valid_view(v) || !b.LockAngular || !locks_active(LockKind::Snap)) {
    hide_angle_guide();
    return 0;
  }
  BandPixel f{};
  model_to_pixel(v, b.fixed_point, &f);
  const float dx = static_cast<float>(cursor.x - f.x), dy = static_cast<float>(cursor.y - f.y);
  const float r = std::sqrt(dx * dx + dy * dy);
  const float rho = safe_atan2(static_cast<float>(a.y - f.y), static_cast<float>(a.x - f.x));
  const float theta = safe_atan2(dy, dx) - rho;
  const float rounded = std::round(theta / kThirtyDegrees) * kThirtyDegrees;
  if (!(std::fabs(std::sin(theta - rounded)) * r < 5.0f)) {
    hide_angle_guide();
    return 0;
  }
  const float ray = rho + rounded;
  cursor.x = f.x + round_to_int(r * std::cos(ray));
  cursor.y = f.y + round_to_int(r * std::sin(ray));
  show_angle_guide(active_window(), f.x, f.y, ray, 1);
  return 1;
}

int snap_to_curves(BandPixel& cursor, int constraint) {
  const EditorState& s = ce_state();
  const EditorBlock& b = s.block;
  const int v = active_view();
  if (!valid_view(v) || !b.LockCurve) return 0;
  if (s.drag_selection_index < 0 || at(s.drag_selection_index) >= s.point_selection.size()) return 0;
  const SelectedPoint grabbed = s.point_selection[at(s.drag_selection_index)];
  if (grabbed.curve < 0 || grabbed.curve >= curve_count()) return 0;
  const EditorCurve& own = curve_at(grabbed.curve);
  if (own.closed != 0 || own.count() == 0) return 0;
  if (grabbed.entry != 0 && grabbed.entry != previous_point_index(own, own.count())) return 0;
  if (!locks_active(LockKind::Snap)) return 0;
  auto test = [&](int32_t c, int local, BandPixel& out) {
    if (c == grabbed.curve || c >= curve_count()) return false;
    const EditorCurve& k = curve_at(c);
    if (!(k.flags & kCurveLockable)) return false;
    BandPixel a{}, e{};
    return segment_pixels(v, k, local, a, e) && segment_snap(a, e, cursor, constraint, out);
  };
  Buckets* k = buckets();
  if (!k) {
    for (int32_t c = 0; c < curve_count(); ++c) {
      const int m = segment_count(curve_at(c));
      for (int local = 0; local < m; ++local) {
        BandPixel out{};
        if (test(c, local, out)) {
          cursor = out;
          return 1;
        }
      }
    }
    return 0;
  }
  // The first hit in table order: the smallest id among the moved spans, the
  // live curves and the cursor's cell (or the segments outside the grid).
  uint32_t best = UINT32_MAX;
  BandPixel best_out{};
  auto try_id = [&](uint32_t id) {
    if (id >= best) return;
    const int32_t c = curve_of(k->segment_base, id);
    BandPixel out{};
    if (test(c, static_cast<int>(id - k->segment_base[at(c)]), out)) {
      best = id;
      best_out = out;
    }
  };
  for (uint32_t id : k->moved) try_id(id);
  for (int32_t c = 0; c < curve_count() && at(c) < k->live.size(); ++c) {
    if (!k->live[at(c)]) continue;
    const int m = segment_count(curve_at(c));
    for (int local = 0; local < m; ++local) try_id(k->segment_base[at(c)] + static_cast<uint32_t>(local));
  }
  const int cx = floor_div(cursor.x, kCell) - k->cell_x0, cy = floor_div(cursor.y, kCell) - k->cell_y0;
  if (cx >= 0 && cy >= 0 && cx < k->cells_w && cy < k->cells_h) {
    const std::size_t cell = at(cy * k->cells_w + cx);
    for (uint32_t i = k->cell_start[cell]; i < k->cell_start[cell + 1] && k->cell_ids[i] < best; ++i) try_id(k->cell_ids[i]);
  } else {
    for (uint32_t id : k->outside) try_id(id);
  }
  if (best == UINT32_MAX) return 0;
  cursor = best_out;
  return 1;
}

void snap_buckets_start_drag() {
  g_buckets = Buckets{};
  g_buckets.wanted = true;
}

void snap_buckets_end_drag() { g_buckets = Buckets{}; }

void snap_buckets_invalidate() { g_buckets.built = false; }

void snap_buckets_points_moved() {
  Buckets& k = g_buckets;
  if (!k.wanted || !k.built) return;
  for (const SelectedPoint& s : ce_state().point_selection) {
    if (s.curve < 0 || s.curve >= curve_count() || at(s.curve) >= k.live.size() || k.live[at(s.curve)]) continue;
    if (!k.curve_lockable[at(s.curve)]) continue;
    const EditorCurve& c = curve_at(s.curve);
    const int n = c.count();
    if (s.entry < 0 || s.entry >= n) continue;
    const int m = std::max(c.points[at(s.entry)].weight, 1);
    const uint32_t base = k.segment_base[at(s.curve)];
    auto add = [&](int local) {
      if (local >= 0 && local < segment_count(c)) k.moved.push_back(base + static_cast<uint32_t>(local));
    };
    if (c.spline()) {
      auto add_spans = [&](int from, int to) {
        for (int span = std::max(from, 0); span < std::min(to, n - 3); ++span)
          for (int piece = 0; piece < 10; ++piece) add(span * 10 + piece);
      };
      add_spans(s.entry - 3, s.entry + m + 1);
      add_spans(n + s.entry - 6, n - 3);
    } else {
      add(s.entry - 1);
      add(s.entry);
      add(n - 1);
    }
  }
  std::sort(k.moved.begin(), k.moved.end());
  k.moved.erase(std::unique(k.moved.begin(), k.moved.end()), k.moved.end());
}

int snap_buckets_active() { return g_buckets.wanted && g_buckets.built ? 1 : 0; }
