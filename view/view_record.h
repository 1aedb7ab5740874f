// The view state record: the cameras, panes and clipping of the view, as
// named views and undo steps keep them. Pane cameras are single-precision
// here; the live cameras are doubles and are converted when a record is
// saved or restored.
#pragma once

#include <cstdint>

struct ViewRecord {
  char name[256] = {};             // zero-terminated
  int32_t four_view = 0;           // the four-pane layout is on
  int32_t standard_four_view = 0;  // the standard four-view word
  int32_t active_pane = 0;         // 0 to 4
  // Per pane: reference angle, angle, eye xyz, target xyz, up xyz, light
  // offset xyz.
  float cameras[5][14] = {};
  float pane_windows[5][4] = {};
  float pane_viewports[5][4] = {};
  // Per pane: view-up, view direction, projection direction, pane type.
  int32_t pane_tables[4][5] = {};
  float clip_percentage = 0;
  double clip_plane[3] = {};
  int32_t clip_plane_flags[6] = {};
  float clip_levels[6] = {};
  int32_t clipping = 0;
  int32_t view_kind[2] = {};
  int32_t owner_word = 0;  // free for the owner of the record
};
static_assert(sizeof(ViewRecord) == 880, "a view record is 880 bytes");
