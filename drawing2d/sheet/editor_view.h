// What part of the sheet the drawing editor shows, and its moves: pixel and
// sheet maps, zoom, fit, resize, pan and the drag tools' steps. Plain
// functions over one program-wide state; the window calls them.
//
// Sheet coordinates are millimetres with the origin at the sheet's centre,
// y up; window pixels are client pixels, y down.
#pragma once

struct SheetRect {
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
  bool operator==(const SheetRect&) const = default;
};

struct EditorView {
  SheetRect view_window{0.0, 200.0, 0.0, 150.0};      // the sheet part shown
  SheetRect viewport_extent{0.0, 200.0, 0.0, 150.0};  // {0, W, 0, H} pixels
  SheetRect saved_view_window{};                      // at the start of a drag
};

// The narrowest view window the continuous zoom leaves, mm.
constexpr double kMinViewWidth = 1.0;

EditorView& editor_view();
void editor_view_reset();

// The client size at the last paint: viewport_extent = {0, W, 0, H}.
void set_viewport_size(int width, int height);

// Client pixel to sheet, and sheet to pixels from the lower left corner (y up,
// not rounded).
void pixel_to_sheet(int px, int py, double* x, double* y);
void sheet_to_pixels(double x, double y, double* px, double* py);

// About the centre: `in` divides the width by factor (nothing for a factor
// below 1e-6), else multiplies it; the height keeps the proportions.
void zoom_view(double factor, bool in);
// The mouse wheel: turned away (delta > 0) widens by 5 %, else narrows.
void wheel_zoom(int delta);
// The box with a margin of a tenth of its larger side each way, widened to
// the window's proportions, centred.
void fit_box(double x0, double x1, double y0, double y1);
// The sheet edges of the settings state.
void fit_paper();
// After the client grew from w0 x h0 to w1 x h1: the drawing keeps its size
// in pixels about the centre. Nothing for an empty old size.
void resize_view(int w0, int h0, int w1, int h1);

// The drag steps, from the press point (start) to the point now; the
// continuous pan and zoom work from saved_view_window.
void continuous_pan(int start_x, int start_y, int x, int y);
// Moving up widens about the saved centre by twice the sheet distance moved,
// down narrows, down to kMinViewWidth. Nothing when the point shares the
// start's x or y.
void continuous_zoom(int start_x, int start_y, int x, int y);
// Moves the view window by the sheet line from the release to the start.
void drawline_pan(int start_x, int start_y, int x, int y);
// The dragged rectangle, widened to the window's proportions. false and
// nothing when it has no width or no height.
bool rubber_band_zoom(int start_x, int start_y, int x, int y);
