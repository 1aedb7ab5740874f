// Flattening of polynomial space curves: cuts a curve on [0, 1] into
// parameter segments that each lie within a chordal height of their chord
// and reports every segment to a callback. Type 0 subdivides the Bezier
// control polygon, type 2 finds the exact largest distance from the chord
// with the root finder, type 1 uses the polygon while it is far from flat
// and the exact test when it is close. One flattening at a time: the working
// state is program-wide.
#pragma once

#include "util/errtrap.h"
#include "util/surfcurv.h"

constexpr uint32_t FLATTEN_NO_ROOTS = 0x80080;
constexpr uint32_t FLATTEN_BAD_HEIGHT = 0x80081;

enum FlattenKind : int {
  FLATTEN_SEGMENT_OK = 0,
  FLATTEN_SEGMENT_TOO_SMALL = 1,
  FLATTEN_SEGMENT_DEGENERATED = 2,
};

// One segment: interval in the curve's parameter, the chord's end points
// (4 entries, the fourth 0), the parameter of the largest deviation in the
// segment's own [0, 1] (or -1), the largest squared deviation found and the
// deviation vector there (or null).
using FlattenSegmentCallback = void (*)(void* user, int kind, const double interval[2], const double start[4],
                                        const double end[4], double parameter, double deviation,
                                        const double* vector, UtilTrap* trap);

// Sets up the program-wide state (later calls do nothing).
void flatten_init(UtilTrap* trap);
// Tests only: drops the state.
void reset_flatten_state();

// curve: x, y, z (and w, not used for distances) on [0, 1]. mode: 0 split at
// the middle, 1 at the largest deviation (type 2), 2 also collect every
// root, 3 the default of the type. Errors reach trap ORed with 4; without a
// trap they end the flattening quietly. A tolerance that is not positive
// raises 0x80081 (or answers 0 without a trap).
int flatten_curve(const ComponentCurves* curve, FlattenSegmentCallback on_segment, void* user, double tolerance,
                  int type, int mode, UtilTrap* trap);

// The squared tolerance's share of each coefficient: coefficients below
// tolerance^2·1e-6·0.1^i become 0. 1 when any did or flag is 1.
int flatten_zero_small(RealArray* p, int flag);
