// The drawing of the DIMENSION records in the scene: each shown record's text
// at its text position (through the shared text lists) and, for a record with
// a point, the leader line from the point to the text.
#pragma once

#include <cstdint>
#include <string_view>

// The mark-up display flag: texts drawn while it is on (at start-up on).
int markup_display();
void set_markup_display(int on);

// Records drawn besides the model's dimensioning list (the temporary ones of
// the mark-up code): the source calls draw for each. Null: none.
using DimensionVisitor = void (*)(const int32_t* rec);
void set_extra_dimension_source(void (*source)(DimensionVisitor draw));

// Draws the records of the model's dimensioning list and of the extra source
// when the display is on. Needs a current GL context.
void draw_dimension_records();
// The records draw_dimension_records would draw, in drawing order.
int count_drawn_dimension_records();

// Text sizes in pixels. A mark-up text's lines are split at "\r\n"; each is
// measured with the view's GUI font (tests put a measure of their own; null
// puts the font's back). line gets the widest line's width and the tallest
// line's height, total the widest width and the lines' summed heights.
struct MarkupTextSize {
  int width = 0;
  int height = 0;
};
using MarkupLineMeasure = MarkupTextSize (*)(std::string_view line);
void set_markup_line_measure(MarkupLineMeasure measure);
void measure_markup_text(std::string_view text, MarkupTextSize& line, MarkupTextSize& total);

// The client pixel (y downwards) of a model point in the active pane.
void dimension_window_point(const float pos[3], int out[2]);
// The shown record of the model's dimensioning list whose drawn text covers
// the client pixel (the last drawn of overlapping ones); null when none.
int32_t* dimension_record_at(int x, int y);
