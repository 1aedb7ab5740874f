// Peer of meshbench's check stage: CGAL's sequential self-intersection test.
//
//   cgal_selfx FILE.stl
//
// Reads the STL (text or binary) into a surface mesh, then times
// Polygon_mesh_processing::self_intersections alone and prints
//   stage self_intersections SECONDS
//   count intersecting_pairs N
// Built by hand against libcgal-dev (bench/compare.sh does it):
//   g++ -O2 -std=c++17 -DNDEBUG -I/usr/include bench/peers/cgal_selfx.cpp \
//       -o cgal_selfx -lgmp -lmpfr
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
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cgal_selfx FILE.stl\n");
    return 2;
  }
  std::vector<Point> points;
  std::vector<std::array<std::size_t, 3>> facets;
  if (!CGAL::IO::read_STL(argv[1], points, facets)) {
    std::fprintf(stderr, "cgal_selfx: cannot read %s\n", argv[1]);
    return 1;
  }
  PMP::repair_polygon_soup(points, facets);
  PMP::orient_polygon_soup(points, facets);
  Mesh mesh;
  PMP::polygon_soup_to_polygon_mesh(points, facets, mesh);
  std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
  const auto t0 = std::chrono::steady_clock::now();
  PMP::self_intersections<CGAL::Sequential_tag>(mesh, std::back_inserter(pairs));
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("stage self_intersections %.6f\n", std::chrono::duration<double>(t1 - t0).count());
  std::printf("count intersecting_pairs %zu\n", pairs.size());
  return 0;
}
