// The material swatch: two nested spheres in the current material over a
// floor, drawn in a small GL window with the views' one GL context (the
// window is made with the views' pixel format and never gets a context of
// its own). Orthographic projection, one light, the scene's background
// colour behind. Also the program-wide material page state kept for the run.
#pragma once

class wxGLCanvas;
class wxWindow;

// A GL window for the swatch, sized width x height, painting through
// paint_material_swatch with the current material.
wxGLCanvas* create_material_swatch_window(wxWindow* parent, int width, int height);
// Prepares the window for drawing: 1 when the views' context can be made
// current on it.
int init_material_swatch(wxGLCanvas* window);
// Draws the current material (the floor alone without one) and shows it.
void draw_material_swatch(wxGLCanvas* window, bool selected);
void paint_material_swatch(wxGLCanvas* window, bool selected);
// Forgets the window; the views' context stays.
void release_material_swatch(wxGLCanvas* window);

// Whether the material page shows its factor controls (0 at start).
int get_material_panel_state();
void set_material_panel_state(int shown);

// Recomputes the display values of every material and drops their display
// lists, so that they are rebuilt when next drawn.
void rebuild_material_display_lists();
