// The driver's triangulation of a plane with a polygonal hole checked
// against OCCT: the same face meshed by BRepMesh_IncrementalMesh at the same
// linear deflection, its area from BRepGProp.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core_hooks.h"
#include "core/record_buffer.h"
#include "core/surface_bridge.h"
#include "core/tri_engine.h"
#include "curves/bezier_basis.h"
#include "formats/trim_loops.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/planar_fill.h"
#include "surfaces/surfaces_init.h"
#include "triangulate/patchmesh/patchmesh_entry.h"
#include "triangulate/surface_triangulation.h"
#include "triangulate/tests/driver_fixture.h"
#include "triangulate/trim_loading.h"
#include "triangulate/vdamesh/vdamesh_engine.h"

namespace triangulate_occt_oracle_test {

namespace {

using namespace driver_fixture;

// The area of the face [0, 10]^2 less the hole, meshed by OCCT.
double occt_area(const std::vector<float>& hole, double deflection) {
  BRepBuilderAPI_MakePolygon outer(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0), true);
  BRepBuilderAPI_MakePolygon inner;
  // Clockwise: a hole of the face whose normal is +z.
  for (std::size_t k = hole.size() / 2; k-- > 0;) inner.Add(gp_Pnt(hole[2 * k], hole[2 * k + 1], 0));
  inner.Close();
  BRepBuilderAPI_MakeFace face(gp_Pln(gp_Pnt(0, 0, 0), gp::DZ()), outer.Wire(), true);
  face.Add(inner.Wire());
  BRepMesh_IncrementalMesh mesh(face.Face(), deflection);
  GProp_GProps props;
  BRepGProp::SurfaceProperties(face.Face(), props);
  return props.Mass();
}

TEST(OcctOracle, APlaneWithAHoleHasOcctsArea) {
  triangulation_engine_install();
  core_hooks().prepare_trim_group = [](const int32_t* s, const int32_t* g, std::vector<int32_t>* out) {
    *out = prepare_trim_group(s, g);
    return 1;
  };
  std::vector<float> hole;
  const Words group = plane_with_hole(&hole);
  vdm::VdameshEngine* engine = vdm::vdamesh_new();
  ASSERT_NE(engine, nullptr);
  const double params[4] = {0.01, 0, 0.01, -1};
  const int n = add_surfaces_to_triangulation(group.data(), params, reinterpret_cast<TriEngine*>(engine));
  ASSERT_EQ(n, 1);
  RecordBuffer result, errors;
  ASSERT_EQ(open_surface_result_buffer(&result), 1);
  const TriangulationProgress quiet;
  ASSERT_EQ(triangulation_verify_stage(engine, &errors, quiet), 1);
  ASSERT_EQ(create_surface_triangulation(engine, &result, 1, quiet), 0);
  double area = 0;
  for (const Triangle& t : faces_of(result))
    area += std::fabs((double{t.p[3]} - t.p[0]) * (double{t.p[7]} - t.p[1]) -
                      (double{t.p[4]} - t.p[1]) * (double{t.p[6]} - t.p[0])) / 2;
  const double want = occt_area(hole, 0.01);
  EXPECT_NEAR(want, 100 - std::fabs(twice_polygon_area(hole)) / 2, 1e-9 * want);
  EXPECT_NEAR(area, want, 1e-9 * want);
  free_record_buffer(&result);
  free_record_buffer(&errors);
  vdm::vdamesh_free(engine);
  tri_engine_table_reset();
  core_hooks_reset();
}

// A 64-gon of radius 5 at z = 2 tilted by 30 degrees about x, filled flat
// and triangulated within its trims: OCCT's planar face of the same float
// corners has the same area, within what float trim loops leave.
TEST(OcctOracle, ATiltedFilledPolygonHasTheAreaOfOcctsPlanarFace) {
  surfaces_init();
  set_trim_region_preparer(prepared_trim_regions);
  set_patch_triangulation_engine(pmesh::triangulate_patch_region);
  const double tilt = 30 * M_PI / 180;
  std::vector<float> xs;
  BRepBuilderAPI_MakePolygon polygon;
  for (int k = 0; k < 64; ++k) {
    const double a = 2 * M_PI * k / 64, x = 5 * std::cos(a), y = 5 * std::sin(a), z = 2;
    const float p[3] = {float(x), float(y * std::cos(tilt) - z * std::sin(tilt)),
                        float(y * std::sin(tilt) + z * std::cos(tilt))};
    xs.insert(xs.end(), p, p + 3);
    polygon.Add(gp_Pnt(p[0], p[1], p[2]));
  }
  polygon.Close();
  BRepBuilderAPI_MakeFace face(polygon.Wire(), true);
  ASSERT_TRUE(face.IsDone());
  GProp_GProps props;
  BRepGProp::SurfaceProperties(face.Face(), props);
  const double want = props.Mass();

  std::vector<int32_t> out;
  ASSERT_EQ(fill_closed_curves(point_list(POLYG3, PDATA, 12, xs).data(), &out), 1);
  std::vector<const int32_t*> kids;
  rec_for_each_child(out.data(), [&](const int32_t* c) {
    kids.push_back(c);
    return true;
  });
  ASSERT_EQ(kids.size(), 2u);
  PatchTriangles t;
  const TriangulationResult r = triangulation(kids[0], kids[1], 0.001f, 0.01f, false, &t);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.cells_cut_short, 0);
  double area = 0;
  for (int i = 0; i < t.count(); ++i) {
    const double* p = t.corners.data() + 9 * i;
    const double e[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, f[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
  }
  EXPECT_NEAR(area, want, 2e-6);
  set_patch_triangulation_engine(nullptr);
  set_trim_region_preparer(nullptr);
  bezier_basis_tables_reset();
  bspline_basis_tables_reset();
  core_hooks_reset();
}

}  // namespace

}  // namespace triangulate_occt_oracle_test
