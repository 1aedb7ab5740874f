// Which error-triangle file of the meshmend program takes a triangle.
#include "model/ops/repair_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace model_ops_repair_report_test {

namespace {

struct Case {
  const char* what;
  std::initializer_list<int> bits;
  int links;             // neighbours 0..3
  int32_t repair;        // kind in a repair run (-u 0)
  int32_t auto_repair;   // kind in an Auto Repair run (-u 1)
};

TEST(RepairReport, ErrorTriangleKinds) {
  const Case cases[] = {
      {"clean", {}, 3, 0, 0},
      {"filled", {TRI_BIT_GAP_FILLED}, 3, 43, 43},
      {"filled at a gap", {TRI_BIT_GAP_FILLED}, 2, 43, 43},
      {"stitched", {TRI_BIT_GAP_STITCHED}, 3, 44, 44},
      {"floating", {}, 0, 10, 0},
      {"floating duplicate", {TRI_BIT_DUPLICATE}, 0, 10, 0},
      {"intersecting", {TRI_BIT_INTERSECT_IN_SHELL}, 3, 5, 0},
      {"intersecting duplicate", {TRI_BIT_INTERSECT, TRI_BIT_DUPLICATE}, 3, 5, 0},
      {"duplicate", {TRI_BIT_DUPLICATE_IN_SHELL}, 3, 7, 0},
      {"overlapping", {TRI_BIT_OVERLAP}, 3, 42, 0},
      {"multi-edge", {TRI_BIT_MULTI_EDGE_IN_SHELL}, 3, 41, 0},
      {"at a gap", {}, 1, 11, 0},
      {"overlapping at a gap", {TRI_BIT_OVERLAP_IN_SHELL}, 2, 42, 0},
      {"inverted only", {TRI_BIT_INVERTED_NORMAL}, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TopoTriangle t{};
    TopoTriangle other{};
    for (int i = 0; i < c.links; ++i) t.nb[i] = &other;
    for (int b : c.bits) toptri_set_bit(&t, b);
    EXPECT_EQ(error_triangle_kind(&t, kRunModeRepair), c.repair);
    EXPECT_EQ(error_triangle_kind(&t, kRunModeVerify), c.repair);
    EXPECT_EQ(error_triangle_kind(&t, kRunModeAutoRepair), c.auto_repair);
  }
  EXPECT_EQ(error_triangle_kind(nullptr, kRunModeRepair), 0);
}

// A sound triangle linked to an erroneous one goes into that kind's
// neighbour file: intersecting before duplicate before open.
TEST(RepairReport, NeighbourFileKinds) {
  struct Neighbours {
    const char* what;
    std::initializer_list<int> first_bits;  // of the first neighbour
    int first_links;
    std::initializer_list<int> second_bits;  // of the second neighbour
    int second_links;
    int32_t repair;
  };
  const Neighbours cases[] = {
      {"sound neighbours", {}, 3, {}, 3, 0},
      {"an intersecting one", {TRI_BIT_INTERSECT}, 3, {}, 3, 6},
      {"a duplicate one", {}, 3, {TRI_BIT_DUPLICATE_IN_SHELL}, 3, 8},
      {"an open one", {}, 2, {}, 3, 12},
      {"open and intersecting", {}, 2, {TRI_BIT_INTERSECT_IN_SHELL}, 3, 6},
      {"open and duplicate", {TRI_BIT_DUPLICATE}, 3, {}, 1, 8},
      {"an overlapping one", {TRI_BIT_OVERLAP}, 3, {}, 3, 0},
      {"a multi-edge one", {TRI_BIT_MULTI_EDGE}, 3, {}, 3, 0},
  };
  for (const Neighbours& c : cases) {
    SCOPED_TRACE(c.what);
    TopoTriangle t{}, a{}, b{}, far{};
    t.nb[0] = &a;
    t.nb[1] = &b;
    t.nb[2] = &far;
    for (TopoTriangle* n : {&a, &b, &far})
      for (int i = 0; i < 3; ++i) n->nb[i] = &t;
    for (int i = c.first_links; i < 3; ++i) a.nb[i] = nullptr;
    for (int i = c.second_links; i < 3; ++i) b.nb[i] = nullptr;
    for (int bit : c.first_bits) toptri_set_bit(&a, bit);
    for (int bit : c.second_bits) toptri_set_bit(&b, bit);
    EXPECT_EQ(error_file_kind(&t, kRunModeRepair), c.repair);
    EXPECT_EQ(error_file_kind(&t, kRunModeVerify), c.repair);
    EXPECT_EQ(error_file_kind(&t, kRunModeAutoRepair), 0);
    // An erroneous triangle keeps its own kind.
    toptri_set_bit(&t, TRI_BIT_OVERLAP);
    EXPECT_EQ(error_file_kind(&t, kRunModeRepair), 42);
  }
}

}  // namespace

namespace {

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

float float_at(const std::string& b, std::size_t at) {
  float f;
  std::memcpy(&f, b.data() + at, sizeof f);
  return f;
}

}  // namespace

// Binary output over several chunks: the facets in list order, degenerate and
// NaN triangles left out, an invalid normal recomputed, the count in the header.
TEST(RepairReport, BinaryStlWriteKeepsOrderAcrossChunks) {
  const std::size_t n = 40000;  // more than two chunks
  std::vector<MeshVertex> v(n + 2);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = {static_cast<float>(i), 0.0f, 0.0f, 0, 0, 0};
  v[n + 1] = {0.0f, 1.0f, 0.0f, 0, 0, 0};
  MeshVertex nan_corner{std::nanf(""), 0.0f, 0.0f, 0, 0, 0};
  std::vector<TopoTriangle> t(n);
  std::vector<TriRecord> r(n);
  std::vector<TriCell> cells(n);
  for (std::size_t i = 0; i < n; ++i) {
    t[i] = TopoTriangle{};
    t[i].v[0] = &v[i];
    t[i].v[1] = &v[i + 1];
    t[i].v[2] = &v[n + 1];
    t[i].normal[2] = 1.0f;
    toptri_set_bit(&t[i], TRI_BIT_NORMAL_VALID);
    r[i].topo = &t[i];
    cells[i] = {&r[i], i + 1 < n ? &cells[i + 1] : nullptr};
  }
  t[7].v[1] = t[7].v[0];        // degenerate: skipped
  t[20000].v[0] = &nan_corner;  // NaN corner: skipped
  toptri_clear_bit(&t[30000], TRI_BIT_NORMAL_VALID);
  t[30000].normal[2] = 0.0f;

  const auto dir = std::filesystem::temp_directory_path() / "rv_repair_report_write";
  std::filesystem::create_directories(dir);
  const auto path = dir / "out.stl";
  int err = 0;
  ASSERT_EQ(write_stl_file(path, cells.data(), false, "meshmend", &err), 1) << err;
  const std::string b = file_bytes(path);
  ASSERT_EQ(b.size(), 84 + 50 * (n - 2));
  EXPECT_EQ(b.substr(0, 80), "meshmend" + std::string(72, ' '));
  uint32_t count = 0;
  std::memcpy(&count, b.data() + 80, 4);
  EXPECT_EQ(count, n - 2);
  std::size_t at = 84;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 7 || i == 20000) continue;
    ASSERT_EQ(float_at(b, at + 12), static_cast<float>(i)) << i;  // first corner's x
    ASSERT_EQ(float_at(b, at + 24), static_cast<float>(i + 1)) << i;
    ASSERT_EQ(b[at + 48], 0);
    ASSERT_EQ(b[at + 49], 0);
    if (i == 30000) {
      EXPECT_FLOAT_EQ(std::fabs(float_at(b, at + 8)), 1.0f);
    }
    at += 50;
  }

  // One chunk: the first 100 triangles, one degenerate and one with a NaN
  // corner, written without the pipeline as the pipeline wrote them.
  t[40].v[2] = &nan_corner;
  const std::string many = [&] {
    EXPECT_EQ(write_stl_file(path, cells.data(), false, "meshmend", &err), 1) << err;
    return file_bytes(path);
  }();
  cells[99].next = nullptr;
  const auto one_path = dir / "one.stl";
  ASSERT_EQ(write_stl_file(one_path, cells.data(), false, "meshmend", &err), 1) << err;
  const std::string one = file_bytes(one_path);
  ASSERT_EQ(one.size(), 84 + 50 * 98u);
  EXPECT_EQ(one.substr(0, 80), "meshmend" + std::string(72, ' '));
  std::memcpy(&count, one.data() + 80, 4);
  EXPECT_EQ(count, 98u);
  for (std::size_t f = 0; f < 98; ++f) {
    EXPECT_EQ(one[84 + 50 * f + 48], 0) << f;
    EXPECT_EQ(one[84 + 50 * f + 49], 0) << f;
  }
  EXPECT_EQ(one.substr(84), many.substr(84, 50 * 98));
  // In two steps: nothing at the target until the commit, no new file after.
  std::string tmp;
  const auto two_path = dir / "two.stl";
  std::vector<TopoTriangle*> first(100);
  for (std::size_t i = 0; i < 100; ++i) first[i] = &t[i];
  ASSERT_EQ(write_binary_stl_temporary(two_path, first.data(), 100, "meshmend", &tmp, &err), 1) << err;
  EXPECT_FALSE(std::filesystem::exists(two_path));
  EXPECT_TRUE(std::filesystem::exists(tmp));
  ASSERT_EQ(commit_stl_temporary(tmp, two_path, &err), 1) << err;
  EXPECT_FALSE(std::filesystem::exists(tmp));
  EXPECT_EQ(file_bytes(two_path), one);
  ASSERT_EQ(write_binary_stl_temporary(two_path, first.data(), 100, "meshmend", &tmp, &err), 1) << err;
  std::filesystem::create_directory(dir / "taken");
  EXPECT_EQ(commit_stl_temporary(tmp, dir / "taken", &err), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp));
  // Written, then flushed apart: the same bytes; a discarded one is gone.
  int fd = -1;
  const auto three_path = dir / "three.stl";
  ASSERT_EQ(write_binary_stl_unflushed(three_path, first.data(), 100, "meshmend", &tmp, &fd, &err), 1) << err;
  EXPECT_GE(fd, 0);
  EXPECT_FALSE(std::filesystem::exists(three_path));
  ASSERT_EQ(flush_stl_temporary(fd, tmp, &err), 1) << err;
  ASSERT_EQ(commit_stl_temporary(tmp, three_path, &err), 1) << err;
  EXPECT_EQ(file_bytes(three_path), one);
  ASSERT_EQ(write_binary_stl_unflushed(three_path, first.data(), 100, "meshmend", &tmp, &fd, &err), 1) << err;
  discard_stl_temporary(fd, tmp);
  EXPECT_FALSE(std::filesystem::exists(tmp));
  EXPECT_EQ(write_binary_stl_unflushed(dir / "taken", first.data(), 100, "meshmend", &tmp, &fd, &err), 0);
  EXPECT_EQ(err, EISDIR);

  // No facet to write: a header with the zero-padded name and a zero count.
  t[0].v[1] = t[0].v[0];
  cells[0].next = nullptr;
  ASSERT_EQ(write_stl_file(path, cells.data(), false, "meshmend", &err), 1);
  std::string empty(84, '\0');
  std::memcpy(empty.data(), "meshmend", 8);
  EXPECT_EQ(file_bytes(path), empty);
  ASSERT_EQ(write_stl_file(path, nullptr, false, "meshmend", &err), 1);
  EXPECT_EQ(file_bytes(path), empty);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(write_stl_file(dir / "out.stl", cells.data(), false, "meshmend", &err), 0);
  EXPECT_EQ(err, ENOENT);
}

}  // namespace model_ops_repair_report_test
