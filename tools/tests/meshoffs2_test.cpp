// The offset tool meshoffs2 and the refiner meshfine2 run as processes on a
// 20 mm cube: closed results of the expected volumes, faced as their input,
// and nothing written when they fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/tests/tool_meshes.h"
#include "tools/tests/tool_process.h"

namespace tools_meshoffs2_test {

namespace {

using namespace tooltest;

class OffsetToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef RV_MESHOFFS2
    GTEST_SKIP() << "meshoffs2 is not built (no OpenVDB)";
#endif
    std::vector<Tri> cube;
    add_box(cube, {0, 0, 0}, {20, 20, 20});
    ASSERT_TRUE(write_exchange_file(at("cube.cvl"), cube));
    ASSERT_TRUE(write_exchange_file(at("cube-rev.cvl"), reversed(cube)));
    ASSERT_TRUE(write_binary_stl(at("cube.stl"), cube));
  }
  Scratch scratch;
  fs::path at(const std::string& name) const { return scratch.dir / name; }
  ProcessResult offs(const std::vector<std::string>& args) {
#ifdef RV_MESHOFFS2
    return run_tool(RV_MESHOFFS2, args, scratch.dir);
#else
    (void)args;
    return {};
#endif
  }
};

// Outward by 2 (as Offset... asks it): the cube grown by a rounded 2 mm
// layer, 8000 + 2400 * 2 + 60 pi * 4 + 32 pi / 3 = 13,588; inward (the
// cube written reversed): a 16 mm cube facing inward; a basket of 1 mm bars
// along the cube's 18 edges.
TEST_F(OffsetToolTest, OffsetsAndBasketOfACubeAreClosedWithTheirVolumes) {
  struct Row {
    const char* input;
    std::vector<std::string> options;
    double volume, tolerance;
  };
  const Row rows[] = {
      {"cube.cvl", {"-d", "2.000000", "-M", "-Q1"}, 13588.0, 100.0},
      {"cube-rev.cvl", {"-d", "2.000000", "-Q1"}, -4096.0, 40.0},
      {"cube-rev.cvl", {"-d", "1.000000", "-w", "-p", "100.000000"}, 400.0, 60.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input + (" " + row.options[1]) + (row.options.size() > 3 ? " -w" : ""));
    std::vector<std::string> args = {"-Fm", "-f", at(row.input).string(), "-Om", "-o",
                                     at("out.cvl").string(), "-R", "-B", "-J"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"-m", "0.001000"});
    const ProcessResult r = offs(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Tri> out = read_exchange_file(at("out.cvl"));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(check(out).open_edges, 0);
    EXPECT_NEAR(volume(out), row.volume, row.tolerance);
  }
}

// No surface left (inward by more than half the cube), a bad distance, a
// missing input: exit 1, one line, and the target left alone.
TEST_F(OffsetToolTest, FailuresWriteNothing) {
  const std::vector<std::vector<std::string>> rows = {
      {"-f", at("cube-rev.cvl").string(), "-d", "12"},
      {"-f", at("cube.cvl").string(), "-d", "0"},
      {"-f", at("cube.cvl").string(), "-d", "two"},
      {"-f", at("none.cvl").string(), "-d", "1"},
  };
  for (std::vector<std::string> args : rows) {
    SCOPED_TRACE(args[1] + " " + args[3]);
    args.insert(args.end(), {"-o", at("out.cvl").string()});
    const ProcessResult r = offs(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_FALSE(fs::exists(at("out.cvl")));
  }
}

// The refiner: edges no longer than the target, the cube still closed with
// its volume; the mean edge length of the cube without -e.
TEST_F(OffsetToolTest, RefinedCubeStaysClosedWithShortEdges) {
#ifndef RV_MESHFINE2
  GTEST_SKIP() << "no meshfine2";
#else
  struct Row {
    std::vector<std::string> options;
    double longest;
    std::size_t at_least;
  };
  const Row rows[] = {{{"-e", "3.000000"}, 3.0, 100}, {{}, 22.0, 12}};
  for (const Row& row : rows) {
    std::vector<std::string> args = {"-Fb", "-f", at("cube.stl").string(), "-Ob", "-o",
                                     at("fine.stl").string(), "-m1"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const ProcessResult r = run_tool(RV_MESHFINE2, args, scratch.dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Tri> fine = read_binary_stl(at("fine.stl"));
    EXPECT_GE(fine.size(), row.at_least);
    EXPECT_EQ(check(fine).open_edges, 0);
    EXPECT_NEAR(volume(fine), 8000.0, 1e-2);
    double longest = 0.0;
    for (const Tri& t : fine)
      for (int k = 0; k < 3; ++k) {
        const auto& a = t[static_cast<std::size_t>(k)];
        const auto& b = t[static_cast<std::size_t>((k + 1) % 3)];
        longest = std::max(longest, std::hypot(double{a[0]} - b[0], double{a[1]} - b[1], double{a[2]} - b[2]));
      }
    EXPECT_LE(longest, row.longest * 1.0001);
  }
#endif
}

// Values past the work they may cause are refused by name, value and bound:
// a shift of the basket's bars, a distance past a float's range, a target
// edge length that would make too many triangles of the cube (refined
// once, or again and again with -m1).
TEST_F(OffsetToolTest, ValuesPastTheirBoundsAreRefused) {
#ifndef RV_MESHFINE2
  GTEST_SKIP() << "no meshfine2";
#else
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* says;
  };
  const std::string cvl = at("cube-rev.cvl").string(), stl = at("cube.stl").string();
  const Case cases[] = {
#ifdef RV_MESHOFFS2
      {RV_MESHOFFS2, {"-f", cvl, "-d", "1", "-w", "-p", "2000"}, "-p 2000 is above the bound of 1000"},
      {RV_MESHOFFS2, {"-f", cvl, "-d", "1e39"}, "-d 1e+39 is above the bound of 3.40282e+38"},
#endif
      {RV_MESHFINE2, {"-Fb", "-f", stl, "-Ob", "-e", "0.00001"},
       "-e 1e-05 is below the bound of 8.19"},
      {RV_MESHFINE2, {"-Fb", "-f", stl, "-Ob", "-m1", "-e", "0.001"},
       "-e 0.001 is below the bound of 0.0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", at("out.cvl").string()});
    const ProcessResult r = run_tool(c.tool, args, scratch.dir);
    EXPECT_EQ(r.code, 1) << c.says;
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("out.cvl"))) << c.says;
  }
#endif
}

}  // namespace

}  // namespace tools_meshoffs2_test
