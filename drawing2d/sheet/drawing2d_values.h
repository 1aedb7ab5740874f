// The 2D drawing's settings: paper, scale, pens, grid, hidden lines, hatches,
// printer margins, which of the seven standard views are made, and the header
// block's text cells. drawing2d_values_install (drawing2d/drawing2d_settings.h)
// hands their copies from and to the settings to the application shell.
#pragma once

#include <array>
#include <optional>
#include <string>

constexpr int kDrawing2dPens = 8;
constexpr int kDrawing2dViews = 7;
constexpr int kHeaderRows = 5;
constexpr int kHeaderColumns = 5;

// The pens of a drawing, 1 to 8.
enum LineKind : int {
  kLineVisible = 1,
  kLineHidden = 2,
  kLineHatch = 3,
  kLineMeasure = 4,      // measures and their filled polygons
  kLineGrid = 5,
  kLineFrame = 6,        // the sheet frame
  kLineHeader = 7,       // header block lines
  kLineHeaderFace = 8,   // header block filled polygons
};

// One text cell of the header block: where its text stands in the header
// block's record coordinates, and the text (none when empty).
struct HeaderCell {
  double x = 0.0;
  double y = 0.0;
  std::optional<std::string> text;
};

struct Drawing2dValues {
  int paper_size = 4;            // 0 A0 .. 4 A4
  double paper_width = 297.0;    // mm, the long side
  double paper_height = 210.0;   // mm
  double sheet_left = -148.5;    // the sheet's edges around its centre
  double sheet_right = 148.5;
  double sheet_bottom = -105.0;
  double sheet_top = 105.0;
  int scale_type = 1;            // 0 bigger, 1 real size, 2 smaller, 3 numeric
  int scale_enlarge_index = 0;   // 0-8: 2 : 1 .. 10 : 1
  int scale_reduce_index = 0;    // 0-8: 1 : 2 .. 1 : 10
  double scale_numeric = 1.0;    // N of "1 : N"
  double drawing_scale = 1.0;    // from compute_drawing_scale
  std::array<double, kDrawing2dPens> line_width{2.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  int show_grid = 0;
  double grid_step = 10.0;       // mm
  int show_hidden = 0;
  int show_hatch = 1;
  double hatch_step = 5.0;
  double margin_x = 10.0;        // mm
  double margin_y = 10.0;        // mm
  int view_set = 0;              // 0 EU four views, 1 US four views, 2 custom
  // Index 0 front, 1 back, 2 left, 3 right, 4 top, 5 bottom, 6 3D.
  std::array<int, kDrawing2dViews> custom_views{1, 0, 0, 0, 0, 0, 0};
  std::array<int, kDrawing2dViews> active_views{1, 0, 1, 0, 1, 0, 1};  // from apply_view_set
  int show_knot_points = 0;
  int show_fix_point = 1;
  // Cell (0,0) holds the scale label, cell (1,0) the paper size label.
  std::array<std::array<HeaderCell, kHeaderColumns>, kHeaderRows> header_cells{};
};

const Drawing2dValues& drawing2d_values();

// Paper 0 to 4: 1189 x 841, 841 x 594, 594 x 420, 420 x 297 or 297 x 210 mm.
// Another value is stored and keeps the sizes. The edges follow the sizes.
void set_paper_size(int size);
int get_paper_size();
// 0 when a pointer is null.
int get_sheet_edges(double* left, double* right, double* bottom, double* top);

void set_scale_type(int type);
int get_scale_type();
void set_scale_enlarge_index(int index);
int get_scale_enlarge_index();
void set_scale_reduce_index(int index);
int get_scale_reduce_index();
// The N of a numeric scale "1 : N"; a value that is not a finite number
// above 0 (or whose inverse is not finite) is taken as 1.
void set_scale_numeric(double n);
double get_scale_numeric();
// 2 to 10 for indices 0 to 8, else 1.
double get_enlarge_factor(int index);
// 1/2 to 1/10 for indices 0 to 8, else 1.
double get_reduce_factor(int index);
// The drawing scale: type 0 the enlargement factor, 2 the reduction factor,
// 3 the numeric scale 1 : N (factor 1 / N), any other type 1.
void compute_drawing_scale();
double get_drawing_scale();

// Pens outside 1 to 8 read as black and width 1; setting their width does
// nothing.
void get_line_colour(int kind, double* red, double* green, double* blue);
double get_line_width(int kind);
void set_line_width(int kind, double width);

void set_show_grid(int flag);
int get_show_grid();
void toggle_show_grid();
void set_grid_step(double step);
double get_grid_step();
void set_show_hidden(int flag);
int get_show_hidden();
void set_show_hatch(int flag);
int get_show_hatch();
void set_hatch_step(double step);
double get_hatch_step();
void set_margin_x(double margin);
double get_margin_x();
void set_margin_y(double margin);
double get_margin_y();

void set_view_set(int set);
int get_view_set();
// Views 0 to 6; other indices do nothing (the getters answer 0).
void set_custom_view(int index, int flag);
int get_custom_view(int index);
int get_active_view_flag(int index);
// The views that generation makes: with view set 0 or 1 front, left, top and
// 3D, else the custom views.
void apply_view_set();

void set_show_knot_points(int flag);
int get_show_knot_points();
void set_show_fix_point(int flag);
int get_show_fix_point();

// The sheet inside the printer margins, edges swapped where the margins
// cross and widened to at least 10 mm. 0 when a pointer is null.
int get_sheet_area(double* x0, double* x1, double* y0, double* y1);
// The sheet area above the header block (y0 raised by its height unless that
// passes y1). 0 when a pointer is null.
int get_view_area(double* x0, double* x1, double* y0, double* y1);
// 180 by 30 mm. 0 when a pointer is null.
int get_header_size(double* width, double* height);

// Header cells, rows and columns 0 to 4; an index outside gives 0 or null.
int set_header_text(int row, int column, const std::string& text);
const char* get_header_text(int row, int column);
int clear_header_text(int row, int column);
int set_header_position(int row, int column, double x, double y);
void clear_header_texts();
// Every position 0, 0 and no texts.
void clear_header_positions();
// "Scale: 2 : 1" and the like into cell (0,0).
void update_scale_label();
// "Size: A4" and the like into cell (1,0).
void update_size_label();
// The number of a scale label: at most three decimals, no trailing zeros.
std::string scale_number_text(double value);

// Back to the start values.
void drawing2d_values_reset();
