// The 2D drawing editor's three bars: the view bar and the measure bar (16
// picture buttons each, running the editor's commands, with a tooltip and a
// status-line text per button) and the information bar (the editor's mode,
// view, extents, prompt and tool lines). Small top-level tool windows that
// stay on top, each where it was last left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A button's text cut to the tooltip buffer (at most 255 bytes, never inside
// a UTF-8 sequence) and split at its first line break: the part before for
// the status line, the part after for the tooltip; without a break all of it
// for the status line.
struct ButtonTexts {
  std::string status, tip;
};
ButtonTexts split_button_text(const std::string& text);

// Button ids of the view bar and the measure bar, in their order.
const std::vector<int32_t>& view_bar_buttons();
const std::vector<int32_t>& measure_bar_buttons();

// A screen rectangle.
struct BarRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// Where a bar of the given size at (x, y) is shown: moved onto the display
// it overlaps most (the first one when none), its top-left kept when it
// already lies there.
BarRect bar_on_displays(const BarRect& r, const std::vector<BarRect>& displays);

// Creates and shows the three bars (information, measure, view) where the
// settings say; shows them when they exist.
void open_drawing_bars();
// Destroys them, each keeping its place in the settings.
void close_drawing_bars();
// The information bar shows the editor's texts (nothing without it).
void refresh_information_bar();
// Greys "Create section" and "Insert additional view" until the bars close.
void disable_model_buttons();
// Test support: whether a bar's button is enabled (false without the bar),
// and the bars' windows' positions.
bool drawing_bar_button_enabled(int32_t id);
