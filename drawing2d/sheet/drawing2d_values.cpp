#include "drawing2d/sheet/drawing2d_values.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>


namespace {

Drawing2dValues g_d2;

constexpr double kPaperSizes[5][2] = {
    {1189.0, 841.0}, {841.0, 594.0}, {594.0, 420.0}, {420.0, 297.0}, {297.0, 210.0}};
constexpr const char* kPaperNames[5] = {"A0", "A1", "A2", "A3", "A4"};

constexpr double kHeaderWidth = 180.0;
constexpr double kHeaderHeight = 30.0;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kLineColours[kDrawing2dPens] = {
    {0.0, 0.0, 0.0}, {0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, {0.5, 0.5, 0.5},
    {0.8, 0.8, 0.8}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.0, 0.0, 0.0}};

bool valid_pen(int kind) { return kind >= 1 && kind <= kDrawing2dPens; }
bool valid_view(int index) { return index >= 0 && index < kDrawing2dViews; }
bool valid_factor_index(int index) { return index >= 0 && index <= 8; }
bool valid_cell(int row, int column) {
  return row >= 0 && row < kHeaderRows && column >= 0 && column < kHeaderColumns;
}
HeaderCell& cell(int row, int column) {
  return g_d2.header_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

}  // namespace

const Drawing2dValues& drawing2d_values() { return g_d2; }

void set_paper_size(int size) {
  g_d2.paper_size = size;
  if (size >= 0 && size <= 4) {
    g_d2.paper_width = kPaperSizes[size][0];
    g_d2.paper_height = kPaperSizes[size][1];
  }
  g_d2.sheet_left = -g_d2.paper_width / 2;
  g_d2.sheet_right = g_d2.paper_width / 2;
  g_d2.sheet_bottom = -g_d2.paper_height / 2;
  g_d2.sheet_top = g_d2.paper_height / 2;
}
int get_paper_size() { return g_d2.paper_size; }

int get_sheet_edges(double* left, double* right, double* bottom, double* top) {
  if (!left || !right || !bottom || !top) return 0;
  *left = g_d2.sheet_left;
  *right = g_d2.sheet_right;
  *bottom = g_d2.sheet_bottom;
  *top = g_d2.sheet_top;
  return 1;
}

void set_scale_type(int type) { g_d2.scale_type = type; }
int get_scale_type() { return g_d2.scale_type; }
void set_scale_enlarge_index(int index) { g_d2.scale_enlarge_index = index; }
int get_scale_enlarge_index() { return g_d2.scale_enlarge_index; }
void set_scale_reduce_index(int index) { g_d2.scale_reduce_index = index; }
int get_scale_reduce_index() { return g_d2.scale_reduce_index; }

void set_scale_numeric(double n) {
  // The maps divide by the factor 1 / N: it must be a finite number above 0.
  const bool usable = std::isfinite(n) && n > 0.0 && std::isfinite(1.0 / n);
  g_d2.scale_numeric = usable ? n : 1.0;
}
double get_scale_numeric() { return g_d2.scale_numeric; }

double get_enlarge_factor(int index) { return valid_factor_index(index) ? index + 2.0 : 1.0; }
double get_reduce_factor(int index) {
  return valid_factor_index(index) ? 1.0 / (index + 2.0) : 1.0;
}

void compute_drawing_scale() {
  switch (g_d2.scale_type) {
    case 0: g_d2.drawing_scale = get_enlarge_factor(g_d2.scale_enlarge_index); break;
    case 2: g_d2.drawing_scale = get_reduce_factor(g_d2.scale_reduce_index); break;
    case 3: g_d2.drawing_scale = 1.0 / g_d2.scale_numeric; break;
    default: g_d2.drawing_scale = 1.0; break;
  }
}
double get_drawing_scale() { return g_d2.drawing_scale; }

void get_line_colour(int kind, double* red, double* green, double* blue) {
  const Rgb c = valid_pen(kind) ? kLineColours[kind - 1] : Rgb{0.0, 0.0, 0.0};
  if (red) *red = c.r;
  if (green) *green = c.g;
  if (blue) *blue = c.b;
}

double get_line_width(int kind) {
  return valid_pen(kind) ? g_d2.line_width[static_cast<std::size_t>(kind - 1)] : 1.0;
}
void set_line_width(int kind, double width) {
  if (valid_pen(kind)) g_d2.line_width[static_cast<std::size_t>(kind - 1)] = width;
}

void set_show_grid(int flag) { g_d2.show_grid = flag; }
int get_show_grid() { return g_d2.show_grid; }
void toggle_show_grid() { g_d2.show_grid = !g_d2.show_grid; }
void set_grid_step(double step) { g_d2.grid_step = step; }
double get_grid_step() { return g_d2.grid_step; }
void set_show_hidden(int flag) { g_d2.show_hidden = flag; }
int get_show_hidden() { return g_d2.show_hidden; }
void set_show_hatch(int flag) { g_d2.show_hatch = flag; }
int get_show_hatch() { return g_d2.show_hatch; }
void set_hatch_step(double step) { g_d2.hatch_step = step; }
double get_hatch_step() { return g_d2.hatch_step; }
void set_margin_x(double margin) { g_d2.margin_x = margin; }
double get_margin_x() { return g_d2.margin_x; }
void set_margin_y(double margin) { g_d2.margin_y = margin; }
double get_margin_y() { return g_d2.margin_y; }

void set_view_set(int set) { g_d2.view_set = set; }
int get_view_set() { return g_d2.view_set; }

void set_custom_view(int index, int flag) {
  if (valid_view(index)) g_d2.custom_views[static_cast<std::size_t>(index)] = flag;
}
int get_custom_view(int index) {
  return valid_view(index) ? g_d2.custom_views[static_cast<std::size_t>(index)] : 0;
}
int get_active_view_flag(int index) {
  return valid_view(index) ? g_d2.active_views[static_cast<std::size_t>(index)] : 0;
}

void apply_view_set() {
  if (g_d2.view_set == 0 || g_d2.view_set == 1)
    g_d2.active_views = {1, 0, 1, 0, 1, 0, 1};
  else
    g_d2.active_views = g_d2.custom_views;
}

void set_show_knot_points(int flag) { g_d2.show_knot_points = flag; }
int get_show_knot_points() { return g_d2.show_knot_points; }
void set_show_fix_point(int flag) { g_d2.show_fix_point = flag; }
int get_show_fix_point() { return g_d2.show_fix_point; }

int get_sheet_area(double* x0, double* x1, double* y0, double* y1) {
  if (!x0 || !x1 || !y0 || !y1) return 0;
  double a = g_d2.sheet_left + g_d2.margin_x, b = g_d2.sheet_right - g_d2.margin_x;
  double c = g_d2.sheet_bottom + g_d2.margin_y, d = g_d2.sheet_top - g_d2.margin_y;
  if (b < a) std::swap(a, b);
  if (d < c) std::swap(c, d);
  if (b - a < 10.0) {
    a -= 5.0;
    b += 5.0;
  }
  if (d - c < 10.0) {
    c -= 5.0;
    d += 5.0;
  }
  *x0 = a;
  *x1 = b;
  *y0 = c;
  *y1 = d;
  return 1;
}

int get_view_area(double* x0, double* x1, double* y0, double* y1) {
  if (!get_sheet_area(x0, x1, y0, y1)) return 0;
  if (*y0 + kHeaderHeight <= *y1) *y0 += kHeaderHeight;
  return 1;
}

int get_header_size(double* width, double* height) {
  if (!width || !height) return 0;
  *width = kHeaderWidth;
  *height = kHeaderHeight;
  return 1;
}

int set_header_text(int row, int column, const std::string& text) {
  if (!valid_cell(row, column)) return 0;
  cell(row, column).text = text;
  return 1;
}

const char* get_header_text(int row, int column) {
  if (!valid_cell(row, column)) return nullptr;
  const HeaderCell& c = cell(row, column);
  return c.text ? c.text->c_str() : nullptr;
}

int clear_header_text(int row, int column) {
  if (!valid_cell(row, column)) return 0;
  cell(row, column).text.reset();
  return 1;
}

int set_header_position(int row, int column, double x, double y) {
  if (!valid_cell(row, column)) return 0;
  cell(row, column).x = x;
  cell(row, column).y = y;
  return 1;
}

void clear_header_texts() {
  for (auto& row : g_d2.header_cells)
    for (HeaderCell& c : row) c.text.reset();
}

void clear_header_positions() {
  for (auto& row : g_d2.header_cells)
    for (HeaderCell& c : row) c = HeaderCell{};
}

std::string scale_number_text(double value) {
  if (value < 0.0) return "-" + scale_number_text(-value);
  if (!std::isfinite(value)) return "0";
  // Thousandths rounded half up; the whole part may be larger than any integer.
  const double n = std::floor(value * 1000.0 + 0.5);
  double whole = std::floor(value);
  int rest = 0;
  if (n < 9007199254740992.0) {  // below 2^53 the thousandths are exact
    const auto thousandths = static_cast<int64_t>(n);
    whole = static_cast<double>(thousandths / 1000);
    rest = static_cast<int>(thousandths % 1000);
  }
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
  std::string text = ec == std::errc{} ? std::string(buf, end) : std::string("0");
  if (rest != 0) {
    text += '.';
    for (int digit = 100; rest != 0; digit /= 10) {
      text += static_cast<char>('0' + rest / digit);
      rest %= digit;
    }
  }
  return text;
}

void update_scale_label() {
  std::string label = "Scale: ";
  switch (g_d2.scale_type) {
    case 0:
      if (valid_factor_index(g_d2.scale_enlarge_index))
        label += std::to_string(g_d2.scale_enlarge_index + 2) + " : 1";
      break;
    case 1: label += "1 : 1"; break;
    case 2:
      if (valid_factor_index(g_d2.scale_reduce_index))
        label += "1 : " + std::to_string(g_d2.scale_reduce_index + 2);
      break;
    case 3: {
      const double n = g_d2.scale_numeric;
      label += n >= 1.0 ? "1 : " + scale_number_text(n) : scale_number_text(1.0 / n) + " : 1";
      break;
    }
    default: break;
  }
  set_header_text(0, 0, label);
}

void update_size_label() {
  std::string label = "Size: ";
  if (g_d2.paper_size >= 0 && g_d2.paper_size <= 4) label += kPaperNames[g_d2.paper_size];
  set_header_text(1, 0, label);
}

void drawing2d_values_reset() { g_d2 = Drawing2dValues{}; }
