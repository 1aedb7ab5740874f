// The two pick markers of the texture page's placement picks: small squares
// at the window points last picked as first and second point, drawn in the
// view's overlay in invert mode (drawing one again removes it). A full redraw
// of the views forgets them without drawing, since it paints the views anew.
#pragma once

// Window coordinates (y from the top) of marker 1 and 2; -1 when not drawn.
struct TexturePickMarkers {
  int x[2] = {-1, -1};
  int y[2] = {-1, -1};
};
TexturePickMarkers& texture_pick_markers();

// Draws the outline of the square (x - 2, y - 2)..(x + 2, y + 2) on the
// active view, in invert mode; nothing without a view.
void draw_pick_marker(int x, int y);
// Marker which (1 or 2) taken away from its place and drawn at (x, y).
void move_texture_pick_marker(int which, int x, int y);
// Draws each stored marker again (removing it) and forgets both.
void erase_texture_pick_markers();
// Forgets both markers without drawing.
void reset_texture_pick_markers();
