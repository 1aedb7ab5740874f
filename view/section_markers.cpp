#include "view/section_markers.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "surfaces/section_placement.h"
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_services.h"

namespace {

constexpr uint64_t kMarkerKey = kOverlaySectionMarkers;
constexpr float kArm = 15;

bool marker_picture(uint64_t key, bool) { return overlay_key_in_family(key, kMarkerKey); }

OverlayPicture crosses(int pane) {
  const ViewPanes& v = view_panes();
  const auto p = static_cast<std::size_t>(pane);
  const PaneTransform& t = v.world_to_window[p];
  OverlayPicture picture;
  picture.clip = pane_overlay_clip(pane);
  picture.add(OverlayPicture::colour, {1.0f, 1.0f, 1.0f, 0.0f});
  for (std::size_t i = 0; i < view_marker_count(); ++i) {
    const float* m = view_marker_point(i);
    const float x = static_cast<float>(std::lround(t[0] * m[0] + t[1] * m[1] + t[2] * m[2] + t[3]));
    const float y = static_cast<float>(std::lround(v.height - (t[4] * m[0] + t[5] * m[1] + t[6] * m[2] + t[7])));
    const float arms[16] = {x, y, x + kArm, y, x, y, x - kArm, y, x, y, x, y + kArm, x, y, x, y - kArm};
    picture.add_points(OverlayPicture::lines, arms, 8);
  }
  return picture;
}

}  // namespace

void show_marker_crosses() {
  GlWindowNode* node = gl_window_current();
  if (redraw_running || !node || !node->window || !node->window->MakeCurrent()) return;
  const int pane = get_active_pane();
  overlay_put_picture(kMarkerKey | static_cast<uint64_t>(pane), crosses(pane), OverlayPut::replace);
  overlay_present();
}

bool section_markers_pass_begin() {
  overlay_forget_pictures_everywhere(marker_picture);
  view_marker_points_clear();
  if (!section_markers_pending()) return false;
  draw_section_markers();
  return true;
}

void section_markers_draw_pane(int pane) {
  if (!view_marker_count()) return;
  overlay_put_picture(kMarkerKey | static_cast<uint64_t>(pane), crosses(pane), OverlayPut::replace);
  overlay_present();  // at the pass's end
}

void section_markers_pass_end(bool drawn) {
  if (drawn) set_section_markers_pending(0);
}
