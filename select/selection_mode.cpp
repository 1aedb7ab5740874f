#include "select/selection_mode.h"

namespace {
int g_mode = SELECTION_MODE_PART;
int g_colour_mode = 0;
void (*g_observer)(int) = nullptr;
}  // namespace

int set_selection_mode(int mode) {
  if (mode < SELECTION_MODE_PART || mode > SELECTION_MODE_GAP) return 0;
  g_mode = mode;
  if (g_observer) g_observer(mode);
  return 1;
}

int get_selection_mode() { return g_mode; }

void set_selection_mode_observer(void (*observer)(int mode)) { g_observer = observer; }

int get_colour_display_mode() { return g_colour_mode; }

void set_colour_display_mode(int mode) { g_colour_mode = mode; }

void selection_mode_reset() {
  g_mode = SELECTION_MODE_PART;
  g_colour_mode = 0;
  g_observer = nullptr;
}
