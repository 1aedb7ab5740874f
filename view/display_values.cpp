#include "view/display_values.h"

DisplayValues g_display_values;

namespace {

struct ViewModes {
  float highlight_factor = 0.3f;
  int lighting_mode = 1;
  int fit_on_direction_change = 0;
  int auto_texture_marker = 1;
};

ViewModes g_modes;

}  // namespace

void set_highlight_percent(float percent) {
  g_modes.highlight_factor = percent == -1.0f ? 0.3f : percent / 100.0f;
}
float get_highlight_factor() { return g_modes.highlight_factor; }

int set_lighting_mode(int mode) {
  if (mode >= 1 && mode <= 3) g_modes.lighting_mode = mode;
  return mode;
}
int get_lighting_mode() { return g_modes.lighting_mode; }

int set_view_setting12(int flag) {
  const int old = g_modes.fit_on_direction_change;
  g_modes.fit_on_direction_change = flag;
  return old;
}
int get_view_setting12() { return g_modes.fit_on_direction_change; }

int set_view_setting13(int flag) {
  const int old = g_modes.auto_texture_marker;
  g_modes.auto_texture_marker = flag;
  return old;
}
int get_view_setting13() { return g_modes.auto_texture_marker; }

void display_values_reset() {
  g_display_values = DisplayValues{};
  g_modes = ViewModes{};
}
