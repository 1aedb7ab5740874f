// The drawing of the DIMENSION records in the scene: each shown record's text
// at its text position (through the shared text lists) and, for a record with
// a point, the leader line from the point to the text.
#pragma once

#include <cstdint>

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
