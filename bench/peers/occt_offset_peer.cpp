// occt_offset_peer N DISTANCE: the offset of `vdabench --command offset:D` on
// the input of bench/make_wave_patches_vda.sh done with OCCT: the N x N
// patches as Geom_BezierSurface faces (the bilinear height blend raised to
// bicubic control points) in one compound, offset by DISTANCE with
// BRepOffsetAPI_MakeOffsetShape::PerformBySimple. Prints
//   stage build SECONDS
//   stage offset SECONDS
//   count faces N
//   count done 1 when the offset was made
// Built by bench/offset_surface_compare.sh, not by the project's CMake. Debian
// 12's BRep_Builder header wants the missing NCollection_AliasedArray.hxx,
// so the compound is made with TopoDS_Builder.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <TopoDS_Builder.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pnt.hxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../stage_clock.h"

namespace {

double wave(double x, double y) { return 3 * std::sin(x / 9) * std::cos(y / 13); }
// The six decimals the VDA-FS file keeps.
double six(double v) { return std::round(v * 1e6) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: occt_offset_peer N DISTANCE\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const double d = std::atof(argv[2]);
  if (n < 1 || n > 1000) return 2;
  auto t = Clock::now();
  TopoDS_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = 2 * i, y = 2 * j;
      const double z00 = six(wave(x, y)), z10 = six(wave(x + 2, y)), z01 = six(wave(x, y + 2)),
                   z11 = six(wave(x + 2, y + 2));
      TColgp_Array2OfPnt poles(1, 4, 1, 4);
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          const double s = a / 3.0, u = b / 3.0;
          const double z = z00 + (z10 - z00) * s + (z01 - z00) * u + (z11 - z10 - z01 + z00) * s * u;
          poles.SetValue(a + 1, b + 1, gp_Pnt(x + 2 * s, y + 2 * u, z));
        }
      Handle(Geom_BezierSurface) patch = new Geom_BezierSurface(poles);
      builder.Add(compound, BRepBuilderAPI_MakeFace(patch, 1e-7).Face());
    }
  std::printf("stage build %.6f\n", seconds_since(t));
  t = Clock::now();
  BRepOffsetAPI_MakeOffsetShape offset;
  offset.PerformBySimple(compound, d);
  const bool done = offset.IsDone();
  std::printf("stage offset %.6f\n", seconds_since(t));
  int faces = 0;
  if (done)
    for (TopExp_Explorer e(offset.Shape(), TopAbs_FACE); e.More(); e.Next()) ++faces;
  std::printf("count faces %d\n", faces);
  std::printf("count done %d\n", done ? 1 : 0);
  return done ? 0 : 1;
}
