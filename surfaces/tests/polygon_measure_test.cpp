#include "surfaces/polygon_measure.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"

namespace surfaces_polygon_measure_test {

using Point = std::array<float, 3>;

std::vector<int32_t> face(std::vector<Point> pts) {
  const int32_t h = get_header_length_for_subtype(FACE);
  std::vector<int32_t> r(static_cast<size_t>(h), 0);
  r[W_LISTTYPE] = POLYG3;
  r[W_SUBTYPE] = FACE;
  r[W_HEADLEN] = h;
  for (const Point& p : pts)
    for (float v : p) r.push_back(float_word(v));
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - h;
  return r;
}

std::vector<int32_t> polyhd(const std::vector<std::vector<int32_t>>& faces) {
  const int32_t h = get_header_length_for_subtype(POLYHD);
  std::vector<int32_t> r(static_cast<size_t>(h), 0);
  r[W_LISTTYPE] = NODE;
  r[W_SUBTYPE] = POLYHD;
  r[W_HEADLEN] = h;
  for (const auto& f : faces) r.insert(r.end(), f.begin(), f.end());
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - h;
  return r;
}

std::vector<std::vector<int32_t>> cube_faces() {
  const Point c[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static constexpr int kTri[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                      {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                      {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<std::vector<int32_t>> out;
  for (const auto& t : kTri) out.push_back(face({c[t[0]], c[t[1]], c[t[2]]}));
  return out;
}

TEST(PolygonVolume, TermsOfSingleFaces) {
  struct Case {
    std::vector<Point> pts;
    float term;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0.0f},
      {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, 1.0f},
      {{{0, 0, 2}, {0, 1, 2}, {1, 0, 2}}, -1.0f},                 // clockwise from +Z
      {{{0, 0, 3}, {2, 0, 3}, {2, 2, 3}, {0, 2, 3}}, 12.0f},      // quadrilateral
      {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0.5f, 1}}, 0.0f},  // five points
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> f = face(c.pts);
    float v = -99;
    polygon_volume_term(f.data(), &v);
    EXPECT_FLOAT_EQ(v, c.term) << c.pts.size() << " points";
  }
}

TEST(PolygonVolume, ClosedCubeSumsToItsVolumeAndKeepsTheSign) {
  auto faces = cube_faces();
  const std::vector<int32_t> out = polyhd(faces);
  float v = 0;
  sum_polygon_volumes(out.data(), &v);
  EXPECT_NEAR(v, 1.0f, 1e-6);
  // Every face turned: the sum turns negative.
  for (auto& f : faces) {
    const int32_t h = f[W_HEADLEN];
    for (int k = 0; k < 3; ++k) std::swap(f[static_cast<size_t>(h + 3 + k)], f[static_cast<size_t>(h + 6 + k)]);
  }
  const std::vector<int32_t> in = polyhd(faces);
  sum_polygon_volumes(in.data(), &v);
  EXPECT_NEAR(v, -1.0f, 1e-6);
}

TEST(PolygonMeasure, AreaNormalAndTermOfSingleFaces) {
  struct Case {
    std::vector<Point> pts;
    float area;
    Point normal;
    float term;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0.5f, {0, 0, 1}, 0.0f},
      {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, 0.5f, {0, 0, 1}, 1.0f},
      {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 0.5f, {0, 0, -1}, 0.0f},
      {{{0, 0, 0}, {0, 0, 2}, {0, 3, 2}, {0, 3, 0}}, 6.0f, {-1, 0, 0}, 0.0f},  // quadrilateral in x = 0
      {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0.0f, {0, 0, 1}, 0.0f},            // collapsed
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> f = face(c.pts);
    float a = -1;
    EXPECT_EQ(polygon_area(f.data(), &a), &a);
    EXPECT_FLOAT_EQ(a, c.area);
    float n[3];
    face_normal(f.data(), n);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.normal[k], 1e-6) << k;
    float t = -1;
    polygon_volume_term(f.data(), &t);
    EXPECT_FLOAT_EQ(t, c.term);
  }
}

TEST(PolygonMeasure, PentagonHasNoAreaAndAddsNothing) {
  const std::vector<int32_t> pentagon = face({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 3, 0}, {0, 2, 0}});
  float a = -1;
  EXPECT_EQ(polygon_area(pentagon.data(), &a), nullptr);
  EXPECT_EQ(a, 0.0f);
  const std::vector<int32_t> list = polyhd({pentagon, face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
  float sum = 0;
  sum_polygon_face_areas(list.data(), &sum);
  EXPECT_FLOAT_EQ(sum, 0.5f);
}

TEST(PolygonMeasure, CubeSumsToVolumeAreaAndVerticalArea) {
  const std::vector<int32_t> cube = polyhd(cube_faces());
  float volume = 0, area = 0, vertical = 0;
  sum_polygon_volumes(cube.data(), &volume);
  sum_polygon_face_areas(cube.data(), &area);
  sum_polygon_vertical_areas(cube.data(), &vertical);
  EXPECT_NEAR(volume, 1.0f, 1e-6);
  EXPECT_NEAR(area, 6.0f, 1e-6);
  EXPECT_NEAR(vertical, 4.0f, 1e-6);
}

TEST(PolygonMeasure, DownwardFacesOfPolyhedraAndCollections) {
  const std::vector<int32_t> cube = polyhd(cube_faces());
  std::vector<int32_t> out;
  collect_downward_faces(cube.data(), out);
  ASSERT_EQ(rec_subtype(out.data()), POLYHD);
  ASSERT_EQ(count_child_records(out.data()), 2);  // the two bottom triangles
  rec_for_each_child(out.data(), [](const int32_t* f) {
    float n[3];
    face_normal(f, n);
    EXPECT_NEAR(n[2], -1.0f, 1e-6);
    return true;
  });
  // A collection gives one list a child, in order; a curve gives an empty one.
  const int32_t ch = get_header_length_for_subtype(COLLECTION);
  std::vector<int32_t> coll(static_cast<size_t>(ch), 0);
  init_record(coll.data(), NODE, COLLECTION);
  const std::vector<int32_t> curve = face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  for (const auto* part : {&cube, &curve}) {
    coll.insert(coll.end(), part->begin(), part->end());
    coll[W_DATALEN] += static_cast<int32_t>(part->size());
  }
  collect_downward_faces(coll.data(), out);
  std::vector<int> counts;
  rec_for_each_child(out.data(), [&](const int32_t* c) {
    EXPECT_EQ(rec_subtype(c), POLYHD);
    counts.push_back(count_child_records(c));
    return true;
  });
  EXPECT_EQ(counts, (std::vector<int>{2, 0}));
  collect_downward_faces(curve.data(), out);
  EXPECT_EQ(rec_datalen(out.data()), 0);
}

struct Drawn {
  std::vector<std::vector<int32_t>> arrows[2];
  int done = 0;
};
Drawn g_drawn;

void keep_curve(const int32_t* polyline, int hook) {
  g_drawn.arrows[hook].emplace_back(polyline, polyline + rec_totlen(polyline));
}
void keep_done() { ++g_drawn.done; }

class FaceNormalArrows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_drawn = {};
    ShellServices s = shell_services_headless();
    s.drawing.draw_curve = keep_curve;
    s.drawing.draw_curve_done = keep_done;
    shell_services_install(s);
  }
  void TearDown() override { shell_services_reset(); }

  // n unit right triangles in z = 0, each moved along x.
  static std::vector<int32_t> strip(int n) {
    std::vector<std::vector<int32_t>> faces;
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i);
      faces.push_back(face({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}));
    }
    return polyhd(faces);
  }
};

TEST_F(FaceNormalArrows, EveryFaceUpToFiftyAndEverySecondOfAHundredTwenty) {
  const struct {
    int faces, arrows;
  } cases[] = {{49, 49}, {120, 60}, {1, 1}};
  for (const auto& c : cases) {
    g_drawn = {};
    const std::vector<int32_t> set = strip(c.faces);
    show_face_normals(set.data(), 0, 0, 80, 60, 0);
    EXPECT_EQ(static_cast<int>(g_drawn.arrows[0].size()), c.arrows) << c.faces;
    EXPECT_TRUE(g_drawn.arrows[1].empty());
    EXPECT_EQ(g_drawn.done, 1);
  }
  // Every second of 120: the second face is the first with an arrow.
  const std::vector<int32_t> set = strip(120);
  g_drawn = {};
  show_face_normals(set.data(), 0, 0, 80, 60, 1);
  ASSERT_EQ(g_drawn.arrows[1].size(), 60u);
  const int32_t* first = g_drawn.arrows[1][0].data();
  EXPECT_EQ(rec_listtype(first), POLYL3);
  std::vector<int32_t> eleven(static_cast<size_t>(rec_headlen(first)), 0);
  init_record(eleven.data(), POLYL3, PDATA);
  set_record_colour_code(eleven.data(), 11);
  EXPECT_EQ(get_record_colour_code(first), get_record_colour_code(eleven.data()));
  ASSERT_EQ(rec_datalen(first), 27);
  const int32_t* d = first + rec_headlen(first);
  // From P2 = (2, 0, 0) up the normal by (80 - 0) / 40 = 2; the first barb
  // 0.8 up and 0.2 L along P1 - P2.
  const float expect[3][3] = {{2, 0, 0}, {2, 0, 2}, {1.6f, 0, 1.6f}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(word_float(d[3 * i + k]), expect[i][k], 1e-6) << i << k;
}

TEST_F(FaceNormalArrows, GroupsAreWalkedAndDegenerateFacesSkipped) {
  const std::vector<int32_t> set = polyhd({face({{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}),
                                           face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
  const int32_t gh = get_header_length_for_subtype(GROUP);
  std::vector<int32_t> group(static_cast<size_t>(gh), 0);
  init_record(group.data(), NODE, GROUP);
  for (int i = 0; i < 2; ++i) {
    group.insert(group.end(), set.begin(), set.end());
    group[W_DATALEN] += static_cast<int32_t>(set.size());
  }
  show_face_normals(group.data(), 0, 0, 40, 40, 0);
  EXPECT_EQ(g_drawn.arrows[0].size(), 2u);
  EXPECT_EQ(g_drawn.done, 1);
}

}  // namespace surfaces_polygon_measure_test
