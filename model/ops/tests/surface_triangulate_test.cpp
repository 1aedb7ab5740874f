// Triangulate: the loop engine's parameters, the model entry on both paths,
// the facet path's surface numbering, the cache and the igesmesh options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "curves/triangulation_values.h"
#include "mesh/repair/smooth_fill.h"
#include "model/io/file_input.h"
#include "model/ops/igesmesh_options.h"
#include "model/ops/surface_triangulate.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/triangulation_cache.h"

namespace model_ops_surface_triangulate_test {

namespace fs = std::filesystem;

namespace {

// A one-patch Bezier surface: net point (a, b) at o + a/3 u + b/3 v.
Words patch(const float o[3], const float u[3], const float v[3]) {
  std::vector<Words> rows;
  for (int a = 0; a < 4; ++a) {
    std::vector<float> xs;
    for (int b = 0; b < 4; ++b)
      for (int k = 0; k < 3; ++k) xs.push_back(o[k] + a / 3.0f * u[k] + b / 3.0f * v[k]);
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, get_header_length_for_subtype(CONTROL), xs));
  }
  return node_list(SURFACE, get_header_length_for_subtype(SURFACE), rows);
}

// The unit cube's faces, u x v pointing out.
std::vector<Words> box_faces() {
  static const float f[6][3][3] = {
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
  std::vector<Words> out;
  for (const auto& face : f) out.push_back(patch(face[0], face[1], face[2]));
  return out;
}

// A surface whose net is one point: it gives no triangle.
Words collapsed() {
  const float o[3] = {5, 5, 5}, z[3] = {0, 0, 0};
  return patch(o, z, z);
}

class SurfaceTriangulate : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    triangulation_values_reset();
    second_set_settings_reset();
  }
  void TearDown() override {
    model_release_meshes();
    clear_triangulation_cache();
    second_set_settings_reset();
    triangulation_values_reset();
    ModelTreeTest::TearDown();
  }
  // A group of the records at the end of the ROOT.
  static Off add_model(const char* name, const std::vector<Words>& records) {
    const Off g = add_group(name);
    for (const Words& r : records) lastinsert(at(g), model_buffer, r.data());
    return g;
  }
};

}  // namespace

TEST_F(SurfaceTriangulate, LoopEngineParameters) {
  struct Case {
    const char* what;
    int second_set;
    int fill_gap;
    float tolerance;
    LoopEngineParameters want;
  };
  const Case cases[] = {
      {"defaults", 0, 0, 0.1f, {0.2, 0.05, 0.05, 0}},
      {"second set with the gap", 1, 1, 0.1f, {0.1, 0.025, 0.1, 0}},
      {"second set, tolerance 10", 1, 0, 10.0f, {0, 1, 10, 0}},
      {"second set, tolerance 0.001", 1, 0, 0.001f, {0, 0.001, 0.001, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    second_set_settings_reset();
    SecondEngineSettings s;
    s.fill_gaps = c.fill_gap;
    s.triangle_tolerance = c.tolerance;
    set_second_engine(s);
    const LoopEngineParameters p = loop_engine_parameters(c.second_set);
    EXPECT_NEAR(p.first, c.want.first, 1e-7);
    EXPECT_NEAR(p.second, c.want.second, 1e-7);
    EXPECT_NEAR(p.tolerance, c.want.tolerance, 1e-7);
    EXPECT_EQ(p.longest_edge, c.want.longest_edge);
  }
  // Values set by the Triangulate page replace the defaults.
  TriangulationValues& v = triangulation_values();
  v.triangle_error_tolerance = 0.3f;
  v.boundary_accuracy = 0.07f;
  v.max_edge_length = 2.0f;
  const LoopEngineParameters p = loop_engine_parameters(0);
  EXPECT_NEAR(p.first, 0.3, 1e-7);
  EXPECT_NEAR(p.second, 0.07, 1e-7);
  EXPECT_NEAR(p.longest_edge, 2.0, 1e-7);
}

TEST_F(SurfaceTriangulate, TheBoxThroughTheHookBecomesATriangleModel) {
  const Off box = add_model("Box", box_faces());
  add_group("After");
  int count = 99;
  int32_t* result = triangulate_surfaces(0, "Box (VDA)", at(box), &count, "SURF Triangulate");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rec_subtype(result), ICKTXT);
  EXPECT_STREQ(get_record_name(result), "Box (SURF Triangulate)");
  EXPECT_EQ(get_group_word20(result), 1);
  // Appended behind every group.
  EXPECT_EQ(result + rec_totlen(result), model_buffer + rec_totlen(model_buffer));
}

TEST_F(SurfaceTriangulate, FacetPathKeepsAFacetSetAndNumbersOnlySurfaces) {
  // A facet set, a good surface, a surface that gives no triangle.
  const Off g = add_group("Mixed");
  const Off set = add_polyhd(g, 2);
  const std::vector<int32_t> set_words(at(set), at(set) + rec_totlen(at(set)));
  const float o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  Words good = patch(o, u, v);
  const Words bad = collapsed();
  const float red[3] = {1, 0, 0};
  entity_set_color(good.data(), red);
  lastinsert(at(g), model_buffer, good.data());
  lastinsert(at(g), model_buffer, bad.data());

  RecordBuffer out;
  testing::internal::CaptureStderr();
  ASSERT_EQ(triangulate_fitted_surfaces(0.01, 0, at(g), &out, true), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ERROR: triangulation failed on surface no 2\n"), std::string::npos) << err;
  const std::vector<const int32_t*> sets = children(out.root);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(std::vector<int32_t>(sets[0], sets[0] + rec_totlen(sets[0])), set_words);
  EXPECT_EQ(rec_subtype(sets[1]), POLYHD);
  EXPECT_GT(rec_datalen(sets[1]), 0);
  float rgb[3];
  ASSERT_EQ(entity_get_color(sets[1], rgb), 1);  // the surface's colour
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.0f);
  free_record_buffer(&out);

  // Through the model entry: the second set without the gap value.
  SecondEngineSettings s;
  s.triangle_tolerance = 0.01f;
  set_second_engine(s);
  const Off after = add_group("Behind");
  int count = 7;
  testing::internal::CaptureStderr();
  int32_t* result = triangulate_surface_model(1, "Mixed", at(g), &count, "SURF Triangulate");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(count, 7);  // the facet path leaves it
  EXPECT_EQ(result, at(g) + rec_totlen(at(g)));  // right after the source
  EXPECT_EQ(rec_subtype(result), ICKTXT);
  EXPECT_STREQ(get_record_name(result), "Mixed (SURF Triangulate)");
  EXPECT_STREQ(get_record_name(result + rec_totlen(result)), "Behind");
  (void)after;
}

TEST_F(SurfaceTriangulate, CacheAnswersTheEntryOfTheCurrentStampOnly) {
  const float o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  const Off g = add_model("Plane", {patch(o, u, v)});
  int32_t* surface = at(g) + rec_headlen(at(g));
  EXPECT_EQ(find_cached_triangulation(surface), 0);
  const int first = cache_surface_triangulation(surface);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(find_cached_triangulation(surface), 1);
  ASSERT_NE(cached_triangulation(first), nullptr);
  EXPECT_GT(rec_datalen(cached_triangulation(first)->data()), 0);
  // Two changes within the same second still give new stamps.
  stamp_record_modified(surface, 0);
  EXPECT_EQ(find_cached_triangulation(surface), 0);
  EXPECT_EQ(cache_surface_triangulation(surface), 2);
  stamp_record_modified(surface, 0);
  EXPECT_EQ(find_cached_triangulation(surface), 0);
  clear_triangulation_cache();
  EXPECT_EQ(triangulation_cache_count(), 0);
  EXPECT_EQ(cached_triangulation(1), nullptr);
}

TEST_F(SurfaceTriangulate, SlicingTriangulatesOncePerStamp) {
  const float o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  const Off g = add_model("Plane", {patch(o, u, v)});
  int32_t* surface = at(g) + rec_headlen(at(g));
  EXPECT_EQ(triangulate_for_slicing(nullptr), 0);
  const int first = triangulate_for_slicing(surface);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(triangulate_for_slicing(surface), first) << "the cached entry is reused";
  EXPECT_EQ(triangulation_cache_count(), 1);
  stamp_record_modified(surface, 0);
  EXPECT_EQ(triangulate_for_slicing(surface), 2) << "a changed surface is triangulated again";
  clear_triangulation_cache();
}

// What the triangle callback saw.
struct Handed {
  int triangles = 0;
  double area = 0;
  bool params_in_patch = true;
};
void hand(const double c[9], const double n[9], const double p[6], void* data) {
  auto* h = static_cast<Handed*>(data);
  ++h->triangles;
  const double a[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]}, b[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
  const double x[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  h->area += std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / 2;
  for (int k = 0; k < 6; ++k) h->params_in_patch = h->params_in_patch && p[k] >= -1e-9 && p[k] <= 1 + 1e-9;
  (void)n;
}

TEST_F(SurfaceTriangulate, ASurfaceIsHandedToThisThreadsCallbackWithItsParameters) {
  const float o[3] = {0, 0, 0}, u[3] = {2, 0, 0}, v[3] = {0, 3, 0};
  const Words face = patch(o, u, v);
  int count = -1;
  // No callback: nothing to hand the triangles to.
  EXPECT_EQ(triangulate_surface(face.data(), nullptr, 0.01, 0, 1, &count), 0);
  EXPECT_EQ(count, 0);
  Handed h;
  {
    ScopedSurfaceTriangleCallback slot(hand, &h);
    ASSERT_EQ(triangulate_surface(face.data(), nullptr, 0.01, 0, 1, &count), 1);
    // Not a surface.
    EXPECT_EQ(triangulate_surface(face.data() + rec_headlen(face.data()), nullptr, 0.01, 0, 1, nullptr), 0);
  }
  EXPECT_GT(count, 0);
  EXPECT_EQ(h.triangles, count);
  EXPECT_NEAR(h.area, 6.0, 1e-6);
  EXPECT_TRUE(h.params_in_patch);
  // The slot is empty again.
  EXPECT_EQ(triangulate_surface(face.data(), nullptr, 0.01, 0, 1, &count), 0);
}

TEST_F(SurfaceTriangulate, IgesmeshOptionsFileIsTheGoldenFile) {
  const fs::path dir = fs::temp_directory_path() / ("igesmesh-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "igesmesh.opt";
  surface_input_settings = SurfaceInputSettings{};
  ASSERT_EQ(write_igesmesh_options(path, "/data/my part.igs", "/tmp/out 50%.stl"), 1);
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  const char* golden =
      "igesmesh\n-s\n-f\n/data/my%20part.igs\n-o\n/tmp/out%2050%25.stl\n-Z\n402\n-t\n0.010000\n-rc\n-0i\n"
      "-R\n0.050000\n-A\n0.200000\n-T\n0.050000\n-E\n0.000000\n";
  EXPECT_EQ(got.str(), golden);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A line break (or any control character) in a name is refused; the old
  // file stays.
  EXPECT_EQ(write_igesmesh_options(path, "a.igs\n-o\n/etc/x", "b.stl"), 0);
  EXPECT_EQ(write_igesmesh_options(path, "a.igs", "b\t.stl"), 0);
  std::ifstream again(path);
  std::stringstream kept;
  kept << again.rdbuf();
  EXPECT_EQ(kept.str(), golden);
  std::string escaped;
  ASSERT_TRUE(igesmesh_escape_name("50%", &escaped));
  EXPECT_EQ(escaped, "50%25");
  fs::remove_all(dir);
}

}  // namespace model_ops_surface_triangulate_test
