// Section lines: the "Create section" tool's line across the current view,
// its slide, the side pick with arrows and letters, the hand-over to the
// section view generation, and the placing and title of the section view it
// adds. Also the editor's operation mode (1 the drawing was generated from
// the model, 2 it was read from a file), which the section and single-view
// commands need.
//
// Points are record coordinates of the current view; the operations taking
// window pixels map them through the editor window and do nothing without
// it; each has a twin taking record coordinates.
#pragma once

#include <cstdint>

constexpr int32_t kMsgSectionNoSplit = 41585;
// Length of a section arrow's shaft, record units.
constexpr float kSectionArrowLength = 8.0f;

struct SectionState {
  float section_start[2] = {0.0f, 0.0f};
  float section_end[2] = {0.0f, 0.0f};
  int section_vertical = 0;  // 0 horizontal line, 1 vertical
  double section_position_x = 0.0, section_position_y = 0.0;  // start after the last slide
  int section_count = 0;     // letters used since the editor started
  double section_direction[3] = {0.0, 0.0, 0.0};  // the side the section is seen from
  double section_point[3] = {0.0, 0.0, 0.0};
};
SectionState& section_state();

// end 0: pick point 1 (and its mark) at the point. Else pick point 2 at the
// point made axis-parallel to pick point 1: mostly sideways keeps its x and
// pick point 1's y (a horizontal line), else its y and pick point 1's x.
void pick_section_point(int end, int x_px, int y_px);
void pick_section_point_at(int end, const float p[2]);
// The work list holds only the line from pick point 1 to pick point 2,
// which become the line's ends. 1.
int show_section_line();
// Slides the line across itself by the mouse's move since the last point
// (pick point 1) and keeps its length. With commit, a line that does not
// cross the current view asks whether to go on; No drops the work list and
// answers 0. Else 1.
int move_section_line(int commit, int x_px, int y_px);
int move_section_line_at(int commit, const float p[2]);
// Whether the line is vertical, and its position from the current view's
// lower-left extent in record units. 1.
int get_section_position(int* vertical_out, double* dx_out, double* dy_out);
// 1 when the line through the point across the direction lies strictly
// inside the current view's extent.
int section_splits_view(const double direction[3], const double point[3]);
// The side pick: the direction toward the point's side, arrows at both ends
// pointing to it, the next letter at both ends, and the line committed to
// the current view's measures. 0 when the commit fails.
int place_section_labels(int x_px, int y_px);
int place_section_labels_at(const float p[2]);
// Asks the section view generation for the view of the labelled line; its
// result.
int make_section_view();
// Places the section view just added (the current entry) beside the view it
// was cut from (the previous one) and writes its title under it.
void place_section_view(const double direction[3]);

void set_drawing_mode(int mode);
int get_drawing_mode();
// Letters start again from A (at each editor start).
void reset_section_count();

// Test support: back to the start values.
void section_lines_reset();
