// The start-up installs the trimmed-patch engine under the surface
// triangulation: grid surfaces with trim groups become facet sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "model/ops/model_init.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/surface_services.h"
#include "triangulate/patchmesh/patchmesh_entry.h"

namespace model_ops_patch_engine_facets_test {

namespace {

// A flat Bezier SURFACE of g x g unit patches in z = 0.
Words flat_surface(int g) {
  std::vector<Words> rows;
  for (int i = 0; i < 4 * g; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 4 * g; ++j)
      xs.insert(xs.end(), {static_cast<float>(j / 4 + (j % 4) / 3.0), static_cast<float>(i / 4 + (i % 4) / 3.0), 0});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  return node_list(SURFACE, 99, rows);
}

Words rectangle(float x0, float y0, float x1, float y1) {
  return point_list(POLYG2, PDATA, 12, {x0, y0, x1, y0, x1, y1, x0, y1});
}

// The regular octagon of radius 0.25 round (cx, cy).
Words octagon(float cx, float cy) {
  std::vector<float> xs;
  for (int k = 0; k < 8; ++k) {
    const double a = 2 * M_PI * k / 8;
    xs.push_back(static_cast<float>(cx + 0.25 * std::cos(a)));
    xs.push_back(static_cast<float>(cy + 0.25 * std::sin(a)));
  }
  return point_list(POLYG2, PDATA, 12, xs);
}

// The facet sets of the buffer's root list: their count and summed area.
void measure(const RecordBuffer& b, int* sets, double* area) {
  *sets = 0;
  *area = 0;
  rec_for_each_child(b.root, [&](const int32_t* set) {
    if (rec_subtype(set) != POLYHD) return true;
    ++*sets;
    rec_for_each_child(set, [&](const int32_t* face) {
      const int32_t* p = face + rec_headlen(face);
      double c[9];
      for (int k = 0; k < 9; ++k) c[k] = word_float(p[k]);
      const double e[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]}, f[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
      const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
      *area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
      return true;
    });
    return true;
  });
}

int g_calls = 0;

// The installed engine, counted.
int counting_engine(const std::vector<double>& points, int rows, int cols, const PatchLoops* loops, double tol,
                    double second, bool normals, PatchTriangles* out) {
  ++g_calls;
  return pmesh::triangulate_patch_region(points, rows, cols, loops, tol, second, normals, out);
}

class PatchEngineFacets : public ::testing::Test {
 protected:
  void SetUp() override {
    model_init();
    g_calls = 0;
  }
  void TearDown() override {
    set_patch_triangulation_engine(nullptr);
    free_record_buffer(&buf);
    core_state_reset();
  }
  RecordBuffer buf;
};

}  // namespace

TEST_F(PatchEngineFacets, SurfaceWithOctagonHolesBecomesOneFacetSet) {
  const Words surface = flat_surface(3);
  std::vector<Words> loops = {rectangle(0, 0, 3, 3)};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) loops.push_back(octagon(i + 0.5f, j + 0.5f));
  const Words trims = node_list(INTERSET2, 99, loops);
  ASSERT_NE(buffer_append_new_record(&buf, NODE, ROOT, nullptr), nullptr);
  // Flat: no grid line but the patch borders, none through an octagon's
  // corner (a loop touching a line is moved 1e-4 off it, which would change
  // the area by some 2.5e-5 a hole).
  ASSERT_EQ(triangulate_surface_to_facets(surface.data(), trims.data(), 0.01, 0, &buf), 1);
  int sets = 0;
  double area = 0;
  measure(buf, &sets, &area);
  EXPECT_EQ(sets, 1);
  EXPECT_NEAR(area, 9 * (1 - std::sin(M_PI / 4) / 4), 1e-6);
}

TEST_F(PatchEngineFacets, TwoOuterLoopsGiveTwoCallsAndOneFacetSet) {
  const Words surface = flat_surface(3);
  const Words trims = node_list(INTERSET2, 99, {rectangle(0.5f, 0.5f, 1.25f, 2.5f), rectangle(1.5f, 0.5f, 2.5f, 2.5f)});
  set_patch_triangulation_engine(counting_engine);
  ASSERT_NE(buffer_append_new_record(&buf, NODE, ROOT, nullptr), nullptr);
  ASSERT_EQ(triangulate_surface_to_facets(surface.data(), trims.data(), 0.001, 0.1, &buf), 1);
  int sets = 0;
  double area = 0;
  measure(buf, &sets, &area);
  EXPECT_EQ(sets, 1);
  EXPECT_NEAR(area, 0.75 * 2 + 2, 1e-6);
  EXPECT_EQ(g_calls, 2);
}

std::vector<std::string> g_notes;
void keep_output(MessageKind, const char* text) { g_notes.emplace_back(text); }

// A successful triangulation writes its count notice to the engine's log
// (stderr) and sends no message through the message service.
TEST_F(PatchEngineFacets, SuccessWritesTheCountNoticeToTheLogOnly) {
  const Words surface = flat_surface(1);
  const Words trims = node_list(INTERSET2, 99, {rectangle(0, 0, 1, 1)});
  ASSERT_NE(buffer_append_new_record(&buf, NODE, ROOT, nullptr), nullptr);
  g_notes.clear();
  ShellServices s = shell_services_headless();
  s.message_output = keep_output;
  shell_services_install(s);
  testing::internal::CaptureStderr();
  const int ok = triangulate_surface_to_facets(surface.data(), trims.data(), 0.01, 0, &buf);
  const std::string err = testing::internal::GetCapturedStderr();
  shell_services_reset();
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(err, "Tarvolund: 2 triangles\n");
  EXPECT_TRUE(g_notes.empty());
}

}  // namespace model_ops_patch_engine_facets_test
