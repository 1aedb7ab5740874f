// Which part of a second boundary curve matches a part of the first, in
// which order, and whether the two run the same way: for closed curves
// around a common axis (the line through their centroids) by half-planes
// through that axis, for open curves by the more parallel pairing of their
// ends. Coinciding centroids or a point on the axis are kernel error 1.
#pragma once

struct KernelUVCurve;
struct KernelSurface;
struct PatchNet;
struct UVCurveDesc;

// The curve's space point at fraction f of its parameter range.
void curve_point_at_fraction(const KernelUVCurve* c, double f, double* p);
// The length-weighted centroid of the curve in space.
void curve_centroid(const KernelUVCurve* c, double* out);
// The fraction on c2 in the half-plane of the axis p -> q holding c1's point
// at fraction f.
void invert_par_point(const KernelUVCurve* c1, const KernelUVCurve* c2, const double* p, const double* q, double f,
                      double* out, double e);
void match_closed_curve_range(const KernelUVCurve* c1, double a, double b, int unused, int k, const KernelUVCurve* c2,
                              double* low, double* high, int* reversed, int* dir, double e);
void match_open_curve_ends(const KernelUVCurve* c1, const KernelUVCurve* c2, double* low, double* high,
                           int* reversed, int* dir);

// The surface commands' entries; 0, or the kernel error code after
// "\n*** ERROR IN BLENDING: %d\n". Both surfaces are tagged +1.
int curve_pair_match_driver(PatchNet* s1, const UVCurveDesc* c1, double a, double b, int unused, int k,
                            PatchNet* s2, const UVCurveDesc* c2, double* low, double* high, int* reversed,
                            int* dir, double tolerance);
int curve_pair_orient_driver(PatchNet* s1, const UVCurveDesc* c1, PatchNet* s2, const UVCurveDesc* c2, double* low,
                             double* high, int* dir, int* flag, double tolerance);
