// Stand-ins for the curve and surface services that core tests install in the
// core's hook table: a curve "sampled" as its control polygon, a surface
// wireframe builder that cannot build one (answers -1).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/core_hooks.h"
#include "core/point_chain.h"
#include "core/records.h"

namespace fakes {

template <int D>
void control_polygon(const int32_t* chain, int first, int last, int, int32_t* out) {
  begin_polyline_record(out, chain, D == 2 ? POLYL2 : POLYL3);
  const int n = std::min(last, chain_point_count(chain, D));
  int32_t* o = rec_data(out);
  for (int k = std::max(first - 3, 1); k <= n; ++k, o += D) std::copy_n(chain_point(chain, D, k), D, o);
  out[W_DATALEN] = static_cast<int32_t>(o - rec_data(out));
}

// A builder that cannot build the wireframe.
inline int unbuilt_wireframe(const int32_t*, int, int, int, const int32_t*, const int32_t*,
                             int32_t*, std::size_t) {
  return -1;
}

}  // namespace fakes

inline void install_curve_service_fakes() {
  CoreHooks& h = core_hooks();
  h.tessellate_bezier_curve_2d = fakes::control_polygon<2>;
  h.tessellate_bezier_curve_3d = fakes::control_polygon<3>;
  h.tessellate_bspline_curve_2d = fakes::control_polygon<2>;
  h.tessellate_bspline_curve_3d = fakes::control_polygon<3>;
  h.bezier_surface_wireframe = fakes::unbuilt_wireframe;
  h.bspline_surface_wireframe = fakes::unbuilt_wireframe;
}
