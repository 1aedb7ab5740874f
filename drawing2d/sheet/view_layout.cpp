#include "drawing2d/sheet/view_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include "core/core_defaults.h"
#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_generation.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/measures.h"
#include "drawing2d/sheet/sheet_hooks.h"
#include "surfaces/bspline_basis.h"

namespace {

constexpr double kGap = 10.0;  // mm between views and from a view to the centre
constexpr std::size_t kHeaderBlockWords = 1000;

bool valid_index(int i) { return i >= 0 && i < drawing_count(); }

DrawingEntry& entry(int i) { return drawing_table().entries[static_cast<std::size_t>(i)]; }

void put_rect(const std::array<double, 4>& r, double* x0, double* x1, double* y0, double* y1) {
  if (x0) *x0 = r[0];
  if (x1) *x1 = r[1];
  if (y0) *y0 = r[2];
  if (y1) *y1 = r[3];
}

// ---- Records ---------------------------------------------------------------------------

// A GROUP with one empty DRAWING list at the start of a block of `words`.
std::vector<int32_t> group_with_list(std::size_t words) {
  std::vector<int32_t> block(words, 0);
  int32_t* g = block.data();
  init_record(g, NODE, GROUP);
  g[W_DATALEN] = 0;
  int32_t* list = g + rec_headlen(g);
  init_record(list, NODE, DRAWING);
  list[W_DATALEN] = 0;
  g[W_DATALEN] = rec_totlen(list);
  return block;
}

// Writes a PDATA point record of `listtype` at `at`; its length in words.
int32_t write_points(int32_t* at, int32_t listtype, std::initializer_list<float> xy) {
  init_record(at, listtype, PDATA);
  int32_t* p = at + rec_headlen(at);
  for (float v : xy) *p++ = float_word(v);
  at[W_DATALEN] = static_cast<int32_t>(xy.size());
  return rec_totlen(at);
}

// ---- Display ---------------------------------------------------------------------------

DrawingOutput g_output;
int g_tessellations = 0;

void screen_output(const DrawingPrimitive& p) {
  double colour[3] = {0, 0, 0};
  get_line_colour(p.pen, &colour[0], &colour[1], &colour[2]);
  sheet_hooks().screen_output(p, colour, get_line_width(p.pen));
}

void emit(const DrawingPrimitive& p) {
  if (g_output)
    g_output(p);
  else if (sheet_hooks().window_open())
    screen_output(p);
}

// The polylines of curve forms, by the record's place (view, record block,
// word offset); each keeps a copy of the words it was made from and the step
// count, so a changed record is tessellated again. Places not drawn in a full
// pass are dropped at its end.
struct CachedCurve {
  std::vector<int32_t> source;
  int steps = 0;
  std::vector<int32_t> polyline;
  bool used = false;
};
using CacheKey = std::tuple<int, int, std::ptrdiff_t>;
std::map<CacheKey, CachedCurve> g_cache;

// The record's place: its view and block (0-3 the entry's records, 4 the work
// list) and word offset; block -1 when it lies in none of them.
CacheKey record_place(const int32_t* record, int index) {
  auto inside = [&](const int32_t* base, std::size_t words) {
    const auto a = reinterpret_cast<std::uintptr_t>(base);
    const auto r = reinterpret_cast<std::uintptr_t>(record);
    return base && r >= a && r < a + words * sizeof(int32_t);
  };
  if (valid_index(index)) {
    const DrawingEntry& e = entry(index);
    for (int s = 0; s < kDrawingSlots; ++s) {
      const auto& b = e.records[static_cast<std::size_t>(s)];
      if (inside(b.data(), b.size())) return {index, s, record - b.data()};
    }
  }
  if (const int32_t* w = measure_scratch(); inside(w, measure_scratch_capacity()))
    return {index, 4, record - w};
  return {index, -1, 0};
}

// The polyline of a B-spline or Bezier record, from the cache when the record
// did not change. Null when it cannot be made.
const int32_t* curve_polyline(const int32_t* record, int index, int32_t form) {
  const int n = get_point2d_count(record);
  const int steps = curve_steps_for_level(display_resolution_levels[2] - 1);
  const CacheKey key = record_place(record, index);
  const std::size_t words = static_cast<std::size_t>(rec_totlen(record));
  CachedCurve* c = nullptr;
  CachedCurve uncached;
  try {
    c = std::get<1>(key) >= 0 ? &g_cache[key] : &uncached;
  } catch (const std::bad_alloc&) {
    c = &uncached;
  }
  c->used = true;
  if (!c->polyline.empty() && c->steps == steps && c->source.size() == words &&
      std::equal(c->source.begin(), c->source.end(), record))
    return c->polyline.data();
  try {
    const std::size_t size = polyline_record_size(form == BEZIER ? 4 * n : n, steps, 2);
    c->polyline.assign(size, 0);
    c->source.assign(record, record + words);
  } catch (const std::bad_alloc&) {
    c->polyline.clear();
    c->source.clear();
    return nullptr;
  }
  c->steps = steps;
  ++g_tessellations;
  if (form == BEZIER)
    tessellate_bezier_curve_2d(record, 4, n, steps, c->polyline.data());
  else
    tessellate_bspline_curve_2d(record, 4, n, steps, c->polyline.data());
  if (c == &uncached) {
    // A record outside the view's blocks is drawn from a copy that lives
    // until the next call.
    static std::vector<int32_t> last;
    last = std::move(uncached.polyline);
    return last.data();
  }
  return c->polyline.data();
}

void sweep_cache() {
  for (auto it = g_cache.begin(); it != g_cache.end();) {
    if (!it->second.used) {
      it = g_cache.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

bool is_text(const int32_t* r) { return rec_listtype(r) == TEXT2 && rec_subtype(r) == TEXT; }

void draw_slot(int index, DrawingSlot slot, int kind) {
  const int32_t* r = entry(index).record(slot);
  if (!r || rec_listtype(r) != NODE) return;
  rec_for_each_child(r, [&](const int32_t* list) {
    draw_record_children(list, index, kind);
    return true;
  });
}

// ---- Dragging --------------------------------------------------------------------------

// The kinds a drag of a view of `kind` moves along with it.
std::vector<int> aligned_kinds(int kind, bool horizontal) {
  const int set = get_view_set();
  if (horizontal) {
    if (set == 0 || set == 1) {
      if (kind == 2) return {4};
      if (kind == 4) return {2};
      return {};
    }
    if (set == 2) {
      if (kind == 0) return {4, 5};
      if (kind == 4) return {0, 5};
      if (kind == 5) return {0, 4};
    }
    return {};
  }
  if (set == 0 || set == 1) {
    if (kind == 0) return {2};
    if (kind == 2) return {0};
    return {};
  }
  if (set == 2 && kind >= 0 && kind <= 3) {
    std::vector<int> v;
    for (int k = 0; k <= 3; ++k)
      if (k != kind) v.push_back(k);
    return v;
  }
  return {};
}

void shift(DrawingEntry& e, double d, bool horizontal) {
  if (horizontal) {
    e.sheet_rect[0] += d;
    e.sheet_rect[1] += d;
  } else {
    e.sheet_rect[2] += d;
    e.sheet_rect[3] += d;
  }
}

void drag_current(double d, bool horizontal) {
  DrawingTable& t = drawing_table();
  const int n = drawing_count();
  if (n == 0 || !valid_index(t.current_drawing)) return;
  const int current = t.current_drawing;
  const int64_t current_stamp = entry(current).stamp;
  int moved = current;
  if (current == n - 1) {
    bool earlier = false;
    for (int i = 0; i < current; ++i) earlier = earlier || entry(i).stamp == current_stamp;
    if (earlier) {
      const int kind = entry(current).view_kind;
      if (kind != (horizontal ? 8 : 9)) return;
    }
  } else {
    select_stamp_base();
    moved = t.current_drawing;
    restore_selected_drawing();
  }
  DrawingEntry& m = entry(moved);
  shift(m, d, horizontal);
  const int64_t moved_stamp = m.stamp;
  for (int kind : aligned_kinds(m.view_kind, horizontal)) {
    for (int i = 0; i < n; ++i) {
      if (entry(i).view_kind != kind) continue;
      shift(entry(i), d, horizontal);
      const int64_t s = entry(i).stamp;
      if (s == current_stamp) continue;
      for (int j = 0; j < n; ++j) {
        const int k = entry(j).view_kind;
        if (j != i && (k == 8 || k == 9) && entry(j).stamp == s) shift(entry(j), d, horizontal);
      }
    }
  }
  if (moved != n - 1)
    for (int i = 0; i < n; ++i)
      if (i != moved && entry(i).stamp == moved_stamp) shift(entry(i), d, horizontal);
}

void drag_pixels(int x0, int y0, int x1, int y1, bool horizontal) {
  double ax = 0, ay = 0, bx = 0, by = 0;
  const SheetHooks& h = sheet_hooks();
  if (!h.window_to_sheet(x0, y0, &ax, &ay) || !h.window_to_sheet(x1, y1, &bx, &by)) return;
  drag_view_by(bx - ax, by - ay, horizontal);
}

}  // namespace

// ---- Layout ----------------------------------------------------------------------------

void place_new_view(int kind, int index) {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!get_view_area(&x0, &x1, &y0, &y1) || !valid_index(index)) return;
  DrawingEntry& e = entry(index);
  const int32_t* d = e.record(DrawingSlot::kDrawing);
  if (!d) return;
  const double s = get_drawing_scale();
  e.scale = static_cast<float>(s);
  float box[4] = {0, 0, 0, 0};
  if (!get_record_bbox2d(d, box)) box[0] = box[1] = box[2] = box[3] = 0.0f;
  e.model_rect = {box[0] * s, box[2] * s, box[1] * s, box[3] * s};
  const double w = (double(box[2]) - box[0]) * s, h = (double(box[3]) - box[1]) * s;
  const double W = x1 - x0, H = y1 - y0, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double left = W / 2 > w ? x0 + W / 4 : cx - w / 2 - kGap;
  const double right = W / 2 > w ? x0 + 3 * W / 4 : cx + w / 2 + kGap;
  const double upper = H / 2 > h ? y0 + 3 * H / 4 : cy + h / 2 + kGap;
  const double lower = H / 2 > h ? y0 + H / 4 : cy - h / 2 - kGap;
  double px = 0, py = 0;
  const int set = get_view_set();
  if (set == 0 || set == 1) {
    const bool eu = set == 0;
    switch (kind) {
      case 0: px = eu ? left : right, py = eu ? upper : lower; break;
      case 2: px = eu ? right : left, py = eu ? upper : lower; break;
      case 4: px = eu ? right : left, py = eu ? lower : upper; break;
      case 6: px = eu ? left : right, py = eu ? lower : upper; break;
      default: break;
    }
  } else {
    double f = 0.375, g = 0.5;
    switch (kind) {
      case 1: f = 0.875; break;
      case 2: f = 0.125; break;
      case 3: f = 0.625; break;
      case 4: g = 5.0 / 6.0; break;
      case 5: g = 1.0 / 6.0; break;
      case 6: f = 0.875, g = 1.0 / 6.0; break;
      default: break;
    }
    px = x0 + W * f;
    py = y0 + H * g;
  }
  e.sheet_rect = {px - w / 2, px + w / 2, py - h / 2, py + h / 2};
}

int arrange_views() {
  const int set = get_view_set();
  if (set != 2) return set;
  static constexpr std::array<std::array<int, 3>, 4> kColumns{
      {{2, -1, -1}, {4, 0, 5}, {3, -1, -1}, {1, 6, -1}}};
  static constexpr std::array<std::array<int, 4>, 3> kRows{
      {{5, -1, -1, -1}, {2, 0, 3, 1}, {4, 6, -1, -1}}};
  auto active = [](const DrawingEntry& e) {
    return e.view_kind >= 0 && e.view_kind <= 6 && get_active_view_flag(e.view_kind);
  };
  // Largest width (height) of the active views of each kind.
  std::array<double, 7> w{}, h{};
  std::array<bool, 7> any{};
  for (const DrawingEntry& e : drawing_table().entries) {
    if (!active(e)) continue;
    const auto k = static_cast<std::size_t>(e.view_kind);
    any[k] = true;
    w[k] = std::max(w[k], e.model_rect[1] - e.model_rect[0]);
    h[k] = std::max(h[k], e.model_rect[3] - e.model_rect[2]);
  }
  std::array<double, 7> x{}, y{};
  double cursor = kGap;
  for (const auto& column : kColumns) {
    double width = 0;
    bool used = false;
    for (int k : column)
      if (k >= 0 && any[static_cast<std::size_t>(k)]) {
        used = true;
        width = std::max(width, w[static_cast<std::size_t>(k)]);
      }
    if (!used) continue;
    for (int k : column)
      if (k >= 0) x[static_cast<std::size_t>(k)] = cursor;
    cursor += width + kGap;
  }
  const double total_w = cursor;
  cursor = kGap;
  for (const auto& row : kRows) {
    double height = 0;
    bool used = false;
    for (int k : row)
      if (k >= 0 && any[static_cast<std::size_t>(k)]) {
        used = true;
        height = std::max(height, h[static_cast<std::size_t>(k)]);
      }
    if (!used) continue;
    for (int k : row)
      if (k >= 0) y[static_cast<std::size_t>(k)] = cursor;
    cursor += height + kGap;
  }
  const double total_h = cursor;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!get_view_area(&x0, &x1, &y0, &y1)) return set;
  const double ox = (x0 + x1) / 2 - total_w / 2, oy = (y0 + y1) / 2 - total_h / 2;
  for (DrawingEntry& e : drawing_table().entries) {
    if (!active(e)) continue;
    const auto k = static_cast<std::size_t>(e.view_kind);
    const double ew = e.model_rect[1] - e.model_rect[0], eh = e.model_rect[3] - e.model_rect[2];
    e.sheet_rect = {ox + x[k], ox + x[k] + ew, oy + y[k], oy + y[k] + eh};
  }
  return set;
}

void fit_sheet_rects() {
  const double s = get_drawing_scale();
  for (DrawingEntry& e : drawing_table().entries) {
    if (e.view_kind == kViewHeader) continue;
    e.sheet_rect[1] = e.sheet_rect[0] + s * (e.model_rect[1] - e.model_rect[0]);
    e.sheet_rect[3] = e.sheet_rect[2] + s * (e.model_rect[3] - e.model_rect[2]);
  }
}

// ---- Header block ----------------------------------------------------------------------

int find_header_entry() {
  for (int i = 0; i < drawing_count(); ++i)
    if (entry(i).view_kind == kViewHeader) return i;
  return -1;
}

void add_rectangle(int32_t* list, const float a[2], const float b[2]) {
  list[W_DATALEN] = write_points(list + rec_headlen(list), POLYG2,
                                 {a[0], a[1], b[0], a[1], b[0], b[1], a[0], b[1]});
}

void add_segment(int32_t* list, const float a[2], const float b[2]) {
  list[W_DATALEN] += write_points(rec_end(list), POLYL2, {a[0], a[1], b[0], b[1]});
}

int make_header_block() {
  if (drawing_count() >= kMaxDrawings) return 0;
  double hw = 0, hh = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  get_header_size(&hw, &hh);
  get_sheet_area(&x0, &x1, &y0, &y1);
  DrawingEntry e;
  try {
    e.records[static_cast<std::size_t>(DrawingSlot::kMeasures)] =
        group_with_list(kHeaderBlockWords);
    drawing_table().entries.reserve(drawing_table().entries.size() + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  int32_t* g = e.measures();
  int32_t* list = g + rec_headlen(g);
  const float a[2] = {0.0f, 0.0f};
  const float b[2] = {static_cast<float>(hw / 2), static_cast<float>(hh / 2)};
  add_rectangle(list, a, b);
  for (int k = 1; k <= 4; ++k) {
    const float y = b[1] * static_cast<float>(k) / 5.0f;
    const float p[2] = {0.0f, y}, q[2] = {b[0], y};
    add_segment(list, p, q);
  }
  for (int k = 1; k <= 4; ++k) {
    const float x = b[0] * static_cast<float>(k) / 5.0f;
    const float p[2] = {x, 0.0f}, q[2] = {x, b[1]};
    add_segment(list, p, q);
  }
  g[W_DATALEN] = rec_totlen(list);
  e.view_kind = kViewHeader;
  e.sheet_rect = {x1 - hw, x1, y0, y0 + hh};
  e.model_rect = {0.0, hw / 2, 0.0, hh / 2};
  drawing_table().entries.push_back(std::move(e));
  for (int i = 0; i < kHeaderRows; ++i)
    for (int j = 0; j < kHeaderColumns; ++j)
      set_header_position(i, j, j * (hw / 2) / 5 + 1, (4 - i) * (hh / 2) / 5 + 1);
  return 1;
}

int make_header_texts() {
  const int h = find_header_entry();
  if (h < 0) return 0;
  std::vector<int32_t> block;
  try {
    block = group_with_list(kHeaderBlockWords);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  reset_measure_scratch();
  const Drawing2dValues& v = drawing2d_values();
  for (int i = 0; i < kHeaderRows; ++i)
    for (int j = 0; j < kHeaderColumns; ++j) {
      const HeaderCell& c =
          v.header_cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      if (c.text && !c.text->empty()) {
        const float at[2] = {static_cast<float>(c.x), static_cast<float>(c.y)};
        add_drawing_text(at, 0.0f, c.text->c_str(), 1);
      } else {
        const float at[2] = {0.0f, 0.0f};
        add_drawing_text(at, 0.0f, "", 1);
      }
    }
  const int32_t* w = measure_scratch();
  const std::size_t add = w ? static_cast<std::size_t>(rec_datalen(w)) : 0;
  const std::size_t need = static_cast<std::size_t>(rec_totlen(block.data())) + add;
  try {
    if (need > block.size()) block.resize(2 * need, 0);
  } catch (const std::bad_alloc&) {
    reset_measure_scratch();
    return 0;
  }
  int32_t* g = block.data();
  int32_t* list = g + rec_headlen(g);
  if (add) std::memcpy(rec_end(list), w + rec_headlen(w), add * sizeof(int32_t));
  list[W_DATALEN] += static_cast<int32_t>(add);
  g[W_DATALEN] = rec_totlen(list);
  entry(h).records[static_cast<std::size_t>(DrawingSlot::kDrawing)] = std::move(block);
  reset_measure_scratch();
  return 1;
}

// ---- Display ---------------------------------------------------------------------------

void set_drawing_output(DrawingOutput out) { g_output = std::move(out); }
int drawing_tessellation_count() { return g_tessellations; }
void clear_drawing_cache() { g_cache.clear(); }

int draw_drawing_entries() {
  const int n = drawing_count();
  for (int i = 0; i < n; ++i) {
    draw_slot(i, DrawingSlot::kDrawing, kLineVisible);
    if (get_show_hatch()) draw_slot(i, DrawingSlot::kHatches, kLineHatch);
    if (get_show_hidden()) draw_slot(i, DrawingSlot::kHidden, kLineHidden);
    draw_slot(i, DrawingSlot::kMeasures, kLineMeasure);
  }
  if (const int32_t* w = measure_scratch(); w && valid_index(drawing_table().current_drawing))
    draw_record_children(w, drawing_table().current_drawing, kLineMeasure);
  sheet_hooks().use_pixel_projection();
  for (int k = 1; k <= 3; ++k) {
    float p[2];
    if (pick_mark_position(pick_mark(k), p)) draw_pick_mark(p);
  }
  sweep_cache();
  return 1;
}

void draw_record_children(const int32_t* list, int index, int kind) {
  if (!list || rec_listtype(list) != NODE) return;
  rec_for_each_child(list, [&](const int32_t* r) {
    if (!is_text(r)) draw_drawing_record(r, index, kind);
    return true;
  });
}

int draw_drawing_record(const int32_t* record, int index, int kind) {
  if (!record || !valid_index(index)) return 0;
  const int32_t lt = rec_listtype(record);
  if (lt < POLYL2 || lt > BEZ_CTRL2 || get_point2d_count(record) < 1) return 0;
  const DrawingEntry& e = entry(index);
  const bool header = e.view_kind == kViewHeader;
  sheet_hooks().use_view_projection(
      {e.sheet_rect[0], e.sheet_rect[1], e.sheet_rect[2], e.sheet_rect[3]},
      {e.model_rect[0], e.model_rect[1], e.model_rect[2], e.model_rect[3]});
  const int32_t* points = record;
  const int32_t form = get_record_curve_form(record);
  if (form == BSPLINE || form == BEZIER) {
    points = curve_polyline(record, index, form);
    if (!points) return 0;
  }
  const bool face = lt == POLYG2 && rec_subtype(record) == FACE;
  const int pen = header ? (face ? kLineHeaderFace : kLineHeader) : kind;
  const double f = header ? 1.0 : get_drawing_scale();
  DrawingPrimitive p;
  p.index = index;
  p.pen = pen;
  p.mode = rec_listtype(points) == POLYG2 ? DrawingPrimitive::kLineLoop
                                          : DrawingPrimitive::kLineStrip;
  const int n = get_point2d_count(points);
  p.points.reserve(static_cast<std::size_t>(n) * 2);
  for (int k = 1; k <= n; ++k) {
    float q[2];
    copy_point2d(q, get_point2d(points, k));
    p.points.push_back(static_cast<float>(q[0] * f));
    p.points.push_back(static_cast<float>(q[1] * f));
  }
  emit(p);
  if (face) {
    p.mode = DrawingPrimitive::kTriangles;
    p.points.resize(p.points.size() / 6 * 6);
    if (header) p.pen = kLineHeaderFace;
    emit(p);
  }
  sheet_hooks().use_pixel_projection();
  return 1;
}

int draw_pick_mark(const float* point) {
  if (!point) return 0;
  double sx = 0, sy = 0;
  record_to_sheet(point[0], point[1], &sx, &sy);
  draw_pick_cross(sx, sy);
  return 1;
}

void draw_pick_cross(double x, double y) {
  double px = 0, py = 0;
  if (!sheet_hooks().sheet_to_window_pixels(x, y, &px, &py)) return;
  DrawingPrimitive p;
  p.mode = DrawingPrimitive::kLines;
  p.index = -1;
  p.pen = 0;
  const auto m = static_cast<float>(kPickMarkSize);
  const auto fx = static_cast<float>(px), fy = static_cast<float>(py);
  p.points = {fx - m, fy, fx + m, fy, fx, fy - m, fx, fy + m};
  if (g_output) {
    g_output(p);
    return;
  }
  const double red[3] = {1, 0, 0};
  sheet_hooks().screen_output(p, red, 1);
}

// ---- Selection and view operations -------------------------------------------------------

void select_view_at(int x_px, int y_px) {
  double x = 0, y = 0;
  if (!sheet_hooks().window_to_sheet(x_px, y_px, &x, &y)) return;
  for (int i = 0; i < drawing_count(); ++i) {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    get_view_sheet_box(i, &x0, &x1, &y0, &y1);
    if (x0 < x && x < x1 && y0 < y && y < y1) drawing_table().current_drawing = i;
  }
}

void select_next_view() {
  const int n = drawing_count();
  if (n == 0) return;
  int& c = drawing_table().current_drawing;
  c = c + 1 >= n ? 0 : c + 1;
}

void select_previous_view() {
  const int n = drawing_count();
  if (n == 0) return;
  int& c = drawing_table().current_drawing;
  c = c - 1 < 0 ? n - 1 : c - 1;
}

int insert_view_of_kind(int kind) {
  if (kind < 0 || kind > 6) return 0;
  return add_single_view(kind);
}

int delete_current_view() {
  DrawingTable& t = drawing_table();
  if (!valid_index(t.current_drawing)) return drawing_count();
  t.entries.erase(t.entries.begin() + t.current_drawing);
  // The picked measure may have gone with the view or changed its index.
  t.picked_measure_text = -1;
  t.picked_measure_view = 0;
  // Marks name views by index.
  clear_pick_marks();
  if (t.current_drawing > 0) --t.current_drawing;
  return drawing_count();
}

void drag_view_horizontal(int x0_px, int y0_px, int x1_px, int y1_px) {
  drag_pixels(x0_px, y0_px, x1_px, y1_px, true);
}

void drag_view_vertical(int x0_px, int y0_px, int x1_px, int y1_px) {
  drag_pixels(x0_px, y0_px, x1_px, y1_px, false);
}

void drag_view_by(double dx, double dy, bool horizontal) {
  drag_current(horizontal ? dx : dy, horizontal);
}

int get_current_view_kind() {
  const DrawingEntry* e = current_drawing_entry();
  return e ? e->view_kind : -1;
}

int get_sheet_rect(int index, double* x0, double* x1, double* y0, double* y1) {
  if (!valid_index(index)) return 0;
  put_rect(entry(index).sheet_rect, x0, x1, y0, y1);
  return 1;
}

int get_model_rect(int index, double* x0, double* x1, double* y0, double* y1) {
  if (!valid_index(index)) return 0;
  put_rect(entry(index).model_rect, x0, x1, y0, y1);
  return 1;
}

int get_current_sheet_rect(double* x0, double* x1, double* y0, double* y1) {
  return get_sheet_rect(drawing_table().current_drawing, x0, x1, y0, y1);
}

int get_current_model_rect(double* x0, double* x1, double* y0, double* y1) {
  return get_model_rect(drawing_table().current_drawing, x0, x1, y0, y1);
}

int get_view_sheet_box(int index, double* x0, double* x1, double* y0, double* y1) {
  if (!valid_index(index)) return 0;
  const DrawingEntry& e = entry(index);
  std::array<double, 4> m = e.model_rect;
  if (e.scale != 1.0f)
    for (double& v : m) v /= e.scale;
  double ax = 0, ay = 0, bx = 0, by = 0;
  entry_record_to_sheet(index, m[0], m[2], &ax, &ay);
  entry_record_to_sheet(index, m[1], m[3], &bx, &by);
  put_rect({std::min(ax, bx), std::max(ax, bx), std::min(ay, by), std::max(ay, by)}, x0, x1, y0,
           y1);
  return 1;
}

int get_current_view_sheet_box(double* x0, double* x1, double* y0, double* y1) {
  return get_view_sheet_box(drawing_table().current_drawing, x0, x1, y0, y1);
}
