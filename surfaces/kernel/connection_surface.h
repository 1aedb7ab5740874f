// The connection surface: one strip of bicubic patches joining two chains
// of surface boundary curves, rail A along one set of surfaces and rail B
// along another. The strip meets both rails in their surfaces' tangent
// planes with a cross-tangent length ("tension") given at both ends of
// every rail piece. Each rail is split at patch borders and walked in
// stations; the two rails are then walked together in matched steps, each
// step a position and a four-row section, and the section-chain fit turns
// every piece's sections into patch cells.
//
// Refused (result 1, nothing written): no piece, a first piece whose check
// word is not 0, more than 20 pieces, rails that do not meet within tol / 10
// at a joint, joints whose tangents differ by more than the dot product
// 0.9995, a rail of zero length. One construction at a time.
#pragma once

#include <vector>

struct KernelSurface;
struct KernelUVCurve;
struct MarchPosition;
struct PatchNet;
struct UVCurveDesc;

struct RailInput {
  PatchNet* net = nullptr;
  const UVCurveDesc* curve = nullptr;
  double start = 0.0, end = 0.0;                  // parameters on the curve
  double tension_start = 1.0, tension_end = 1.0;  // cross-tangent lengths
  int direction = 1;    // 1 increasing curve parameter, -1 decreasing
  int side = 1;         // -1 reverses the strip's cross direction here
  int orientation = 1;  // +1 or -1: the surface's normal sign
};

struct ConnectionPieceInput {
  RailInput a, b;
  int check = 0;  // 0 on the first piece
  ConnectionPieceInput* next = nullptr;
};

constexpr int kConnectionMaxPieces = 20;
constexpr int kStationFirst = 0x11000000;
constexpr int kStationLast = 0x1000000;
constexpr int kStationBorder = 0x2000000;

struct RailStation {
  double t = 0.0;        // parameter on the split curve
  double arc = 0.0;      // arc length from the run start
  double tension = 0.0;
  double u = 0.0, v = 0.0;
  int flags = 0;
};

struct ConnectionRail {
  RailInput in;
  KernelSurface* surface = nullptr;
  KernelUVCurve* curve = nullptr;
  KernelUVCurve* split = nullptr;  // split at patch borders (or curve itself)
  double span = 0.0;
  double start = 0.0, end = 0.0;          // from the input
  double run_start = 0.0, run_end = 0.0;  // on the split curve, monotone in the direction
  double length = 0.0;
  std::vector<RailStation> stations;
};

// A parameter of the curve brought into [0, n].
double periodic_param(const KernelUVCurve* curve, double t);
// The rail's split-curve segments and the run's ends on it; the run's
// span, the normalised ends, the length, the stations and their marks
// (amax the largest parameter step). 0, or 1 when the curve cannot be split
// or the rail has no length.
int prepare_rail(ConnectionRail* rail, double amax, double tol);
// The stations' fractional index, arc length and tension at t.
double rail_station_index(const ConnectionRail& rail, double t);
double rail_arc_at(const ConnectionRail& rail, double t);
double rail_tension_at(const ConnectionRail& rail, double t);
// The parameter step from t at which the arc grows by d (at most to the
// rail's length).
double rail_step_for_arc(const ConnectionRail& rail, double d, double t);
// The step limited to the run's end and to the farthest patch-border
// station within it (*flag kStationBorder then, else 0).
double rail_limit_step(const ConnectionRail& rail, double t, double step, int* flag);

// Fills a position (10 variables: uA, vA, uB, vB, SA, SB) from the rails at
// tA and tB with handle steps hA and hB.
void make_connection_position(MarchPosition* p, const ConnectionRail& a, double ta, double ha,
                              const ConnectionRail& b, double tb, double hb);

// The entry: 0 and the net (its points the caller's, free_patch_net_points),
// 1 for a refused input or a failed construction, or the kernel error code
// after "\n*** ERROR IN CONNECTION SURFACE: %d\n".
int connection_surface(const ConnectionPieceInput* pieces, double tol, PatchNet* result);
