// Section placement: the section curves of a group prepared for Build sit at
// joints of its guide curves (the DPROJSET of one or two curves). The joints
// are shown numbered; the user picks one in the view or types its number
// (and the section weight), and the section's box centre moves onto that
// joint (with two guides, onto the midpoint of their joints). Applied to the
// whole SECTIONSET, the set is centred on the guides. The placement keeps the
// joint number in the section's header word 7 and the weight in word 6.
//
// The three marker points (the two guide joints and the placed section's
// centre, or the record's fix point) are drawn as the view's marker points;
// the view's next redraw reads section_markers_pending and clears it.
#pragma once

#include <cstdint>
#include <vector>

// On a record of the main model. Answers the GROUP holding the section set
// after a section curve was placed; null otherwise: after centring a whole
// section set, for a curve outside a section set (the joints are shown, and
// nothing changes), on Cancel, for a typed number that matches no joint
// (message 9022, the section stays), and after messages 186 (the model
// root), 225 (no guide set), 262 (empty guide set), 93 (more than two
// guides), 263 (empty) and 3657 (two section sets).
int32_t* place_section_curve(int32_t* record);

// The joints of a Bezier-form 3D curve: points 1, 5, 9, ... and, when the
// curve is open (first point not equal to the last), the last point; three
// floats each, joint 1 first.
std::vector<float> guide_joints(const int32_t* curve);

// The point as a marker of the view.
void draw_point_marker(const float point[3]);
// The point in the active pane's window, y from the top of its viewport.
void project_point_to_window(const float point[3], int out[2]);
// The placed section's centre and the two guide joints as markers.
void draw_section_markers();
int section_markers_pending();
void set_section_markers_pending(int on);
