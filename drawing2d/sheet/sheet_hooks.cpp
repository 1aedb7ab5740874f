#include "drawing2d/sheet/sheet_hooks.h"

#include "core/shell.h"

namespace {

SheetHooks g_hooks = sheet_hooks_headless();

}  // namespace

SheetHooks sheet_hooks_headless() {
  SheetHooks h;
  h.window_open = [] { return false; };
  h.window_to_sheet = [](int, int, double*, double*) { return 0; };
  h.sheet_to_window_pixels = [](double, double, double*, double*) { return 0; };
  h.use_pixel_projection = [] {};
  h.use_view_projection = [](const SheetRect&, const SheetRect&) {};
  h.screen_output = [](const DrawingPrimitive&, const double*, double) {};
  h.progress_close_and_enable = [] { return 0; };
  h.message_text = [](int32_t id) { return GetLangText(id); };
  return h;
}

SheetHooks& sheet_hooks() { return g_hooks; }
void sheet_hooks_reset() { g_hooks = sheet_hooks_headless(); }
