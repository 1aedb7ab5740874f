// The curvebench sweep through OCCT: the first section swept along the path
// by GeomFill_Pipe (corrected Frenet frame), as FreeCAD's Part Sweep does.
//
//   occt_sweep_peer PATH SECTIONS
//
// PATH and SECTIONS as curvebench sweep reads them (3D Bezier control points,
// 4 a segment; 2D Bezier sections, a blank line between two). The section
// stands across the path's start tangent with its x along the horizontal
// normal, as curvebench places its first row. Prints stage read, stage sweep,
// count result (1 when the surface was made), count poles_u, poles_v and
// peak_mb.
#include <GeomAbs_Shape.hxx>
#include <GeomFill_Pipe.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../stage_clock.h"

namespace {

// Numbers of the lines of a file; a blank line (or a line of words) ends a
// group.
std::vector<std::vector<double>> read_groups(const char* path, std::size_t per_point) {
  std::ifstream f(path);
  if (!f) {
    std::perror(path);
    std::exit(1);
  }
  std::vector<std::vector<double>> groups(1);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::vector<double> v;
    double x = 0;
    while (in >> x) v.push_back(x);
    if (v.size() == per_point) {
      groups.back().insert(groups.back().end(), v.begin(), v.end());
    } else if (!groups.back().empty()) {
      groups.emplace_back();
    }
  }
  if (groups.back().empty()) groups.pop_back();
  return groups;
}

// A piecewise cubic B-spline through Bezier control points, 4 a segment.
Handle(Geom_BSplineCurve) bezier_spline(const std::vector<gp_Pnt>& p) {
  const int segments = static_cast<int>(p.size() / 4);
  TColgp_Array1OfPnt poles(1, 3 * segments + 1);
  for (int s = 0; s < segments; ++s)
    for (int k = 0; k < 3; ++k) poles.SetValue(3 * s + k + 1, p[static_cast<std::size_t>(4 * s + k)]);
  poles.SetValue(3 * segments + 1, p.back());
  TColStd_Array1OfReal knots(1, segments + 1);
  TColStd_Array1OfInteger mults(1, segments + 1);
  for (int i = 0; i <= segments; ++i) {
    knots.SetValue(i + 1, i);
    mults.SetValue(i + 1, i == 0 || i == segments ? 4 : 3);
  }
  return new Geom_BSplineCurve(poles, knots, mults, 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: occt_sweep_peer PATH SECTIONS\n");
    return 2;
  }
  const auto start = Clock::now();
  auto t = Clock::now();
  const auto path_groups = read_groups(argv[1], 3);
  const auto section_groups = read_groups(argv[2], 2);
  if (path_groups.size() != 1 || path_groups[0].size() % 12 != 0 || section_groups.empty() ||
      section_groups[0].size() % 8 != 0 || section_groups[0].empty()) {
    std::fprintf(stderr, "occt_sweep_peer: unusable input\n");
    return 1;
  }
  std::vector<gp_Pnt> path_points;
  const std::vector<double>& pv = path_groups[0];
  for (std::size_t i = 0; i < pv.size(); i += 3) path_points.emplace_back(pv[i], pv[i + 1], pv[i + 2]);
  const Handle(Geom_BSplineCurve) path = bezier_spline(path_points);
  // The section across the start tangent: x along the horizontal normal.
  gp_Vec T(path_points[0], path_points[1]);
  T.Normalize();
  gp_Vec N(-T.Y(), T.X(), 0);
  if (N.Magnitude() < 1e-9) N = gp_Vec(1, 0, 0);
  N.Normalize();
  const gp_Vec B = T.Crossed(N);
  std::vector<gp_Pnt> section_points;
  const std::vector<double>& sv = section_groups[0];
  for (std::size_t i = 0; i < sv.size(); i += 2)
    section_points.push_back(path_points[0].Translated(sv[i] * N + sv[i + 1] * B));
  const Handle(Geom_BSplineCurve) section = bezier_spline(section_points);
  std::printf("stage read %.6f\n", seconds_since(t));

  t = Clock::now();
  int result = 0, nu = 0, nv = 0;
  try {
    GeomFill_Pipe pipe(path, section, GeomFill_IsCorrectedFrenet);
    const int segments = static_cast<int>(path_points.size() / 4);
    pipe.Perform(1e-4, Standard_False, GeomAbs_C1, 11, 2 * segments + 30);
    if (pipe.IsDone()) {
      result = 1;
      Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(pipe.Surface());
      if (!s.IsNull()) nu = s->NbUPoles(), nv = s->NbVPoles();
    }
  } catch (const Standard_Failure& e) {
    std::fprintf(stderr, "occt_sweep_peer: %s\n", e.GetMessageString());
  }
  std::printf("stage sweep %.6f\n", seconds_since(t));
  std::printf("count result %d\n", result);
  std::printf("count poles_u %d\ncount poles_v %d\n", nu, nv);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return result ? 0 : 1;
}
