// Corner fillets of cubic Bezier segments and crease fillets of Bezier grid
// surfaces.
//
// A corner is two single-segment Bezier records (points 1 to 4) whose point
// 4 is the common corner; the end direction of a segment is the unit vector
// from its point 3 to its point 4. A fillet cuts both segments back to the
// tangent points of a circular arc of the radius and returns the arc as one
// more 4-point segment, tangent to both; the segments are changed in place.
// The 2D routines need records of BEZ_CURV2 points, the 3D one BEZ_CURV3;
// the arc record is a copy of the second segment's record that receives the
// arc. Failures show catalogue message 39 (an end leg shorter than 1e-8) or
// 40 (the legs fold back onto each other) and answer 0.
//
// A crease of a grid (rows of 3D control points, 4 a patch row, the last row
// of a patch row stored again as the first of the next) is a patch-row
// boundary a = 4k where the columns break in direction. One pass inserts
// four rows at each crease and, column by column, fillets the two patch legs
// meeting there; the surface command runs it on the transposed grid (mode 1)
// and then on the grid (mode 0).
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kMsgFilletLegTooShort = 39;
constexpr int32_t kMsgFilletLegsFold = 40;
constexpr int32_t kMsgFilletRadiusQuery = 1278;

// Straight or nearly straight legs: the tangent points at radius / |tan h|
// from the corner, h half the corner angle.
int fillet_corner_2d(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc);
// The tangent points at the given distances d1 (first) and d2 (second) from
// the corner.
int fillet_corner_2d_trimmed(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc, float d1,
                             float d2);
// Curved segments: the tangent points iterated onto the segments (at most
// 100 passes, residual 0.001); each segment keeps its part up to its tangent
// point, whose parameters go to *u1 and *u2. 0 without a message when the
// iteration fails or leaves a segment.
int fillet_curves_2d(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc, float* u1,
                     float* u2);
// 3D segments: turned into their common plane and filleted there by
// fillet_curves_2d, or, when that fails, by fillet_corner_2d_trimmed with the
// distances d1 and d2. *arc receives the 3D arc segment; 0 leaves the
// segments unchanged.
int fillet_corner_3d(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc, float d1, float d2);

// Turns the chain (3D points, changed in place) so that its plane lies
// parallel to XY, and gives the turned points with z dropped in *out2d
// (listtype one less by ten: 3D kind minus 10). The two turning angles go to
// *angle2 and *angle1 (unchanged where the normal gives none).
void curve_to_plane_2d(int32_t* chain, std::vector<int32_t>* out2d, float* angle2, float* angle1);
// Writes x and y of every 2D point into the chain (z kept) and undoes the turn.
void plane_2d_to_curve(const int32_t* in2d, int32_t* chain, float angle2, float angle1);

// ---- Crease fillets ----------------------------------------------------------

// One pass over the grid src into *dst; radius 0 or below asks each crease's
// radius (message 1278, the last answer kept). *counter grows by one for
// every crease found. 1, or 0 when some column of some crease kept its crease.
int fillet_surface_creases(const int32_t* src, float radius, std::vector<int32_t>* dst, int* counter, int mode);

// Deletes the patch rows whose four rows coincide (the scan moves on by 4
// after a deletion as well).
void surface_remove_collapsed_rows(std::vector<int32_t>* grid);
// Whether patch-row boundary a is a crease: no examined column (1, 4, 8, ...)
// runs smoothly through it; on a grid open across its rows the first and
// last boundaries are never creases.
bool surface_row_is_crease(const int32_t* grid, int a);
