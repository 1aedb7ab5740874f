#include "app/window_placement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kMinWindowSide = 100;
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;
// How far the frame's corner may lie before the screen's (the toolkit's
// borders), and how much of it must stay on the screen.
constexpr int kBorderSlack = 19;
constexpr int kOnScreen = 100;

void name_value(std::vector<std::string>* refused, const char* key, int value, int low,
                int high, int taken) {
  if (!refused) return;
  refused->push_back(std::string(key) + " " + std::to_string(value) + " is outside " +
                     std::to_string(low) + ".." + std::to_string(high) + "; " +
                     std::to_string(taken) + " is used");
}

// A side from the values: within kMinWindowSide and the screen's side, else
// the default (no more than the screen's).
int checked_side(int value, int screen_side, int default_side, const char* key,
                 std::vector<std::string>* refused) {
  const int high = std::max(kMinWindowSide, screen_side);
  if (value >= kMinWindowSide && value <= high) return value;
  const int taken = std::min(default_side, high);
  name_value(refused, key, value, kMinWindowSide, high, taken);
  return taken;
}

// A corner coordinate: from kBorderSlack before the screen to kOnScreen
// before its end, else the screen's start.
int checked_place(int value, int screen_start, int screen_side, const char* key,
                  std::vector<std::string>* refused) {
  const int low = screen_start - kBorderSlack;
  const int high = static_cast<int>(std::max<int64_t>(
      low, int64_t{screen_start} + screen_side - kOnScreen));
  if (value >= low && value <= high) return value;
  name_value(refused, key, value, low, high, screen_start);
  return screen_start;
}

}  // namespace

WindowPlacement placement_from_window_values(const ShellValues& v, const ScreenArea* screen,
                                             std::vector<std::string>* refused) {
  WindowPlacement p;
  if (v.window_x < -kBorderSlack) return p;
  p.apply = true;
  p.x = v.window_x;
  p.y = v.window_y;
  // INT_MIN has no absolute value: it is no width.
  const int width = v.window_width == INT32_MIN ? 0 : std::abs(v.window_width);
  p.width = std::max(1, width);
  p.height = std::max(1, v.window_height);
  p.maximised = v.window_width < 0;
  // A stored -1 for both sides: maximised, its normal size unknown.
  const bool unknown_size = v.window_width == -1 && v.window_height == -1;
  if (!screen || screen->width <= 0 || screen->height <= 0) return p;
  if (!unknown_size) {
    p.width = checked_side(width, screen->width, kDefaultWidth, "STG_NT_WINDOW_SIZEX", refused);
    p.height = checked_side(v.window_height, screen->height, kDefaultHeight,
                            "STG_NT_WINDOW_SIZEY", refused);
  }
  p.x = checked_place(v.window_x, screen->x, screen->width, "STG_NT_WINDOW_POSITIONX", refused);
  p.y = checked_place(v.window_y, screen->y, screen->height, "STG_NT_WINDOW_POSITIONY", refused);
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
