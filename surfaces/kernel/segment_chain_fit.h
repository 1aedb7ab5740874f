// Fitting a chain of points with unit tangents (any dimension) by cubic
// Bezier segments that interpolate the points and tangent directions at the
// segment ends, as few as the tolerance allows; new points are traced through
// the insertion hooks where three steps do not fit. One fit at a time; its
// state and hooks are in the kernel context.
#pragma once

struct GeneralCurve;
struct MarchCurve;

struct FitPoint {
  double* point;    // dim doubles
  double* tangent;  // dim doubles, unit length
  int dim;
  int inserts;      // points inserted after this one
  void* source;     // the caller's handle (a MarchPosition for march results)
  FitPoint* next;
};

struct SegCell {
  double* ctrl;  // P0, P1, P2, P3, dim doubles each
  SegCell* next;
};

// The least-squares data of one run a..b (k points inclusive).
struct FitRun {
  double t0t1, p0t0, p0t1, p1t0, p1t1;
  double* param;  // k, chord length in [0, 1]
  double* qt0;    // k, point . T0
  double* qt1;    // k, point . T1
  double (*basis)[4];  // k: h00, h01, h10, h11
  int k;
};

// The hooks of a fit; user is handed to each.
struct FitHooks {
  double (*tolerance)(void* user) = nullptr;
  int (*dim)(void* user) = nullptr;
  void (*fill)(FitPoint* point, void* user) = nullptr;
  void (*insert)(FitPoint* point, void* user) = nullptr;
  void* (*source)(void* source, void* user) = nullptr;
  void* user = nullptr;
};

struct SegmentFitState {
  FitHooks hooks;
  double tol2 = 0.0;
  int dim = 0;
  SegCell* head = nullptr;
  SegCell* tail = nullptr;
};

// Most insertions a gap between two points may take before the fit gives up.
constexpr int kFitMaxInserts = 20;

void set_fit_hooks(const FitHooks& hooks);
// The standard fill of a surface intersection result: the position's curve
// point and unit 3D tangent; dimension 3.
void fit_install_sxs_hooks();

SegCell* fit_segment_chain(FitPoint* first);
GeneralCurve* segcell2scurve(SegCell* cells);
GeneralCurve* fit_march_to_gcurve(MarchCurve* result);
GeneralCurve* gcurve_from_march(MarchCurve* result);

void least_square_fit(FitRun* run, double* alpha, double* beta);
int try_segment_fit(FitPoint* a, FitPoint* b, double* cell);
void insert_fit_point(FitPoint* p);
void append_seg_cell(double** cell_buffer_link);
void free_seg_cells(SegCell* cells);
void free_fit_points(FitPoint* first);
// A new point (arrays of dim doubles) after `after` (or alone), zeroed.
FitPoint* new_fit_point(FitPoint* after, int dim, void* source);
