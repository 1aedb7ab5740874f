// What the drawing sheet code asks of the window around it: the editor
// window's pixel maps and projections, the screen output of the display, the
// progress window's close and the language tables' message texts. The editor
// installs its own (install_sheet_hooks of drawing2d/drawing_editor.h); the
// headless ones answer as when there is no window.
#pragma once

#include <cstdint>
#include <string>

#include "drawing2d/sheet/editor_view.h"

struct DrawingPrimitive;

struct SheetHooks {
  // Whether the editor window exists.
  bool (*window_open)();
  // Client pixel (y down) to sheet, sheet to pixels from the lower left
  // (y up). 0 and nothing without a window.
  int (*window_to_sheet)(int px, int py, double* x, double* y);
  int (*sheet_to_window_pixels)(double x, double y, double* px, double* py);
  // The projection over the client's pixels, or so that coordinates in `b`
  // land where `a` lies on the sheet. Nothing without a window.
  void (*use_pixel_projection)();
  void (*use_view_projection)(const SheetRect& a, const SheetRect& b);
  // One primitive on the screen with the colour (components 0..1) and line
  // width.
  void (*screen_output)(const DrawingPrimitive& p, const double colour[3], double width);
  // Hides the progress window and enables the user's input again.
  int (*progress_close_and_enable)();
  // A text of the language tables by its id, escapes resolved; empty when
  // none has it.
  std::string (*message_text)(int32_t id);
};

SheetHooks& sheet_hooks();
SheetHooks sheet_hooks_headless();
void sheet_hooks_reset();
