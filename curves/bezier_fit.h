// Approximation of a 3D point chain by a piecewise cubic Bezier curve within
// a tolerance of the chain points.
//
// The chain is cleaned (points closer than a merge distance, tiny steps
// between long legs, a closing repeat of the first point), its corners are
// marked (an inner angle at most the corner angle, or a sharp bend between
// legs of very different length), and the curve is fitted piece by piece
// between corners: one segment over a piece, halved at half its length
// until every interior point lies within the tolerance of its segment.
// Segments meet exactly at corners; a closed chain with a corner starts at
// its first corner, one without is fitted round from its first point.
// The halving stops at depth 64, keeping the piece as fitted. Results do
// not depend on anything but the input and the smoothing settings.
#pragma once

#include <cstdint>
#include <vector>

#include "curves/fit_chain.h"

// Program-wide smoothing values, shared with curve smoothing.
struct SmoothingSettings {
  // The tolerance last accepted at the smoothing prompt (its default there).
  float last_tolerance = 0.1f;
  // While on, a negative fitting tolerance takes the preset values instead
  // of asking; the curve smoothing operation sets them for a batch.
  int preset = 0;
  float preset_tolerance = 0.01f;
  float preset_angle = 135.0f;  // degrees
};
extern SmoothingSettings g_smoothing_settings;
inline SmoothingSettings& smoothing_settings() { return g_smoothing_settings; }
// Back to the start values.
void smoothing_settings_reset();

// Fits the POLYL3 / POLYG3 chain (a first point repeated at the end closes
// it) into `out`, a BEZ_CURV3 / PDATA record with room for 4 points per
// chain point. tolerance >= 0 fits at it with the corner angle 175 degrees;
// a negative one takes the preset or asks (messages 1285 and 2342).
// 1 done; 0 at CANCEL (out untouched), or for a chain that is no 3D point
// list or has fewer than 3 points after the clean-up (out empty).
int fit_bezier_curve(const int32_t* chain, int32_t* out, float tolerance);
// The same at a given corner angle (degrees), into a vector of control
// points (4 per segment); 0 for fewer than 3 points after the clean-up.
int fit_bezier_points(const std::vector<Vec3>& chain, bool closed, double tolerance,
                      double corner_angle, std::vector<Vec3>* out);

// Sets flags[i] = 1 at the corners of the chain (c: the cosine of the
// corner angle); flags already set stay. flags is indexed 1..n.
void mark_chain_corners(const int32_t* chain, int* flags, double c);
void mark_chain_corners(const FitChain& chain, int* flags, double c);

// 1 when some interior chain point lies farther than the tolerance from the
// 4-point segment (whose ends are the chain's ends), else 0.
int bezier_fit_deviates(const int32_t* segment, const int32_t* chain, float length,
                        float tolerance);
int bezier_fit_deviates(const Vec3 s[4], const FitChain& chain, double length, double tolerance);
