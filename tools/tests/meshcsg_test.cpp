// The boolean program meshcsg run as a process on STL and exchange files:
// results checked with the mesh kernel (open edges, intersecting triangle
// pairs) and by their volumes and areas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tools/tests/tool_meshes.h"
#include "tools/tests/tool_process.h"

namespace tools_meshcsg_test {

namespace {

using namespace tooltest;

class MeshCsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef RV_MESHCSG
    GTEST_SKIP() << "meshcsg is not built (no CGAL)";
#endif
  }
  Scratch scratch;
  fs::path at(const std::string& name) const { return scratch.dir / name; }
  ProcessResult csg(const std::vector<std::string>& args) {
#ifdef RV_MESHCSG
    return run_tool(RV_MESHCSG, args, scratch.dir);
#else
    (void)args;
    return {};
#endif
  }
};

// LetterBlock and a copy whose box starts at (0, 0, 5), as the Boolean
// dialog's union and difference hand them over.
TEST_F(MeshCsgTest, UnionAndDifferenceOfLetterBlockAreClosedAndAddUp) {
  const fs::path src = data_dir() / "openscad" / "LetterBlock.stl";
  if (!fs::exists(src)) GTEST_SKIP() << "no shared test models";
  const std::vector<Tri> a = read_text_stl(src);
  ASSERT_EQ(a.size(), 64u);
  const std::vector<Tri> b = translated(a, 15, 15, 5);  // box -15,-15,0 .. 15,15,15 moved
  ASSERT_TRUE(write_binary_stl(at("a.stl"), a));
  ASSERT_TRUE(write_binary_stl(at("a-rev.stl"), reversed(a)));
  ASSERT_TRUE(write_binary_stl(at("b.stl"), b));
  const std::vector<std::string> common = {"-Fb", "-Eb", "-V7", "-Ob", "-I", "-J", "-m", "0.000100"};
  auto run = [&](const std::string& a_file, const std::string& flags_a, const std::string& out) {
    std::vector<std::string> args = {"-f", at(a_file).string(), "-e", at("b.stl").string(), "-o",
                                     at(out).string(), flags_a, "-b0"};
    args.insert(args.end(), common.begin(), common.end());
    return csg(args);
  };
  ProcessResult r = run("a.stl", "-a0", "union.stl");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  r = run("a-rev.stl", "-a1", "difference.stl");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Tri> u = read_binary_stl(at("union.stl"));
  const std::vector<Tri> d = read_binary_stl(at("difference.stl"));
  ASSERT_FALSE(u.empty());
  ASSERT_FALSE(d.empty());
  for (const auto* result : {&u, &d}) {
    const Check c = check(*result);
    EXPECT_EQ(c.open_edges, 0);
    EXPECT_EQ(c.intersecting, 0u);
  }
  const double va = volume(a), vu = volume(u), vd = volume(d);
  EXPECT_GT(va, 0.0);
  EXPECT_GT(vu, va);
  EXPECT_LT(vu, 2 * va);
  EXPECT_NEAR(vd, vu - va, 1e-4 * vu);
}

// Two cubes of side 2 overlapping in a unit cube, as exchange files.
class CubePairTest : public MeshCsgTest {
 protected:
  void SetUp() override {
    MeshCsgTest::SetUp();
    if (IsSkipped()) return;
    add_box(a, {0, 0, 0}, {2, 2, 2});
    add_box(b, {1, 1, 1}, {3, 3, 3});
    ASSERT_TRUE(write_exchange_file(at("a.cvl"), a));
    ASSERT_TRUE(write_exchange_file(at("b.cvl"), b));
  }
  ProcessResult run(std::vector<std::string> extra, const std::string& a_file = "a.cvl") {
    std::vector<std::string> args = {"-f", at(a_file).string(), "-e", at("b.cvl").string(),
                                     "-Fm", "-Em", "-V7", "-o", at("out.cvl").string(), "-Om"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-I", "-J", "-m", "0.000100"});
    return csg(args);
  }
  std::vector<Tri> a, b;
};

TEST_F(CubePairTest, OperandFlagsChooseTheBoolean) {
  ASSERT_TRUE(write_exchange_file(at("a-rev.cvl"), reversed(a)));
  ASSERT_TRUE(write_exchange_file(at("b-rev.cvl"), reversed(b)));
  struct Case {
    const char* a_file;
    const char* b_file;
    const char* fa;
    const char* fb;
    double volume;
  };
  const Case cases[] = {
      {"a.cvl", "b.cvl", "-a0", "-b0", 15.0},     // union
      {"a-rev.cvl", "b.cvl", "-a1", "-b0", 7.0},  // A minus B
      {"a.cvl", "b-rev.cvl", "-a0", "-b1", 7.0},  // B minus A
      {"a-rev.cvl", "b-rev.cvl", "-a1", "-b1", 1.0},
  };
  for (const Case& c : cases) {
    const ProcessResult r = csg({"-f", at(c.a_file).string(), "-e", at(c.b_file).string(), "-Fm", "-Em",
                                 "-o", at("out.cvl").string(), "-Om", c.fa, c.fb, "-m", "0.0001"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Tri> out = read_exchange_file(at("out.cvl"));
    EXPECT_NEAR(volume(out), c.volume, 1e-5) << c.fa << c.fb;
    EXPECT_EQ(check(out).open_edges, 0);
  }
}

TEST_F(CubePairTest, FourPartsAreTheCutSurfaces) {
  const ProcessResult r = run({"-a0", "-b0", "-4"});
  ASSERT_EQ(r.code, 0) << r.err;
  const double expected[4] = {21.0, 3.0, 3.0, 21.0};  // A out, B in, A in, B out
  for (int i = 0; i < 4; ++i) {
    const std::vector<Tri> part = read_exchange_file(at("out" + std::to_string(i) + ".cvl"));
    EXPECT_NEAR(area(part), expected[i], 1e-5) << i;
  }
  EXPECT_FALSE(fs::exists(at("out.cvl")));
}

TEST_F(CubePairTest, CutGivesTheClosedPiecesOfA) {
  const ProcessResult r = run({"-a0", "-b0", "-4", "-t8", "-u", "0.250000"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Tri> outside = read_exchange_file(at("out0.cvl"));
  const std::vector<Tri> inside = read_exchange_file(at("out2.cvl"));
  EXPECT_NEAR(volume(outside), 7.0, 1e-5);
  EXPECT_NEAR(volume(inside), 1.0, 1e-5);
  EXPECT_EQ(check(outside).open_edges, 0);
  EXPECT_EQ(check(inside).open_edges, 0);
  EXPECT_NEAR(area(read_exchange_file(at("out1.cvl"))), 3.0, 1e-5);
}

// An open patch, as a face of a shell: the square 0..4 at z = 0 facing +z,
// cut by boxes from z = -1 to 2. Its pieces outside and inside a box make up
// the square. Where the patch crosses B whole, B's surface splits into the
// part below it (behind its front) and the part above.
TEST_F(MeshCsgTest, CutOfAnOpenPatchGivesItsPiecesOutsideAndInside) {
  const std::vector<Tri> patch = {{{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}}, {{{0, 0, 0}, {4, 4, 0}, {0, 4, 0}}}};
  ASSERT_TRUE(write_exchange_file(at("patch.cvl"), patch));
  struct Case {
    std::array<float, 3> lo, hi;
    double inside, b_below, b_above;  // B's parts, when the patch crosses it whole
  };
  const Case cases[] = {
      {{1, 1, -1}, {2, 2, 2}, 1.0, 5.0, 9.0},    // within the square
      {{3, 1, -1}, {5, 3, 2}, 2.0, -1, -1},    // across its edge x = 4
      {{10, 10, -1}, {11, 11, 2}, 0.0, -1, -1},  // apart: nothing inside
  };
  for (const Case& c : cases) {
    std::vector<Tri> box;
    add_box(box, c.lo, c.hi);
    ASSERT_TRUE(write_exchange_file(at("box.cvl"), box));
    const ProcessResult r = csg({"-f", at("patch.cvl").string(), "-e", at("box.cvl").string(), "-Fm", "-Em",
                                 "-V7", "-o", at("out.cvl").string(), "-Om", "-a0", "-b0", "-4", "-t8",
                                 "-u", "0.100000", "-I", "-J", "-m", "0.000100"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Tri> outside = read_exchange_file(at("out0.cvl"));
    const std::vector<Tri> inside = read_exchange_file(at("out2.cvl"));
    EXPECT_NEAR(area(inside), c.inside, 1e-5) << c.lo[0];
    EXPECT_NEAR(area(outside), 16.0 - c.inside, 1e-5) << c.lo[0];
    for (const Tri& t : inside)
      for (const auto& p : t) {
        EXPECT_NEAR(p[2], 0.0f, 1e-6f);
        EXPECT_TRUE(p[0] >= c.lo[0] - 1e-5f && p[0] <= c.hi[0] + 1e-5f && p[1] >= c.lo[1] - 1e-5f &&
                    p[1] <= c.hi[1] + 1e-5f);
      }
    if (c.b_below >= 0) {
      EXPECT_NEAR(area(read_exchange_file(at("out1.cvl"))), c.b_below, 1e-5) << c.lo[0];
      EXPECT_NEAR(area(read_exchange_file(at("out3.cvl"))), c.b_above, 1e-5) << c.lo[0];
    }
  }
  // B must still bound a volume.
  std::vector<Tri> open_box;
  add_box(open_box, {1, 1, -1}, {2, 2, 2});
  open_box.pop_back();
  ASSERT_TRUE(write_exchange_file(at("box.cvl"), open_box));
  const ProcessResult r = csg({"-f", at("patch.cvl").string(), "-e", at("box.cvl").string(), "-o",
                               at("out.cvl").string(), "-4", "-t8", "-u", "0.1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("operand B is not closed"), std::string::npos) << r.err;
  EXPECT_EQ(line_count(r.err), 1);
}

TEST_F(CubePairTest, EmptyPartsAreEmptyFiles) {
  std::vector<Tri> far;
  add_box(far, {10, 10, 10}, {11, 11, 11});
  ASSERT_TRUE(write_exchange_file(at("b.cvl"), far));
  const ProcessResult r = run({"-a0", "-b0", "-4"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(fs::file_size(at("out0.cvl")), 0u);
  EXPECT_EQ(fs::file_size(at("out1.cvl")), 0u);
  EXPECT_EQ(fs::file_size(at("out2.cvl")), 0u);
  EXPECT_GT(fs::file_size(at("out3.cvl")), 0u);
  EXPECT_NEAR(area(read_exchange_file(at("out3.cvl"))), 6.0, 1e-5);
}

TEST_F(CubePairTest, FailuresExitOneWithOneLineAndKeepTheTarget) {
  std::vector<Tri> open = a;
  open.pop_back();
  ASSERT_TRUE(write_exchange_file(at("open.cvl"), open));
  {
    std::ofstream junk(at("junk.cvl"));
    junk << "junk";
    std::ofstream old(at("out.cvl"));
    old << "old";
  }
  const std::vector<std::vector<std::string>> bad = {
      {"-a0", "-b0"},  // the open operand below
      {"-a0", "-b0", "-x"},
      {"-a0", "-b0", "-u", "-1"},
  };
  EXPECT_EQ(run(bad[0], "open.cvl").code, 1);
  EXPECT_EQ(line_count(run(bad[0], "open.cvl").err), 1);
  EXPECT_EQ(run(bad[0], "missing.cvl").code, 1);
  EXPECT_EQ(run(bad[0], "junk.cvl").code, 1);
  EXPECT_EQ(line_count(run(bad[0], "junk.cvl").err), 1);
  // Two crossing cubes in one operand: refused for booleans and for parts.
  std::vector<Tri> crossing = a;
  add_box(crossing, {1, 1, 1}, {3, 3, 3});
  ASSERT_TRUE(write_exchange_file(at("crossing.cvl"), crossing));
  for (const auto& flags : {std::vector<std::string>{"-a0", "-b0"}, std::vector<std::string>{"-a0", "-b0", "-4"}}) {
    const ProcessResult r = run(flags, "crossing.cvl");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("intersects itself"), std::string::npos) << r.err;
    EXPECT_EQ(line_count(r.err), 1);
  }
  EXPECT_EQ(run(bad[1]).code, 1);
  EXPECT_EQ(run(bad[2]).code, 1);
  EXPECT_EQ(csg({"-f", at("a.cvl").string(), "-e", at("b.cvl").string()}).code, 1);
  std::ifstream in(at("out.cvl"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
}

}  // namespace

}  // namespace tools_meshcsg_test
