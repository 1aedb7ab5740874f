// propgen run as a program: web supports under a T, numbered outputs, and
// the kinds it does not build refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/slice/support_params.h"
#include "tools/tests/tool_meshes.h"

namespace tools_propgen_test {

using namespace tooltest;

namespace {

int index_of(const char* key) {
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i)
    if (std::string(supp_param_keyword(i)) == key) return i;
  return -1;
}

// A closed T on the platform: a 10 x 10 stem from z 0 to 20 under a 30 x 30
// top from z 20 to 25, on a 10 mm grid so that no corner sits on an edge.
std::vector<Tri> t_shape() {
  std::vector<Tri> tris;
  auto quad = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c,
                  std::array<float, 3> d, std::array<float, 3> n) {
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    if (w[0] * n[0] + w[1] * n[1] + w[2] * n[2] < 0) std::swap(b, d);
    tris.push_back({a, b, c});
    tris.push_back({a, c, d});
  };
  // Horizontal cells: the stem's foot, the top's underside around the stem,
  // the top's roof.
  quad({10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}, {0, 0, -1});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const float x = 10.0f * i, y = 10.0f * j;
      if (i != 1 || j != 1)
        quad({x, y, 20}, {x + 10, y, 20}, {x + 10, y + 10, 20}, {x, y + 10, 20}, {0, 0, -1});
      quad({x, y, 25}, {x + 10, y, 25}, {x + 10, y + 10, 25}, {x, y + 10, 25}, {0, 0, 1});
    }
  // The top's sides, three cells each, and the stem's sides.
  for (int k = 0; k < 3; ++k) {
    const float s = 10.0f * k;
    quad({0, s, 20}, {0, s + 10, 20}, {0, s + 10, 25}, {0, s, 25}, {-1, 0, 0});
    quad({30, s, 20}, {30, s + 10, 20}, {30, s + 10, 25}, {30, s, 25}, {1, 0, 0});
    quad({s, 0, 20}, {s + 10, 0, 20}, {s + 10, 0, 25}, {s, 0, 25}, {0, -1, 0});
    quad({s, 30, 20}, {s + 10, 30, 20}, {s + 10, 30, 25}, {s, 30, 25}, {0, 1, 0});
  }
  quad({10, 10, 0}, {10, 20, 0}, {10, 20, 20}, {10, 10, 20}, {-1, 0, 0});
  quad({20, 10, 0}, {20, 20, 0}, {20, 20, 20}, {20, 10, 20}, {1, 0, 0});
  quad({10, 10, 0}, {20, 10, 0}, {20, 10, 20}, {10, 10, 20}, {0, -1, 0});
  quad({10, 20, 0}, {20, 20, 0}, {20, 20, 20}, {10, 20, 20}, {0, 1, 0});
  return tris;
}

class PropgenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(s_.dir.empty());
    part_ = s_.dir / "part.stl";
    params_ = s_.dir / "params.par";
    out_ = s_.dir / "out.stl";
    ASSERT_TRUE(write_binary_stl(part_, t_shape()));
    supp_params_clear(&block_);
    set("web_supp", 1);
    set("web_x_spacing", 4.0);
    set("web_y_spacing", 4.0);
    set("web_thickness", 0.5);
    set("minangle", 30.0);
    set("bottom", 0.0);
  }
  void set(const char* key, double v) {
    const int i = index_of(key);
    ASSERT_GE(i, 0) << key;
    if (supp_param_type(i) == SUPP_PARAM_INTEGER)
      block_.integer[i] = static_cast<int32_t>(v);
    else
      block_.real[i] = v;
  }
  ProcessResult run(std::vector<std::string> more = {}) {
    EXPECT_EQ(supp_params_save(&block_, params_), 1);
    std::vector<std::string> args = {"-Fb", "-f", part_.string(), "-Ob", "-o", out_.string(),
                                     "-g", params_.string()};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"-m", "0.000100"});
    return run_tool(RV_PROPGEN, args, s_.dir);
  }

  Scratch s_;
  fs::path part_, params_, out_;
  SupportParams block_;
};

TEST_F(PropgenTest, TheTsWallsLieUnderItsTopAboveThePlatform) {
  const std::vector<Tri> t = t_shape();
  ASSERT_GT(volume(t), 0.0);
  const ProcessResult r = run();
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Tri> walls = read_binary_stl(out_);
  ASSERT_FALSE(walls.empty());
  EXPECT_GT(volume(walls), 0.0);  // closed boxes facing out
  float top_z = 0;
  for (const Tri& tri : walls)
    for (const auto& p : tri) {
      // Under the top's footprint (half a wall's thickness over its edge)...
      EXPECT_GE(p[0], -0.25f - 1e-4f);
      EXPECT_LE(p[0], 30.25f + 1e-4f);
      EXPECT_GE(p[1], -0.25f - 1e-4f);
      EXPECT_LE(p[1], 30.25f + 1e-4f);
      // ...from the platform up to the underside...
      EXPECT_GE(p[2], 0.0f);
      EXPECT_LE(p[2], 20.0f + 1e-4f);
      top_z = std::max(top_z, p[2]);
      // ...and not through the stem.
      EXPECT_FALSE(p[0] > 10.25f + 1e-4f && p[0] < 19.75f - 1e-4f && p[1] > 10.25f + 1e-4f &&
                   p[1] < 19.75f - 1e-4f)
          << p[0] << " " << p[1] << " " << p[2];
    }
  EXPECT_FLOAT_EQ(top_z, 20.0f);
}

TEST_F(PropgenTest, NumberedOutputGoesBesideTheOutput) {
  set("output_type", 1);
  const ProcessResult r = run();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(read_binary_stl(s_.dir / "out-s000.stl").empty());
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_FALSE(fs::exists(s_.dir / "out-s001.stl"));
}

TEST_F(PropgenTest, KindsNotBuiltAreNamedAndTheRunFails) {
  struct Case {
    const char* key;
    std::vector<std::string> more;
    const char* named;
  };
  const Case cases[] = {
      {"edge_supp", {}, "edge_supp"},
      {"gusset_supp", {}, "gusset_supp"},
      {"soft_support", {"-u", "soft.stl"}, "soft_support"},
      {"chain_enforcement", {"-r", "chain.stl"}, "chain_enforcement"},
      {"web_supp", {}, "web_supp 0"},
  };
  for (const Case& c : cases) {
    SetUp();
    set(c.key, std::string(c.key) == "web_supp" ? 0 : 1);
    const ProcessResult r = run(c.more);
    EXPECT_EQ(r.code, 1) << c.key;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out_)) << c.key;
  }
  SetUp();
  set("web_thickness", 0.0);
  const ProcessResult r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("web_thickness"), std::string::npos) << r.err;
}

// A 30 x 30 underside at z 5 of 100 x 100 cells, facing down.
std::vector<Tri> fine_underside() {
  std::vector<Tri> tris;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      const float x = 0.3f * i, y = 0.3f * j, d = 0.3f;
      tris.push_back({{{x, y, 5}, {x, y + d, 5}, {x + d, y + d, 5}}});
      tris.push_back({{{x, y, 5}, {x + d, y + d, 5}, {x + d, y, 5}}});
    }
  return tris;
}

// Spacings that would make walls past the bounds (across the part, in all,
// or plane numbers past a double's exact integers far from the origin) are
// refused by name, value and bound before any wall is built.
TEST_F(PropgenTest, SpacingsPastTheBoundsAreRefusedBeforeAnyWall) {
  struct Case {
    std::vector<Tri> part;
    double x, y;
    const char* says;
  };
  const Case cases[] = {
      {t_shape(), 1e-6, 4, "web_x_spacing 1e-06 is below the bound of 0.003 for this part"},
      {t_shape(), 4, 0.001, "web_y_spacing 0.001 is below the bound of 0.003 for this part"},
      {fine_underside(), 0.004, 0.004, "walls under this part, above the bound of 1e+06"},
      {translated(t_shape(), 1e15f, 0, 0), 0.5, 4, "web_x_spacing 0.5 is below the bound of 0.88"},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_TRUE(write_binary_stl(part_, c.part));
    set("web_x_spacing", c.x);
    set("web_y_spacing", c.y);
    const ProcessResult r = run();
    EXPECT_EQ(r.code, 1) << c.says;
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out_)) << c.says;
  }
}

TEST_F(PropgenTest, AMissingPartFailsWithoutOutput) {
  fs::remove(part_);
  const ProcessResult r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("part.stl"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace

}  // namespace tools_propgen_test
