// The curve editor's snapping and alignment aids: the pixel being placed is
// pulled onto the projected grid, into line with reference points, onto the
// extension of a line, onto 30 degree rays about the fixed point and onto
// other curves. Each aid shows or hides its own guide line and returns
// whether it snapped. Pixels are window pixels of the active view.
//
// While a drag runs, the alignment and curve candidates come from pixel
// buckets of the points and span samples of the active view, built when the
// drag starts and added to for the points it moves; the answers are those
// of a scan in table order.
#pragma once

#include <cstdint>

#include "curveedit/editor_view.h"

// Constraints: 0 free, 3 only x may change (y fixed by an alignment), 4 only y.
constexpr int kSnapFree = 0;
constexpr int kSnapAlongX = 3;
constexpr int kSnapAlongY = 4;

int grid_snap_active(int view);
void snap_pixel_to_grid(BandPixel& pixel, int constraint, ModelPoint* model = nullptr);
// use_fixed: the fixed point is a candidate (with LockFixed). curve, entry:
// the dragged point (-1 for none).
int align_pixel_y(BandPixel& pixel, int use_fixed, int32_t curve, int entry, ModelPoint* model = nullptr);
int align_pixel_x(BandPixel& pixel, int use_fixed, int32_t curve, int entry, ModelPoint* model = nullptr);
int snap_to_extension(BandPixel a, BandPixel b, BandPixel& cursor, int constraint, ModelPoint* vector = nullptr);
int snap_to_angle(BandPixel a, BandPixel& cursor);
int snap_to_curves(BandPixel& cursor, int constraint);

// Buckets: built for the active view on the first query after a drag starts,
// dropped when it ends (or the view changes).
void snap_buckets_start_drag();
void snap_buckets_end_drag();
// Something else may have changed the curves (a key, a paint): built again
// at the next query.
void snap_buckets_invalidate();
// The selected points moved (and their spans were sampled again).
void snap_buckets_points_moved();
// Whether the buckets answer now (for tests).
int snap_buckets_active();
