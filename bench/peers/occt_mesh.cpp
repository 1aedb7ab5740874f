// occt_mesh --sew TOL FILE / occt_mesh --mesh DEFL FILE: the surfaces and
// (u, v) trim loops of a `tribench --dump` file as OCCT faces (one
// Geom_BezierSurface a surface, its first loop the outer wire, the others
// holes, every loop segment one edge with a straight (u, v) curve and its 3D
// curve). --sew sews them with BRepBuilderAPI_Sewing at TOL; --mesh meshes
// them with BRepMesh_IncrementalMesh at the linear deflection DEFL and
// measures the area of the triangulation (BRepGProp::SurfaceProperties).
// Prints
//   stage read SECONDS
//   stage faces SECONDS
//   stage sew SECONDS / stage mesh SECONDS
//   count faces N
//   count free_edges N        (--sew)
//   value area A              (--mesh, 12 significant digits)
//   peak_mb MB
// Only one-patch surfaces (4 x 4 nets) are read. What includes
// Poly_Triangulation.hxx does not compile against Debian 12's OCCT 7.6
// (NCollection_AliasedArray.hxx is missing), so nothing here reaches
// BRep_Builder or BRep_Tool.
// Built by bench/tri_compare.sh, not by the project's CMake.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <TopoDS_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Compound.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../stage_clock.h"

namespace {

struct Loop {
  std::vector<double> uv;  // u, v pairs
};

struct Surface {
  int id = 0;
  std::vector<gp_Pnt> net;  // 16 points, rows along u
  std::vector<Loop> loops;
};

// Reads the next whitespace-separated word as a number (C locale).
template <class T>
bool next_number(const char*& p, const char* end, T* out) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  auto [q, ec] = std::from_chars(p, end, *out);
  if (ec != std::errc() || q == p) return false;
  p = q;
  return true;
}

bool next_word(const char*& p, const char* end, std::string* out) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  const char* s = p;
  while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  out->assign(s, p);
  return p > s;
}

bool fail(const char* what) {
  std::fprintf(stderr, "occt_mesh: %s\n", what);
  return false;
}

bool read_dump(const char* path, std::vector<Surface>* surfaces) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read the file");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const char* p = text.data();
  const char* end = p + text.size();
  std::string word;
  int version = 0;
  if (!next_word(p, end, &word) || word != "trim_dump" || !next_number(p, end, &version) || version != 1)
    return fail("not a tribench dump");
  while (next_word(p, end, &word)) {
    if (word == "surface") {
      Surface s;
      int rows = 0, cols = 0;
      if (!next_number(p, end, &s.id) || !next_number(p, end, &rows) || !next_number(p, end, &cols))
        return fail("bad surface line");
      if (rows != 4 || cols != 4) return fail("only one-patch surfaces are read");
      for (int k = 0; k < 16; ++k) {
        double x, y, z;
        if (!next_number(p, end, &x) || !next_number(p, end, &y) || !next_number(p, end, &z))
          return fail("bad net point");
        s.net.emplace_back(x, y, z);
      }
      surfaces->push_back(std::move(s));
    } else if (word == "loop") {
      int id = 0, n = 0;
      if (!next_number(p, end, &id) || !next_number(p, end, &n) || n < 2) return fail("bad loop line");
      if (surfaces->empty() || surfaces->back().id != id) return fail("a loop away from its surface");
      Loop l;
      l.uv.resize(2 * static_cast<std::size_t>(n));
      for (double& c : l.uv)
        if (!next_number(p, end, &c)) return fail("bad loop point");
      surfaces->back().loops.push_back(std::move(l));
    } else {
      return fail("unknown line");
    }
  }
  return true;
}

// One wire of straight (u, v) edges; closed when the last point repeats the first.
TopoDS_Wire make_wire(const Handle(Geom_BezierSurface)& surface, const Loop& loop) {
  const std::size_t n = loop.uv.size() / 2;
  const bool closed = n > 2 && loop.uv[0] == loop.uv[2 * n - 2] && loop.uv[1] == loop.uv[2 * n - 1];
  const std::size_t points = closed ? n - 1 : n;
  std::vector<TopoDS_Vertex> vertices;
  vertices.reserve(points);
  for (std::size_t k = 0; k < points; ++k)
    vertices.push_back(BRepBuilderAPI_MakeVertex(surface->Value(loop.uv[2 * k], loop.uv[2 * k + 1])));
  BRepBuilderAPI_MakeWire wire;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const gp_Pnt2d a(loop.uv[2 * k], loop.uv[2 * k + 1]);
    const gp_Pnt2d b(loop.uv[2 * k + 2], loop.uv[2 * k + 3]);
    const double length = a.Distance(b);
    if (length <= 0) continue;
    Handle(Geom2d_Line) line = new Geom2d_Line(a, gp_Dir2d(b.X() - a.X(), b.Y() - a.Y()));
    const TopoDS_Vertex& va = vertices[k];
    const TopoDS_Vertex& vb = vertices[(k + 1) % points];
    BRepBuilderAPI_MakeEdge edge(line, surface, va, vb, 0.0, length);
    if (!edge.IsDone()) continue;
    wire.Add(edge.Edge());
  }
  return wire.IsDone() ? wire.Wire() : TopoDS_Wire();
}

}  // namespace

int main(int argc, char** argv) {
  const bool mesh = argc == 4 && std::strcmp(argv[1], "--mesh") == 0;
  if (argc != 4 || (!mesh && std::strcmp(argv[1], "--sew") != 0)) {
    std::fprintf(stderr, "usage: occt_mesh --sew TOL FILE | --mesh DEFL FILE\n");
    return 2;
  }
  double tol = 0;
  {
    const char* s = argv[2];
    auto [q, ec] = std::from_chars(s, s + std::strlen(s), tol);
    if (ec != std::errc() || *q != 0 || !(tol > 0)) {
      std::fprintf(stderr, "occt_mesh: %s needs a value above 0\n", argv[1]);
      return 2;
    }
  }
  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<Surface> surfaces;
  if (!read_dump(argv[3], &surfaces)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));

  t = Clock::now();
  std::vector<TopoDS_Face> faces;
  faces.reserve(surfaces.size());
  for (const Surface& s : surfaces) {
    if (s.loops.empty()) continue;
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) poles.SetValue(a + 1, b + 1, s.net[4 * a + b]);
    Handle(Geom_BezierSurface) surface = new Geom_BezierSurface(poles);
    const TopoDS_Wire outer = make_wire(surface, s.loops[0]);
    if (outer.IsNull()) continue;
    BRepBuilderAPI_MakeFace face(surface, outer, true);
    for (std::size_t k = 1; k < s.loops.size(); ++k) {
      const TopoDS_Wire hole = make_wire(surface, s.loops[k]);
      if (!hole.IsNull()) face.Add(hole);
    }
    if (!face.IsDone()) continue;
    TopoDS_Face f = face.Face();
    BRepLib::BuildCurves3d(f);
    faces.push_back(f);
  }
  std::printf("stage faces %.6f\n", seconds_since(t));

  if (mesh) {
    t = Clock::now();
    TopoDS_Compound all;
    TopoDS_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Face& f : faces) builder.Add(all, f);
    BRepMesh_IncrementalMesh mesher(all, tol);
    GProp_GProps props;
    BRepGProp::SurfaceProperties(all, props, Standard_False, Standard_True);
    std::printf("stage mesh %.6f\n", seconds_since(t));
    std::printf("stage total %.6f\n", seconds_since(start));
    std::printf("count faces %zu\n", faces.size());
    std::printf("value area %.12g\n", props.Mass());
    std::printf("peak_mb %.1f\n", peak_mb());
    return mesher.IsDone() ? 0 : 1;
  }

  t = Clock::now();
  BRepBuilderAPI_Sewing sewing(tol);
  for (const TopoDS_Face& f : faces) sewing.Add(f);
  sewing.Perform();
  std::printf("stage sew %.6f\n", seconds_since(t));
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("count faces %zu\n", faces.size());
  std::printf("count free_edges %d\n", sewing.NbFreeEdges());
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
