// The trim-curve editor's view window: the rectangle of the parameter plane
// (u, v) that its client area shows, the pixel mappings (client pixels run
// down, v runs up), fitting, zooming, the scale kept on resizing and the
// steps of the pan and zoom drags. No window is needed: the editor window
// feeds its client size in. A view never gets an extent below min_extent,
// so a fit to a point or a zoom through zero still gives a usable view.
#pragma once

struct TrimEditorView {
  double width = 200, height = 150;       // client size in pixels
  double view[4] = {0, 200, 0, 150};      // umin, umax, vmin, vmax
  double saved[4] = {0, 200, 0, 150};     // taken when a pan or zoom drag begins
  double min_extent = 1e-9;               // smallest u or v extent a view gets
  // The last zoom step and the view before it, so that its opposite step
  // gives that view back without round-off.
  int last_zoom = 0;  // 1 in, -1 out, 0 none
  double before_zoom[4] = {0, 0, 0, 0}, after_zoom[4] = {0, 0, 0, 0};
};
TrimEditorView& trim_editor_view();
void trim_editor_view_reset();

// The integer parts of the client size, at least 1.
int tev_w(const TrimEditorView& t);
int tev_h(const TrimEditorView& t);

// The smallest extent for a parameter domain of the given size: 1e-6 of
// it, at least 1e-9.
double tev_min_extent(double domain_w, double domain_h);

void tev_pixel_to_uv(const TrimEditorView& t, double x, double y, double* u, double* v);
// GL pixels, origin at the bottom left.
void tev_uv_to_pixel(const TrimEditorView& t, double u, double v, double* x, double* y);

// The box with a fifth of its larger side added, widened to the client's
// aspect, about its centre.
void tev_fit_to_box(TrimEditorView& t, double umin, double umax, double vmin, double vmax);
void tev_zoom_in(TrimEditorView& t);
void tev_zoom_out(TrimEditorView& t);
// A normal resize from the old client size to the new one keeps the scale
// about the view's centre; a size of 0 (minimised) changes nothing.
void tev_resize(TrimEditorView& t, int old_w, int old_h, int new_w, int new_h);

// Drag steps, from the press to the position (client pixels). Pan and
// continuous zoom work from `saved`, which tev_begin_drag takes.
void tev_begin_drag(TrimEditorView& t);
void tev_continuous_pan(TrimEditorView& t, int px, int py, int x, int y);
// Nothing on the press row or column.
void tev_continuous_zoom(TrimEditorView& t, int px, int py, int x, int y);
// The view shifted by minus the (u, v) difference of the two pixels.
void tev_drawline_pan(TrimEditorView& t, int px, int py, int x, int y);
// The rectangle widened to the view's aspect becomes the view; nothing on
// the press row or column.
void tev_rubber_band_zoom(TrimEditorView& t, int px, int py, int x, int y);
