#include "drawing2d/sheet/print_drawing.h"

#include <array>
#include <cmath>

#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"

namespace {

struct PrintState {
  PrintSink* sink = nullptr;
  double width_px = 0, height_px = 0, width_mm = 1, height_mm = 1;
  double area[4] = {0, 0, 0, 0};  // x0, x1, y0, y1
  std::array<PrintPen, 9> pens;    // by line kind 1-8
  PrintBrush measure_brush, header_brush;
  PrintPen pen;                    // selected
};

PrintState g_print;

constexpr int kKinds = 8;

int colour_byte(double c) { return static_cast<int>(c * 255.0); }

PrintBrush brush_of_kind(int kind) {
  double r = 0, g = 0, b = 0;
  get_line_colour(kind, &r, &g, &b);
  return {colour_byte(r), colour_byte(g), colour_byte(b)};
}

void select_pen(const PrintPen& p) {
  g_print.pen = p;
  g_print.sink->set_pen(p);
}

void print_segment(double x0, double y0, double x1, double y1) {
  int a = 0, b = 0, c = 0, d = 0;
  sheet_to_device(x0, y0, &a, &b);
  sheet_to_device(x1, y1, &c, &d);
  g_print.sink->segment(a, b, c, d);
}

void print_rectangle(double x0, double y0, double x1, double y1) {
  print_segment(x0, y0, x0, y1);
  print_segment(x0, y1, x1, y1);
  print_segment(x1, y1, x1, y0);
  print_segment(x1, y0, x0, y0);
}

void print_grid() {
  const double s = get_grid_step();
  if (!(s > 0.0)) return;
  double w = 180.0, h = 30.0;
  get_header_size(&w, &h);
  const double x0 = g_print.area[0], x1 = g_print.area[1], y0 = g_print.area[2],
               y1 = g_print.area[3];
  const PrintPen kept = g_print.pen;
  select_pen(g_print.pens[kLineGrid]);
  for (double x = std::ceil(x0 / s) * s; x < x1; x += s)
    print_segment(x, x > x1 - w ? y0 + h : y0, x, y1);
  for (double y = std::ceil(y0 / s) * s; y < y1; y += s)
    print_segment(x0, y, y < y0 + h ? x1 - w : x1, y);
  select_pen(kept);
}

// One point list of view i; 0 for one without points.
int print_element(const int32_t* list, int index, int kind) {
  const int n = get_point2d_count(list);
  if (n < 1) return 0;
  const DrawingEntry& e = drawing_table().entries[static_cast<std::size_t>(index)];
  const bool header = e.view_kind == kViewHeader;
  const bool closed = rec_listtype(list) == POLYG2;
  const bool face = closed && rec_subtype(list) == FACE;
  const PrintPen kept = g_print.pen;
  if (header) select_pen(g_print.pens[face ? kLineHeaderFace : kLineHeader]);
  else if (kind >= 1 && kind <= 4) select_pen(g_print.pens[static_cast<std::size_t>(kind)]);
  std::vector<int> xy;
  xy.reserve(static_cast<std::size_t>(n) * 2);
  for (int k = 1; k <= n; ++k) {
    float q[2];
    copy_point2d(q, get_point2d(list, k));
    double sx = 0, sy = 0;
    entry_record_to_sheet(index, q[0], q[1], &sx, &sy);
    int dx = 0, dy = 0;
    sheet_to_device(sx, sy, &dx, &dy);
    xy.push_back(dx);
    xy.push_back(dy);
  }
  for (std::size_t k = 2; k < xy.size(); k += 2)
    g_print.sink->segment(xy[k - 2], xy[k - 1], xy[k], xy[k + 1]);
  if (closed) g_print.sink->segment(xy[xy.size() - 2], xy.back(), xy[0], xy[1]);
  if (face) {
    g_print.sink->set_brush(header ? g_print.header_brush : g_print.measure_brush);
    for (std::size_t k = 0; k + 6 <= xy.size(); k += 6)
      g_print.sink->polygon({xy.begin() + static_cast<std::ptrdiff_t>(k),
                             xy.begin() + static_cast<std::ptrdiff_t>(k + 6)});
  }
  select_pen(kept);
  return 1;
}

void print_slot(int index, DrawingSlot slot, int kind) {
  const int32_t* r = drawing_table().entries[static_cast<std::size_t>(index)].record(slot);
  if (!r || rec_listtype(r) != NODE) return;
  rec_for_each_child(r, [&](const int32_t* list) {
    if (rec_listtype(list) != NODE) return true;
    rec_for_each_child(list, [&](const int32_t* el) {
      const int32_t lt = rec_listtype(el);
      if ((lt == POLYL2 || lt == POLYG2) && rec_subtype(el) != TEXT) print_element(el, index, kind);
      return true;
    });
    return true;
  });
}

}  // namespace

void RecordingPrintSink::page_size(double* width_px, double* height_px, double* width_mm,
                                   double* height_mm) {
  *width_px = width_px_;
  *height_px = height_px_;
  *width_mm = width_mm_;
  *height_mm = height_mm_;
}

void RecordingPrintSink::begin_document(const std::string& name) { document = name; }

void RecordingPrintSink::segment(int x0, int y0, int x1, int y1) {
  segments.push_back({x0, y0, x1, y1, pen_});
}

void RecordingPrintSink::polygon(const std::vector<int>& xy) {
  polygons.push_back({xy, pen_, brush_});
}

std::size_t RecordingPrintSink::triangles() const {
  std::size_t n = 0;
  for (const Polygon& p : polygons) n += p.xy.size() == 6 ? 1 : 0;
  return n;
}

PrintPen print_pen_of_kind(int kind) {
  const PrintBrush c = brush_of_kind(kind);
  return {static_cast<int>(std::ceil(get_line_width(kind))), c.red, c.green, c.blue};
}

void sheet_to_device(double x, double y, int* dx, int* dy) {
  const PrintState& p = g_print;
  *dx = static_cast<int>(p.width_px - p.width_px / p.width_mm * (p.area[1] - x)) - 1;
  *dy = static_cast<int>(p.height_px - p.height_px / p.height_mm * (y - p.area[2])) - 1;
}

int print_drawing(PrintSink* sink) {
  if (!sink) return 0;
  g_print = PrintState{};
  g_print.sink = sink;
  sink->page_size(&g_print.width_px, &g_print.height_px, &g_print.width_mm, &g_print.height_mm);
  if (!(g_print.width_mm > 0)) g_print.width_mm = 1;
  if (!(g_print.height_mm > 0)) g_print.height_mm = 1;
  get_sheet_area(&g_print.area[0], &g_print.area[1], &g_print.area[2], &g_print.area[3]);
  sink->begin_document("2D drawing");
  sink->begin_page();
  for (int k = 1; k <= kKinds; ++k) g_print.pens[static_cast<std::size_t>(k)] = print_pen_of_kind(k);
  g_print.measure_brush = brush_of_kind(kLineMeasure);
  g_print.header_brush = brush_of_kind(kLineHeaderFace);
  select_pen(g_print.pens[kLineFrame]);
  print_rectangle(g_print.area[0], g_print.area[2], g_print.area[1], g_print.area[3]);
  if (get_show_grid()) print_grid();
  const int n = drawing_count();
  for (int i = 0; i < n; ++i) {
    print_slot(i, DrawingSlot::kDrawing, kLineVisible);
    if (get_show_hatch()) print_slot(i, DrawingSlot::kHatches, kLineHatch);
    if (get_show_hidden()) print_slot(i, DrawingSlot::kHidden, kLineHidden);
    print_slot(i, DrawingSlot::kMeasures, kLineMeasure);
  }
  sink->end_page();
  sink->end_document();
  g_print.sink = nullptr;
  return 1;
}
