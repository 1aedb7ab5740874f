#include "view/view_state.h"

#include <cstddef>

#include "view/clip_state.h"
#include "view/scene.h"
#include "view/view_record.h"

int view_state_save(ViewRecord* record) {
  if (!record) return 0;
  ViewRecord& r = *record;
  const ViewPanes& v = view_panes();
  r.four_view = v.four_view;
  r.active_pane = v.active_pane;
  for (std::size_t i = 0; i < 5; ++i) {
    const PaneCamera& c = v.camera[i];
    float* w = r.cameras[i];
    w[0] = static_cast<float>(c.ref_angle);
    w[1] = static_cast<float>(c.angle);
    for (std::size_t k = 0; k < 3; ++k) {
      w[2 + k] = static_cast<float>(c.eye[k]);
      w[5 + k] = static_cast<float>(c.target[k]);
      w[8 + k] = static_cast<float>(c.up[k]);
      w[11 + k] = static_cast<float>(c.light[k]);
    }
    r.pane_windows[i][0] = static_cast<float>(v.half_extent[i][0]);
    r.pane_windows[i][1] = static_cast<float>(v.half_extent[i][1]);
    r.pane_windows[i][2] = static_cast<float>(v.depth_radius[i]);
    for (std::size_t k = 0; k < 4; ++k) r.pane_viewports[i][k] = v.viewport[i][k];
    r.pane_tables[1][i] = v.view_kind[i];
  }
  return 1;
}

int view_state_restore(const ViewRecord* record) {
  if (!record) return 0;
  const ViewRecord& r = *record;
  ViewPanes& v = view_panes();
  for (std::size_t i = 0; i < 5; ++i) {
    PaneCamera& c = v.camera[i];
    const float* w = r.cameras[i];
    c.ref_angle = w[0];
    c.angle = w[1];
    for (std::size_t k = 0; k < 3; ++k) {
      c.eye[k] = w[2 + k];
      c.target[k] = w[5 + k];
      c.up[k] = w[8 + k];
      c.light[k] = w[11 + k];
    }
    v.half_extent[i][0] = r.pane_windows[i][0];
    v.half_extent[i][1] = r.pane_windows[i][1];
    v.depth_radius[i] = r.pane_windows[i][2];
  }
  select_pane(v.active_pane);
  return 1;
}

int view_state_interpolate(ViewRecord* frame, const ViewRecord* a, const ViewRecord* b, double t) {
  if (!frame || !a || !b) return 0;
  const auto mix = [t](double x, double y) { return (1 - t) * x + t * y; };
  const auto mixf = [&](float x, float y) { return static_cast<float>(mix(x, y)); };
  ViewRecord& f = *frame;
  f.four_view = 0;
  f.standard_four_view = 1;
  f.active_pane = 0;
  for (std::size_t k = 0; k < 14; ++k) f.cameras[0][k] = mixf(a->cameras[0][k], b->cameras[0][k]);
  for (std::size_t k = 0; k < 4; ++k) {
    f.pane_windows[0][k] = mixf(a->pane_windows[0][k], b->pane_windows[0][k]);
    f.pane_viewports[0][k] = mixf(a->pane_viewports[0][k], b->pane_viewports[0][k]);
  }
  f.pane_tables[0][0] = 0;
  f.pane_tables[1][0] = -1;
  f.pane_tables[2][0] = -1;
  f.pane_tables[3][0] = 0;
  f.clip_percentage = mixf(a->clip_percentage, b->clip_percentage);
  for (std::size_t k = 0; k < 3; ++k) f.clip_plane[k] = mix(a->clip_plane[k], b->clip_plane[k]);
  for (std::size_t k = 0; k < 6; ++k) {
    f.clip_levels[k] = mixf(a->clip_levels[k], b->clip_levels[k]);
    f.clip_plane_flags[k] = a->clip_plane_flags[k];
  }
  f.clipping = a->clipping;
  return 1;
}
