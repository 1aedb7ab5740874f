// Texts at 3D positions in the view, gathered in one GL display list with the
// text lists' glyphs and shown when the list ends. Need a current GL context.
#pragma once

// Starts the text list (made on first use) in the colour.
void display_strings_begin(const float colour[3]);
// A text at a 3D raster position.
void display_strings_draw(const double position[3], const char* text);
// Ends the list, turns lighting off and calls the list.
void display_strings_end();
// Text drawing ends; the list is deleted unless it is kept.
void display_strings_free();
// The keep flag becomes value + 1.
void display_strings_keep(int value);
// Whether a list is being gathered.
bool display_strings_active();
