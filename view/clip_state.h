// The view's live clip state: the clipping switch, the viewing-plane clip,
// the six axis clip ends and the slice plane. Picking, the scene's GL clip
// planes and the viewing page read and set it.
#pragma once

struct ViewRecord;

struct ViewClipState {
  int enabled = 0;            // the view's clipping-enabled flag
  float view_plane = 0;       // viewing-plane clip, percent
  // Eye-space z (the active pane's camera, looking down -z) of the viewing-plane
  // cut: a point whose eye z is greater lies nearer the eye and is clipped.
  // 1e30 while there is no viewing-plane cut.
  double depth_limit = 1e30;
  // Axis clip ends in percent of the model box, in the order X min, Y min,
  // Z min, X max, Y max, Z max; a minimum end is active above 0, a maximum
  // end below 100.
  float axis[6] = {0, 0, 0, 100, 100, 100};
  int slice_axis = -1;        // -1 none, 0 X, 1 Y, 2 Z
  float slice_percent = 50;
  int usable_planes = 6;      // GL clip planes the view may use; 0 when fewer than 6
  // The box of the drawn triangle models (min x, y, z, max x, y, z), kept by
  // the scene; box_valid 0 while there is none.
  float box[6] = {0, 0, 0, 0, 0, 0};
  int box_valid = 0;
};

ViewClipState& view_clip_state();
// Back to the start state (keeps usable_planes, which the GL set).
void view_clip_state_reset();

// The viewing-plane clip in percent (0 nothing, 100 everything clipped); the
// active pane's projection is set up again.
void set_view_plane_clip(float percent);
// The clip range of one model axis (0-2) in percent of the model box;
// 1, or 0 for another axis (nothing changes).
int set_axis_clip_range(int axis, float low, float high);
// The slice axis (-1 none, 0 X, 1 Y, 2 Z; below -1 or above 2 keeps the
// current one) and the slice level in percent of the model box on it.
void set_slice_plane(int axis, float percent);
int get_clip_axis();
// The slice plane's coordinate on the slice axis: box minimum plus the extent
// times the slice percent / 100. Without a slice axis or a box there is no
// such coordinate: 0.
double clip_plane_position();
// Whether clip_plane_position names a coordinate (a slice axis and a box).
bool clip_plane_position_valid();
// The slice percent from a coordinate on the slice axis, not limited to
// 0-100. Without a slice axis, a box, or with a box of zero extent on the
// axis the percent is kept: 0; else 1.
int set_clip_plane_position(double coordinate);
// The clipping-enabled flag; with a GL view the projection is set up again.
void set_clipping_enabled(int flag);

// The clip tail of a view record: viewing-plane clip, the six axis ends as
// whole percents (low X, Y, Z, high X, Y, Z) and exactly as clip levels, the
// clipping-enabled flag. The three further clip values stay 0. 0 for no record.
int view_state_save_extra(ViewRecord* record);
// The axis ends, the viewing-plane clip and the clipping-enabled flag back
// from a record's clip tail; the slice stays. 0 for no record.
int view_state_restore_extra(const ViewRecord* record);

// The box of the drawn triangle models into the state (box_valid 0 when
// there are none).
void clip_state_update_box();

// Eye-space z of a model point in the active pane, as depth_limit counts it
// (greater is nearer the eye).
double clip_eye_depth(const double p[3]);
