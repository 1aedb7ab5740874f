// The triangle-edit overlay in the view's overlay pass: the selected and
// added triangles filled and stippled, the pending corners as points, a line
// or a triangle, painted over the kept frame of each pane. The vertices come
// from the triangle editing (rebuilt there when its state changes) through a
// source the program installs.
#pragma once

#include <cstdint>

// Vertices of six floats: x, y, z, r, g, b.
struct TriEditOverlayData {
  const float* triangles = nullptr;  // three vertices per triangle
  int triangle_vertices = 0;
  const float* pending = nullptr;    // the pending corners
  int pending_count = 0;
};
// Fills out and answers 1 when there is something to draw.
using TriEditOverlaySource = int (*)(TriEditOverlayData* out);
void set_tri_edit_overlay_source(TriEditOverlaySource source);

// The 32 x 32 single-pixel checkerboard: rows of 4 bytes, 0xAA first.
extern const uint8_t kTriEditStipple[128];

// Whether the source has something to draw.
int tri_edit_overlay_pending();
// Draws the overlay into the current GL context with its current matrices
// (the pane's): filled triangles, then the pending corners.
void tri_edit_draw_overlay(const TriEditOverlayData& d);
// The overlay pass's step for the selected pane: paints the overlay over the
// kept scene of the pane and asks for the present.
void tri_edit_paint_overlay_pane(int pane);
