// Picking in projected views: the object, surface, curve or trim curve whose
// projection lies nearest to a cursor point; the pane and scene light under a
// point of the four-pane scene layout; the cone symbol of a spot light; and
// the small display hooks of the surface code.
#pragma once

#include <cstdint>
#include <vector>

// Where and how a pick looks: the cursor point in viewport coordinates, the
// view direction (target toward eye), the view's window and viewport boxes
// (view_projection.h), and a scratch record that receives each projection.
struct ProjectedPick {
  float x = 0, y = 0;
  float direction[3] = {0, 0, 1};
  float window[4] = {0, 0, 1, 1};
  float viewport[4] = {0, 0, 1, 1};
  std::vector<int32_t>* scratch = nullptr;  // null: a scratch of the pick's own
};

// Message shown when a pick finds no candidate.
constexpr int32_t kMsgNothingPicked = 2231;
// The light answer of nearest_scene_light when none is near.
constexpr int kNoSceneLight = 10000;

// The picks walk the children of list and their children. A candidate's
// distance is the Manhattan distance from the cursor to the nearest point of
// its projection (of any of its projected parts); a strictly smaller distance
// replaces the best, so the first of equal candidates wins. Without a
// candidate each shows message 2231 and answers null.
//
// POLYHD objects whose display state bit 1 is set, each face projected.
int32_t* pick_nearest_polyhedron(int32_t* list, const ProjectedPick& pick);
// SURFACE-class objects whose display state bit 1 is set and, unless the
// filter is 0, whose subtype equals it; each row projected.
int32_t* pick_nearest_surface(int32_t* list, const ProjectedPick& pick, int32_t filter);
// The children with display state bit 1 set of 2D objects: the child curve.
int32_t* pick_nearest_curve2d(int32_t* list, const ProjectedPick& pick);
// The trim loop of `trims` (a list of parameter-space loops of `surface`)
// whose image on the surface lies nearest; a loop whose image is empty is
// never picked.
int32_t* pick_nearest_trim_curve(int32_t* trims, const int32_t* surface, const ProjectedPick& pick);

// 0 outside the scene layout; else by the split point (sx, sy): 1 left and
// above, 3 left and at or below, 2 right (or on sx) and above, 4 otherwise.
int scene_pane_at_point(const float p[2]);
// The light (0 the camera, up to the model's light count) whose symbol in
// the pane of p lies nearest to p, strictly nearer than 1,000,000; 10000
// when none does.
int nearest_scene_light(const float p[2]);
// out = a LINESET list of the four lines of a spot light's cone (3D
// polylines in the colour code): from a tenth of the way from the light to
// the target's distance, turned by +-half_angle (radians) about the light's
// y and z axes.
void spot_light_symbol(const float light[3], const float target[3], float half_angle, int32_t colour,
                       std::vector<int32_t>& out);

// Display hooks: an arrow or marching step (a), the arrows of marked faces
// (b), and the end of a run of either. They go to the drawing services,
// which show nothing unless the view installs its own.
void draw_curve_hook_a(const int32_t* polyline);
void draw_curve_hook_b(const int32_t* polyline);
void draw_done_hook();
// Called by the surface triangulation driver; does nothing.
void triangulation_done_hook(const int32_t* result, int value);
// The module's mode word: 2 when m is 2, else 1; the 2D drawing reads it.
void set_mode_word(int m);
int mode_word();
// Answers 1.
int always_true();
