// The preparation every blend between curves on surfaces runs inside the
// kernel driver frame (march_max_step 0.1 for the run): the patch window off, each net's seams closed with
// the tolerance, a kernel surface per net tagged with its side, a kernel
// parameter-space curve per descriptor on its surface and closed with half
// the tolerance. The core gets them; all are freed after it in the same
// order, on every way out.
#pragma once

#include <functional>
#include <vector>

struct KernelSurface;
struct KernelUVCurve;
struct MarchCurve;
struct PatchCell;
struct PatchNet;
struct UVCurveDesc;

struct CurveBlendNet {
  PatchNet* net = nullptr;
  int side = 1;
};

struct CurveBlendCurve {
  const UVCurveDesc* desc = nullptr;
  int surface = 0;  // index into the nets
};

// 0 when the core ran to its end, else the kernel error code after the
// error line.
int run_curve_blend_driver(const char* error_line, const std::vector<CurveBlendNet>& nets,
                           const std::vector<CurveBlendCurve>& curves, double tolerance,
                           const std::function<void(KernelSurface* const* surfaces, KernelUVCurve* const* curves)>& core);

// The end of a curve blend's core: the net of the count cells (closed as
// the traced curve is), its points moved to the process heap; the engine's
// workspace, the cells and the traced curve released.
void finish_curve_blend_net(MarchCurve* traced, int count, PatchCell* patches, PatchNet* out);
