// meshmend's extrusion (-e, -5) as Z compensation runs it on exchange
// files, and on STL: the surface becomes a closed solid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tests/tool_meshes.h"
#include "tools/tests/tool_process.h"

namespace tools_meshmend_extrude_test {

namespace {

using namespace tooltest;

// A unit square in z = 0 of two triangles facing +z.
std::vector<Tri> square() {
  return {Tri{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, Tri{{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}}};
}

class MeshmendExtrudeTest : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path at(const std::string& name) const { return scratch.dir / name; }
  ProcessResult mend(const std::vector<std::string>& args) { return run_tool(RV_MESHMEND, args, scratch.dir); }
};

TEST_F(MeshmendExtrudeTest, ExchangeSurfaceBecomesAClosedSolid) {
  ASSERT_TRUE(write_exchange_file(at("in.cvl"), square()));
  struct Case {
    std::vector<std::string> extra;
    double volume, zmin, zmax;
  };
  const Case cases[] = {{{"-e", "0.100000", "-5"}, 0.2, -0.1, 0.1}, {{"-e", "0.100000"}, 0.1, 0.0, 0.1}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", at("out.cvl").string(), "-f", at("in.cvl").string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.insert(args.end(), {"-m", "0.000100"});
    const ProcessResult r = mend(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // -5 takes no value: the -m after it is read as the point tolerance.
    EXPECT_EQ(r.err.find("point merge tolerance used"), std::string::npos) << r.err;
    const std::vector<Tri> solid = read_exchange_file(at("out.cvl"));
    ASSERT_EQ(solid.size(), 12u);
    EXPECT_NEAR(volume(solid), c.volume, 1e-6);
    EXPECT_EQ(check(solid).open_edges, 0);
    float lo = 1e9f, hi = -1e9f;
    for (const Tri& t : solid)
      for (const auto& p : t) {
        lo = std::min(lo, p[2]);
        hi = std::max(hi, p[2]);
      }
    EXPECT_NEAR(lo, c.zmin, 1e-6);
    EXPECT_NEAR(hi, c.zmax, 1e-6);
  }
}

TEST_F(MeshmendExtrudeTest, StlSurfaceGivesStlAndFailuresKeepTheTarget) {
  ASSERT_TRUE(write_binary_stl(at("in.stl"), square()));
  ProcessResult r = mend({"-o", at("out.stl").string(), "-f", at("in.stl").string(), "-e", "0.5", "-5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Tri> solid = read_binary_stl(at("out.stl"));
  EXPECT_NEAR(volume(solid), 1.0, 1e-6);
  EXPECT_EQ(check(solid).open_edges, 0);
  const auto size = fs::file_size(at("out.stl"));
  r = mend({"-o", at("out.stl").string(), "-f", at("missing.stl").string(), "-e", "0.5", "-5"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(fs::file_size(at("out.stl")), size);
  r = mend({"-f", at("in.stl").string(), "-e", "0.5", "-5"});
  EXPECT_EQ(r.code, 1);
}

}  // namespace

}  // namespace tools_meshmend_extrude_test
