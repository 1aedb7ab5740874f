// Ray-tracer geometry files: golden bytes of the text and net forms.
#include "surfaces/tracer_geometry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/core_hooks.h"
#include "core/grid.h"
#include "core/shell.h"
#include "surfaces/surfaces_init.h"
#include "surfaces/tests/grid_fixture.h"

namespace surfaces_tracer_geometry_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& said() {
  static std::vector<std::string> s;
  return s;
}

class Tracer : public ::testing::Test {
 protected:
  void SetUp() override {
    surfaces_init();
    said().clear();
    ShellServices s = shell_services_headless();
    s.message_output = [](MessageKind, const char* text) { said().emplace_back(text ? text : ""); };
    shell_services_install(s);
    dir_ = fs::temp_directory_path() / ("tracer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
    shell_services_reset();
    core_hooks_reset();
    bspline_basis_tables_reset();
  }
  static std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static std::vector<int32_t> words(const std::string& b) {
    std::vector<int32_t> w(b.size() / 4);
    for (std::size_t i = 0; i < w.size(); ++i) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) v |= uint32_t(static_cast<unsigned char>(b[4 * i + std::size_t(k)])) << (8 * k);
      w[i] = static_cast<int32_t>(v);
    }
    return w;
  }
  fs::path dir_;
};

Words two_quads() {
  return node_list(POLYHD, 99,
                   {point_list(POLYG3, FACE, 12, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}),
                    point_list(POLYG3, FACE, 12, {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1})});
}

Words patch() {
  return grid_surface(BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) { p[0] = float(c - 1), p[1] = float(r - 1), p[2] = 0; });
}

Words loop(int n) {
  std::vector<float> xs;
  for (int k = 0; k < n; ++k) xs.insert(xs.end(), {0.5f + 0.25f * float(k % 2), 0.1f * float(k)});
  return point_list(POLYG2, INTER, 12, xs);
}

const char kTwoQuads[] =
    "phd 8 2\n"
    "0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n1.000000 1.000000 0.000000\n0.000000 1.000000 0.000000\n"
    "0.000000 0.000000 1.000000\n1.000000 0.000000 1.000000\n1.000000 1.000000 1.000000\n0.000000 1.000000 1.000000\n"
    "4 1 2 3 4 \n4 5 6 7 8 \n";

}  // namespace

TEST_F(Tracer, TwoQuadsGiveTheirOwnVerticesAndFaces) {
  Words q = two_quads();
  const fs::path p = dir_ / "q.phd";
  ASSERT_EQ(write_tracer_geometry_file(p, LINEAR, q.data(), nullptr, 1, 1, 0, 0), 1);
  EXPECT_EQ(read(p), kTwoQuads);
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A German locale changes no byte.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    ASSERT_EQ(write_tracer_geometry_file(p, LINEAR, q.data(), nullptr, 1, 1, 0, 0), 1);
    EXPECT_EQ(read(p), kTwoQuads);
    std::setlocale(LC_ALL, "C");
  }
}

TEST_F(Tracer, CountsOnlyAreReportedAfterTheirMessage) {
  Words q = two_quads();
  const fs::path p = dir_ / "none.phd";
  ASSERT_EQ(write_tracer_geometry_file(p, LINEAR, q.data(), nullptr, 1, 0, 0, 0), 1);
  EXPECT_FALSE(fs::exists(p));
  ASSERT_FALSE(said().empty());
  EXPECT_NE(said().back().find("8 2"), std::string::npos) << said().back();
}

TEST_F(Tracer, NetsCarryTheirBezierPointsAndTrimLoops) {
  core_hooks().prepare_trim_group = [](const int32_t*, const int32_t* g, std::vector<int32_t>* out) {
    out->assign(g, g + rec_totlen(g));
    return 1;
  };
  Words one = patch();
  Words spline = grid_surface(BSP_CTRL3, 5, 5, [](int r, int c, float p[3]) { p[0] = float(c), p[1] = float(r), p[2] = float(r * c % 3); });
  Words trims = node_list(INTERSET2, 99, {loop(5), point_list(POLYL2, INTER, 12, {0, 0, 1, 1}), loop(7)});
  const struct {
    const char* what;
    int32_t* rec;
    int kind;
    int32_t* trims;
    std::size_t bytes;
    std::vector<int32_t> head;
  } cases[] = {
      {"one patch", one.data(), BEZIER, nullptr, 224, {9999, 0, 1, -9999, 4, 4, 4, 4}},
      {"5 x 5 B-spline", spline.data(), BSPLINE, nullptr, 32 + 64 * 12, {9999, 0, 1, -9999, 4, 4, 8, 8}},
      {"trimmed patch", one.data(), BEZIER, trims.data(), 224 + 8 + 40 + 8 + 56, {9999, 2, 1, -9999, 4, 4, 4, 4}},
  };
  for (const auto& c : cases) {
    const fs::path p = dir_ / "net.bin";
    ASSERT_EQ(write_tracer_geometry_file(p, c.kind, c.rec, c.trims, c.kind, 1, 0, 0), 1) << c.what;
    const std::string b = read(p);
    ASSERT_EQ(b.size(), c.bytes) << c.what;
    const std::vector<int32_t> w = words(b);
    EXPECT_EQ(std::vector<int32_t>(w.begin(), w.begin() + 8), c.head) << c.what;
    if (c.rec == one.data()) {
      // Point (row 2, column 3) = (2, 1, 0).
      EXPECT_EQ(std::bit_cast<float>(w[8 + 3 * (4 + 2)]), 2.0f) << c.what;
      EXPECT_EQ(std::bit_cast<float>(w[8 + 3 * (4 + 2) + 1]), 1.0f) << c.what;
    }
    if (c.trims) {
      EXPECT_EQ(w[56], 1);
      EXPECT_EQ(w[57], 5);
      EXPECT_EQ(std::bit_cast<float>(w[58]), 0.5f);
      EXPECT_EQ(w[68], 1);
      EXPECT_EQ(w[69], 7);
    }
  }
}

TEST_F(Tracer, KnotGridsJoinTheLimitPointsOfTheRefinedNet) {
  // The 5 x 5 grid (column, row, 0): refined three times each way its inner
  // limit points run from (1, 1) to (3, 3) by 1/8, 17 x 17 of them.
  Words plane = grid_surface(BSP_CTRL3, 5, 5, [](int r, int c, float p[3]) { p[0] = float(c - 1), p[1] = float(r - 1), p[2] = 0; });
  const fs::path p = dir_ / "grid.phd";
  ASSERT_EQ(write_tracer_geometry_file(p, BSPLINE, plane.data(), nullptr, 1, 1, 1, 0), 1);
  const std::string text = read(p);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "phd 289 256\n");
  EXPECT_NE(text.find("\n1.000000 1.000000 0.000000\n1.125000 1.000000 0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("\n3.000000 3.000000 0.000000\n4 1 2 19 18\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 18), "4 271 272 289 288\n");
  // Rows closed round (the cylinder of 6 points a row, 3 of them repeated),
  // counts only: each row of quads closes, no vertex repeats.
  Words tube = grid_surface(BSP_CTRL3, 5, 9, [](int r, int c, float p[3]) {
    const double a = 2 * M_PI * ((c - 1) % 6) / 6;
    p[0] = float(std::cos(a)), p[1] = float(std::sin(a)), p[2] = float(r - 1);
  });
  ASSERT_EQ(bspline_surface_closed_u(tube.data()), 2);
  ASSERT_EQ(write_tracer_geometry_file(p, BSPLINE, tube.data(), nullptr, 1, 0, 1, 0), 1);
  ASSERT_FALSE(said().empty());
  int vertices = 0, faces = 0;
  ASSERT_EQ(std::sscanf(said().back().c_str(), "%d %d", &vertices, &faces), 2) << said().back();
  // 48 points round (6 refined three times), 17 rows; 16 rows of 48 quads.
  EXPECT_EQ(vertices, 17 * 48) << said().back();
  EXPECT_EQ(faces, 16 * 48) << said().back();
}

TEST_F(Tracer, AnUnwritableFolderFailsAndLeavesNoFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  Words q = two_quads();
  const fs::path ro = dir_ / "ro";
  fs::create_directories(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(write_tracer_geometry_file(ro / "x.phd", LINEAR, q.data(), nullptr, 1, 1, 0, 0), 0);
  fs::permissions(ro, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(ro));
  ASSERT_FALSE(said().empty());
  EXPECT_NE(said().back().find("couldn't write file: "), std::string::npos) << said().back();
}

TEST_F(Tracer, AMissingFolderFailsWithTheHookTold) {
  Words q = two_quads();
  EXPECT_EQ(write_tracer_geometry_file(dir_ / "no" / "x.phd", LINEAR, q.data(), nullptr, 1, 1, 0, 0), 0);
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  ASSERT_FALSE(said().empty());
  EXPECT_NE(said().back().find("couldn't write file: "), std::string::npos) << said().back();
}

}  // namespace surfaces_tracer_geometry_test
