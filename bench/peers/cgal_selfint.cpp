// cgal_selfint FILE: reads an STL file into a CGAL surface mesh and counts its
// self-intersecting triangle pairs with Polygon_mesh_processing's sequential
// self_intersections. Prints
//   stage self_intersections SECONDS   (the reading is not included)
//   count intersecting_pairs N
// Built by bench/compare.sh, not by the project's CMake.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/IO/STL.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cgal_selfint FILE.stl\n");
    return 2;
  }
  std::vector<Kernel::Point_3> points;
  std::vector<std::array<std::size_t, 3>> faces;
  if (!CGAL::IO::read_STL(argv[1], points, faces)) {
    std::fprintf(stderr, "cgal_selfint: cannot read %s\n", argv[1]);
    return 1;
  }
  PMP::repair_polygon_soup(points, faces);
  PMP::orient_polygon_soup(points, faces);
  Mesh mesh;
  PMP::polygon_soup_to_polygon_mesh(points, faces, mesh);
  using Face = boost::graph_traits<Mesh>::face_descriptor;
  std::vector<std::pair<Face, Face>> pairs;
  const auto t0 = std::chrono::steady_clock::now();
  PMP::self_intersections<CGAL::Sequential_tag>(mesh, std::back_inserter(pairs));
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("stage self_intersections %.6f\n", std::chrono::duration<double>(t1 - t0).count());
  std::printf("count intersecting_pairs %zu\n", pairs.size());
  return 0;
}
