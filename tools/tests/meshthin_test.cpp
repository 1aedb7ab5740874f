// meshslit and meshthin as programs on the solids of the test data: slabs
// that keep the area and close again when joined, reductions that stay
// closed and near the volume.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cmath>
#include <string>
#include <vector>

#include "tools/tests/tool_meshes.h"
#include "tools/tests/tool_process.h"

namespace tools_meshthin_test {

using namespace tooltest;

namespace {

std::vector<Tri> read_stl(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  return std::string(head, 5) == "solid" ? read_text_stl(p) : read_binary_stl(p);
}

std::vector<fs::path> solids() {
  std::vector<fs::path> out;
  const fs::path dir = data_dir() / "openscad";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".stl") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

// The file cut into four z-slabs in the scratch folder; their triangles.
std::vector<std::vector<Tri>> slabs_of(const fs::path& file, const std::vector<Tri>& tris,
                                       const fs::path& dir) {
  float lo = 3e38f, hi = -3e38f;
  for (const Tri& t : tris)
    for (const auto& p : t) {
      lo = std::min(lo, p[2]);
      hi = std::max(hi, p[2]);
    }
  std::vector<std::string> args{"-f", file.string(), "-Ob", "-o", (dir / "slab.stl").string(),
                                "-J", "-S"};
  for (int j = 1; j < 4; ++j) {
    args.push_back("-z");
    args.push_back(num(lo + j * (static_cast<double>(hi) - lo) / 4));
  }
  args.insert(args.end(), {"-m", "0.001000"});
  const ProcessResult r = run_tool(RV_MESHSLIT, args, dir);
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::vector<Tri>> out;
  for (int i = 0; i < 4; ++i) out.push_back(read_binary_stl(dir / ("slab" + std::to_string(i) + ".stl")));
  EXPECT_FALSE(fs::exists(dir / "slab4.stl"));
  return out;
}

TEST(Meshslit, FourSlabsKeepTheAreaAndCloseWhenJoined) {
  const std::vector<fs::path> files = solids();
  if (files.empty()) GTEST_SKIP() << "RV_TEST_DATA has no openscad solids";
  for (const fs::path& f : files) {
    Scratch s;
    const std::vector<Tri> tris = read_stl(f);
    const std::vector<std::vector<Tri>> slabs = slabs_of(f, tris, s.dir);
    double sum = 0;
    std::vector<Tri> joined;
    int filled = 0;
    for (const auto& slab : slabs) {
      sum += area(slab);
      filled += slab.empty() ? 0 : 1;
      joined.insert(joined.end(), slab.begin(), slab.end());
    }
    EXPECT_NEAR(sum, area(tris), 1e-5 * area(tris)) << f;
    EXPECT_GE(filled, 2) << f;
    EXPECT_EQ(check(joined).open_edges, 0) << f;
    EXPECT_NEAR(volume(joined), volume(tris), 1e-5 * std::fabs(volume(tris))) << f;
  }
}

TEST(Meshthin, ReducesSolidsAndSlabsClosedNearTheVolume) {
  const std::vector<fs::path> files = solids();
  if (files.empty()) GTEST_SKIP() << "RV_TEST_DATA has no openscad solids";
  for (const fs::path& f : files) {
    Scratch s;
    const std::vector<Tri> tris = read_stl(f);
    const fs::path out = s.dir / "thin.stl";
    const ProcessResult r = run_tool(
        RV_MESHTHIN, {"-Fb", "-f", f.string(), "-Ob", "-o", out.string(), "-r", "0.05"}, s.dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Tri> thin = read_binary_stl(out);
    EXPECT_LE(thin.size(), tris.size()) << f;
    EXPECT_EQ(check(thin).open_edges, 0) << f;
    EXPECT_LE(std::fabs(volume(thin) - volume(tris)), 0.05 * area(tris)) << f;

    // Each slab reduced on its own with its borders kept: joined, closed.
    const std::vector<std::vector<Tri>> slabs = slabs_of(f, tris, s.dir);
    std::vector<Tri> joined;
    for (int i = 0; i < 4; ++i) {
      const fs::path in = s.dir / ("slab" + std::to_string(i) + ".stl");
      const fs::path red = s.dir / ("red" + std::to_string(i) + ".stl");
      const ProcessResult ri = run_tool(RV_MESHTHIN, {"-Fb", "-f", in.string(), "-Ob", "-o",
                                                      red.string(), "-P", "-r", "0.05", "-q", "4"},
                                        s.dir);
      ASSERT_EQ(ri.code, 0) << ri.err;
      const std::vector<Tri> part = read_binary_stl(red);
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(check(joined).open_edges, 0) << f;
    EXPECT_LE(std::fabs(volume(joined) - volume(tris)), 0.05 * area(tris)) << f;
  }
}

TEST(Meshthin, FailsWithoutAnOutputAndOnAMissingInput) {
  Scratch s;
  const fs::path out = s.dir / "out.stl";
  EXPECT_EQ(run_tool(RV_MESHTHIN, {"-Fb", "-f", (s.dir / "none.stl").string(), "-o", out.string()},
                     s.dir)
                .code,
            1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(run_tool(RV_MESHTHIN, {"-Fb", "-f", (s.dir / "none.stl").string()}, s.dir).code, 1);
  EXPECT_EQ(run_tool(RV_MESHSLIT, {"-f", (s.dir / "none.stl").string(), "-o", out.string()}, s.dir)
                .code,
            1);
}

// Values past their range are refused by name, value and bound before the
// model is read: the float parameters of the reducer past a float's range,
// its angle past 180 degrees, more cut planes than the program ever asks for.
TEST(Meshthin, ValuesPastTheirBoundsAreRefused) {
  Scratch s;
  std::vector<Tri> box;
  add_box(box, {0, 0, 0}, {10, 10, 10});
  const fs::path in = s.dir / "box.stl", out = s.dir / "out.stl";
  ASSERT_TRUE(write_binary_stl(in, box));
  std::vector<std::string> many_cuts{"-f", in.string(), "-o", out.string()};
  for (int i = 0; i < 506; ++i) many_cuts.insert(many_cuts.end(), {"-z", num(i * 0.01)});
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<std::string> thin{"-Fb", "-f", in.string(), "-Ob", "-o", out.string()};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = thin;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Case cases[] = {
      {RV_MESHTHIN, with({"-r", "1e300"}), "-r 1e+300 is above the bound of 3.40282e+38"},
      {RV_MESHTHIN, with({"-p", "1e39"}), "-p 1e+39 is above the bound of 3.40282e+38"},
      {RV_MESHTHIN, with({"-m", "1e39"}), "-m 1e+39 is above the bound of 3.40282e+38"},
      {RV_MESHTHIN, with({"-a", "200"}), "-a 200 is above the bound of 180"},
      {RV_MESHSLIT, many_cuts, "506 cut planes (-x, -y, -z) are above the bound of 505"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_tool(c.tool, c.args, s.dir);
    EXPECT_EQ(r.code, 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.says;
    EXPECT_FALSE(fs::exists(s.dir / "out0.stl")) << c.says;
  }
}

}  // namespace

}  // namespace tools_meshthin_test
