// Line widths and arrowhead length of the texture marker, the circle and
// arrow drawn over a model while a texture is placed.
#pragma once

struct MarkerValues {
  int circle_width = 6;       // STG_PTX_CIRCLE_LINEWIDTH
  int arrow_width = 6;        // STG_PTX_ARROW_LINEWIDTH
  int arrowhead_length = 20;  // STG_PTX_ARROWHEAD_LENGTH
};

// Each sets one value and answers the old one.
int set_marker_circle_width(int width);
int set_marker_arrow_width(int width);
int set_marker_arrowhead_length(int length);

const MarkerValues& marker_values();
// Back to the start values.
void marker_values_reset();
