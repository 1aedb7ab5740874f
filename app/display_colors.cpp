#include "app/display_colors.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "app/command_line.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/shell.h"
#include "model/front_utils.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/scene.h"

namespace {

// The edited entries in the order the settings are read.
constexpr int kEditedEntries[] = {6, 0, 4, 7, 1, 2, 3, 9};

RgbColour g_saved_background{};
RgbColour g_saved_front{};

// A decimal number at the start of s, as atof reads it (none reads 0).
float leading_number(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float v = 0.0f;
  if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc()) return 0.0f;
  return v;
}

void keep_background_and_front() {
  const DisplayValues& d = display_values();
  g_saved_background = d.background();
  g_saved_front = d.front();
}

void show_colours(const char* reason) {
  gl_set_background();
  redraw_all_views(reason);
}

}  // namespace

int32_t palette_entry_setting(int entry) {
  switch (entry) {
    case 0: return stg::STG_DPY_FRONTCOLOR;
    case 1: return stg::STG_DPY_SUR2;
    case 2: return stg::STG_DPY_SUR3;
    case 3: return stg::STG_DPY_SUR4;
    case 4: return stg::STG_DPY_BACKCOLOR;
    case 6: return stg::STG_DPY_BACKGROUND;
    case 7: return stg::STG_DPY_ERRORS;
    case 9: return stg::STG_DPY_PROBLEM;
    default: return 0;
  }
}

int read_color_setting(int32_t id, int n, float* values) {
  std::string text;
  if (!settings_get_string(id, text) || text.empty()) return 1;
  std::string_view rest(text);
  for (int k = 0; k < n; ++k) {
    values[k] = leading_number(rest);
    if (k + 1 == n) break;
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
      MsgBoxOk(("Atof pbl: " + text).c_str());
      return 0;
    }
    rest.remove_prefix(blank + 1);
  }
  return 1;
}

std::string color_setting_text(int n, const float* values) {
  std::string text;
  // Fixed notation with six decimals, the C locale's "%f".
  for (int k = 0; k < n; ++k) text += (k ? " " : "") + fixed_text(static_cast<double>(values[k]), 6);
  return text;
}

void store_color_setting(int32_t id, int n, const float* values) {
  settings_set_string(id, color_setting_text(n, values));
}

void load_display_colors() {
  DisplayValues& d = display_values();
  settings_get_int(stg::STG_VIEW_SLIDINGBKG, d.sliding_background);
  for (int e : kEditedEntries)
    read_color_setting(palette_entry_setting(e), 3, d.palette[static_cast<std::size_t>(e)].data());
  if (g_switches.quiet_mode_flag) {
    d.quiet_image_background = d.background();
    d.quiet_image_front = d.front();
    keep_background_and_front();
  }
}

void store_display_colors() {
  const DisplayValues& d = display_values();
  for (int e : kEditedEntries)
    store_color_setting(palette_entry_setting(e), 3, d.palette[static_cast<std::size_t>(e)].data());
}

void restore_default_colors() {
  display_values().palette = kDefaultPalette;
  store_display_colors();
}

void set_black_on_white_colors() {
  keep_background_and_front();
  DisplayValues& d = display_values();
  d.front() = {0.0f, 0.0f, 0.0f};
  d.background() = {1.0f, 1.0f, 1.0f};
  show_colours("OnPrefBackgroundPublic");
}

void restore_saved_colors() {
  DisplayValues& d = display_values();
  d.background() = g_saved_background;
  d.front() = g_saved_front;
  show_colours("OnPrefBackgroundPublic");
}

void SetView3DPrinterMode() {
  set_lighting_mode(3);
  redraw_all_views("SetView3DPrinterMode");
}
