// occt_mesh_peer FILE.vda CHORD OUT.stl: the SURF elements of a VDA-FS file
// (power-form patches, as bench/saddle_vda.py writes them) as OCCT faces, one
// Geom_BezierSurface face a patch, meshed with BRepMesh_IncrementalMesh at
// the linear deflection CHORD and written as binary STL (StlAPI_Writer).
// Prints
//   stage read SECONDS
//   stage faces SECONDS
//   stage mesh SECONDS
//   stage stl SECONDS
//   count faces N
//   count triangles N      (those of the STL file written)
//   peak_mb MB
// Only what the saddle needs is read: SURF elements, their continuation
// lines, columns 73 on ignored; other elements are skipped.
// Built by bench/triangulate_compare.sh, not by the project's CMake.
#include <BRepMesh_IncrementalMesh.hxx>
#include <StlAPI_Writer.hxx>
#include <TopoDS_Compound.hxx>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../stage_clock.h"
#include "vda_patches.h"

using namespace vda_patches;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: occt_mesh_peer FILE.vda CHORD OUT.stl\n");
    return 2;
  }
  const double chord = std::atof(argv[2]);
  auto t = Clock::now();
  std::vector<Patch> patches;
  if (!read_patches(argv[1], "occt_mesh_peer", &patches)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  TopoDS_Compound all;
  if (!faces_of(patches, &all)) return 1;
  std::printf("stage faces %.6f\n", seconds_since(t));
  t = Clock::now();
  BRepMesh_IncrementalMesh mesher(all, chord);
  std::printf("stage mesh %.6f\n", seconds_since(t));
  t = Clock::now();
  StlAPI_Writer writer;
  writer.ASCIIMode() = Standard_False;
  if (!writer.Write(all, argv[3])) return 1;
  std::printf("stage stl %.6f\n", seconds_since(t));
  std::printf("count faces %zu\n", patches.size());
  std::FILE* f = std::fopen(argv[3], "rb");
  unsigned char head[84] = {};
  const bool read = f && std::fread(head, 1, 84, f) == 84;
  if (f) std::fclose(f);
  const unsigned n = read ? head[80] | head[81] << 8 | head[82] << 16 | static_cast<unsigned>(head[83]) << 24 : 0;
  std::printf("count triangles %u\n", n);
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
