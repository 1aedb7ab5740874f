#include "drawing2d/drawing2d_settings.h"

#include <cstdint>
#include <string>

#include "app/core_values.h"
#include "app/settings_ids.h"
#include "drawing2d/sheet/drawing2d_values.h"

namespace {

constexpr int32_t kCustomViewIds[kDrawing2dViews] = {
    stg::STG_TWO_DDRW_CUSTOM_VIEW_0, stg::STG_TWO_DDRW_CUSTOM_VIEW_1,
    stg::STG_TWO_DDRW_CUSTOM_VIEW_2, stg::STG_TWO_DDRW_CUSTOM_VIEW_3,
    stg::STG_TWO_DDRW_CUSTOM_VIEW_4, stg::STG_TWO_DDRW_CUSTOM_VIEW_5,
    stg::STG_TWO_DDRW_CUSTOM_VIEW_6};

// The TWODHEADER setting of each cell; 0 for the two label cells.
constexpr int32_t kHeaderIds[kHeaderRows][kHeaderColumns] = {
    {0, stg::STG_TWO_DDRW_HEADER_1_2, stg::STG_TWO_DDRW_HEADER_1_3, stg::STG_TWO_DDRW_HEADER_1_4,
     stg::STG_TWO_DDRW_HEADER_1_5},
    {0, stg::STG_TWO_DDRW_HEADER_2_2, stg::STG_TWO_DDRW_HEADER_2_3, stg::STG_TWO_DDRW_HEADER_2_4,
     stg::STG_TWO_DDRW_HEADER_2_5},
    {stg::STG_TWO_DDRW_HEADER_3_1, stg::STG_TWO_DDRW_HEADER_3_2, stg::STG_TWO_DDRW_HEADER_3_3,
     stg::STG_TWO_DDRW_HEADER_3_4, stg::STG_TWO_DDRW_HEADER_3_5},
    {stg::STG_TWO_DDRW_HEADER_4_1, stg::STG_TWO_DDRW_HEADER_4_2, stg::STG_TWO_DDRW_HEADER_4_3,
     stg::STG_TWO_DDRW_HEADER_4_4, stg::STG_TWO_DDRW_HEADER_4_5},
    {stg::STG_TWO_DDRW_HEADER_5_1, stg::STG_TWO_DDRW_HEADER_5_2, stg::STG_TWO_DDRW_HEADER_5_3,
     stg::STG_TWO_DDRW_HEADER_5_4, stg::STG_TWO_DDRW_HEADER_5_5}};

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
  read_into(stg::STG_TWO_DDRW_PAPER_SIZE, set_paper_size);
  read_into(stg::STG_TWO_DDRW_SCALE_TYPE, set_scale_type);
  read_into(stg::STG_TWO_DDRW_SCALE_BIGSEL, set_scale_enlarge_index);
  read_into(stg::STG_TWO_DDRW_SCALE_SMALLSEL, set_scale_reduce_index);
  read_into(stg::STG_TWO_DDRW_SCALE_NUMERIC, set_scale_numeric);
  compute_drawing_scale();
  double width = 0.0;
  if (core_value_get(stg::STG_TWO_DDRW_LINEWIDTH, width)) set_line_width(kLineVisible, width);
  read_into(stg::STG_TWO_DDRW_SHOW_GRID, set_show_grid);
  read_float_into(stg::STG_TWO_DDRW_GRIDSTEP, set_grid_step);
  read_into(stg::STG_TWO_DDRW_SHOW_HIDDEN, set_show_hidden);
  read_into(stg::STG_TWO_DDRW_SHOW_HATCH, set_show_hatch);
  read_float_into(stg::STG_TWO_DDRW_HATCHSTEP, set_hatch_step);
  read_float_into(stg::STG_TWO_DDRW_HORIZ_MARGIN, set_margin_x);
  read_float_into(stg::STG_TWO_DDRW_VERT_MARGIN, set_margin_y);
  read_into(stg::STG_TWO_DDRW_VIEW_TYPE, set_view_set);
  for (int i = 0; i < kDrawing2dViews; ++i) {
    int v = 0;
    if (core_value_get(kCustomViewIds[i], v)) set_custom_view(i, v);
  }
  apply_view_set();
}

void copy_back() {
  core_value_set(stg::STG_TWO_DDRW_PAPER_SIZE, get_paper_size());
  core_value_set(stg::STG_TWO_DDRW_SCALE_TYPE, get_scale_type());
  core_value_set(stg::STG_TWO_DDRW_SCALE_BIGSEL, get_scale_enlarge_index());
  core_value_set(stg::STG_TWO_DDRW_SCALE_SMALLSEL, get_scale_reduce_index());
  core_value_set(stg::STG_TWO_DDRW_SCALE_NUMERIC, get_scale_numeric());
  core_value_set(stg::STG_TWO_DDRW_LINEWIDTH, get_line_width(kLineVisible));
  core_value_set(stg::STG_TWO_DDRW_SHOW_GRID, get_show_grid());
  core_value_set(stg::STG_TWO_DDRW_GRIDSTEP, static_cast<float>(get_grid_step()));
  core_value_set(stg::STG_TWO_DDRW_SHOW_HIDDEN, get_show_hidden());
  core_value_set(stg::STG_TWO_DDRW_SHOW_HATCH, get_show_hatch());
  core_value_set(stg::STG_TWO_DDRW_HATCHSTEP, static_cast<float>(get_hatch_step()));
  core_value_set(stg::STG_TWO_DDRW_HORIZ_MARGIN, static_cast<float>(get_margin_x()));
  core_value_set(stg::STG_TWO_DDRW_VERT_MARGIN, static_cast<float>(get_margin_y()));
  core_value_set(stg::STG_TWO_DDRW_VIEW_TYPE, get_view_set());
  for (int i = 0; i < kDrawing2dViews; ++i) core_value_set(kCustomViewIds[i], get_custom_view(i));
}

}  // namespace

void load_header_texts() {
  for (int r = 0; r < kHeaderRows; ++r)
    for (int c = 0; c < kHeaderColumns; ++c) {
      const int32_t id = kHeaderIds[r][c];
      std::string text;
      if (id != 0 && core_value_get(id, text) && !text.empty()) set_header_text(r, c, text);
    }
}

int32_t header_setting_id(int row, int column) {
  if (row < 0 || row >= kHeaderRows || column < 0 || column >= kHeaderColumns) return 0;
  return kHeaderIds[row][column];
}

void drawing2d_values_install() {
  core_values_install(UpperValues::kDrawing2d, {copy_in, copy_back});
}

