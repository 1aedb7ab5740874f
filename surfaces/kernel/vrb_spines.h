// Spines of a variable-radius blend segment: the ball centres of its two
// constant-radius traces fitted as cubic B-splines with end tangents (knots
// placed every 10th point and at irregular spacing, more inserted where the
// fit stays above its limit), blended with the segment's radius weights into
// the curve the final trace's ball centre follows:
// B(t) = w(t) S_start(t) + (1 - w(t)) S_end(t), S_start the spine of the
// radius at the segment's start. The ring's special points move onto the
// blended spine. Fit progress lines go to the kernel's log.
#pragma once

struct KernelSurface;
struct MarchPosition;
struct VrbSegment;

// The ball centre of a trace position at radius r on the first surface's
// side; the surface's offset becomes side x r.
void vrb_ball_centre(KernelSurface* a, const MarchPosition* p, double r, double* out);
// End tangents d[4..9] from the traces, smoothed with the neighbours'; the
// linear radius weights. 0.
int fill_rball_spines(KernelSurface* a, VrbSegment* segment);
// Inner knots of the points p[0 .. n-1] (3 doubles each), run length run.
int count_spine_knots(int n, const double* points, int run);
// Writes at most count inner knots; the number written.
int place_spine_knots(double* knots, int count, double total, const double* points, int n, int run);
void print_fit_progress(int fit, int insertion, int limit);
// Both spines fitted with tolerance e; lengths d[22..24], the fit
// parameters and the special points' spine and matching parameters. 0.
int fit_segment_spines(KernelSurface* a, VrbSegment* segment, double* buffer, double tolerance);
// The small-radius position whose fit parameter is nearest to value.
MarchPosition* find_position_at_parameter(double value, const double* params, VrbSegment* segment);
void radius_weight_at(const VrbSegment* segment, double t, double* w, double* w1);
// The blended spine at t from the two fitted spines.
void blended_spine_point(VrbSegment* segment, double t, double* out);
void segment_spine_end_tangents(VrbSegment* segment);
void smooth_segment_tangents(VrbSegment* segment);
// The blended spine as one fitted curve (kind 2); frees the two spines and
// the parameter arrays. 0.
int buildDCURVE_rball_spined(VrbSegment* segment, double* buffer, double tolerance);
// Blocks A and B of every special point; frees the radius weights.
void refine_segment_special_points(KernelSurface* a, KernelSurface* b, VrbSegment* segment);

// The fit with end tangents and up to limit knot insertions while the largest
// distance exceeds limit_factor x tolerance; params gets the fit parameters.
struct KernelBSplineCurve;
KernelBSplineCurve* fit_spine_points(int fit, const double* points, int n, const double* t0, const double* t1,
                                     double threshold, int limit, double* params);
