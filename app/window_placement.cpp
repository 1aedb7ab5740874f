#include "app/window_placement.h"

#include <algorithm>
#include <cstdlib>

WindowPlacement placement_from_window_values(const ShellValues& v) {
  WindowPlacement p;
  if (v.window_x < -19) return p;
  p.apply = true;
  p.x = v.window_x;
  p.y = v.window_y;
  p.width = std::max(1, std::abs(v.window_width));
  p.height = std::max(1, v.window_height);
  p.maximised = v.window_width < 0;
  return p;
}

WindowPlacement fit_window_to_remote_screen(const ShellValues& v, int frame_width,
                                            int frame_height, int view_width, int view_height,
                                            int remote_width, int remote_height) {
  WindowPlacement p;
  p.apply = true;
  p.x = v.window_x;
  p.y = v.window_y;
  p.width = frame_width + 2 * remote_width - view_width + 4;
  p.height = frame_height + 2 * remote_height - view_height + 4;
  return p;
}
