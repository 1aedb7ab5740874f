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
#include "formats/trim_loops.h"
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

}  // namespace

}  // namespace triangulate_occt_oracle_test
