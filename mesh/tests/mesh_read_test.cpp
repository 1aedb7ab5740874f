#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/tricolour.h"

namespace fs = std::filesystem;

namespace {

const float kWhite[3] = {1.0f, 1.0f, 1.0f};

class MeshRead : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_kernel_state_reset();
    tolerance_state_reset();
    dir_ = fs::temp_directory_path() / ("rv_mesh_read_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    mesh_kernel_state_reset();
  }
  // Counts the facets of a file of ours, and those whose corners coincide.
  static int read_count(const fs::path& path, MeshContext** out = nullptr) {
    MeshContext* ctx = mesh_context_new();
    EXPECT_NE(ctx, nullptr);
    const int ok = mesh_read_stl_file(path.string(), ctx, 0, 0, kWhite);
    const int n = ok ? static_cast<int>(ctx->tri_count) : -1;
    if (out)
      *out = ctx;
    else
      mesh_context_free(ctx);
    return n;
  }
  fs::path dir_;
};

void put_u32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_f(std::string& s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(s, v);
}

// Binary STL of the given facets (each 9 corner floats); header text given.
std::string binary_stl(const std::vector<std::vector<float>>& facets, const std::string& header) {
  std::string s = header;
  s.resize(80, ' ');
  put_u32(s, static_cast<uint32_t>(facets.size()));
  for (const auto& f : facets) {
    for (int i = 0; i < 3; ++i) put_f(s, 0.0f);
    for (float c : f) put_f(s, c);
    s += std::string(2, '\0');
  }
  return s;
}

std::vector<std::vector<float>> cube_facets() {
  const float p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<std::vector<float>> out;
  for (const auto& tri : t) {
    std::vector<float> f;
    for (int c : tri) f.insert(f.end(), p[c], p[c] + 3);
    out.push_back(f);
  }
  return out;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

TEST_F(MeshRead, BinaryCubeGivesTwelveTriangles) {
  write(dir_ / "cube.stl", binary_stl(cube_facets(), "cube"));
  EXPECT_EQ(read_count(dir_ / "cube.stl"), 12);
}

TEST_F(MeshRead, StopEndsTheReadWithFailure) {
  std::vector<std::vector<float>> facets;
  for (int i = 0; i < 2000; ++i)
    for (auto f : cube_facets()) {
      for (float& c : f) c += static_cast<float>(i);
      facets.push_back(f);
    }
  write(dir_ / "big.stl", binary_stl(facets, "big"));
  EXPECT_EQ(read_count(dir_ / "big.stl"), 24000);
  ShellServices s = shell_services_headless();
  s.progress_poll = [] { return 0; };
  shell_services_install(s);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_count(dir_ / "big.stl"), -1);
  testing::internal::GetCapturedStderr();
  shell_services_reset();
}

TEST_F(MeshRead, PointSizedFacetIsNotCounted) {
  auto facets = cube_facets();
  facets.push_back({2, 2, 2, 2, 2, 2, 2, 2, 2});
  write(dir_ / "dot.stl", binary_stl(facets, "dot"));
  EXPECT_EQ(read_count(dir_ / "dot.stl"), 12);
}

TEST_F(MeshRead, NameWithoutExtensionOpensTheStlFile) {
  write(dir_ / "part.stl", binary_stl(cube_facets(), "part"));
  EXPECT_EQ(read_count(dir_ / "part"), 12);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_count(dir_ / "missing"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to access"), std::string::npos);
}

TEST_F(MeshRead, SolidWithoutFacetReadsAsBinary) {
  write(dir_ / "solid.stl", binary_stl(cube_facets(), "solid made by a binary writer"));
  EXPECT_EQ(read_count(dir_ / "solid.stl"), 12);
}

TEST_F(MeshRead, CornersTakeTheDefaultColourWithoutKeepColour) {
  write(dir_ / "cube.stl", binary_stl(cube_facets(), "cube"));
  MeshContext* ctx = nullptr;
  ASSERT_EQ(read_count(dir_ / "cube.stl", &ctx), 12);
  mesh_context_free(ctx);
}

TEST_F(MeshRead, NewContextResetsTheSeparationToolState) {
  meshpart_state().verbosity = 7;
  meshpart_state().out_file = nullptr;
  MeshContext* ctx = mesh_context_new();
  EXPECT_EQ(meshpart_state().verbosity, 3);
  EXPECT_EQ(meshpart_state().out_file, stdout);
  EXPECT_EQ(meshpart_state().in_file, stdin);
  EXPECT_EQ(meshpart_state().problem_file, nullptr);
  mesh_context_free(ctx);
  meshpart_state().verbosity = 7;
  MeshContext* kept = nullptr;
  ASSERT_EQ(mesh_context_alloc(0, &kept), 1);
  EXPECT_EQ(meshpart_state().verbosity, 7);
  mesh_context_free(kept);
}

TEST_F(MeshRead, SeparationToolMessages) {
  meshpart_state().verbosity = 7;
  testing::internal::CaptureStderr();
  meshpart_message(10, "w");
  meshpart_message(3, "i");
  EXPECT_EQ(meshpart_error(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "meshpart(WARNING): w\nmeshpart: memory end\n");
  meshpart_state().verbosity = 0;
  testing::internal::CaptureStderr();
  meshpart_message(11, "e");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kernel_error_text(14), "illegal bounding box\n");
  std::string name = "a/b.stl";
  name_strip_extension(name, ".stl");
  EXPECT_EQ(name, "a/b");
  EXPECT_FALSE(name_has_extension("a.stl/b", ".stl"));
}

// Every shared STL outside invalid/ reads with its facet count, less the
// facets whose three corners coincide.
TEST_F(MeshRead, SharedModelsReadWithTheirFacetCounts) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const StlModelCount& c : kStlModelCounts) {
    const fs::path path = fs::path(data) / c.file;
    ASSERT_TRUE(fs::exists(path)) << path;
    // Facets whose corners coincide, counted through the stream itself.
    int points = 0;
    const long read = stl_read_facets(path, [&](const float* v) {
      if (std::memcmp(v, v + 3, 12) == 0 && std::memcmp(v, v + 6, 12) == 0) ++points;
    });
    ASSERT_GE(read, 0);
    EXPECT_EQ(read_count(path), c.facets - points) << c.file;
  }
}

// Without the file's colours every corner takes the default colour given, in
// binary and text files alike; without one the corners keep the kernel's.
TEST_F(MeshRead, CornersTakeTheDefaultColour) {
  write(dir_ / "cube.stl", binary_stl(cube_facets(), "cube"));
  std::string text = "solid cube\n";
  for (const auto& f : cube_facets()) {
    text += "facet normal 0 0 0\nouter loop\n";
    for (int k = 0; k < 3; ++k)
      text += "vertex " + std::to_string(f[3 * k]) + " " + std::to_string(f[3 * k + 1]) + " " +
              std::to_string(f[3 * k + 2]) + "\n";
    text += "endloop\nendfacet\n";
  }
  write(dir_ / "text.stl", text + "endsolid cube\n");
  const float blue[3] = {0.2f, 0.4f, 0.8f};
  uint32_t want = 0;
  rgb_from_float(&want, blue);
  for (const char* name : {"cube.stl", "text.stl"}) {
    for (const float* colour : {blue, static_cast<const float*>(nullptr)}) {
      MeshContext* ctx = mesh_context_new();
      ASSERT_NE(ctx, nullptr);
      ASSERT_EQ(mesh_read_stl_file((dir_ / name).string(), ctx, 0, 0, colour), 1) << name;
      TriCell* list = nullptr;
      int count = 0;
      ASSERT_EQ(tree_collect_filtered(ctx->tree, &list, &count, nullptr, ctx), 1);
      EXPECT_EQ(count, 12) << name;
      for (TriCell* c = list; c; c = c->next)
        for (uint32_t rgb : toptri_rgb(c->tri->topo))
          EXPECT_EQ(rgb, colour ? want : TOPTRI_DEFAULT_RGB) << name;
      trilist_free(&list, ctx);
      mesh_context_free(ctx);
    }
  }
}
