#include "view/texture_pick_markers.h"

#include "view/overlays.h"
#include "view/shell_view.h"

TexturePickMarkers& texture_pick_markers() {
  static TexturePickMarkers m;
  return m;
}

void draw_pick_marker(int x, int y) {
  CShellView* view = get_active_view();
  if (!view || !view->MakeCurrent()) return;
  set_overlay_invert_mode(1);
  draw_overlay_line(x - 2, y - 2, x - 2, y + 2);
  draw_overlay_line(x - 2, y + 2, x + 2, y + 2);
  draw_overlay_line(x + 2, y - 2, x + 2, y + 2);
  draw_overlay_line(x - 2, y - 2, x + 2, y - 2);
  set_overlay_invert_mode(0);
}

void move_texture_pick_marker(int which, int x, int y) {
  if (which != 1 && which != 2) return;
  TexturePickMarkers& m = texture_pick_markers();
  const int k = which - 1;
  if (m.x[k] >= 0 && m.y[k] >= 0) draw_pick_marker(m.x[k], m.y[k]);
  m.x[k] = x;
  m.y[k] = y;
  draw_pick_marker(x, y);
}

void erase_texture_pick_markers() {
  TexturePickMarkers& m = texture_pick_markers();
  for (int k = 0; k < 2; ++k)
    if (m.x[k] >= 0 && m.y[k] >= 0) draw_pick_marker(m.x[k], m.y[k]);
  reset_texture_pick_markers();
}

void reset_texture_pick_markers() { texture_pick_markers() = TexturePickMarkers{}; }
