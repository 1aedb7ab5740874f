// occt_fillet_peer FLOOR.net WALL.net X R1[,R2] [--samples K] [--check FILE]:
// OCCT's fillet of the corner between a floor and a wall, the nets that
// `surfbench --write-net` writes. Both become B-spline surfaces with the
// kernel's parameters; GeomAPI_IntSS intersects them (as surfbench
// --rolling-ball does); the floor is cut at x = X (the part x >= X kept), the
// wall's face runs from the intersection edge to 3 above the floor's box;
// the two faces are sewn and the edge between them filleted by
// BRepFilletAPI_MakeFillet with radius R1 (or R1 to R2 linearly). Prints
//   stage build SECONDS / stage fillet SECONDS
//   count faces N           (of the filleted shell)
//   value fillet_area A
//   sample X Y Z            (with --samples: K x K points a fillet face)
//   value max_distance D    (with --check: of FILE's points "x y z" from the
//                            fillet faces)
//   stage total SECONDS / peak_mb MB
// Built by bench/fillet_compare.sh, not by the project's CMake. Debian 12's
// BRep_Tool and BRepPrimAPI headers want the missing
// NCollection_AliasedArray.hxx, so faces are read through BRepAdaptor_Surface.
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <GC_MakeSegment.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../stage_clock.h"
#include "bezier_net.h"
#include "../../surfaces/kernel/tests/occt_bspline.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: occt_fillet_peer FLOOR.net WALL.net X R1[,R2] [--samples K] [--check FILE]\n");
  return 2;
}

// The floor's u at which x = X, from the intersection's middle point.
double cut_parameter(const Handle(Geom_BSplineSurface) & floor, const gp_Pnt& on_both) {
  double u = 0, v = 0;
  GeomAPI_ProjectPointOnSurf(on_both, floor).LowerDistanceParameters(u, v);
  return u;
}

double top_of(const BezierNet& net) {
  double z = -1e300;
  for (size_t k = 2; k < net.p.size(); k += 3) z = std::max(z, net.p[k]);
  return z;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  const Clock::time_point start = Clock::now();
  BezierNet nf, nw;
  if (!read_bezier_net(argv[1], &nf) || !read_bezier_net(argv[2], &nw)) return usage();
  const double x_cut = std::atof(argv[3]);
  double r1 = 0, r2 = 0;
  const int radii = std::sscanf(argv[4], "%lf,%lf", &r1, &r2);
  if (radii < 1 || !(r1 > 0) || (radii == 2 && !(r2 > 0))) return usage();
  int samples = 0;
  const char* check = nullptr;
  for (int i = 5; i < argc; ++i) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--samples") == 0)
      samples = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--check") == 0)
      check = argv[++i];
    else
      return usage();
  }

  Clock::time_point t = Clock::now();
  Handle(Geom_BSplineSurface) floor = occt_bspline_surface(nf.n, nf.m, nf.p.data());
  Handle(Geom_BSplineSurface) wall = occt_bspline_surface(nw.n, nw.m, nw.p.data());
  GeomAPI_IntSS inter(floor, wall, 1e-7);
  if (!inter.IsDone() || inter.NbLines() < 1) {
    std::fprintf(stderr, "occt_fillet_peer: the surfaces do not meet\n");
    return 1;
  }
  Handle(Geom_Curve) line = inter.Line(1);
  const double t0 = line->FirstParameter(), t1 = line->LastParameter();
  const gp_Pnt a = line->Value(t0), b = line->Value(t1);
  double u1, u2, v1, v2;
  floor->Bounds(u1, u2, v1, v2);
  Handle(Geom_BSplineSurface) kept = Handle(Geom_BSplineSurface)::DownCast(floor->Copy());
  const double u_cut = cut_parameter(floor, line->Value(0.5 * (t0 + t1)));
  kept->Segment(u_cut, u2, v1, v2);
  const TopoDS_Face floor_face = BRepBuilderAPI_MakeFace(kept, 1e-7);
  // The wall's face: up from the intersection edge to 3 above the floor.
  const double top = top_of(nf) + 3;
  const gp_Pnt a_top(a.X(), a.Y(), top), b_top(b.X(), b.Y(), top);
  BRepBuilderAPI_MakeWire wire;
  wire.Add(BRepBuilderAPI_MakeEdge(line, t0, t1));
  wire.Add(BRepBuilderAPI_MakeEdge(GC_MakeSegment(b, b_top).Value()));
  wire.Add(BRepBuilderAPI_MakeEdge(GC_MakeSegment(b_top, a_top).Value()));
  wire.Add(BRepBuilderAPI_MakeEdge(GC_MakeSegment(a_top, a).Value()));
  BRepBuilderAPI_MakeFace wall_maker(wire.Wire(), true);
  if (!wall_maker.IsDone()) {
    std::fprintf(stderr, "occt_fillet_peer: the wall's face is not plane\n");
    return 1;
  }
  BRepBuilderAPI_Sewing sewing(1e-4);
  sewing.Add(floor_face);
  sewing.Add(wall_maker.Face());
  sewing.Perform();
  const TopoDS_Shape shell = sewing.SewedShape();
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shell, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  TopoDS_Edge corner;
  for (int i = 1; i <= edge_faces.Extent(); ++i)
    if (edge_faces.FindFromIndex(i).Extent() == 2) corner = TopoDS::Edge(edge_faces.FindKey(i));
  if (corner.IsNull()) {
    std::fprintf(stderr, "occt_fillet_peer: the faces were not sewn\n");
    return 1;
  }
  std::printf("stage build %.6f\n", seconds_since(t));

  t = Clock::now();
  BRepFilletAPI_MakeFillet fillet(shell);
  if (radii == 2)
    fillet.Add(r1, r2, corner);
  else
    fillet.Add(r1, corner);
  fillet.Build();
  if (!fillet.IsDone()) {
    std::fprintf(stderr, "occt_fillet_peer: the fillet failed\n");
    return 1;
  }
  const TopoDS_Shape result = fillet.Shape();
  std::vector<TopoDS_Face> faces;
  for (int i = 1; i <= fillet.NbSurfaces(); ++i)
    for (const TopoDS_Shape& f : fillet.NewFaces(i)) faces.push_back(TopoDS::Face(f));
  std::printf("stage fillet %.6f\n", seconds_since(t));

  TopTools_IndexedMapOfShape all_faces;
  TopExp::MapShapes(result, TopAbs_FACE, all_faces);
  std::printf("count faces %d\n", all_faces.Extent());
  double area = 0;
  for (const TopoDS_Face& f : faces) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(f, props);
    area += props.Mass();
  }
  std::printf("value fillet_area %.17g\n", area);
  for (const TopoDS_Face& f : faces) {
    if (samples < 1) break;
    BRepAdaptor_Surface s(f);
    const double fu = s.FirstUParameter(), lu = s.LastUParameter();
    const double fv = s.FirstVParameter(), lv = s.LastVParameter();
    for (int i = 0; i < samples; ++i)
      for (int j = 0; j < samples; ++j) {
        const double su = samples == 1 ? 0.5 : i / (samples - 1.0), sv = samples == 1 ? 0.5 : j / (samples - 1.0);
        const gp_Pnt p = s.Value(fu + su * (lu - fu), fv + sv * (lv - fv));
        std::printf("sample %.17g %.17g %.17g\n", p.X(), p.Y(), p.Z());
      }
  }
  if (check) {
    std::FILE* in = std::fopen(check, "r");
    if (!in) {
      std::fprintf(stderr, "occt_fillet_peer: %s: cannot read\n", check);
      return 1;
    }
    double worst = 0, x, y, z;
    int points = 0;
    while (std::fscanf(in, "%lf %lf %lf", &x, &y, &z) == 3) {
      const TopoDS_Shape v = BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z));
      double best = 1e300;
      for (const TopoDS_Face& f : faces) {
        BRepExtrema_DistShapeShape d(v, f);
        if (d.IsDone()) best = std::min(best, d.Value());
      }
      worst = std::max(worst, best);
      ++points;
    }
    std::fclose(in);
    std::printf("count checked %d\n", points);
    std::printf("value max_distance %.17g\n", worst);
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
