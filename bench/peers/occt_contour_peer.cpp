// occt_contour_peer NET DX,DY,DZ [--points]: OCCT's contour (silhouette) of
// the surface net that `surfbench --write-net` writes, seen along the
// direction: Contap_Contour on the B-spline surface with the kernel's
// parameters. Prints
//   stage contour SECONDS
//   count lines N / count points P     (P over the walking lines)
//   point X Y Z                         (with --points: every walking-line point)
//   stage total SECONDS / peak_mb MB
// Built by bench/silhouette_compare.sh, not by the project's CMake. Debian
// 12's Contap headers need Adaptor2d_Curve2d.hxx first.
#include <Adaptor2d_Curve2d.hxx>
#include <Adaptor3d_TopolTool.hxx>
#include <Contap_Contour.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IntSurf_PntOn2S.hxx>
#include <gp_Vec.hxx>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../stage_clock.h"
#include "bezier_net.h"
#include "../../surfaces/kernel/tests/occt_bspline.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: occt_contour_peer NET DX,DY,DZ [--points]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return usage();
  const bool points = argc == 4 && std::strcmp(argv[3], "--points") == 0;
  if (argc == 4 && !points) return usage();
  const Clock::time_point start = Clock::now();
  BezierNet net;
  double d[3];
  if (!read_bezier_net(argv[1], &net) || std::sscanf(argv[2], "%lf,%lf,%lf", d, d + 1, d + 2) != 3) return usage();
  const Handle(Geom_BSplineSurface) surface = occt_bspline_surface(net.n, net.m, net.p.data());
  const Clock::time_point t = Clock::now();
  Handle(GeomAdaptor_Surface) adaptor = new GeomAdaptor_Surface(surface);
  Handle(Adaptor3d_TopolTool) domain = new Adaptor3d_TopolTool(adaptor);
  Contap_Contour contour(gp_Vec(d[0], d[1], d[2]));
  contour.Perform(adaptor, domain);
  std::printf("stage contour %.6f\n", seconds_since(t));
  if (!contour.IsDone()) {
    std::fprintf(stderr, "occt_contour_peer: contour not done\n");
    return 1;
  }
  int total = 0;
  for (int i = 1; i <= contour.NbLines(); ++i)
    if (contour.Line(i).TypeContour() == Contap_Walking) total += contour.Line(i).NbPnts();
  std::printf("count lines %d\ncount points %d\n", contour.NbLines(), total);
  if (points)
    for (int i = 1; i <= contour.NbLines(); ++i) {
      const Contap_Line& line = contour.Line(i);
      if (line.TypeContour() != Contap_Walking) continue;
      for (int k = 1; k <= line.NbPnts(); ++k) {
        const gp_Pnt p = line.Point(k).Value();
        std::printf("point %.17g %.17g %.17g\n", p.X(), p.Y(), p.Z());
      }
    }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
