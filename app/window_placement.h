// Where start-up puts the main window: from the window values of the shell
// (shell_values.h: a width below 0 means maximised with the absolute value as
// the normal width; an x position below -19 leaves the toolkit's place), or
// around a view of the remote screen's size.
#pragma once

#include <string>
#include <vector>

#include "app/shell_values.h"

struct WindowPlacement {
  bool apply = false;  // false: leave the toolkit's placement
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
  bool maximised = false;
};

// The screen the frame may take (the union of the displays).
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The frame's placement from the window values. With a screen, each value
// is checked: a side (the absolute value of a negative width) from 100 to
// the screen's, else its default (800 x 600, no more than the screen); a
// corner coordinate from 19 pixels before the screen's start to 100 pixels
// before its end, else the screen's start. A stored -1 for both sides keeps
// its one-pixel normal size. *refused (may be null) gets a line naming each
// value not taken.
WindowPlacement placement_from_window_values(const ShellValues& v,
                                             const ScreenArea* screen = nullptr,
                                             std::vector<std::string>* refused = nullptr);

// With a remote screen size W x H the frame keeps its place from the window
// values and is sized so that the view becomes 2W+4 by 2H+4 pixels.
WindowPlacement fit_window_to_remote_screen(const ShellValues& v, int frame_width,
                                            int frame_height, int view_width, int view_height,
                                            int remote_width, int remote_height);
