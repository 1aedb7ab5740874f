// A parameter-space curve composed with its surface, reparameterised over
// x in [0, 1] so that its 3D derivative is continuous across the segment
// joints and the seam of a closed curve; INQ_CCRV evaluates it.
#pragma once

struct KernelSurface;
struct KernelUVCurve;

struct CurveOnSurface {
  KernelUVCurve* curve = nullptr;     // borrowed
  KernelSurface* surface = nullptr;   // borrowed
  int n = 0;                          // segment count
  int window_segment = 0;             // segment used while the patch window is on
  int closed = 0;
  double* breakpoints = nullptr;      // p[0] = 0 < ... < p[n] = 1
  double f = 1.0;                     // seam reparameterisation w = s (g s + f)
  double g = 0.0;
  double start = 0.0;                 // s at x = 0
  double end = 1.0;                   // s at x = 1
};

// closed = 1 when the 3D ends of the curve lie within squared distance d / 10.
void set_curve_closed_flag(KernelSurface* s, KernelUVCurve* c, double d);
// The part of the curve from a to b (0 <= a <= b <= 1, else kernel error 1
// after a message); a curve that stands still at a joint is kernel error 1.
void make_curve_on_surface(KernelSurface* s, KernelUVCurve* c, CurveOnSurface* out, double a,
                           double b, int reverse, int other_arc);
void free_curve_on_surface(CurveOnSurface* r);
// The ratio (T_left . T_right) / |T_left|^2 of the 3D derivatives at joint i,
// and at the seam (T_right at the start, T_left at the end).
double joint_speed_ratio(KernelSurface* s, KernelUVCurve* c, int i);
double seam_speed_ratio(KernelSurface* s, KernelUVCurve* c);
// k + 1 points C, C', ... and normals N, N', ... by x (k up to 3, above warns;
// the third normal derivative is given as zero), and (u, v).
void INQ_CCRV(const CurveOnSurface* r, double x, int k, double* point, double* normal, double* u,
              double* v);
// The unit normal and its partials up to order k (k <= 2) from INQ_SURF output
// of order k + 1, laid out as INQ_SURF of order k; negated unless side is 1.
// A vanishing Su x Sv is kernel error 1.
void surface_normal_derivatives(int side, int k, const double* d, double* out);
