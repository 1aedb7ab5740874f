// Measures on circles and arcs of a 2D drawing's views: the hole mark (a
// centre cross added to the view's lines), the hole diameter and the radius
// of a rounded edge (a circle or arc through the three pick points with a
// leader and a value), the angle between two edges, and the balloon and leader
// arrow. They use the pick state and the work list of measures.h and commit
// through commit_measure. Coordinates are record coordinates of the current
// view; the operations taking window pixels do nothing without the editor
// window.
#pragma once

#include <cstdint>

// Circle and arc point counts.
constexpr int kFullCirclePoints = 62;
constexpr int kRadiusArcPoints = 36;
constexpr float kBalloonRadius = 2.0f;  // paper: radius of a balloon circle, mm

// The fitted circle and the angle set-up.
struct CircleMeasureState {
  bool circle_valid = false;  // the last fit succeeded
  float circle_centre[2] = {0.0f, 0.0f};
  float circle_radius = 0.0f;
  float fit_middle[2] = {0.0f, 0.0f};  // the pick opposite the triangle's longest side
  float fit_end_1[2] = {0.0f, 0.0f};
  float fit_end_2[2] = {0.0f, 0.0f};
  float angle_centre[2] = {0.0f, 0.0f};
  float angle_start = 0.0f, angle_end = 0.0f;  // degrees, start < end
  float angle_sweep = 0.0f;                    // end - start, 0 to 180
  int angle_points = 0;
  float arc_radius = 0.0f;
};
const CircleMeasureState& circle_measure_state();

// Fits the circle through pick points 1 to 3 (ordered so that the middle one
// lies between the others on the arc). False for collinear or coincident
// points; the fitted circle is then no longer valid.
bool fit_circle_through_picks();

// Fits the circle and shows the first hole diameter (is_hole 1) or radius
// (0) measure, its leader pushed out from the middle pick. 0 when the points
// give no circle (then the positioning does nothing until a fit succeeds).
int fit_circle_measure(int is_hole);
// The work list becomes the circle (hole) or the arc through the picks, the
// leader from `from` to the centre (pushed 2 units out with push_out; for a
// hole on through the circle) and an arrowhead where the leader meets the
// circle's near side. 1.
int build_radius_leader(int push_out, const float centre[2], const float from[2], int is_hole);
// The leader to the mouse with the value there: a diameter (216 and twice the
// radius) for a hole, else R and the radius. Commits with `commit` (its
// result); else 1. 0 without a valid fit.
int move_radius_measure(int commit, int is_hole, int x_px, int y_px);
int move_radius_measure_at(int commit, int is_hole, const float p[2]);

// Fits the circle and adds its centre cross (four lines from just outside the
// circle to the centre) to the current view's visible lines. 0 without a
// circle or a view with lines.
int add_hole_mark();

// The angle between the edges pick point 2 -> 1 and 2 -> 3 about pick point 2,
// the smaller one, shown as an arc. 0 without a current view.
int start_angle_measure();
// The arc reaches out to the mouse; a mouse outside the angle and more than 45
// degrees from its edges measures the outer side (360 - sweep). With commit:
// arrowheads, extension lines and the value, committed (its result); else 1.
int move_angle_measure(int commit, int x_px, int y_px);
int move_angle_measure_at(int commit, const float p[2]);

// The balloon's target: the view's vertex nearest to the mouse, into pick
// mark 1 and pick point 1. False when the view has none.
bool pick_leader_target(int x_px, int y_px);
bool pick_leader_target_at(const float p[2]);
// A leader arrow from pick point 1 to the mouse, with a balloon circle there
// when with_balloon is set (radius kBalloonRadius on the paper). Commits with
// `commit` (its result); else 1.
int build_leader(int commit, int with_balloon, int x_px, int y_px);
int build_leader_at(int commit, int with_balloon, const float p[2]);

// A circle about pick point 1 through the mouse's half distance, and a copy of
// it about the mouse. Commit with `commit` (its result); else 1.
int start_circle_measure(int commit, int x_px, int y_px);
int start_circle_measure_at(int commit, const float p[2]);
int copy_circle_measure(int commit, int x_px, int y_px);
int copy_circle_measure_at(int commit, const float p[2]);

// Test support: the state back to its start values.
void circle_measures_reset();
