// The 2D drawing editor's dialogs: the settings dialog (paper, margins, line
// width, grid, hidden lines, hatches, scale, views template), the header
// information dialog (the 25 header cells, "Save as default") and the view
// type dialog. Each runs modally over its fields; the commands fill them and
// apply them after OK.
#pragma once

#include <array>
#include <string>

struct DrawingSettingsFields {
  int template_on = 1;  // the views template and custom views may change
  int scale_on = 1;     // the drawing scale may change
  int paper_size = 4;   // 0 A0 .. 4 A4
  int scale_type = 1;   // 0 bigger, 1 real, 2 smaller, 3 numeric
  int enlarge_index = 0, reduce_index = 0;
  int view_set = 0;     // 0 EU, 1 US, 2 custom
  int show_grid = 0;
  double grid_step = 0;
  int show_hidden = 0, show_hatch = 1;
  double hatch_step = 0;
  std::array<int, 7> custom_views{};  // front, back, left, right, top, bottom, 3D
  double margin_x = 0, margin_y = 0;
  int line_width = 0;   // whole number 0 to 10
  double numeric = 1.0; // N of 1 : N, 1e-7 to 1e6
};

// The paper's width and height as the dialog shows them ("%.1f", landscape).
std::array<std::string, 2> paper_size_texts(int paper_size);
// Which scale inputs a scale type enables: the "Make bigger" list, the
// "Make smaller" list, the numeric field.
std::array<bool, 3> scale_inputs_enabled(int scale_type);
// The fields from the settings state (the line width cut to a whole number)
// and back in the order the settings want, then the scale computed.
DrawingSettingsFields settings_fields_from_state();
void store_settings_fields(const DrawingSettingsFields& f);

// The dialogs. true on OK with the fields updated.
bool run_drawing_settings_dialog(DrawingSettingsFields& fields);
// Directions 0 Front .. 6 3D; -1 none.
bool run_view_type_dialog(int& direction);
// Cells row by row.
bool run_header_dialog(std::array<std::string, 25>& cells);
// "Save as default": every cell but (0, 0) and (1, 0) into its setting, cut
// at 259 characters.
void save_header_defaults(const std::array<std::string, 25>& cells);
