#include "surfaces/kernel/dtf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"

namespace surfaces_kernel_dtf_reader_test {

namespace fs = std::filesystem;

namespace {

class DtfTest : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;
  fs::path dir_;

  void SetUp() override {
    // A parameterised test's name holds a '/': one folder, not two.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::path(::testing::TempDir()) / ("dtf_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Opens the file quietly; the printed lines go to `printed`.
  KernelSurface* open(const fs::path& p, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    KernelSurface* s = open_dtf_surface(p.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return s;
  }
};

const char* kSquare = "N 2;2\nP0;0;0\nP3;0;0\n%\nP0;3;0\nP3;3;0\n$\n";

void expect_point(KernelSurface* s, double u, double v, double x, double y, double z) {
  double p[3];
  INQ_SURF(s, u, v, 0, p);
  EXPECT_NEAR(p[0], x, 1e-12);
  EXPECT_NEAR(p[1], y, 1e-12);
  EXPECT_NEAR(p[2], z, 1e-12);
}

TEST_F(DtfTest, ASquareOfFourNodesIsOnePatch) {
  std::string printed;
  const fs::path p = write("square.dtf", kSquare);
  KernelSurface* s = open(p, &printed);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->n, 1);
  EXPECT_EQ(s->m, 1);
  EXPECT_EQ(s->closed, 0);
  EXPECT_EQ(s->side, 1);
  expect_point(s, 0.5, 0.5, 1.5, 1.5, 0);
  // The edges' inner control points lie at the thirds.
  EXPECT_NEAR(s->net[3 * 1], 1, 1e-12);
  EXPECT_NEAR(s->net[3 * 2], 2, 1e-12);
  EXPECT_STREQ(s->name, p.c_str());
  EXPECT_EQ(printed, "Surface is read from file " + p.string() + "\n");
  EXPECT_EQ(s->box[3], 3);
  free_dtf_surface(s);
}

TEST_F(DtfTest, PathWithoutExtensionAndCrLfLines) {
  std::string text = kSquare;
  std::string crlf;
  for (char c : text) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  write("sq.dtf", crlf);
  KernelSurface* s = open(dir_ / "sq");
  ASSERT_NE(s, nullptr);
  expect_point(s, 0.5, 0.5, 1.5, 1.5, 0);
}

TEST_F(DtfTest, TransformationsMoveAndRotate) {
  KernelSurface* s = open(write("move.dtf", std::string("T MX10\n") + kSquare));
  ASSERT_NE(s, nullptr);
  expect_point(s, 0.5, 0.5, 11.5, 1.5, 0);
  // RZ90 takes (3, 0, 0) to (0, -3, 0) with row vectors.
  s = open(write("turn.dtf", std::string("t rz90\n") + kSquare));
  ASSERT_NE(s, nullptr);
  expect_point(s, 1, 0, 0, -3, 0);
  // Commands apply in order; a bad axis is skipped with its number.
  s = open(write("both.dtf", std::string("T SX2,MW5 MY1\n") + kSquare));
  ASSERT_NE(s, nullptr);
  expect_point(s, 1, 1, 6, 4, 0);
  // A matrix block multiplies P; the point transform is T then P.
  s = open(write("block.dtf", std::string("P\n1;0;0;0\n0;1;0;0\n0;0;1;0\n0;0;7;1\nT MX1\n") +
                                  kSquare));
  ASSERT_NE(s, nullptr);
  expect_point(s, 0, 0, 1, 0, 7);
}

TEST_F(DtfTest, TangentsAndIgnoredLines) {
  // A u tangent of 6 at both ends bulges nothing in a straight row but moves
  // the handles: 0 + 6 / 3 = 2 and 3 - 6 / 3 = 1.
  KernelSurface* s = open(write("tan.dtf",
                                "# a note\nN 2;2\nP0;0;0\nTUN6;0;0\np1;1;1\nt MX5\n"
                                "P3;0;0\nTUX6;0;0\n%\nP0;3;0\nP3;3;0\n$\nP9;9;9\n"));
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->net[3 * 1], 2, 1e-12);
  EXPECT_NEAR(s->net[3 * 2], 1, 1e-12);
  expect_point(s, 1, 1, 3, 3, 0);
}

TEST_F(DtfTest, ClosedGridUsesTheNodesBeyondTheSeam) {
  // Four nodes a row around a square, the last repeating the first.
  std::string text = "N 5;2\n";
  const char* ring[5] = {"1;0", "0;1", "-1;0", "0;-1", "1;0"};
  for (int r = 0; r < 2; ++r) {
    if (r) text += "%\n";
    for (const char* q : ring) text += std::string("P") + q + ";" + std::to_string(r) + "\n";
  }
  text += "$\n";
  KernelSurface* s = open(write("ring.dtf", text));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->closed, 1);
  // At the seam the tangent runs from node 3 to node 1: along +y.
  double e[12];
  INQ_SURF(s, 0, 0, 1, e);
  EXPECT_NEAR(e[6], 0, 1e-12);
  EXPECT_GT(e[7], 0);
  double a[3], b[3];
  INQ_SURF(s, -0.25, 0.5, 0, a);
  INQ_SURF(s, 3.75, 0.5, 0, b);
  for (int x = 0; x < 3; ++x) EXPECT_NEAR(a[x], b[x], 1e-12);
}

TEST_F(DtfTest, ContinuationBesideTheFile) {
  write("rest.dtf", kSquare);
  KernelSurface* s = open(write("first.dtf", "T MX10\nC   rest\n"));
  ASSERT_NE(s, nullptr);
  expect_point(s, 0.5, 0.5, 11.5, 1.5, 0);
  write("sub/more.dtf", kSquare);
  s = open(write("second.dtf", "C sub/more.dtf\n"));
  ASSERT_NE(s, nullptr);
  // A link beside the file that leads out of its folder is refused.
  const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "_outside.dtf");
  std::ofstream(outside) << kSquare;
  fs::create_symlink(outside, dir_ / "link.dtf");
  std::string printed;
  EXPECT_EQ(open(write("third.dtf", "C link\n"), &printed), nullptr);
  EXPECT_EQ(printed, "Invalid filename to continue: 'link'\n\n");
  fs::remove(outside);
}

struct Refusal {
  const char* name;
  std::string text;
  const char* message;  // printed, without its newline
};

class DtfRefusal : public DtfTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DtfRefusal, IsRefusedWithAMessage) {
  const Refusal& r = GetParam();
  write("self.dtf", "C self\n");
  write("a.dtf", "C b\n");
  write("b.dtf", "C a\n");
  write("x.dtf", kSquare);
  std::string printed;
  KernelSurface* s = open(write(std::string(r.name) + "_case.dtf", r.text), &printed);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(printed, std::string(r.message) + "\n");
  EXPECT_EQ(kernel_chain_length(op.chain()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DtfRefusal,
    ::testing::Values(
        Refusal{"no_end", "N 2;2\nP0;0;0\nP3;0;0\n%\nP0;3;0\nP3;3;0\n", "Surface file is incomplete"},
        Refusal{"empty", "", "Surface file is incomplete"},
        Refusal{"short_last_row", "N 2;2\nP0;0;0\nP3;0;0\n%\nP0;3;0\n$\n",
                "Surface file is incomplete"},
        Refusal{"tangent_first", "N 2;2\nTUN1;0;0\nP0;0;0\n",
                "Surface file line 2: tangent before its node"},
        Refusal{"tangent_first_in_row", "N 2;2\nP0;0;0\nP3;0;0\n%\nTVN0;1;0\n",
                "Surface file line 5: tangent before its node"},
        Refusal{"extra_node", "N 2;2\nP0;0;0\nP3;0;0\nP4;0;0\n",
                "Surface file line 4: more nodes in a row than the grid size"},
        Refusal{"extra_row", "N 2;2\nP0;0;0\nP3;0;0\n%\nP0;3;0\nP3;3;0\n%\nP0;6;0\n$\n",
                "Surface file line 7: more rows than the grid size"},
        Refusal{"short_row", "N 2;2\nP0;0;0\n%\nP0;3;0\nP3;3;0\n$\n",
                "Surface file line 3: row shorter than the grid size"},
        Refusal{"one_column", "N 1;5\n", "Surface file line 1: bad grid size"},
        Refusal{"huge", "N 99999;99999\n", "Surface file line 1: bad grid size"},
        Refusal{"over_memory", "N 2048;2048\n",
                "Surface file line 1: a grid of 2048 x 2048 nodes needs 12085 MB, more than the "
                "2048 MB a surface may take"},
        Refusal{"just_over_memory", "N 850;850\n",
                "Surface file line 1: a grid of 850 x 850 nodes needs 2080 MB, more than the "
                "2048 MB a surface may take"},
        Refusal{"within_memory", "N 840;840\n", "Surface file is incomplete"},
        Refusal{"negative", "N -2;2\n", "Surface file line 1: bad grid size"},
        Refusal{"no_size", "N x\n", "Surface file line 1: bad grid size"},
        Refusal{"bad_node", "N 2;2\nP0;zero;0\n", "Surface file line 2: bad node position"},
        Refusal{"nan_node", "N 2;2\nPnan;0;0\n", "Surface file line 2: bad node position"},
        Refusal{"bad_matrix", "P\n1;0;0\n", "Surface file line 2: bad matrix row"},
        Refusal{"bad_move", "T MX\n", "Surface file line 1: bad transformation"},
        Refusal{"self", "C self\n", "Invalid filename to continue: 'self'\n"},
        Refusal{"itself", "C itself_case\n", "Invalid filename to continue: 'itself_case'\n"},
        Refusal{"loop", "C a\n", "Invalid filename to continue: 'a'\n"},
        Refusal{"parent", "C ../x\n", "Invalid filename to continue: '../x'\n"},
        Refusal{"absolute", "C /etc/passwd\n", "Invalid filename to continue: '/etc/passwd'\n"},
        Refusal{"missing", "C nowhere\n", "Invalid filename to continue: 'nowhere'\n"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// More continuations than allowed, each to a new file, are refused.
TEST_F(DtfTest, LongContinuationChainsEnd) {
  for (int i = 0; i < kDtfMaxContinuations + 2; ++i)
    write("c" + std::to_string(i) + ".dtf", "C c" + std::to_string(i + 1) + "\n");
  write("c" + std::to_string(kDtfMaxContinuations + 2) + ".dtf", kSquare);
  std::string printed;
  EXPECT_EQ(open(dir_ / "c0.dtf", &printed), nullptr);
  EXPECT_NE(printed.find("Invalid filename to continue"), std::string::npos);
  // Eight continuations are fine.
  EXPECT_NE(open(dir_ / "c3.dtf"), nullptr);
}

TEST_F(DtfTest, OtherKindsAndMissingFiles) {
  std::string printed;
  EXPECT_EQ(open(write("g.dta", kSquare), &printed), nullptr);
  EXPECT_EQ(printed, "Gregory surfaces have not been implemented yet");
  write("q.dtq", kSquare);
  EXPECT_EQ(open(dir_ / "q", &printed), nullptr);
  EXPECT_EQ(printed, "double-quadratic surfaces have not been implemented yet");
  EXPECT_EQ(open(dir_ / "none", &printed), nullptr);
  EXPECT_EQ(printed, "File " + (dir_ / "none").string() + " can't be opened\n");
}

TEST_F(DtfTest, ReadingAnOpenStreamRefusesContinuations) {
  const fs::path p = write("c.dtf", "C x\n");
  write("x.dtf", kSquare);
  std::FILE* f = std::fopen(p.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_dtf_surface(f), nullptr);
  std::fclose(f);
  EXPECT_EQ(kernel_message(), "Invalid filename to continue: 'x'\n");
}

TEST_F(DtfTest, GridHelpers) {
  double grid[4 * kDtfNodeDoubles] = {};
  const double pos[4][3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}};
  for (int k = 0; k < 4; ++k)
    for (int x = 0; x < 3; ++x) grid[k * kDtfNodeDoubles + x] = pos[k][x];
  EXPECT_EQ(grid_closure(grid, 2, 2), 0);
  fill_missing_tangents(grid, 2, 2, 0);
  EXPECT_EQ(grid[3], 3);   // node 0, u tangent out
  EXPECT_EQ(grid[6], 0);   // node 0, u tangent in
  EXPECT_EQ(grid[13], 0);  // node 0, v tangent in
  double patch[48];
  cell_to_bezier_patch(patch, grid, grid + kDtfNodeDoubles, grid + 2 * kDtfNodeDoubles,
                       grid + 3 * kDtfNodeDoubles);
  EXPECT_EQ(patch[3 * 4 + 0], 1);   // [1][0]: a third along u
  EXPECT_EQ(patch[3 * 1 + 1], 1);   // [0][1]: a third along v
  EXPECT_EQ(patch[3 * 15 + 0], 3);  // [3][3]: D
}

}  // namespace

}  // namespace surfaces_kernel_dtf_reader_test
