// Thinning of 2D and 3D polylines: a chord test that keeps the points farthest
// from the line between kept points, an optional limit on segment length, an
// optional rule that keeps corners, and a graded variant that also limits the
// growth of segment lengths.
//
// Chains are point-list records, points numbered from 1. `dst` must hold at
// least as many words as `src`.
#pragma once

#include <cstdint>

struct ThinSettings {
  // The tolerance last accepted at the thinning prompt.
  float thin_tolerance = 0.1f;
  // While non-zero, thin_polyline_2d and thin_polyline_graded keep every inner
  // point where the chain turns by more than about 18 degrees.
  int thin_keep_corners = 0;
};

extern ThinSettings g_thin_settings;
inline ThinSettings& thin_settings() { return g_thin_settings; }
// Back to the start values.
void thin_settings_reset();

// The inner point (from < i < to) that lies farther than sqrt(limit) from the
// infinite line through points `from` and `to`: mode 0 tests only the middle
// point (from + to) / 2, mode 1 answers the first such point, mode 2 the one
// of largest deviation (the first of equal maxima). 0 when none.
int chord_deviation_2d(const int32_t* chain, int from, int to, double limit, int mode);
int chord_deviation_3d(const int32_t* chain, int from, int to, double limit, int mode);

// Thins src into dst. Points within 1e-6 of their predecessor go first; a
// chain of 4 points or fewer, or tol <= 0 and maxlen <= 0, is then copied.
// tol <= 0 turns the chord test off, maxlen <= 0 the length test. Mode 0
// keeps the middle point of a deviating stretch, other modes its farthest.
// The first and last points always stay.
void thin_polyline_2d(const int32_t* src, double tol, double maxlen, int mode, int32_t* dst);
// The same for 3D chains, without the corner rule.
void thin_polyline_3d(const int32_t* src, double tol, double maxlen, int mode, int32_t* dst);

// Graded thinning of a 2D chain: the chord test at chord / 2, segments no
// longer than maxlen, and a segment kept before it grows to more than
// `growth` times the one before. Points next to a repeated point stay.
void thin_polyline_graded(const int32_t* src, float chord, float maxlen, float growth,
                          int32_t* dst);

// The thinning operation on a 2D polyline (SUBOBJECT) or a group of them
// (OBJECT). Mode 0 asks for the tolerance (message 1285) and thins every
// curve; mode 1 asks and runs the graded thinning; mode 2 uses `tol`
// without asking. 1 when done; 0 at CANCEL, or after message 113 when obj is
// not a 2D linear curve record (in modes 1 and 2 not a list either).
int thin_curve_record(const int32_t* obj, int32_t* dst, int mode, float tol);
