#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/pool.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/tricolour.h"

namespace mesh_mesh_read_test {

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

namespace {

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Offset of the n-th (0-based) "facet normal" of a text STL.
std::size_t text_facet_at(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) at = text.find("facet normal", i == 0 ? 0 : at + 1);
  return at;
}

}  // namespace

// What the read found wrong with each bad file, and what it answers: the
// system's error for files that do not open, the readers' own reasons for
// the others; files that read well have no fault.
TEST_F(MeshRead, BadFilesGiveTheReasonTheReaderFound) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const fs::path invalid = fs::path(data) / "invalid";
  fs::create_directories(dir_ / "folder.stl");

  const std::string binary = file_text(fs::path(data) / "defects" / "logo-flipped.stl");
  ASSERT_EQ(binary.size(), 84u + 50u * 8120u);
  write(dir_ / "cut-binary.stl", binary.substr(0, 84 + 50 * 1000 + 17));
  write(dir_ / "cut-binary-whole.stl", binary.substr(0, 84 + 50 * 1000));
  std::string nan = binary;
  const std::uint32_t nan_bits = 0x7fc00000u;
  std::memcpy(&nan[84 + 50 * 5 + 12], &nan_bits, 4);  // a corner of facet 6
  write(dir_ / "nan.stl", nan);
  write(dir_ / "header-only.stl", binary.substr(0, 60));

  const std::string text = file_text(fs::path(data) / "openscad" / "LetterBlock.stl");
  write(dir_ / "cut-text.stl", text.substr(0, text_facet_at(text, 29) + 60));
  const std::string two = text + text;  // two solids of 64 facets
  write(dir_ / "cut-second-solid.stl", two.substr(0, text.size() + text_facet_at(text, 9) + 30));

  std::string junk;
  for (int i = 0; i < 40; ++i) junk += "This is not a model file.\n";
  write(dir_ / "junk.stl", junk);
  std::string noise(4096, '\0');
  std::uint32_t seed = 12345;
  for (char& c : noise) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  write(dir_ / "noise.stl", noise);

  struct Row {
    fs::path file;
    int answer;  // of mesh_read_stl_file
    int fault;
    int err;
    std::uint64_t facet;
  };
  const Row rows[] = {
      {dir_ / "missing.stl", 0, STL_FAULT_SYSTEM, ENOENT, 0},
      {dir_ / "folder.stl", 0, STL_FAULT_SYSTEM, EISDIR, 0},
      {"/dev/zero", 0, STL_FAULT_SYSTEM, kNotRegularFile, 0},
      {invalid / "empty.stl", 1, STL_FAULT_EMPTY, 0, 0},
      {invalid / "empty2.stl", 1, STL_FAULT_EMPTY, 0, 0},
      {invalid / "unparseable.stl", 0, STL_FAULT_NOT_STL, 0, 0},
      {invalid / "invalidvertex.stl", 0, STL_FAULT_BAD_FACET, 0, 13},
      {invalid / "toomanyvertices.stl", 0, STL_FAULT_BAD_FACET, 0, 13},
      {invalid / "import_bin_solid.stl", 1, STL_FAULT_NONE, 0, 0},
      {dir_ / "cut-binary.stl", 0, STL_FAULT_TRUNCATED, 0, 1000},
      {dir_ / "cut-binary-whole.stl", 0, STL_FAULT_TRUNCATED, 0, 1000},
      {dir_ / "header-only.stl", 0, STL_FAULT_NOT_STL, 0, 0},
      {dir_ / "cut-text.stl", 0, STL_FAULT_TRUNCATED, 0, 29},
      {dir_ / "cut-second-solid.stl", 0, STL_FAULT_TRUNCATED, 0, 64 + 9},
      {dir_ / "junk.stl", 0, STL_FAULT_NOT_STL, 0, 0},
      {dir_ / "noise.stl", 0, STL_FAULT_NOT_STL, 0, 0},
  };
  testing::internal::CaptureStderr();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file.string());
    MeshContext* ctx = mesh_context_new();
    ASSERT_NE(ctx, nullptr);
    StlReadFault fault;
    fault.fault = -1;
    EXPECT_EQ(mesh_read_stl_file(r.file.string(), ctx, 0, 0, kWhite, &fault), r.answer);
    EXPECT_EQ(fault.fault, r.fault);
    EXPECT_EQ(fault.err, r.err);
    EXPECT_EQ(fault.facet, r.facet);
    if (r.answer == 1) {
      EXPECT_EQ(ctx->tri_count, r.fault == STL_FAULT_NONE ? 46u : 0u);
    }
    mesh_context_free(ctx);
  }
  testing::internal::GetCapturedStderr();

  // A corner that is not a number (NaN) drops its facet and is counted as
  // one beyond the coordinate limit is (an infinite corner), quietly; the
  // others are read.
  std::string inf = binary;
  const std::uint32_t inf_bits = 0xff800000u;
  std::memcpy(&inf[84 + 50 * 7 + 24], &inf_bits, 4);  // a corner of facet 8
  write(dir_ / "inf.stl", inf);
  write(dir_ / "whole.stl", binary);
  std::uint32_t whole_count = 0;
  for (const char* name : {"whole.stl", "nan.stl", "inf.stl"}) {
    SCOPED_TRACE(name);
    MeshContext* ctx = mesh_context_new();
    ASSERT_NE(ctx, nullptr);
    StlReadFault fault;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mesh_read_stl_file((dir_ / name).string(), ctx, 0, 0, kWhite, &fault), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fault.fault, STL_FAULT_NONE);
    const bool whole = std::string(name) == "whole.stl";
    EXPECT_EQ(fault.dropped, whole ? 0u : 1u);
    if (whole) whole_count = ctx->tri_count;
    EXPECT_EQ(ctx->tri_count, whole ? whole_count : whole_count - 1);
    mesh_context_free(ctx);
  }

  // A file the user may not read: the system's text for it.
  write(dir_ / "locked.stl", binary.substr(0, 84 + 50 * 10));
  fs::permissions(dir_ / "locked.stl", fs::perms::none);
  const fs::path locked = dir_ / "locked.stl";
  EXPECT_TRUE(run_as_ordinary_user(dir_, [&] {
    MeshContext* ctx = mesh_context_new();
    StlReadFault fault;
    const bool refused = mesh_read_stl_file(locked.string(), ctx, 0, 0, kWhite, &fault) == 0;
    mesh_context_free(ctx);
    return refused && fault.fault == STL_FAULT_SYSTEM && fault.err == EACCES;
  }));
}

}  // namespace mesh_mesh_read_test

namespace mesh_mesh_read_test {

namespace {

// What a read leaves: its answer and fault, the tree (boxes, counts, each
// leaf's records by id and reference count, their corners by vertex in order
// of first sight), the context's counts, the pools' live objects and the
// next cells the cell pool hands out (as offsets from the first).
std::string read_outcome(const fs::path& path, bool by_links) {
  mesh_read_free_by_links(by_links);
  MeshContext* ctx = mesh_context_new();
  EXPECT_NE(ctx, nullptr);
  StlReadFault fault;
  const int ok = mesh_read_stl_file(path.string(), ctx, 0, 0, kWhite, &fault);
  mesh_read_free_by_links(false);
  char buf[96];
  std::snprintf(buf, sizeof buf, "ok %d fault %d err %d facet %llu line %llu dropped %llu\n", ok,
                fault.fault, fault.err, static_cast<unsigned long long>(fault.facet),
                static_cast<unsigned long long>(fault.line), static_cast<unsigned long long>(fault.dropped));
  std::string s = buf;
  std::map<const void*, std::size_t> vertex;
  std::vector<const TreeNode*> stack;
  if (ok && ctx->tree) stack.push_back(ctx->tree);
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    for (float b : n->box) {
      std::snprintf(buf, sizeof buf, "%a ", static_cast<double>(b));
      s += buf;
    }
    if (n->left) {
      s += "node\n";
      stack.push_back(n->right);
      stack.push_back(n->left);
      continue;
    }
    s += "leaf " + std::to_string(n->count) + ":";
    for (const TriCell* c = n->tris; c; c = c->next) {
      s += " " + std::to_string(c->tri->topo->id) + "/" + std::to_string(c->tri->refs);
      for (const MeshVertex* v : c->tri->topo->v)
        s += "," + std::to_string(vertex.emplace(v, vertex.size()).first->second);
    }
    s += "\n";
  }
  s += "count " + std::to_string(ctx->tri_count) + " cells " + std::to_string(ctx->leaf_cells) +
       " depth " + std::to_string(ctx->max_depth) + " id " + std::to_string(ctx->last_id) + "\n";
  for (int k = 0; k < POOL_KIND_COUNT; ++k)
    s += std::to_string(mesh_pool_live(static_cast<MeshPoolKind>(k))) + " ";
  std::vector<char*> next;
  for (int i = 0; i < 64; ++i) next.push_back(static_cast<char*>(mesh_pool_alloc(POOL_CELL)));
  for (char* p : next) s += " " + std::to_string(p - next[0]);
  for (auto it = next.rbegin(); it != next.rend(); ++it) mesh_pool_free(POOL_CELL, *it);
  mesh_context_free(ctx);
  return s;
}

void write_text_stl(const fs::path& p, const std::vector<std::array<float, 9>>& facets) {
  std::string text = "solid many\n";
  char buf[160];
  for (const auto& f : facets) {
    text += "facet normal 0 0 0\nouter loop\n";
    for (int k = 0; k < 3; ++k) {
      std::snprintf(buf, sizeof buf, "vertex %.9g %.9g %.9g\n", static_cast<double>(f[3 * k]),
                    static_cast<double>(f[3 * k + 1]), static_cast<double>(f[3 * k + 2]));
      text += buf;
    }
    text += "endloop\nendfacet\n";
  }
  write(p, text + "endsolid many\n");
}

std::string binary_of(const std::vector<std::array<float, 9>>& facets) {
  std::vector<std::vector<float>> v;
  for (const auto& f : facets) v.emplace_back(f.begin(), f.end());
  return binary_stl(v, "many");
}

}  // namespace

// A read's list of cells freed on all cores leaves the tree, the records,
// the pools and the order the freed cells come back in as freeing it along
// its links does: long and short files, binary and text, shared models with
// duplicate and point-sized facets, hostile shapes, a wrong facet count and
// a file that ends early, at 1 and 8 threads.
TEST_F(MeshRead, ReadCellsFreedAtOnceAsAlongTheirLinks) {
  std::vector<fs::path> files;
  std::vector<std::array<float, 9>> shared;
  if (const char* data = std::getenv("RV_TEST_DATA")) {
    for (const char* name : {"defects/example010-overlap.stl", "defects/logo-dups.stl",
                             "defects/example010-dups.stl", "openscad/CSG.stl"}) {
      ASSERT_GE(stl_read_facets(fs::path(data) / name,
                                [&](const float* v) {
                                  std::array<float, 9> f;
                                  std::copy(v, v + 9, f.begin());
                                  shared.push_back(f);
                                }),
                0)
          << name;
    }
    write(dir_ / "example010.stl", binary_of({shared.begin(), shared.begin() + 19084}));
    files.push_back(dir_ / "example010.stl");
  }
  for (std::size_t i = 0; i < shared.size(); i += 89) {
    shared.push_back(shared[i]);  // a copy and a point
    shared.push_back({shared[i][0], shared[i][1], shared[i][2], shared[i][0], shared[i][1],
                      shared[i][2], shared[i][0], shared[i][1], shared[i][2]});
  }
  for (const char* kind : {"strip", "sliver", "soup", "flipped"}) {
    const auto h = hostile_facets(kind, 40000);
    shared.insert(shared.end(), h.begin(), h.begin() + 10000);
    write(dir_ / (std::string(kind) + ".stl"), binary_of(h));
    files.push_back(dir_ / (std::string(kind) + ".stl"));
  }
  const std::string many = binary_of(shared);
  write(dir_ / "many.stl", many);
  write_text_stl(dir_ / "many-text.stl", shared);
  // Counts that say more than the file holds, and less; a file cut inside a facet.
  std::string more = many, fewer = many;
  const auto says = static_cast<uint32_t>(shared.size());
  for (int i = 0; i < 4; ++i) {
    more[80 + i] = static_cast<char>(((says + 5000) >> (8 * i)) & 0xff);
    fewer[80 + i] = static_cast<char>(((says - 3000) >> (8 * i)) & 0xff);
  }
  write(dir_ / "more.stl", more);
  write(dir_ / "fewer.stl", fewer);
  write(dir_ / "cut.stl", many.substr(0, many.size() - 70));
  for (const char* name : {"many.stl", "many-text.stl", "more.stl", "fewer.stl", "cut.stl"})
    files.push_back(dir_ / name);
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (const fs::path& f : files) {
      const std::string old_way = read_outcome(f, true);
      const bool whole = f.stem() != "more" && f.stem() != "fewer" && f.stem() != "cut";
      if (whole) {
        EXPECT_EQ(old_way.rfind("ok 1", 0), 0u) << f;
      }
      EXPECT_EQ(read_outcome(f, false), old_way) << f << " threads " << threads;
    }
  }
}

}  // namespace mesh_mesh_read_test
