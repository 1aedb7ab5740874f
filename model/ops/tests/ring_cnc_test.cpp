// Ring CNC files: the profile's sampled points, the swept trajectory's step
// lines, refused step angles, the drill walk's errors, written in the C
// locale, from the first selected record.
#include "model/ops/ring_cnc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/msgout.h"
#include "model/model_list.h"
#include "model/ops/tests/surface_trim_fixture.h"
#include "model/selection.h"

namespace model_ops_ring_cnc_test {

namespace {

// A quarter circle of radius r about the X axis from angle a0 as a Bezier
// segment's four points, at x.
void quarter(float x, float r, double a0, float out[4][3]) {
  const double k = 0.5522847498 * r;
  const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a0 + M_PI / 2), s1 = std::sin(a0 + M_PI / 2);
  const double p[4][2] = {{r * c0, r * s0}, {r * c0 - k * s0, r * s0 + k * c0},
                          {r * c1 + k * s1, r * s1 - k * c1}, {r * c1, r * s1}};
  for (int i = 0; i < 4; ++i) out[i][0] = x, out[i][1] = static_cast<float>(p[i][0]), out[i][2] = static_cast<float>(p[i][1]);
}

class RingCnc : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("rv_ring_cnc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    SurfaceTrimTest::TearDown();
  }
  // A ring about the X axis: 16 rows (four quarter circles of radius r at
  // x = 5), 4 columns moving along x.
  Off add_ring(Off group, float r) {
    return add_surface(group, BEZ_CTRL3, 16, 4, [r](int row, int c, float p[3]) {
      float q[4][3];
      quarter(5, r, (row - 1) / 4 * M_PI / 2, q);
      const float* s = q[(row - 1) % 4];
      p[0] = s[0] + static_cast<float>(c - 1), p[1] = s[1], p[2] = s[2];
    }, "ring");
  }
  void select(Off rec) {
    build_list();
    selection_set(model_node_find(at(rec)));
  }
  std::vector<std::string> lines(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string path(const std::string& name) { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(RingCnc, SampledProfileWritesEachSharedPointOnce) {
  // Two segments of the profile: rows 1-8 of a ring.
  const Off g = add_group("part");
  const Off s = add_surface(g, BEZ_CTRL3, 8, 4, [](int row, int c, float p[3]) {
    p[0] = static_cast<float>(row - (row > 4 ? 1 : 0)), p[1] = 2.0f * static_cast<float>(row - (row > 4 ? 1 : 0)),
    p[2] = static_cast<float>(c);
  });
  select(s);
  struct Case {
    int type, points;
    std::size_t lines;
    const char* first;
    const char* second;
  } cases[] = {
      {kRingAbsolute, 4, 9, "X   1.000 Y   2.000 ", "X   1.750 Y   3.500 "},
      {kRingIncremental, 4, 9, "X   1.000 Y   2.000 ", "X   0.750 Y   1.500 "},
      {kRingAbsolute, 0, 2, "X   1.000 Y   2.000 ", "X   4.000 Y   8.000 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.points);
    ASSERT_EQ(ring_cnc_export(kRingTrajectory, c.type, path("p.anc").c_str(), c.points, 2.0f), 1);
    const std::vector<std::string> l = lines("p.anc");
    ASSERT_EQ(l.size(), c.lines);
    EXPECT_EQ(l[0], c.first);
    EXPECT_EQ(l[1], c.second);
  }
  ASSERT_FALSE(statuses().empty());
  EXPECT_EQ(statuses().back(), "Trajectory file written to: " + path("p.anc"));
}

TEST_F(RingCnc, SweepWritesOneLineAStepWithTheStepCountsAngle) {
  const Off g = add_group("part");
  select(add_ring(g, 10));
  struct Case {
    float step;
    std::size_t lines;
    const char* a;
  } cases[] = {{2.0f, 180, "A 2.0 "}, {-2.0f, 180, "A -2.0 "}, {7.0f, 52, "A 7.1 "}, {360.0f, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_EQ(ring_cnc_export(kRingTrajectory, kRingAngle, path("a.anc").c_str(), 4, c.step), 1);
    const std::vector<std::string> l = lines("a.anc");
    ASSERT_EQ(l.size(), c.lines);
    EXPECT_EQ(l[0], "X  5.000 Z 10.000 ");
    if (c.a) {
      EXPECT_EQ(l[1].rfind(c.a, 0), 0u) << l[1];
      // The ring's radius is the same all round.
      EXPECT_NE(l[1].find("X  0.000 Z"), std::string::npos) << l[1];
    }
  }
}

TEST_F(RingCnc, RefusedAndWrongInputsWriteNothing) {
  const Off g = add_group("part");
  const Off ring = add_ring(g, 10);
  select(ring);
  EXPECT_EQ(ring_cnc_export(kRingTrajectory, kRingAngle, path("z.anc").c_str(), 4, 0.0f), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "z.anc"));
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(ring_cnc_export(kRingTrajectory, kRingAngle, (dir_ / "no" / "x.anc").string().c_str(), 4, 2), 0);
  ASSERT_EQ(warnings().size(), 2u);
  EXPECT_EQ(warnings().back(), "Cannot open trajectory file: " + (dir_ / "no" / "x.anc").string());
  // A group is no surface for a trajectory.
  select(g);
  EXPECT_EQ(ring_cnc_export(kRingTrajectory, kRingAngle, path("g.anc").c_str(), 4, 2), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "g.anc"));
}

TEST_F(RingCnc, DrillGroupWithoutDrillsWritesAnEmptyFile) {
  const Off g = add_group("part");
  const Off ring = add_ring(g, 10);
  select(ring);
  ASSERT_EQ(ring_cnc_export(kRingDrill, kRingAbsolute, path("d.anc").c_str(), 4, 2), 1);
  EXPECT_TRUE(lines("d.anc").empty());
  EXPECT_EQ(statuses().back(), "Drill coordinate file written to: " + path("d.anc"));
}

TEST_F(RingCnc, UnknownPartNameIsReportedAndTheNextDrillAsked) {
  const Off g = add_group("part");
  add_ring(g, 10);
  for (int i = 0; i < 2; ++i) {
    const Off drill = add_child(g, NODE, ROTATE);
    add_points(drill, POLYL3, 3);
    add_points(drill, POLYL3, 3);
  }
  select(g);
  static std::vector<std::string> answers;
  static int asked;
  answers = {"no such part"};
  asked = 0;
  ShellServices sv = shell_services();
  sv.run_query = [](std::vector<QueryField>& f, bool) {
    if (static_cast<std::size_t>(asked) >= answers.size()) return ++asked, 0;
    f[0].text_value = answers[static_cast<std::size_t>(asked++)];
    return 1;
  };
  static std::vector<std::string> errors;
  errors.clear();
  sv.message_output = [](MessageKind k, const char* t) {
    if (k == MessageKind::kError) errors.emplace_back(t);
  };
  shell_services_install(sv);
  // The second drill's question is cancelled: the run ends unwritten.
  EXPECT_EQ(ring_cnc_export(kRingDrill, kRingAngle, path("d.anc").c_str(), 4, 2), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                          [](const std::string& e) { return e.find("37") != std::string::npos; }));
}

}  // namespace

}  // namespace model_ops_ring_cnc_test
