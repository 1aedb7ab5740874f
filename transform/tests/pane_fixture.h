// Panes made in code for the transform tests, and a recording of the overlay
// lines drawn in invert mode (a line drawn twice is gone).
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "transform/view_link.h"

namespace pane_fixture {

// A pane looking down the Z axis (top view): x right and y up at 10 pixels a
// unit about the pixel (100 + 250 * offset, 100), depth -z.
inline TransformPane top_pane(int offset = 0, int kind = 5) {
  TransformPane p;
  const double ox = 100 + 250.0 * offset;
  p.world_to_pixel = {10, 0, 0, ox, 0, -10, 0, 100, 0, 0, -1, 0};
  p.pixel_to_world = {0.1, 0, 0, -ox / 10, 0, -0.1, 0, 10, 0, 0, -1, 0};
  p.viewport = {ox - 100, 0, ox + 100, 200};
  p.eye = {0, 0, 100};
  p.target = {0, 0, 0};
  p.up = {0, 1, 0};
  p.half_width = 10;
  p.half_height = 10;
  p.view_kind = kind;
  return p;
}

// The model point (x, y, 0) the top pane shows at pixel (100 + 10 x,
// 100 - 10 y); nothing lies left of pixel 20.
inline int top_pick_point(int x, int y, double out[3]) {
  if (x < 20) return 0;
  out[0] = (x - 100) / 10.0;
  out[1] = (100 - y) / 10.0;
  out[2] = 0;
  return 1;
}

// A pane looking down the X axis from +X: y right, z up; depth -x.
inline TransformPane side_pane(int kind) {
  TransformPane p;
  p.world_to_pixel = {0, 10, 0, 100, 0, 0, -10, 100, -1, 0, 0, 0};
  p.pixel_to_world = {0, 0, -1, 0, 0.1, 0, 0, -10, 0, -0.1, 0, 10};
  p.viewport = {0, 0, 200, 200};
  p.eye = {100, 0, 0};
  p.up = {0, 0, 1};
  p.view_kind = kind;
  return p;
}

inline void use_panes(const TransformPane& single, int four_view = 0) {
  TransformPanes ps;
  ps.four_view = four_view;
  ps.active_pane = four_view ? 1 : 0;
  for (int i = 0; i < 5; ++i) ps.pane[i] = four_view && i > 0 ? top_pane(i) : single;
  ps.pane[0] = single;
  set_transform_panes(ps);
}

using Line = std::array<int, 4>;
inline std::vector<Line> g_shown;  // lines on the screen now
inline int g_drawn = 0;            // lines drawn since the last clear
inline std::vector<std::array<int, 5>> g_clips;

inline Line canonical(Line l) {
  if (std::make_pair(l[2], l[3]) < std::make_pair(l[0], l[1])) l = {l[2], l[3], l[0], l[1]};
  return l;
}

inline void record_line(int x0, int y0, int x1, int y1) {
  ++g_drawn;
  const Line l = canonical({x0, y0, x1, y1});
  auto it = std::find(g_shown.begin(), g_shown.end(), l);
  if (it != g_shown.end())
    g_shown.erase(it);
  else
    g_shown.push_back(l);
}

inline void install_recorder() {
  transform_view_services_reset();
  g_shown.clear();
  g_clips.clear();
  g_drawn = 0;
  TransformViewServices& s = transform_view_services();
  s.draw_line = record_line;
  s.set_invert_mode = [](int) {};
  s.set_clip = [](int on, int l, int t, int r, int b) { g_clips.push_back({on, l, t, r, b}); };
}

inline bool shown(Line l) {
  return std::find(g_shown.begin(), g_shown.end(), canonical(l)) != g_shown.end();
}

}  // namespace pane_fixture
