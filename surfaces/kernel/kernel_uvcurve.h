// Piecewise cubic Bezier curves in the (u, v) domain of a kernel surface,
// segment k over the curve parameter [k, k + 1], and their evaluation.
#pragma once

struct KernelSurface;

struct UVCurveDesc {
  int n = 0;                   // segment count
  double* points = nullptr;    // 4 (u, v) points a segment, segment k at 8k .. 8k + 7
  int pieces = 0;              // separate curves concatenated
  int* piece_offsets = nullptr;  // start of each piece, in doubles
};

struct KernelUVCurve {
  int kind = 0;
  int n = 0;
  int window_segment = 0;      // segment used while the patch window is on
  int closed = 0;              // 1 for a closed loop
  int order = 4;
  int reserved1 = 0;
  double* params = nullptr;    // n + 1 values 0 .. n, owned
  double* points = nullptr;    // borrowed from the descriptor
  KernelSurface* surface = nullptr;
  int pieces = 0;
  int* piece_offsets = nullptr;  // borrowed
  int reserved2 = 0;
};

// Builds the curve on the current chain; closed when the first control point
// equals the last (4n - 1) exactly. A descriptor without segments is kernel
// error 1.
KernelUVCurve* new_kernel_uvcurve(const UVCurveDesc* desc, KernelUVCurve** out);
int free_kernel_uvcurve(KernelUVCurve* c);
// a + 1 vectors (u, v, 0): the point and its derivatives by t of order 1 .. a
// (above 3 warns and gives 3). A closed curve wraps t into [0, n].
void INQ_UVCURVE(const KernelUVCurve* c, double t, int a, double* out);
void inq_uvcurve_call(const KernelUVCurve* c, double t, int a, double* out);
int kernel_query_true();
