// The 2D drawing's options: paper, scale, pens, grid, hidden lines, hatches,
// margins and which of the seven standard views are drawn.
// drawing2d_values_install hands their copies from and to the settings to the
// application shell (app/core_values.h).
#pragma once

#include <array>

constexpr int kDrawing2dPens = 8;
constexpr int kDrawing2dViews = 7;

struct Drawing2dValues {
  int paper_type = 4;
  double paper_width = 297.0;   // mm
  double paper_height = 210.0;  // mm
  std::array<double, 4> paper_extents{-148.5, 148.5, -105.0, 105.0};  // x min, x max, y min, y max
  int scale_type = 1;
  int scale_bigsel = 0;
  int scale_smallsel = 0;
  double scale_numeric = 1.0;
  double scale = 1.0;  // from drawing2d_apply_scale
  std::array<double, kDrawing2dPens> line_widths{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  int show_grid = 0;
  double grid_step = 10.0;
  int show_hidden = 0;
  int show_hatch = 0;
  double hatch_step = 5.0;
  double horiz_margin = 10.0;
  double vert_margin = 10.0;
  int view_type = 0;
  std::array<int, kDrawing2dViews> custom_views{1, 0, 0, 0, 0, 0, 0};
  std::array<int, kDrawing2dViews> active_views{1, 0, 1, 0, 1, 0, 1};  // from drawing2d_apply_view_type
};

const Drawing2dValues& drawing2d_values();

// Paper 0 to 4: 1189 x 841, 841 x 594, 594 x 420, 420 x 297 or 297 x 210 mm,
// centred on the origin. Another type is stored but keeps the sizes.
void drawing2d_set_paper_size(int type);
int drawing2d_get_paper_size();

void drawing2d_set_scale_type(int type);
int drawing2d_get_scale_type();
void drawing2d_set_scale_bigsel(int selection);
int drawing2d_get_scale_bigsel();
void drawing2d_set_scale_smallsel(int selection);
int drawing2d_get_scale_smallsel();
void drawing2d_set_scale_numeric(double scale);
double drawing2d_get_scale_numeric();
// The drawing scale from the scale type: type 0 enlarges by selection + 2,
// type 2 reduces to 1 / (selection + 2) (selections 0 to 8), type 3 is the
// numeric scale; any other type or selection gives 1.
void drawing2d_apply_scale();

// Pens 1 to 8; other pens do nothing (and answer 0).
int drawing2d_set_line_width(int pen, double width);
int drawing2d_get_line_width(int pen, double* width);

void drawing2d_set_show_grid(int flag);
int drawing2d_get_show_grid();
void drawing2d_set_grid_step(double step);
double drawing2d_get_grid_step();
void drawing2d_set_show_hidden(int flag);
int drawing2d_get_show_hidden();
void drawing2d_set_show_hatch(int flag);
int drawing2d_get_show_hatch();
void drawing2d_set_hatch_step(double step);
double drawing2d_get_hatch_step();
void drawing2d_set_horiz_margin(double margin);
double drawing2d_get_horiz_margin();
void drawing2d_set_vert_margin(double margin);
double drawing2d_get_vert_margin();

void drawing2d_set_view_type(int type);
int drawing2d_get_view_type();
// Views 0 to 6; other indices do nothing (the getter answers 0).
void drawing2d_set_custom_view(int index, int flag);
int drawing2d_get_custom_view(int index);
// The drawn views: with view type 0 or 1 views 0, 2, 4 and 6, else the
// custom views.
void drawing2d_apply_view_type();

// Installs the copies of the options into the settings copy of the shell.
void drawing2d_values_install();

// Back to the start values.
void drawing2d_values_reset();
