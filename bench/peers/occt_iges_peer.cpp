// occt_iges_peer write DIR | list FILE: IGES files written by OCCT, and the
// entities OCCT reads from a file.
//
// write: writes curves.igs (lines, circles, an ellipse, B-spline and Bezier
// curves), surfaces.igs (plane, cylinder, B-spline and Bezier surfaces),
// box_brep.igs and cylinder_brep.igs (solids in the B-rep mode) and
// sphere_faces.igs and box_faces.igs (trimmed faces) into DIR and prints each
// path. list: `entity TYPE FORM` for each entity of OCCT's IGESData_IGESModel
// in order, then `count entities N`.
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeSegment.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Elips.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <cstring>
#include <string>

// OCCT keeps its session's tables until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libTKernel.so\nleak:libTKXSBase.so\nleak:libTKIGES.so\nleak:libTKBRep.so\n";
}

namespace {

Handle(Geom_BSplineCurve) bspline_curve() {
  TColgp_Array1OfPnt poles(1, 5);
  for (int i = 1; i <= 5; ++i) poles(i) = gp_Pnt(i, (i % 2) * 2.0, 0.5 * i);
  TColStd_Array1OfReal knots(1, 3);
  knots(1) = 0;
  knots(2) = 0.5;
  knots(3) = 1;
  TColStd_Array1OfInteger mults(1, 3);
  mults(1) = 4;
  mults(2) = 1;
  mults(3) = 4;
  return new Geom_BSplineCurve(poles, knots, mults, 3);
}

Handle(Geom_BSplineSurface) bspline_surface() {
  TColgp_Array2OfPnt poles(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) poles(i, j) = gp_Pnt(i, j, ((i + j) % 3) * 0.5);
  TColStd_Array1OfReal knots(1, 2);
  knots(1) = 0;
  knots(2) = 1;
  TColStd_Array1OfInteger mults(1, 2);
  mults(1) = 4;
  mults(2) = 4;
  return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

bool write_file(IGESControl_Writer& w, const std::string& path) {
  w.ComputeModel();
  if (!w.Write(path.c_str())) {
    std::fprintf(stderr, "occt_iges_peer: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

int write_all(const std::string& dir) {
  IGESControl_Controller::Init();
  bool ok = true;
  {
    IGESControl_Writer w("MM", 0);
    w.AddGeom(GC_MakeSegment(gp_Pnt(0, 0, 0), gp_Pnt(10, 5, 2)).Value());
    w.AddGeom(GC_MakeSegment(gp_Pnt(1, 1, 1), gp_Pnt(-3, 4, 0)).Value());
    w.AddGeom(GC_MakeArcOfCircle(gp_Pnt(0, 0, 0), gp_Pnt(5, 5, 0), gp_Pnt(10, 0, 0)).Value());
    w.AddGeom(new Geom_TrimmedCurve(new Geom_Ellipse(gp_Elips(gp_Ax2(gp_Pnt(0, 0, 3), gp::DZ()), 6, 2)), 0, 2));
    w.AddGeom(bspline_curve());
    TColgp_Array1OfPnt bez(1, 4);
    for (int i = 1; i <= 4; ++i) bez(i) = gp_Pnt(i, i * i, 1);
    w.AddGeom(new Geom_BezierCurve(bez));
    ok = write_file(w, dir + "/curves.igs") && ok;
  }
  {
    IGESControl_Writer w("MM", 0);
    w.AddGeom(new Geom_RectangularTrimmedSurface(new Geom_Plane(gp_Ax3(gp_Pnt(0, 0, 0), gp::DZ())), 0.0, 5.0, 0.0, 3.0));
    w.AddGeom(
        new Geom_RectangularTrimmedSurface(new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp::DZ()), 4), 0.0, 3.0, 0.0, 7.0));
    w.AddGeom(bspline_surface());
    TColgp_Array2OfPnt bez(1, 3, 1, 3);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) bez(i, j) = gp_Pnt(i, j, i == 2 && j == 2 ? 2 : 0);
    w.AddGeom(new Geom_BezierSurface(bez));
    ok = write_file(w, dir + "/surfaces.igs") && ok;
  }
  {
    IGESControl_Writer w("MM", 1);
    w.AddShape(BRepPrimAPI_MakeBox(10, 20, 30).Shape());
    ok = write_file(w, dir + "/box_brep.igs") && ok;
  }
  {
    IGESControl_Writer w("MM", 1);
    w.AddShape(BRepPrimAPI_MakeCylinder(5, 12).Shape());
    ok = write_file(w, dir + "/cylinder_brep.igs") && ok;
  }
  {
    IGESControl_Writer w("MM", 0);
    w.AddShape(BRepPrimAPI_MakeSphere(7).Shape());
    ok = write_file(w, dir + "/sphere_faces.igs") && ok;
  }
  {
    IGESControl_Writer w("MM", 0);
    w.AddShape(BRepPrimAPI_MakeBox(gp_Pnt(-1, -2, -3), 4, 5, 6).Shape());
    ok = write_file(w, dir + "/box_faces.igs") && ok;
  }
  return ok ? 0 : 1;
}

int list(const char* path) {
  IGESControl_Controller::Init();
  IGESControl_Reader reader;
  if (reader.ReadFile(path) != IFSelect_RetDone) {
    std::fprintf(stderr, "occt_iges_peer: cannot read %s\n", path);
    return 1;
  }
  const Handle(IGESData_IGESModel) model = reader.IGESModel();
  if (model.IsNull()) return 1;
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const Handle(IGESData_IGESEntity) e = model->Entity(i);
    std::printf("entity %d %d\n", e->TypeNumber(), e->FormNumber());
  }
  std::printf("count entities %d\n", model->NbEntities());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write_all(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
  std::fprintf(stderr, "usage: occt_iges_peer write DIR | list FILE\n");
  return 2;
}
