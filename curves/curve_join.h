// Joining curves end to end: the open 2D curves of a set automatically with a
// growing gap tolerance, 3D sets at 0.01 and 0.1, and two chosen curves with
// the seam laid out as their form needs (plain, B-spline or Bezier).
#pragma once

#include <cstdint>
#include <vector>

using CurveWords = std::vector<int32_t>;

// Copies of the children of a set, in order.
std::vector<CurveWords> curve_set_children(const int32_t* set);
// Puts the set with the given children in place of the old one (set lies in
// the tree under root; set == root copies over it).
void replace_curve_set_children(int32_t* set, int32_t* root, const std::vector<CurveWords>& kids);

// One joining pass over the children: every open curve of the form (dim 2 or
// 3) takes the first later open curve with an end within tol per coordinate,
// turning either as needed, until it closes or finds none. Joined partners
// leave the list.
void join_curves_pass(std::vector<CurveWords>& kids, int dim, int32_t form, float tol);

// Joins the open 2D curves of the set (CURVESET or LINESET class) lying in
// the tree under root: passes at 1e-5, 1e-4, ... up to 0.1 while an open
// polyline remains, then polylines whose ends lie within 0.1 close. Curves of
// another form than the first child's are left out (status message 2618).
// Message 192 and 0 for a record that is no such set; 1 otherwise.
int join_open_curves_in(int32_t* set, int32_t* root);
// The same where a curve record stands for its parent set.
int join_open_curves(int32_t* set_or_curve, int32_t* root);

// Joins the curves of a 3D curve or line set (lying in the tree under root)
// whose ends meet: passes at tolerance 0.01 and, while some curve stays open,
// 0.1. Closed results are coloured white, and open polylines ending on their
// start become closed polygons. Message 192 for another record.
void join_curve_set(int32_t* set, int32_t* root);

// The core of Join Set of Curves: the set of the record (a curve stands for
// its parent) with its 3D curves joined, or null: message 192 for a record
// that is no curve or line set; a 2D set gives null without a message.
int32_t* prepare_polygon_set(int32_t* set_or_curve, int32_t* root);

// Maps a 3D point into the view plane of the pane the picks came from.
using ViewPlaneProjection = void (*)(const float p[3], float out[2]);

// Turns the curves so that the end of `first` meets the start of `second`.
// Ends closer than 0.001 decide; otherwise the ends nearer the picks (view
// plane points; project null keeps x and y) are joined.
void orient_for_join(const float pick1[2], const float pick2[2], CurveWords& first,
                     CurveWords& second, ViewPlaneProjection project);

// The joined curve of two oriented curves of one form: plain curves share
// the seam point, a Bezier gap gets a straight segment, B-spline clamps at
// the seam are thinned; a curve ending on its start is closed in its form.
CurveWords join_curve_records(const CurveWords& first, const CurveWords& second);

// The record part of Join Two Curves on two curves of the model buffer,
// picked at pick1 and pick2 (view plane points): turned by orient_for_join,
// joined by join_curve_records; the later of the two records is deleted and
// the earlier replaced by the joined curve (the buffer grows as needed).
// Answers the joined curve; null after message 2594 when the forms differ.
int32_t* join_picked_curves(int32_t* first, int32_t* second, const float pick1[2],
                            const float pick2[2], ViewPlaneProjection project);
