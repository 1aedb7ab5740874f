// The z of the nearest point where the vertical line through o meets the
// surface (OCCT's GeomAPI_IntCS); false when it misses.
#pragma once

#include <GeomAPI_IntCS.hxx>
#include <Geom_Line.hxx>
#include <Geom_Surface.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

inline bool nearest_z_hit(const Handle(Geom_Surface) & surface, const gp_Pnt& o, double* z) {
  Handle(Geom_Line) line = new Geom_Line(o, gp_Dir(0, 0, -1));
  GeomAPI_IntCS cs(line, surface);
  if (!cs.IsDone() || cs.NbPoints() == 0) return false;
  double best = 1e300;
  for (int p = 1; p <= cs.NbPoints(); ++p) {
    const double d = o.Distance(cs.Point(p));
    if (d < best) best = d, *z = cs.Point(p).Z();
  }
  return true;
}
