#include "drawing2d/drawing2d_values.h"

#include "app/core_values.h"
#include "app/settings_ids.h"

namespace {

Drawing2dValues g_d2;

constexpr double kPaperSizes[5][2] = {
    {1189.0, 841.0}, {841.0, 594.0}, {594.0, 420.0}, {420.0, 297.0}, {297.0, 210.0}};

constexpr int32_t kCustomViewIds[kDrawing2dViews] = {
    stg::STG_TWO_DDRW_CUSTOM_VIEW_0, stg::STG_TWO_DDRW_CUSTOM_VIEW_1,
    stg::STG_TWO_DDRW_CUSTOM_VIEW_2, stg::STG_TWO_DDRW_CUSTOM_VIEW_3,
    stg::STG_TWO_DDRW_CUSTOM_VIEW_4, stg::STG_TWO_DDRW_CUSTOM_VIEW_5,
    stg::STG_TWO_DDRW_CUSTOM_VIEW_6};

bool valid_pen(int pen) { return pen >= 1 && pen <= kDrawing2dPens; }
bool valid_view(int index) { return index >= 0 && index < kDrawing2dViews; }
bool valid_selection(int selection) { return selection >= 0 && selection <= 8; }

template <typename T>
void read_into(int32_t id, void (*set)(T)) {
  T v{};
  if (core_value_get(id, v)) set(v);
}

// A float setting handed on as a double.
void read_float_into(int32_t id, void (*set)(double)) {
  float v = 0.0f;
  if (core_value_get(id, v)) set(v);
}

void copy_in() {
  read_into(stg::STG_TWO_DDRW_PAPER_SIZE, drawing2d_set_paper_size);
  read_into(stg::STG_TWO_DDRW_SCALE_TYPE, drawing2d_set_scale_type);
  read_into(stg::STG_TWO_DDRW_SCALE_BIGSEL, drawing2d_set_scale_bigsel);
  read_into(stg::STG_TWO_DDRW_SCALE_SMALLSEL, drawing2d_set_scale_smallsel);
  read_into(stg::STG_TWO_DDRW_SCALE_NUMERIC, drawing2d_set_scale_numeric);
  drawing2d_apply_scale();
  double width = 0.0;
  if (core_value_get(stg::STG_TWO_DDRW_LINEWIDTH, width)) drawing2d_set_line_width(1, width);
  read_into(stg::STG_TWO_DDRW_SHOW_GRID, drawing2d_set_show_grid);
  read_float_into(stg::STG_TWO_DDRW_GRIDSTEP, drawing2d_set_grid_step);
  read_into(stg::STG_TWO_DDRW_SHOW_HIDDEN, drawing2d_set_show_hidden);
  read_into(stg::STG_TWO_DDRW_SHOW_HATCH, drawing2d_set_show_hatch);
  read_float_into(stg::STG_TWO_DDRW_HATCHSTEP, drawing2d_set_hatch_step);
  read_float_into(stg::STG_TWO_DDRW_HORIZ_MARGIN, drawing2d_set_horiz_margin);
  read_float_into(stg::STG_TWO_DDRW_VERT_MARGIN, drawing2d_set_vert_margin);
  read_into(stg::STG_TWO_DDRW_VIEW_TYPE, drawing2d_set_view_type);
  for (int i = 0; i < kDrawing2dViews; ++i) {
    int v = 0;
    if (core_value_get(kCustomViewIds[i], v)) drawing2d_set_custom_view(i, v);
  }
  drawing2d_apply_view_type();
}

void copy_back() {
  core_value_set(stg::STG_TWO_DDRW_PAPER_SIZE, drawing2d_get_paper_size());
  core_value_set(stg::STG_TWO_DDRW_SCALE_TYPE, drawing2d_get_scale_type());
  core_value_set(stg::STG_TWO_DDRW_SCALE_BIGSEL, drawing2d_get_scale_bigsel());
  core_value_set(stg::STG_TWO_DDRW_SCALE_SMALLSEL, drawing2d_get_scale_smallsel());
  core_value_set(stg::STG_TWO_DDRW_SCALE_NUMERIC, drawing2d_get_scale_numeric());
  double width = 0.0;
  drawing2d_get_line_width(1, &width);
  core_value_set(stg::STG_TWO_DDRW_LINEWIDTH, width);
  core_value_set(stg::STG_TWO_DDRW_SHOW_GRID, drawing2d_get_show_grid());
  core_value_set(stg::STG_TWO_DDRW_GRIDSTEP, static_cast<float>(drawing2d_get_grid_step()));
  core_value_set(stg::STG_TWO_DDRW_SHOW_HIDDEN, drawing2d_get_show_hidden());
  core_value_set(stg::STG_TWO_DDRW_SHOW_HATCH, drawing2d_get_show_hatch());
  core_value_set(stg::STG_TWO_DDRW_HATCHSTEP, static_cast<float>(drawing2d_get_hatch_step()));
  core_value_set(stg::STG_TWO_DDRW_HORIZ_MARGIN,
                 static_cast<float>(drawing2d_get_horiz_margin()));
  core_value_set(stg::STG_TWO_DDRW_VERT_MARGIN, static_cast<float>(drawing2d_get_vert_margin()));
  core_value_set(stg::STG_TWO_DDRW_VIEW_TYPE, drawing2d_get_view_type());
  for (int i = 0; i < kDrawing2dViews; ++i)
    core_value_set(kCustomViewIds[i], drawing2d_get_custom_view(i));
}

}  // namespace

const Drawing2dValues& drawing2d_values() { return g_d2; }

void drawing2d_set_paper_size(int type) {
  g_d2.paper_type = type;
  if (type < 0 || type > 4) return;
  g_d2.paper_width = kPaperSizes[type][0];
  g_d2.paper_height = kPaperSizes[type][1];
  g_d2.paper_extents = {-g_d2.paper_width / 2, g_d2.paper_width / 2, -g_d2.paper_height / 2,
                        g_d2.paper_height / 2};
}
int drawing2d_get_paper_size() { return g_d2.paper_type; }

void drawing2d_set_scale_type(int type) { g_d2.scale_type = type; }
int drawing2d_get_scale_type() { return g_d2.scale_type; }
void drawing2d_set_scale_bigsel(int selection) { g_d2.scale_bigsel = selection; }
int drawing2d_get_scale_bigsel() { return g_d2.scale_bigsel; }
void drawing2d_set_scale_smallsel(int selection) { g_d2.scale_smallsel = selection; }
int drawing2d_get_scale_smallsel() { return g_d2.scale_smallsel; }
void drawing2d_set_scale_numeric(double scale) { g_d2.scale_numeric = scale; }
double drawing2d_get_scale_numeric() { return g_d2.scale_numeric; }

void drawing2d_apply_scale() {
  double scale = 1.0;
  if (g_d2.scale_type == 0 && valid_selection(g_d2.scale_bigsel))
    scale = g_d2.scale_bigsel + 2;
  else if (g_d2.scale_type == 2 && valid_selection(g_d2.scale_smallsel))
    scale = 1.0 / (g_d2.scale_smallsel + 2);
  else if (g_d2.scale_type == 3)
    scale = g_d2.scale_numeric;
  g_d2.scale = scale;
}

int drawing2d_set_line_width(int pen, double width) {
  if (!valid_pen(pen)) return 0;
  g_d2.line_widths[static_cast<std::size_t>(pen - 1)] = width;
  return 1;
}

int drawing2d_get_line_width(int pen, double* width) {
  if (!valid_pen(pen) || !width) return 0;
  *width = g_d2.line_widths[static_cast<std::size_t>(pen - 1)];
  return 1;
}

void drawing2d_set_show_grid(int flag) { g_d2.show_grid = flag; }
int drawing2d_get_show_grid() { return g_d2.show_grid; }
void drawing2d_set_grid_step(double step) { g_d2.grid_step = step; }
double drawing2d_get_grid_step() { return g_d2.grid_step; }
void drawing2d_set_show_hidden(int flag) { g_d2.show_hidden = flag; }
int drawing2d_get_show_hidden() { return g_d2.show_hidden; }
void drawing2d_set_show_hatch(int flag) { g_d2.show_hatch = flag; }
int drawing2d_get_show_hatch() { return g_d2.show_hatch; }
void drawing2d_set_hatch_step(double step) { g_d2.hatch_step = step; }
double drawing2d_get_hatch_step() { return g_d2.hatch_step; }
void drawing2d_set_horiz_margin(double margin) { g_d2.horiz_margin = margin; }
double drawing2d_get_horiz_margin() { return g_d2.horiz_margin; }
void drawing2d_set_vert_margin(double margin) { g_d2.vert_margin = margin; }
double drawing2d_get_vert_margin() { return g_d2.vert_margin; }

void drawing2d_set_view_type(int type) { g_d2.view_type = type; }
int drawing2d_get_view_type() { return g_d2.view_type; }

void drawing2d_set_custom_view(int index, int flag) {
  if (valid_view(index)) g_d2.custom_views[static_cast<std::size_t>(index)] = flag;
}
int drawing2d_get_custom_view(int index) {
  return valid_view(index) ? g_d2.custom_views[static_cast<std::size_t>(index)] : 0;
}

void drawing2d_apply_view_type() {
  if (g_d2.view_type == 0 || g_d2.view_type == 1)
    g_d2.active_views = {1, 0, 1, 0, 1, 0, 1};
  else
    g_d2.active_views = g_d2.custom_views;
}

void drawing2d_values_install() {
  core_values_install(UpperValues::kDrawing2d, {copy_in, copy_back});
}

void drawing2d_values_reset() { g_d2 = Drawing2dValues{}; }
