#include "view/model_lines_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "view/overlays.h"
#include "view/scene.h"

void show_model_lines(uint64_t family, const std::vector<float>& segments, const float rgb[3]) {
  if (segments.size() < 6) {
    overlay_forget_pictures([family](uint64_t key, bool) { return overlay_key_in_family(key, family); });
    return;
  }
  const int pane = std::clamp(get_active_pane(), 0, 4);
  const ViewPanes& v = view_panes();
  const auto p = static_cast<std::size_t>(pane);
  const PaneTransform& t = v.world_to_window[p];
  OverlayPicture picture;
  picture.clip = pane_overlay_clip(pane);
  picture.add(OverlayPicture::colour, {rgb[0], rgb[1], rgb[2], 0.0f});
  const std::size_t points = segments.size() / 3;
  std::vector<float> xy(2 * points);
  for (std::size_t k = 0; k < points; ++k) {
    const float* q = &segments[3 * k];
    xy[2 * k] = static_cast<float>(std::lround(t[0] * q[0] + t[1] * q[1] + t[2] * q[2] + t[3]));
    xy[2 * k + 1] = static_cast<float>(std::lround(v.height - (t[4] * q[0] + t[5] * q[1] + t[6] * q[2] + t[7])));
  }
  picture.add_points(OverlayPicture::lines, xy.data(), points - points % 2);
  overlay_put_picture(family | static_cast<uint64_t>(pane), std::move(picture), OverlayPut::replace);
}
