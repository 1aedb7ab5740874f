// A kernel patch net as one OCCT cubic B-spline surface with the kernel's
// parameters: knots 0 .. n and 0 .. m, the inner ones triple. The net holds
// (3m + 1) rows of 3n + 1 points x, y, z. For the oracle test and the OCCT
// peers of the bench.
#pragma once

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <cstddef>

inline Handle(Geom_BSplineSurface) occt_bspline_surface(int n, int m, const double* net) {
  const int cols = 3 * n + 1, rows = 3 * m + 1;
  TColgp_Array2OfPnt poles(1, cols, 1, rows);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k) {
      const double* p = net + 3 * (static_cast<std::size_t>(r) * cols + k);
      poles.SetValue(k + 1, r + 1, gp_Pnt(p[0], p[1], p[2]));
    }
  auto knots = [](int count, TColStd_Array1OfReal& values, TColStd_Array1OfInteger& mults) {
    for (int i = 0; i <= count; ++i) {
      values.SetValue(i + 1, i);
      mults.SetValue(i + 1, i == 0 || i == count ? 4 : 3);
    }
  };
  TColStd_Array1OfReal uk(1, n + 1), vk(1, m + 1);
  TColStd_Array1OfInteger um(1, n + 1), vm(1, m + 1);
  knots(n, uk, um);
  knots(m, vk, vm);
  return new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
}
