// occt_section_peer FILE.vda B T S: the SURF patches of a VDA-FS file as
// OCCT faces (one Geom_BezierSurface face a patch, vda_patches.h), cut by the
// planes z = B + k S up to T (+ 0.001) with one BRepAlgoAPI_Section of the
// whole compound per plane. Prints
//   stage read SECONDS
//   stage faces SECONDS
//   stage sections SECONDS
//   count levels N
//   count edges N          (section edges over all levels)
//   peak_mb MB
// Built by bench/surfop_compare.sh, not by the project's CMake.
#include <BRepAlgoAPI_Section.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../stage_clock.h"
#include "vda_patches.h"

using namespace vda_patches;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: occt_section_peer FILE.vda B T S\n");
    return 2;
  }
  const double bottom = std::atof(argv[2]), top = std::atof(argv[3]), step = std::atof(argv[4]);
  if (!(step > 0)) {
    std::fprintf(stderr, "occt_section_peer: the step must be above 0\n");
    return 2;
  }
  auto t = Clock::now();
  std::vector<Patch> patches;
  if (!read_patches(argv[1], "occt_section_peer", &patches)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  TopoDS_Compound all;
  if (!faces_of(patches, &all)) return 1;
  std::printf("stage faces %.6f\n", seconds_since(t));
  t = Clock::now();
  int levels = 0;
  long edges = 0;
  for (int k = 0; bottom + k * step <= top + 0.001; ++k, ++levels) {
    BRepAlgoAPI_Section section(all, gp_Pln(gp_Pnt(0, 0, bottom + k * step), gp_Dir(0, 0, 1)), Standard_False);
    section.ComputePCurveOn1(Standard_False);
    section.Approximation(Standard_False);
    section.Build();
    if (!section.IsDone()) return 1;
    for (TopExp_Explorer e(section.Shape(), TopAbs_EDGE); e.More(); e.Next()) ++edges;
  }
  std::printf("stage sections %.6f\n", seconds_since(t));
  std::printf("count levels %d\ncount edges %ld\n", levels, edges);
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
