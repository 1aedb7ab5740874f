// The display palette's settings and the switches made on it: each colour
// setting is a string of three "%f" numbers separated by one blank, written
// and read in the C locale whatever the user's locale is. load_display_colors
// fills the palette at start-up and when the Preferences dialog is
// cancelled; the black-on-white pair serves embedded mode.
#pragma once

#include <cstdint>
#include <string>

// The setting of a palette entry, 0 for the fixed entries.
int32_t palette_entry_setting(int entry);

// Reads n numbers of the string setting into values. An empty setting keeps
// them; a text with fewer blanks than n - 1 shows "Atof pbl: " + the text
// and keeps the numbers not read. 0 when the message was shown.
int read_color_setting(int32_t id, int n, float* values);
// Writes n values as one string setting.
void store_color_setting(int32_t id, int n, const float* values);
// The text store_color_setting writes.
std::string color_setting_text(int n, const float* values);

// Reads the sliding-background flag and the eight edited palette entries.
void load_display_colors();
// Stores the eight edited palette entries into their settings.
void store_display_colors();
// Puts the built-in palette back and stores it.
void restore_default_colors();

// Black model on a white background, and back to the colours kept.
void set_black_on_white_colors();
void restore_saved_colors();

// Lighting mode 3 with materials off, and a redraw.
void SetView3DPrinterMode();
