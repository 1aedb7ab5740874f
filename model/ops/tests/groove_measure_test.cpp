// Groove measure: sections across the profile, samples projected onto the
// group's triangles, depths against the section's ends with the deepest in
// the middle, missing samples written as "-" and kept out of the sums.
#include "model/ops/groove_measure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_groove_measure_test {

namespace {

class GrooveMeasure : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    path_ = (std::filesystem::temp_directory_path() / ("rv_groove_" + std::to_string(::getpid()) + ".txt")).string();
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    SurfaceTrimTest::TearDown();
  }
  // Triangles of the height field z(x) over x in [-4, 4], y in [0, 10], in
  // strips of width 0.5 along y; a second layer `below` lower when given.
  static Off add_field(Off group, float (*z)(float), float below = 0) {
    const Off p = add_child(group, NODE, POLYHD);
    set_record_word20(at(p), 1);
    for (int layer = 0; layer < (below > 0 ? 2 : 1); ++layer) {
      const float dz = layer ? -below : 0;
      for (int i = 0; i < 16; ++i) {
        const float x0 = -4 + 0.5f * i, x1 = x0 + 0.5f;
        const float q[2][9] = {{x0, 0, z(x0) + dz, x1, 0, z(x1) + dz, x1, 10, z(x1) + dz},
                               {x0, 0, z(x0) + dz, x1, 10, z(x1) + dz, x0, 10, z(x0) + dz}};
        for (const auto& t : q) {
          std::vector<int32_t> r = header(POLYG3, FACE);
          r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
          for (float v : t) r.push_back(float_word(v));
          r[W_DATALEN] = 9;
          lastinsert(at(p), model_buffer, r.data());
        }
      }
    }
    return p;
  }
  // A section set of the given rows of points in the group.
  static Off add_sections(Off group, const std::vector<std::vector<float>>& rows) {
    const Off s = add_child(group, NODE, INTERSET3);
    for (const auto& r : rows) add_list(s, POLYL3, r);
    return s;
  }
  std::vector<std::string> report() const {
    std::ifstream in(path_);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string path_;
};

float vee(float x) { return std::fabs(x) < 1 ? std::fabs(x) - 1 : 0; }
float flat(float) { return 2; }

TEST(GrooveSections, SamplesLieAroundTheCentreAndSectionsEveryCrossDistance) {
  std::vector<GroovePoint> p;
  const float c[3] = {0, 0, 0}, d[3] = {1, 0, 0};
  groove_section_points(&p, c, d, 1, 5);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p.front()[0], -2);
  EXPECT_EQ(p.back()[0], 2);
  groove_section_points(&p, c, d, 1, 4);
  EXPECT_EQ(p.front()[0], -2);
  EXPECT_EQ(p.back()[0], 1);
  // A polyline along y of length 10, sections every 3 at y = 0, 3, 6, 9,
  // across it along -x or +x (turned about Z).
  std::vector<int32_t> line(64, 0);
  init_record(line.data(), POLYL3, PDATA);
  const float pts[] = {0, 0, 5, 0, 4, 5, 0, 10, 5};
  for (int i = 0; i < 9; ++i) line[static_cast<std::size_t>(rec_headlen(line.data()) + i)] = float_word(pts[i]);
  line[W_DATALEN] = 9;
  std::vector<int32_t> set;
  ASSERT_EQ(groove_build_sections(line.data(), &set, 2, 10, 3, 0.5f, 3), 1);
  std::vector<float> ys;
  rec_for_each_child(set.data(), [&](int32_t* s) {
    const float* q = reinterpret_cast<const float*>(s + rec_headlen(s));
    ys.push_back(q[4]);
    EXPECT_FLOAT_EQ(std::fabs(q[0] - q[6]), 1.0f);  // across x
    EXPECT_FLOAT_EQ(q[2], 5);
    return true;
  });
  EXPECT_EQ(ys, (std::vector<float>{0, 3, 6, 9}));
  // Shorter than the cross distance: one section.
  ASSERT_EQ(groove_build_sections(line.data(), &set, 2, 10, 10.0005f, 0.5f, 3), 1);
  EXPECT_EQ(rec_children(set.data()).size(), 1u);
}

TEST_F(GrooveMeasure, DepthsAgainstTheEndsDeepestInTheMiddleMissingAsDash) {
  const Off g = add_group("part");
  add_field(g, vee);
  const Off s = add_sections(g, {
      {-1, 5, 9, -0.5f, 5, 9, 0, 5, 9, 0.5f, 5, 9, 1, 5, 9},    // centred
      {0, 5, 9, 0.5f, 5, 9, 1, 5, 9, 1.5f, 5, 9, 2, 5, 9},      // deepest first
      {9, 5, 9, 9.5f, 5, 9, 3, 5, 9, 3.5f, 5, 9, 3.9f, 5, 9},   // two samples miss
  });
  ASSERT_EQ(groove_measure(at(s), 2, 10, 2, 1, 0.5f, 5, 0, path_.c_str()), 1);
  const std::vector<std::string> l = report();
  ASSERT_GE(l.size(), 11u);
  EXPECT_EQ(l[0], "0.000\t-0.500\t-1.000\t-0.500\t0.000\t\t\t0.000");
  // Heights -1, -0.5, 0, 0, 0 against -0.5, moved by two.
  EXPECT_EQ(l[1], "-0.500\t-0.500\t-0.500\t0.000\t0.500\t\t\t-0.500");
  EXPECT_EQ(l[2], "-\t-\t0.000\t0.000\t0.000\t\t\t0.000");
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l[4], "Profile length:\t\t10.000");
  EXPECT_EQ(l[5], "Nof cross.:\t\t3");
  EXPECT_EQ(l[10], "Cylindric part:\t\tFALSE");
}

TEST_F(GrooveMeasure, FlatSectionsAndTheCylindricChoiceOfLayer) {
  const Off g = add_group("part");
  add_field(g, flat, 1.5f);  // layers at z 2 and 0.5
  const Off s = add_sections(g, {{-1, 5, 0, 0, 5, 0, 1, 5, 0}});
  ASSERT_EQ(groove_measure(at(s), 2, 10, 2, 1, 1, 3, 0, path_.c_str()), 1);
  EXPECT_EQ(report()[0], "0.000\t0.000\t0.000\t\t\t2.000");
  ASSERT_EQ(groove_measure(at(s), 2, 10, 2, 1, 1, 3, 1, path_.c_str()), 1);
  EXPECT_EQ(report()[0], "0.000\t0.000\t0.000\t\t\t0.500");
  EXPECT_EQ(report().back(), "Cylindric part:\t\tTRUE");
}

TEST_F(GrooveMeasure, WrongSelectionsWarnAndWriteNoFile) {
  const Off g = add_group("part");
  const Off s = add_sections(g, {{0, 0, 0}});
  EXPECT_EQ(groove_measure(at(g), 2, 1, 1, 1, 1, 1, 0, path_.c_str()), 0);
  EXPECT_EQ(groove_measure(at(s), 2, 1, 1, 1, 1, 1, 0, path_.c_str()), 0);
  ASSERT_EQ(warnings().size(), 2u);
  EXPECT_EQ(warnings()[0], "Select cross section curves");
  EXPECT_EQ(warnings()[1], "No triangle data found");
  EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace

}  // namespace model_ops_groove_measure_test
