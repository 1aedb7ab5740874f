// All intersection curves of two surfaces: start points on patch borders
// (and inside patch pairs that may hold a closed loop), traced with SXS and
// handed back as result curves with both surfaces' parameters.
#pragma once

struct KernelResultList;
struct PatchNet;

// The core: surfaces from nets a and b (their closed codes set from the step
// tolerance), start points (mode 1: the first only), SXS marches, result
// curves appended to out in marching order. Runs inside a driver's frame.
void intersection_core(PatchNet* a, PatchNet* b, double step_tol, double accuracy, int mode,
                       KernelResultList* out);
// The driver: out gets nets a and b, the step tolerance and the curves; 0,
// else the kernel error code after "\n*** ERROR IN INTERSECTION: %d\n" on
// the standard output, with out left without curves. step_tol2 and
// accuracy1 are not read.
int intersection_driver(PatchNet* a, PatchNet* b, double step_tol, double step_tol2, double accuracy1,
                        double accuracy, int mode, KernelResultList* out);
