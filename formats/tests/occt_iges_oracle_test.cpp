#include "formats/iges_export.h"

#include <gtest/gtest.h>

#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESGeom_CompositeCurve.hxx>
#include <IGESGeom_Line.hxx>
#include <gp_XYZ.hxx>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/iges/iges_file.h"

// OCCT's IGES reader keeps its session's tables (allocated through its own
// memory manager) until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libTKernel.so\nleak:libTKXSBase.so\nleak:libTKIGES.so\n"; }

namespace formats_occt_iges_oracle_test {

namespace {

namespace fs = std::filesystem;

// The corners of a text STL, as the model keeps them (floats).
std::vector<float> stl_corners(const fs::path& p) {
  std::ifstream in(p);
  std::vector<float> out;
  std::string word;
  while (in >> word)
    if (word == "vertex")
      for (int k = 0; k < 3; ++k) {
        float v = 0;
        in >> v;
        out.push_back(v);
      }
  return out;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

TEST(OcctIgesOracle, ReadsThreeLinesAndACompositePerTriangle) {
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path stl = (data ? fs::path(data) : fs::path("../shared/data")) / "openscad/example010.stl";
  if (!fs::exists(stl)) GTEST_SKIP() << "no " << stl;
  const std::vector<float> c = stl_corners(stl);
  ASSERT_GT(c.size(), 9u);
  const std::size_t triangles = c.size() / 9;
  const fs::path file = fs::path(::testing::TempDir()) / "occt_iges_oracle.igs";
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    IgesFile* f = iges_open(out, nullptr, "w");
    ASSERT_NE(f, nullptr);
    for (std::size_t t = 0; t < triangles; ++t) {
      double p[9];
      for (int k = 0; k < 9; ++k) p[k] = c[9 * t + static_cast<std::size_t>(k)];
      ASSERT_EQ(write_iges_chain(f, p, 3, true), 1);
    }
    ASSERT_EQ(iges_close(f), 1);
    ASSERT_EQ(std::fclose(out), 0);
  }
  IGESControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(file.c_str()), IFSelect_RetDone);
  const Handle(IGESData_IGESModel) model = reader.IGESModel();
  ASSERT_FALSE(model.IsNull());
  ASSERT_EQ(static_cast<std::size_t>(model->NbEntities()), 4 * triangles);
  std::size_t bad_points = 0;
  for (std::size_t t = 0; t < triangles; ++t) {
    const int base = static_cast<int>(4 * t);
    for (int k = 0; k < 3; ++k) {
      const Handle(IGESGeom_Line) line = Handle(IGESGeom_Line)::DownCast(model->Entity(base + k + 1));
      ASSERT_FALSE(line.IsNull()) << "entity " << base + k + 1;
      const float* a = &c[9 * t + 3 * static_cast<std::size_t>(k)];
      const float* b = &c[9 * t + 3 * static_cast<std::size_t>((k + 1) % 3)];
      const gp_XYZ s = line->StartPoint().XYZ(), e = line->EndPoint().XYZ();
      if (!near(s.X(), a[0]) || !near(s.Y(), a[1]) || !near(s.Z(), a[2]) || !near(e.X(), b[0]) ||
          !near(e.Y(), b[1]) || !near(e.Z(), b[2]))
        ++bad_points;
    }
    const Handle(IGESGeom_CompositeCurve) comp =
        Handle(IGESGeom_CompositeCurve)::DownCast(model->Entity(base + 4));
    ASSERT_FALSE(comp.IsNull()) << "entity " << base + 4;
    ASSERT_EQ(comp->NbCurves(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(model->Number(comp->Curve(k + 1)), base + k + 1);
  }
  EXPECT_EQ(bad_points, 0u);
  fs::remove(file);
}

}  // namespace

}  // namespace formats_occt_iges_oracle_test
