#include "surfaces/kernel/curve_blend_frame.h"

#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/march_engine.h"

#include "surfaces/kernel/curve_on_surface.h"
#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/start_points.h"

int run_curve_blend_driver(const char* error_line, const std::vector<CurveBlendNet>& nets,
                           const std::vector<CurveBlendCurve>& curves, double tolerance,
                           const std::function<void(KernelSurface* const* surfaces, KernelUVCurve* const* curves)>& core) {
  KernelDriverSetup setup;
  setup.error_line = error_line;
  setup.max_step = 0.1;
  return run_kernel_driver(setup, [&] {
    set_patch_window(0);
    std::vector<KernelSurface*> s(nets.size(), nullptr);
    std::vector<KernelUVCurve*> c(curves.size(), nullptr);
    for (std::size_t i = 0; i < nets.size(); ++i) {
      close_surface_seams(nets[i].net, tolerance);
      new_kernel_surface(nets[i].net, &s[i]);
      s[i]->side = nets[i].side;
    }
    for (std::size_t i = 0; i < curves.size(); ++i) {
      new_kernel_uvcurve(curves[i].desc, &c[i]);
      c[i]->surface = s[static_cast<std::size_t>(curves[i].surface)];
      set_curve_closed_flag(c[i]->surface, c[i], tolerance / 2);
    }
    core(s.data(), c.data());
    for (KernelSurface* surface : s) free_kernel_surface(surface);
    for (KernelUVCurve* curve : c) free_kernel_uvcurve(curve);
  });
}

void finish_curve_blend_net(MarchCurve* traced, int count, PatchCell* patches, PatchNet* out) {
  out->closed = traced->closed ? 1 : 0;
  write_blend_net(count, patches, out);
  keep_net_points(out);
  march_free_workspace();
  free_patch_list(patches);
  free_march_curve(traced);
}
