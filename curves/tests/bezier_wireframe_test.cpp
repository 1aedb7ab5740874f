#include "curves/bezier_wireframe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/core_hooks.h"
#include "core/wireframe_settings.h"
#include "curves/bezier_basis.h"
#include "curves/grid_surface_eval.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "curves/trim_curve_map.h"

namespace curves_bezier_wireframe_test {

namespace {

// The trim mapping of the surface library, as far as the curve library has it.
int map_on_bezier_grid(const int32_t* surface, const int32_t* curve, std::vector<int32_t>* out) {
  uv_polyline_to_surface_curves(surface, curve, out, 0.1);
  return 1;
}

class BezierWireframe : public ::testing::Test {
 protected:
  void SetUp() override {
    init_bezier_basis_tables();
    wireframe_settings_reset();
    core_hooks().trim_curve_to_3d = map_on_bezier_grid;
  }
  void TearDown() override {
    bezier_basis_tables_reset();
    wireframe_settings_reset();
    core_hooks_reset();
  }

  // The wireframe in a roomy buffer; fails the test unless it fits.
  Words wireframe(const Words& s, int a, int b, int c, const Words* trim = nullptr,
                  const Words* texture = nullptr) {
    Words out(400000, 0);
    EXPECT_EQ(bezier_surface_wireframe(s.data(), a, b, c, trim ? trim->data() : nullptr,
                                       texture ? texture->data() : nullptr, out.data(), out.size()),
              1);
    out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
    return out;
  }
};

std::vector<int32_t*> pieces(Words& group) { return child_records(group.data()); }

std::array<float, 3> point_of(const int32_t* rec, int k) {
  const int32_t* p = rec + rec_headlen(rec) + 3 * (k - 1);
  return {word_float(p[0]), word_float(p[1]), word_float(p[2])};
}

int points_of(const int32_t* rec) { return rec_datalen(rec) / 3; }

std::array<uint8_t, 3> rgb(const int32_t* rec) {
  std::array<uint8_t, 3> b{};
  get_record_rgb_bytes(rec, b.data());
  return b;
}

void set_rgb(int32_t* rec, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t v[3] = {r, g, b};
  set_record_rgb_bytes(rec, v);
}

// A one-patch grid over the unit square scaled by 3: (v, u) -> (3v, 3u, 0).
Words flat_patch(int patches_u = 1, int patches_v = 1) {
  return bezier_grid(4 * patches_u, 4 * patches_v, [](int i, int j) {
    return std::array<float, 3>{float(j - 1 - (j - 1) / 4), float(i - 1 - (i - 1) / 4), 0};
  });
}

}  // namespace

TEST_F(BezierWireframe, OnePatchGivesItsFourBorders) {
  const Words s = bumpy_grid(4, 4);
  Words w = wireframe(s, 1, 1, 8);
  EXPECT_EQ(rec_listtype(w.data()), NODE);
  EXPECT_EQ(rec_subtype(w.data()), INTERSET3);
  const std::vector<int32_t*> p = pieces(w);
  ASSERT_EQ(p.size(), 4u);
  // Lines of constant u run along rows 1 and 4, those of constant v along
  // columns 1 and 4.
  const std::array<int, 4> first_row = {1, 4, 1, 1}, first_col = {1, 1, 1, 4};
  const std::array<int, 4> last_row = {1, 4, 4, 4}, last_col = {4, 4, 1, 4};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(rec_listtype(p[k]), POLYL3);
    EXPECT_EQ(rec_subtype(p[k]), PDATA);
    EXPECT_EQ(rgb(p[k]), rgb(s.data()));
    ASSERT_EQ(points_of(p[k]), 9);
    EXPECT_EQ(point_of(p[k], 1), grid_point(s, first_row[k], first_col[k])) << k;
    EXPECT_EQ(point_of(p[k], 9), grid_point(s, last_row[k], last_col[k])) << k;
  }
}

TEST_F(BezierWireframe, SurfaceWithoutAPatchGivesAnEmptyGroup) {
  Words rowless(256, 0);
  init_record(rowless.data(), NODE, SURFACE);
  Words short_rows = bumpy_grid(3, 8);
  for (const Words* s : {&rowless, &short_rows}) {
    Words out(200, 7);
    EXPECT_EQ(bezier_surface_wireframe(s->data(), 2, 2, 8, nullptr, nullptr, out.data(), 200), 1);
    EXPECT_EQ(rec_subtype(out.data()), INTERSET3);
    EXPECT_EQ(rec_datalen(out.data()), 0);
    EXPECT_EQ(out[rec_headlen(out.data())], 7);  // nothing past the header
  }
}

TEST_F(BezierWireframe, LineLimitKeepsFirstLastAndEveryCounterTimesLimitAtTotal) {
  // Ten patches across the rows, one line a patch: 11 candidate lines.
  const Words s = flat_patch(10, 1);
  struct Case {
    int limit;
    bool box_mode;
    std::vector<float> kept_u;  // the lines' u
  } cases[] = {
      {0, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2, false, {0, 5, 10}},
      {20, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {20, true, {0, 2, 4, 6, 8, 10}},  // box mode: limit 6
      {3, false, {0, 4, 8, 10}},
  };
  for (const Case& c : cases) {
    wireframe_settings().wireframe_line_limit = c.limit;
    wireframe_settings().surface_box_mode = c.box_mode ? 9999 : 0;
    Words w = wireframe(s, 1, 0, 1);
    const std::vector<int32_t*> p = pieces(w);
    ASSERT_EQ(p.size(), c.kept_u.size()) << "limit " << c.limit;
    for (std::size_t k = 0; k < p.size(); ++k)
      EXPECT_FLOAT_EQ(point_of(p[k], 1)[1], 3 * c.kept_u[k]) << "limit " << c.limit;
  }
}

TEST_F(BezierWireframe, LoopThroughAVertexOnTheLineCrossesOnce) {
  // The vertex (0.2, 0.5) lies on u = 0.5 with one edge above and one below;
  // the right side is cut at 0.8.
  const Words through = loop2d({0.2f, 0.5f, 0.5f, 0.1f, 0.8f, 0.3f, 0.8f, 0.9f, 0.5f, 0.9f});
  // A tip that only touches the line from above is no crossing.
  const Words tip = loop2d({0.1f, 0.8f, 0.3f, 0.5f, 0.6f, 0.8f});
  // The same vertex in an open polyline: no closing edge.
  const Words open = loop2d({0.2f, 0.5f, 0.5f, 0.1f}, POLYL2);
  struct Case {
    const char* what;
    const Words* loop;
    int direction;
    float parameter;
    std::vector<float> want;
  } cases[] = {
      {"through a vertex", &through, 1, 0.5f, {0.2f, 0.8f}},
      {"touching tip", &tip, 1, 0.5f, {}},
      {"open chain", &open, 1, 0.5f, {0.2f}},
      {"across", &through, 0, 0.8f, {0.3f, 0.9f}},
  };
  for (const Case& c : cases) {
    std::vector<float> got;
    EXPECT_EQ(loop_crossings_at(c.direction, c.parameter, c.loop->data(), &got),
              static_cast<int>(c.want.size()))
        << c.what;
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.want[k], 1e-5) << c.what;
  }
}

TEST_F(BezierWireframe, CrossingsOfATrimSetMergeAscending) {
  const Words set = node_list(INTERSET2, 99,
                              {loop2d({0.6f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.6f, 0.9f}),
                               loop2d({0.1f, 0.1f, 0.4f, 0.1f, 0.4f, 0.9f, 0.1f, 0.9f}),
                               loop2d({0, 0, 1, 0, 1, 0.5f}, POLYL2),
                               loop2d({0.45f, 0.6f, 0.55f, 0.6f, 0.5f, 0.9f})});
  std::vector<float> got;
  trim_crossings_on_iso_line(1, 0.5f, set.data(), &got);
  const std::vector<float> want = {0.1f, 0.4f, 0.6f, 0.9f};  // the polyline and the high loop skipped
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-5);
}

TEST_F(BezierWireframe, TrimLoopCutsTheIsoLines) {
  wireframe_settings().wireframe_show_trims = 0;
  const Words s = flat_patch();  // (v, u) -> (3v, 3u, 0)
  const Words hole = node_list(INTERSET2, 99, {loop2d({0.3f, 0.3f, 0.7f, 0.3f, 0.7f, 0.7f, 0.3f, 0.7f})});
  // Lines at u = 0, 0.5, 1 and v = 0, 0.5, 1: only the middle ones meet the
  // loop, and only their stretch inside it is drawn.
  Words w = wireframe(s, 2, 2, 8, &hole);
  const std::vector<int32_t*> p = pieces(w);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(point_of(p[0], 1)[0], 0.9f, 3e-3);
  EXPECT_FLOAT_EQ(point_of(p[0], 1)[1], 1.5f);
  EXPECT_NEAR(point_of(p[0], points_of(p[0]))[0], 2.1f, 3e-3);
  EXPECT_FLOAT_EQ(point_of(p[1], 1)[0], 1.5f);
  EXPECT_NEAR(point_of(p[1], 1)[1], 0.9f, 3e-3);
  EXPECT_NEAR(point_of(p[1], points_of(p[1]))[1], 2.1f, 3e-3);
  // Crossing, the samples at steps 384, 512 and 640, crossing.
  EXPECT_EQ(points_of(p[0]), 5);

  // With the trims shown the loop comes too, closed and in its colour.
  wireframe_settings().wireframe_show_trims = 1;
  Words shown = hole;
  int32_t* loop = rec_data(shown.data());
  set_rgb(loop, 4, 5, 6);
  Words w2 = wireframe(s, 2, 2, 8, &shown);
  const std::vector<int32_t*> p2 = pieces(w2);
  ASSERT_EQ(p2.size(), 3u);
  EXPECT_EQ(rec_listtype(p2[2]), POLYG3);
  EXPECT_EQ(rgb(p2[2]), rgb(loop));
  EXPECT_NE(rgb(p2[2]), rgb(s.data()));
}

TEST_F(BezierWireframe, TextureCurvesKeepTheirColoursAndFollowTheirSwitch) {
  const Words s = flat_patch();
  Words tex = node_list(TEXTURE_SPACE, 99, {loop2d({0.1f, 0.1f, 0.9f, 0.9f}, POLYL2)});
  set_rgb(rec_data(tex.data()), 7, 8, 9);
  Words w = wireframe(s, 1, 0, 1, nullptr, &tex);
  std::vector<int32_t*> p = pieces(w);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(rgb(p[2]), rgb(rec_data(tex.data())));
  EXPECT_NEAR(point_of(p[2], points_of(p[2]))[0], 2.7f, 1e-5);
  wireframe_settings().wireframe_show_texture_curves = 0;
  Words off = wireframe(s, 1, 0, 1, nullptr, &tex);
  EXPECT_EQ(pieces(off).size(), 2u);
}

TEST_F(BezierWireframe, SmallCapacityAnswersZeroWithWhatFitted) {
  const Words s = bumpy_grid(4, 4);
  const Words full = wireframe(s, 1, 1, 8);
  // Room for the group and two of its four lines.
  const std::size_t line = 12 + 27;
  Words out(99 + 2 * line + 5, 0);
  EXPECT_EQ(bezier_surface_wireframe(s.data(), 1, 1, 8, nullptr, nullptr, out.data(), out.size()), 0);
  EXPECT_EQ(child_records(out.data()).size(), 2u);
  Words exact(full.size(), 0);
  EXPECT_EQ(bezier_surface_wireframe(s.data(), 1, 1, 8, nullptr, nullptr, exact.data(), exact.size()), 1);
  EXPECT_EQ(exact, full);
  // Too small even for the group: nothing written.
  Words tiny(10, -1);
  EXPECT_EQ(bezier_surface_wireframe(s.data(), 1, 1, 8, nullptr, nullptr, tiny.data(), tiny.size()), 0);
  EXPECT_EQ(tiny, Words(10, -1));
}

TEST_F(BezierWireframe, LongIsoLinesGrowTheScratchInsteadOfBeingDropped) {
  // Twelve patches along the rows at 1024 steps: 12,289 points a line, more
  // than the scratch record's first 30,000 words hold.
  const Words s = bumpy_grid(4, 48);
  Words w = wireframe(s, 1, 0, 1024);
  const std::vector<int32_t*> p = pieces(w);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(points_of(p[0]), 12 * 1024 + 1);
  EXPECT_EQ(point_of(p[1], points_of(p[1])), grid_point(s, 4, 48));
  EXPECT_GE(wireframe_settings().curve_scratch_record.size(), 3u * (12 * 1024 + 1));
}

TEST_F(BezierWireframe, LongTrimMappingIsKept) {
  const Words s = flat_patch();
  // A loop of perimeter 2 at steps of 0.0001: about 20,000 points.
  const Words loop = loop2d({0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f});
  std::vector<int32_t> out;
  ASSERT_EQ(uv_polyline_to_surface_curves(s.data(), loop.data(), &out, 0.0001), 1);
  const std::vector<int32_t*> p = child_records(out.data());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(rec_listtype(p[0]), POLYG3);
  EXPECT_GT(points_of(p[0]), 19000);
}

TEST_F(BezierWireframe, PolygonInsideTheDomainMapsToOneClosedCurve) {
  const Words s = bumpy_grid(8, 8);
  const Words loop = loop2d({0.5f, 0.25f, 1.5f, 0.5f, 1.5f, 1.75f});
  std::vector<int32_t> out;
  ASSERT_EQ(uv_polyline_to_surface_curves(s.data(), loop.data(), &out, 0.1), 1);
  const std::vector<int32_t*> p = child_records(out.data());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(rec_listtype(p[0]), POLYG3);
  // A loop starts from its last point (v = 1.5, u = 1.75), closing edge first.
  float want[3];
  eval_surface_point(s.data(), 1.75f, 1.5f, want);
  const std::array<float, 3> first = point_of(p[0], 1);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], want[c], 1e-4);
}

TEST_F(BezierWireframe, SamplingFollowsCrossingsAndStride) {
  // A straight iso-curve of two segments from x = 0 to x = 6.
  Words iso = point_list(BEZ_CURV3, PDATA, 12, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0,
                                                3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0});
  struct Case {
    const char* what;
    std::vector<float> crossings;
    bool with_list;
    std::vector<std::vector<float>> want;  // x of each piece's points
  } cases[] = {
      {"no list", {}, false, {{0, 0.75f, 1.5f, 2.25f, 3, 3.75f, 4.5f, 5.25f, 6}}},
      {"empty list", {}, true, {}},
      {"one stretch", {0.4f, 1.6f}, true, {{1.2f, 1.5f, 2.25f, 3, 3.75f, 4.5f, 4.8f}}},
      {"leading crossing at 0 starts inside", {0, 0.3f}, true, {{0, 0.75f, 0.9f}}},
      {"two short pieces", {0.1f, 0.2f, 1.1f, 1.9f}, true, {{3.3f, 3.75f, 4.5f, 5.25f, 5.7f}}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> group(99, 0);
    init_record(group.data(), NODE, INTERSET3);
    sample_iso_curve_trimmed(iso.data(), 4, 8, 4, c.with_list ? &c.crossings : nullptr, &group);
    const std::vector<int32_t*> p = child_records(group.data());
    ASSERT_EQ(p.size(), c.want.size()) << c.what;
    for (std::size_t k = 0; k < p.size(); ++k) {
      ASSERT_EQ(points_of(p[k]), static_cast<int>(c.want[k].size())) << c.what;
      for (int i = 0; i < points_of(p[k]); ++i)
        EXPECT_NEAR(point_of(p[k], i + 1)[0], c.want[k][static_cast<std::size_t>(i)], 3e-3) << c.what;
    }
  }
}

}  // namespace curves_bezier_wireframe_test
