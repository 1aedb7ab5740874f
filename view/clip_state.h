// The view's live clip state: the clipping switch, the viewing-plane clip,
// the six axis clip ends and the slice plane. Picking, the scene's GL clip
// planes and the viewing page read and set it.
#pragma once

struct ViewClipState {
  int enabled = 0;            // the view's clipping-enabled flag
  float view_plane = 0;       // viewing-plane clip, percent
  double depth_limit = 1e30;  // view z beyond which a point is clipped
  // Axis clip ends in percent of the model box, in the order X min, Y min,
  // Z min, X max, Y max, Z max; a minimum end is active above 0, a maximum
  // end below 100.
  float axis[6] = {0, 0, 0, 100, 100, 100};
  int slice_axis = -1;        // -1 none, 0 X, 1 Y, 2 Z
  float slice_percent = 50;
  int usable_planes = 6;      // GL clip planes the view may use; 0 when fewer than 6
};

ViewClipState& view_clip_state();
