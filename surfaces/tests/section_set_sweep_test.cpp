#include "surfaces/section_set_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "curves/curves_init.h"
#include "curves/tests/section_set_fixture.h"
#include "surfaces/surfaces_init.h"

namespace surfaces_section_set_sweep_test {

namespace {

using Words = std::vector<int32_t>;
using section_fixture::section;
using section_fixture::section_set;

// A one-segment Bezier section from (-r, -r) over (-r, r), (r, r) to (r, -r).
Words arch(int32_t number, float r) { return section(number, {-r, -r, -r, r, r, r, r, -r}); }
// The same with seven points (two segments).
Words arch_two(int32_t number, float r) {
  return section(number, {-r, -r, -r, 0, -r, r, 0, r, r, r, r, 0, r, -r});
}

// A spine group of BSP_CURV2 chains.
Words spine_group(const std::vector<std::vector<float>>& chains, int32_t subtype = CURVESET) {
  std::vector<Words> kids;
  for (const std::vector<float>& c : chains) {
    Words w = section(0, c, BSP_CURV2);
    w[W_SUBTYPE] = PDATA;
    kids.push_back(w);
  }
  return section_set(kids, subtype);
}
// Clamped chains: ends stored three times.
std::vector<float> along_y(float x, int stations, float step) {
  std::vector<float> p = {x, 0, x, 0};
  for (int i = 0; i < stations; ++i) p.insert(p.end(), {x, step * static_cast<float>(i)});
  const float end = step * static_cast<float>(stations - 1);
  p.insert(p.end(), {x, end, x, end});
  return p;
}

// A set whose orientation word (6) turns nothing.
Words plain_set(const std::vector<Words>& kids) {
  Words s = section_set(kids);
  set_section_word6(s.data(), 1);
  return s;
}

struct Curve {
  std::vector<float> xyz;
  int32_t listtype = 0;
};
std::vector<Curve> curves_of(Words& result) {
  std::vector<Curve> out;
  rec_for_each_child(result.data(), [&](const int32_t* c) {
    Curve k;
    k.listtype = rec_listtype(c);
    for (int i = 0; i < rec_datalen(c); ++i) k.xyz.push_back(word_float(c[rec_headlen(c) + i]));
    out.push_back(k);
    return true;
  });
  return out;
}

struct Marks {
  static inline std::vector<std::string> texts;
  static inline std::vector<std::pair<float, float>> points;
  static inline std::vector<int32_t> drawn;  // listtypes of the preview's curves
  static inline std::vector<float> box;      // the preview's view box
  static void curve(const int32_t* c, int) { drawn.push_back(rec_listtype(c)); }
  static void text(const float*, const char* t, int) { texts.emplace_back(t); }
  static void point(const float p[2], int) { points.emplace_back(p[0], p[1]); }
  static void view_box(const float b[8]) { box.assign(b, b + 8); }
};

class SectionSetSweep : public FileTest {
 protected:
  SectionSetSweep()
      : FileTest("section_set_sweep", {83, 92, 93, 94, 95, 96, 97, 98, 99, 100, 103, 104, 105, 107, 108, 2726, 3319}) {}
  void services(ShellServices& s) override {
    Marks::texts.clear();
    Marks::points.clear();
    Marks::drawn.clear();
    Marks::box.clear();
    s.drawing.draw_curve = Marks::curve;
    s.drawing.preview_view_box = Marks::view_box;
    s.drawing.draw_mark_text = Marks::text;
    s.drawing.draw_mark_point = Marks::point;
    curves_init();
    surfaces_init();
  }
  std::vector<std::string> boxes() {
    std::vector<std::string> b = g_boxes;
    g_boxes.clear();
    return b;
  }
};

}  // namespace

TEST_F(SectionSetSweep, StationsFollowTheEndCondition) {
  struct Case {
    const char* what;
    std::vector<float> chain;
    std::vector<float> stations;
  } cases[] = {
      {"clamped: n - 4", along_y(0, 3, 10), {0, 0, 0, 10, 0, 20}},
      {"open: n - 2", {0, 0, 6, 0, 12, 0, 18, 0}, {6, 0, 12, 0}},
      {"closed: n - 3", {0, 0, 6, 0, 6, 6, 0, 0, 6, 0, 6, 6}, {5, 1, 5, 4, 2, 1}},
      // A doubled control point is a station of its own, twice.
      {"corner", {0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 10, 10, 10, 10, 10, 10}, {0, 0, 10, 0, 10, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    const Words chain = section(0, c.chain, BSP_CURV2);
    const std::vector<float> got = spine_stations(chain.data());
    ASSERT_EQ(got.size(), c.stations.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.stations[i], 1e-5) << c.what << " " << i;
  }
}

TEST_F(SectionSetSweep, ASpineAlongYLeavesSectionsInTheirPlanes) {
  Words spines = spine_group({along_y(0, 5, 10)});
  Words set = plain_set({arch(1, 1), arch(5, 1)});
  const Words before = set;
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, 0, &result), 1);
  EXPECT_EQ(rec_subtype(result.data()), BUILD);
  const std::vector<Curve> curves = curves_of(result);
  ASSERT_EQ(curves.size(), 5u);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const std::vector<float>& c = curves[i].xyz;
    EXPECT_EQ(curves[i].listtype, POLYL3);
    ASSERT_EQ(c.size(), 27u);  // one segment at 8 steps, in 3D
    EXPECT_NEAR(c[0], -1, 1e-5);
    EXPECT_NEAR(c[1], -1, 1e-5);
    EXPECT_NEAR(c[24], 1, 1e-5);
    EXPECT_NEAR(c[25], -1, 1e-5);
    for (std::size_t p = 2; p < c.size(); p += 3) EXPECT_NEAR(c[p], 10.0f * static_cast<float>(i), 1e-4);
  }
  EXPECT_EQ(set, before);
  EXPECT_EQ(boxes(), std::vector<std::string>{});
}

TEST_F(SectionSetSweep, EmptyStationsBlendByArcLength) {
  // Stations at 0, 10, 20, 30, 40: weights 0.75, 0.5, 0.25 for section 1.
  Words spines = spine_group({along_y(0, 5, 10)});
  Words set = plain_set({arch(1, 1), arch(5, 3)});
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, 0, &result), 1);
  const std::vector<Curve> curves = curves_of(result);
  ASSERT_EQ(curves.size(), 5u);
  const float sizes[] = {1, 1.5f, 2, 2.5f, 3};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(curves[i].xyz[0], -sizes[i], 1e-4) << i;
    EXPECT_NEAR(curves[i].xyz[24], sizes[i], 1e-4) << i;
  }
}

TEST_F(SectionSetSweep, SectionsStandAcrossATurningSpine) {
  // A spine along x: the sections stand in planes of constant y in the result.
  Words spines = spine_group({{0, 0, 0, 0, 0, 0, 10, 0, 20, 0, 20, 0, 20, 0}});
  Words set = plain_set({arch(1, 1)});
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, 0, &result), 1);
  const std::vector<Curve> curves = curves_of(result);
  ASSERT_EQ(curves.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<float>& c = curves[i].xyz;
    for (std::size_t p = 0; p + 2 < c.size(); p += 3) {
      EXPECT_NEAR(c[p + 1], -10.0f * static_cast<float>(i), 1e-4);  // x negated outside the X view
      EXPECT_LE(std::fabs(c[p + 2]), 1.0f + 1e-4);
    }
    EXPECT_NEAR(c[2], 1, 1e-4);  // section y -1 turned to z 1
  }
}

TEST_F(SectionSetSweep, TwoSpinesSpanEverySection) {
  Words spines = spine_group({along_y(0, 3, 10), along_y(5, 3, 10)});
  Words set = plain_set({arch(1, 1)});
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, 0, &result), 1);
  const std::vector<Curve> curves = curves_of(result);
  ASSERT_EQ(curves.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    float lo = 1e9f, hi = -1e9f;
    for (std::size_t p = 0; p + 2 < curves[i].xyz.size(); p += 3) {
      lo = std::min(lo, curves[i].xyz[p + 1]);
      hi = std::max(hi, curves[i].xyz[p + 1]);
      EXPECT_NEAR(curves[i].xyz[p + 2], 10.0f * static_cast<float>(i), 1e-4);
    }
    EXPECT_NEAR(lo, -5, 1e-4);
    EXPECT_NEAR(hi, 0, 1e-4);
  }
}

TEST_F(SectionSetSweep, SectionsOfMixedSizesAreEvenedFirst) {
  Words spines = spine_group({along_y(0, 5, 10)});
  Words set = plain_set({arch(1, 1), arch_two(5, 2)});
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, 0, &result), 1);
  const std::vector<Curve> curves = curves_of(result);
  ASSERT_EQ(curves.size(), 5u);
  for (const Curve& c : curves) EXPECT_EQ(c.xyz.size(), curves[0].xyz.size());
  EXPECT_EQ(boxes(), std::vector<std::string>{});
}

TEST_F(SectionSetSweep, ABlendNearOneCopiesTheFirstSection) {
  const Words a = arch(1, 1), b = arch(2, 3);
  Words scaled = section(2, {4, 0, 4, 0, 4, 0, 4, 0});
  Words half_scale = section(1, {2, 0, 2, 0, 2, 0, 2, 0});
  set_subrecord_float6(half_scale.data(), 2.0f);
  struct Case {
    const char* what;
    const Words* a;
    const Words* b;
    float w;
    const Words* copy;  // the expected copy, or null for a blend
    float x0;           // the blend's first x
  } cases[] = {
      {"0.995: the first", &a, &b, 0.995f, &a, 0},
      {"0.005: the second", &a, &b, 0.005f, &b, 0},
      {"halfway", &a, &b, 0.5f, nullptr, -2},
      // sa = 1/2, sb = 1: (0.5 * 2 / 0.5 + 0.5 * 4) * 0.75 = 3.
      {"by scale", &half_scale, &scaled, 0.5f, nullptr, 3},
  };
  for (const Case& c : cases) {
    Words slot = section(9, {});
    interpolate_section_in_set(slot, c.a->data(), c.b->data(), c.w);
    if (c.copy) {
      EXPECT_EQ(slot, *c.copy) << c.what;
      continue;
    }
    EXPECT_EQ(rec_subtype(slot.data()), SECTION) << c.what;
    EXPECT_EQ(get_subrecord_float6(slot.data()), 1.0f) << c.what;
    ASSERT_EQ(chain_point_count(slot.data(), 2), 4) << c.what;
    EXPECT_NEAR(word_float(chain_point(slot.data(), 2, 1)[0]), c.x0, 1e-5) << c.what;
  }
}

TEST_F(SectionSetSweep, RefusalsNameTheCheckAndLeaveTheSet) {
  Words spines = spine_group({along_y(0, 5, 10)});
  Words three = spine_group({along_y(0, 5, 10), along_y(1, 5, 10), along_y(2, 5, 10)});
  Words shorter = spine_group({along_y(0, 4, 10)});
  Words bezier_spine = spine_group({along_y(0, 5, 10)});
  rec_children(bezier_spine.data())[0][W_LISTTYPE] = BEZ_CURV2;
  Words full = plain_set({arch(1, 1), arch(2, 1), arch(3, 1), arch(4, 1), arch(5, 1)});
  Words twice = plain_set({arch(1, 1), arch(1, 2)});
  Words flat_3d = plain_set({arch(1, 1)});
  rec_children(flat_3d.data())[0][W_LISTTYPE] = BEZ_CURV3;
  Words a_section = arch(1, 1);
  struct Case {
    const char* what;
    Words* spines;
    Words* rails;
    Words* set;
    int mode;
    std::string shown;
  } cases[] = {
      {"no NODE list", &a_section, &spines, &full, 0, "M92"},
      {"three curves", &three, &three, &full, 0, "M93"},
      {"rails of another size", &spines, &shorter, &full, 0, "M94"},
      {"a 3D set", &spines, &spines, &flat_3d, 0, "M2726"},
      {"mode 7 on a full set", &spines, &spines, &full, 7, "M96"},
      {"a number twice", &spines, &spines, &twice, 0, "M108"},
      {"no B-spline spine", &bezier_spine, &bezier_spine, &full, 0, "M97"},
  };
  for (Case& c : cases) {
    const Words before = *c.set;
    Words result{7};
    EXPECT_EQ(sweep_section_set(c.spines->data(), c.rails->data(), c.set->data(), nullptr, nullptr, c.mode,
                                &result),
              0)
        << c.what;
    EXPECT_EQ(result, Words{7}) << c.what;
    EXPECT_EQ(*c.set, before) << c.what;
    EXPECT_EQ(boxes(), std::vector<std::string>{c.shown}) << c.what;
  }
  Words slots = plain_set({arch(1, 1)});
  Words out;
  EXPECT_EQ(sweep_sections_along_spine(spines.data(), slots, nullptr, 0, out), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"M98"});
}

TEST_F(SectionSetSweep, TheSpineAloneIsMarkedAtItsStations) {
  // Stations (0, 0), (10, 0), (10, 0), (10, 10): the corner's run is numbered once.
  Words spines = spine_group({{0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 10, 10, 10, 10, 10, 10}});
  Words set = plain_set({arch(1, 1)});
  const float box[8] = {0, 0, 10, 10, 0, 0, 100, 100};
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, box, -1, nullptr), 1);
  EXPECT_EQ(Marks::texts, (std::vector<std::string>{" 1", " 3", " 4"}));
  EXPECT_EQ(Marks::points, (std::vector<std::pair<float, float>>{{0, 0}, {100, 0}, {100, 100}}));
}

TEST_F(SectionSetSweep, APreviewDrawsOnlyTheSetsOwnSections) {
  Words spines = spine_group({along_y(0, 5, 10)});
  Words set = plain_set({arch(1, 1), arch(5, 3)});
  const Words before = set;
  const float box[8] = {0, 0, 10, 10, 5, 5, 50, 50};
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, box, -2, nullptr), 1);
  EXPECT_EQ(Marks::drawn, (std::vector<int32_t>{BSP_CURV3, BSP_CURV3}));
  EXPECT_EQ(Marks::box, std::vector<float>(box, box + 8)) << "the box goes to the view";
  EXPECT_EQ(set, before);
}

TEST_F(SectionSetSweep, FilledSlotsComeBackInTheSlotModes) {
  Words spines = spine_group({along_y(0, 5, 10)});
  for (int mode : {6, 7, 8}) {
    Words set = plain_set({arch(1, 1), arch(5, 3)});
    Words result;
    ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, mode, &result), 1)
        << mode;
    // Mode 7 answers the merged set: quiet mode takes the whole filled set.
    const std::vector<int32_t*> kids = rec_children(result.data());
    ASSERT_EQ(kids.size(), 5u) << mode;
    EXPECT_NEAR(word_float(chain_point(kids[2], 2, 1)[0]), -2, 1e-5) << mode;
    EXPECT_EQ(get_subrecord_word7(kids[2]), 3) << mode;
  }
}

// The joints of a 2D Bezier curve of 4 points a segment: each segment's
// start and the last point.
std::vector<std::pair<float, float>> joints(const int32_t* c) {
  std::vector<std::pair<float, float>> out;
  const int n = chain_point_count(c, 2);
  for (int k = 1; k <= n; k += 4) out.emplace_back(word_float(chain_point(c, 2, k)[0]), word_float(chain_point(c, 2, k)[1]));
  if (n > 0) out.emplace_back(word_float(chain_point(c, 2, n)[0]), word_float(chain_point(c, 2, n)[1]));
  return out;
}

TEST_F(SectionSetSweep, ProjectionModesOutlineTheSectionsInTheirView) {
  // Spine x = 0 at heights 100 .. 140: the sections keep their planes, the
  // low outline runs through (-r, -r) of each arch, the high one through
  // (r, -r); r = 1 .. 3 by arc length. Y view (x, z), Z view (x, y), length
  // view (x, arc length).
  std::vector<float> up = along_y(0, 5, 10);
  for (std::size_t k = 1; k < up.size(); k += 2) up[k] += 100;
  Words spines = spine_group({up});
  const float r[5] = {1, 1.5f, 2, 2.5f, 3};
  enum View { kY, kZ, kLength };
  const struct Case {
    int mode;
    int32_t kind;
    View view;
  } cases[] = {{1, YPROJSET, kY}, {2, YPROJSET, kY}, {3, ZPROJSET, kZ},         {4, YPROJSET, kY},
               {5, ZPROJSET, kZ}, {10, LPROJSET, kLength}, {11, LPROJSET, kLength}};
  for (const Case& c : cases) {
    Words set = plain_set({arch(1, 1), arch(5, 3)});
    const Words before = set;
    Words result;
    ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, c.mode, &result), 1)
        << c.mode;
    EXPECT_EQ(rec_subtype(result.data()), c.kind) << c.mode;
    const std::vector<const int32_t*> kids = rec_children(static_cast<const int32_t*>(result.data()));
    ASSERT_EQ(kids.size(), 2u) << c.mode;
    for (std::size_t side = 0; side < 2; ++side) {
      EXPECT_EQ(rec_listtype(kids[side]), BEZ_CURV2) << c.mode;
      EXPECT_EQ(rec_subtype(kids[side]), c.kind - 200) << c.mode;
      const std::vector<std::pair<float, float>> j = joints(kids[side]);
      ASSERT_EQ(j.size(), 5u) << c.mode;
      for (std::size_t i = 0; i < 5; ++i) {
        const float x = side == 0 ? -r[i] : r[i];
        const float y = c.view == kY ? 100 + 10.0f * static_cast<float>(i)
                        : c.view == kZ ? -r[i]
                                       : 10.0f * static_cast<float>(i);
        EXPECT_NEAR(j[i].first, x, 1e-4) << c.mode << " side " << side << " station " << i;
        EXPECT_NEAR(j[i].second, y, 1e-4) << c.mode << " side " << side << " station " << i;
      }
    }
    EXPECT_EQ(set, before) << c.mode;
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(SectionSetSweep, TwoSpinesOutlineTheSpannedSections) {
  // Each arch (y from -1 to 0.5) spans the pair from x 0 to x 5, scaled
  // uniformly (set word 7 is 2) by 5 / 1.5: its ends, at its lowest y, lie
  // on the first spine, seen from y at the stations' heights.
  Words spines = spine_group({along_y(0, 3, 10), along_y(5, 3, 10)});
  Words set = plain_set({arch(1, 1)});
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, 2, &result), 1);
  EXPECT_EQ(rec_subtype(result.data()), YPROJSET);
  const std::vector<const int32_t*> kids = rec_children(static_cast<const int32_t*>(result.data()));
  ASSERT_EQ(kids.size(), 2u);
  for (std::size_t side = 0; side < 2; ++side) {
    const std::vector<std::pair<float, float>> j = joints(kids[side]);
    ASSERT_EQ(j.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(j[i].first, (side == 0 ? -5 : 5) / 1.5f, 1e-4);
      EXPECT_NEAR(j[i].second, 10.0f * static_cast<float>(i), 1e-4);
    }
  }
}

TEST_F(SectionSetSweep, RepeatedEndStationsKeepTheirJointsInTwoSpineOutlines) {
  // Open spines whose last two stations coincide at height 20: the outline
  // passes 0, 10, 20 and ends on a zero-length segment for the repeat.
  const auto spine = [](float x) { return std::vector<float>{x, -10, x, 0, x, 10, x, 20, x, 20, x, 30}; };
  Words spines = spine_group({spine(0), spine(5)});
  Words set = plain_set({arch(1, 1)});
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, 2, &result), 1);
  const std::vector<const int32_t*> kids = rec_children(static_cast<const int32_t*>(result.data()));
  ASSERT_EQ(kids.size(), 2u);
  for (const int32_t* k : kids) {
    const std::vector<std::pair<float, float>> j = joints(k);
    ASSERT_EQ(j.size(), 4u);
    const float heights[4] = {0, 10, 20, 20};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(j[i].second, heights[i], 1e-4) << i;
    EXPECT_EQ(chain_point_count(k, 2), 12) << "two segments and one of zero length";
  }
}

TEST_F(SectionSetSweep, DistinctRailsGiveTheFirstOutlineTheirWidths) {
  // One rail curve turns the sections a quarter back: the sweep across it
  // sees each arch's lowest y (-r) as its smallest x, and its outline's y
  // (r) becomes the x of the first outline; mode 4 sweeps as 5 but stays a
  // Y-view set.
  Words spines = spine_group({along_y(0, 5, 10)});
  Words rails = spines;
  Words set = plain_set({arch(1, 1), arch(5, 3)});
  Words result;
  ASSERT_EQ(sweep_section_set(spines.data(), rails.data(), set.data(), nullptr, nullptr, 4, &result), 1);
  EXPECT_EQ(rec_subtype(result.data()), YPROJSET);
  const std::vector<const int32_t*> kids = rec_children(static_cast<const int32_t*>(result.data()));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rec_subtype(kids[0]), YPROJ);
  const float r[5] = {1, 1.5f, 2, 2.5f, 3};
  const std::vector<std::pair<float, float>> first = joints(kids[0]), second = joints(kids[1]);
  ASSERT_EQ(first.size(), 5u);
  ASSERT_EQ(second.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(first[i].first, r[i], 1e-4) << i;
    EXPECT_NEAR(first[i].second, -r[i], 1e-4) << i;
    EXPECT_NEAR(second[i].first, r[i], 1e-4) << i;
  }
}

}  // namespace surfaces_section_set_sweep_test
