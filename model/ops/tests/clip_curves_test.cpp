#include "model/ops/clip_curves.h"

#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/io/object_triangles.h"
#include "model/model_list.h"
#include "model/ops/tests/box_stl.h"
#include "model/ops/tests/model_file_fixture.h"

namespace model_ops_clip_curves_test {

namespace {

using box_stl::box_triangles;
using box_stl::Corner;
using box_stl::Triangle;

// A POLYHD facet set of the triangles.
std::vector<int32_t> facet_set(const std::vector<Triangle>& tris) {
  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
  init_record(set.data(), NODE, POLYHD);
  for (const Triangle& t : tris) {
    std::vector<int32_t> f(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
    init_record(f.data(), POLYG3, PDATA);
    for (const Corner& p : t)
      for (float v : p) f.push_back(float_word(v));
    f[W_DATALEN] = 9;
    set.insert(set.end(), f.begin(), f.end());
    set[W_DATALEN] += static_cast<int32_t>(f.size());
  }
  return set;
}

struct Segment {
  float x0, y0, x1, y1;
};

std::vector<Segment> segments_of(const std::vector<float>& s) {
  std::vector<Segment> out;
  for (std::size_t k = 0; k + 4 <= s.size(); k += 4) out.push_back({s[k], s[k + 1], s[k + 2], s[k + 3]});
  return out;
}

// The INTERSET3 lists of a clip-curve record, each as its lines' points.
std::vector<std::vector<std::array<float, 6>>> sets_of(const ClipCurves& rec) {
  std::vector<std::vector<std::array<float, 6>>> out;
  if (rec.empty()) return out;
  EXPECT_EQ(rec_subtype(rec.data()), COLLECTION);
  EXPECT_EQ(static_cast<std::size_t>(rec_totlen(rec.data())), rec.size());
  rec_for_each_child(rec.data(), [&](const int32_t* set) {
    EXPECT_EQ(rec_subtype(set), INTERSET3);
    out.emplace_back();
    rec_for_each_child(set, [&](const int32_t* l) {
      EXPECT_EQ(rec_listtype(l), POLYL3);
      EXPECT_EQ(rec_datalen(l), 6);
      std::array<float, 6> p{};
      for (std::size_t i = 0; i < 6; ++i) p[i] = word_float(l[rec_headlen(l) + static_cast<int>(i)]);
      out.back().push_back(p);
      return true;
    });
    return true;
  });
  return out;
}

class ClipCurvesTest : public ModelFileTest {
 protected:
  ClipCurvesTest() : ModelFileTest("clip_curves_test", {}) {}
  void TearDown() override {
    model_release_meshes();
    model_list_free();
    ModelFileTest::TearDown();
  }

  // The triangles as a binary-free text STL model opened into the model.
  void open(const std::vector<Triangle>& tris, const std::string& name = "part") {
    const std::filesystem::path p = dir_ / (name + ".stl");
    box_stl::write_text_stl(p, tris, name);
    ASSERT_TRUE(read_into_model(p, model_is_empty() ? 1 : 0));
  }
};

// ---- One mesh --------------------------------------------------------------------------

TEST(SectionSegments, CornersOnTheLevelAndPiecesInLine) {
  const struct {
    const char* what;
    std::vector<Triangle> tris;
    float level;
    std::vector<Segment> want;
  } cases[] = {
      {"wholly above", box_triangles({0, 0, 1}, {1, 1, 2}), 0.5f, {}},
      {"wholly below", box_triangles({0, 0, 1}, {1, 1, 2}), 3.0f, {}},
      {"a corner on the level, the rest above", {{{{0, 0, 1}, {1, 0, 2}, {0, 1, 2}}}}, 1.0f, {}},
      {"a face lying in the plane", {{{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}}}, 1.0f, {}},
      {"a corner on the level, the others on both sides",
       {{{{0, 0, 0}, {2, 0, 1}, {0, 0, 2}}}},
       1.0f,
       {{0, 0, 2, 0}}},
      // A wall of two triangles: its two pieces become one segment.
      {"two triangles along one line",
       {{{{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}}, {{{0, 0, 0}, {2, 0, 2}, {0, 0, 2}}}},
       1.0f,
       {{0, 0, 2, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> set = facet_set(c.tris);
    const std::vector<Segment> got = segments_of(section_segments(set.data(), 2, c.level));
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Either direction.
      const Segment& g = got[i];
      const Segment& w = c.want[i];
      const bool fwd = g.x0 == w.x0 && g.y0 == w.y0 && g.x1 == w.x1 && g.y1 == w.y1;
      const bool back = g.x0 == w.x1 && g.y0 == w.y1 && g.x1 == w.x0 && g.y1 == w.y0;
      EXPECT_TRUE(fwd || back) << c.what << ": " << g.x0 << "," << g.y0 << " " << g.x1 << "," << g.y1;
    }
  }
}

TEST(SectionSegments, UnitCubeThroughItsMiddleIsASquareOfFour) {
  std::vector<int32_t> set = facet_set(box_triangles({0, 0, 0}, {1, 1, 1}));
  const std::vector<Segment> got = segments_of(section_segments(set.data(), 2, 0.5));
  ASSERT_EQ(got.size(), 4u);
  double length = 0;
  for (const Segment& s : got) {
    length += std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    for (float v : {s.x0, s.y0, s.x1, s.y1}) EXPECT_TRUE(v == 0.0f || v == 1.0f);
  }
  EXPECT_DOUBLE_EQ(length, 4.0);
}

TEST(SectionSegments, AxisXGivesZAndY) {
  // A box x 0..10, y 0..2, z 0..4 cut at x 5: the 2D points are (z, y).
  std::vector<int32_t> set = facet_set(box_triangles({0, 0, 0}, {10, 2, 4}));
  const std::vector<Segment> got = segments_of(section_segments(set.data(), 0, 5.0));
  ASSERT_EQ(got.size(), 4u);
  for (const Segment& s : got)
    for (const auto& [a, b] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}}) {
      EXPECT_TRUE(a == 0.0f || a == 4.0f) << a;
      EXPECT_TRUE(b == 0.0f || b == 2.0f) << b;
    }
}

TEST(SectionSegments, SliceMeshAtWritesTwoPointListsIntoTheBuffer) {
  std::vector<int32_t> set = facet_set(box_triangles({0, 0, 0}, {1, 1, 1}));
  RecordBuffer out;
  ASSERT_NE(buffer_append_new_record(&out, NODE, INTERSET2, nullptr), nullptr);
  ASSERT_EQ(slice_mesh_at(set.data(), 2, 0.5, &out), 1);
  int lines = 0;
  rec_for_each_child(out.root, [&](const int32_t* l) {
    EXPECT_EQ(rec_listtype(l), POLYL2);
    EXPECT_EQ(rec_subtype(l), PDATA);
    EXPECT_EQ(rec_datalen(l), 4);
    ++lines;
    return true;
  });
  EXPECT_EQ(lines, 4);
  // Another kind of record gives nothing.
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(group.data(), NODE, GROUP);
  EXPECT_EQ(slice_mesh_at(group.data(), 2, 0.5, &out), 1);
  EXPECT_EQ(buffer_used_words(&out), static_cast<std::size_t>(rec_totlen(out.root)));
  free_record_buffer(&out);
}

// ---- The visible models ----------------------------------------------------------------

TEST_F(ClipCurvesTest, WithoutVisibleMeshTheRecordStaysEmpty) {
  ClipCurves rec{1, 2, 3};
  EXPECT_EQ(make_clip_curves(&rec, 2, 0.5), 1);
  EXPECT_TRUE(rec.empty());
  open(box_triangles({0, 0, 0}, {1, 1, 1}));
  ASSERT_EQ(make_clip_curves(&rec, 2, 0.5), 1);
  EXPECT_FALSE(rec.empty());
  // Hidden, it is not cut.
  rec_for_each_child(model_buffer, [](int32_t* group) {
    entity_set_draw_flags(group, DRAW_VISIBLE, 0);
    return true;
  });
  ASSERT_EQ(make_clip_curves(&rec, 2, 0.5), 1);
  EXPECT_TRUE(rec.empty());
}

TEST_F(ClipCurvesTest, CubeOfSideTenCutAtXFiveGivesFourLinesAtFive) {
  open(box_triangles({0, 0, 0}, {10, 10, 10}));
  ClipCurves rec;
  ASSERT_EQ(make_clip_curves(&rec, 0, 5.0), 1);
  const auto sets = sets_of(rec);
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].size(), 4u);
  double length = 0;
  for (const auto& p : sets[0]) {
    EXPECT_EQ(p[0], 5.0f);
    EXPECT_EQ(p[3], 5.0f);
    length += std::hypot(p[4] - p[1], p[5] - p[2]);
  }
  EXPECT_DOUBLE_EQ(length, 40.0);
  EXPECT_DOUBLE_EQ(clip_curves_length(rec), 40.0);
  EXPECT_EQ(clip_curves_segment_count(rec), 4u);
  free_clip_curves(&rec);
  EXPECT_TRUE(rec.empty());
}

TEST_F(ClipCurvesTest, AxisYPutsTheLevelBackIntoY) {
  open(box_triangles({0, 0, 0}, {2, 4, 6}));
  ClipCurves rec;
  ASSERT_EQ(make_clip_curves(&rec, 1, 1.0), 1);
  const auto sets = sets_of(rec);
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].size(), 4u);
  for (const auto& p : sets[0]) {
    EXPECT_EQ(p[1], 1.0f);
    EXPECT_EQ(p[4], 1.0f);
    for (float x : {p[0], p[3]}) EXPECT_TRUE(x == 0.0f || x == 2.0f);
    for (float z : {p[2], p[5]}) EXPECT_TRUE(z == 0.0f || z == 6.0f);
  }
}

TEST_F(ClipCurvesTest, SliceVisibleCutsTheLevelsInsideTheModels) {
  const struct {
    Corner lo, hi;
    int axis;
    double step;
    std::vector<float> levels;
  } cases[] = {
      {{0.5f, 0, 0}, {3.5f, 1, 1}, 0, 1.0, {1, 2, 3}},
      // Far above 0..200: cut all the same.
      {{0, 0, 500}, {1, 1, 600}, 2, 25.0, {525, 550, 575}},
      {{-7, -3, 0}, {-1, 3, 1}, 1, 2.0, {-2, 0, 2}},
  };
  for (const auto& c : cases) {
    model_release_meshes();
    model_list_free();
    model_block_init();
    open(box_triangles(c.lo, c.hi));
    ClipCurves rec;
    ASSERT_EQ(slice_visible(&rec, c.axis, c.step), 1);
    const auto sets = sets_of(rec);
    ASSERT_EQ(sets.size(), c.levels.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
      ASSERT_EQ(sets[i].size(), 4u);
      for (const auto& p : sets[i]) {
        EXPECT_EQ(p[static_cast<std::size_t>(c.axis)], c.levels[i]);
        EXPECT_EQ(p[3 + static_cast<std::size_t>(c.axis)], c.levels[i]);
      }
    }
  }
  ClipCurves rec;
  EXPECT_EQ(slice_visible(&rec, 0, 0.0), 0);
  EXPECT_EQ(slice_visible(&rec, 0, -1.0), 0);
}

TEST_F(ClipCurvesTest, EachCutModelHasItsOwnList) {
  open(box_triangles({0, 0, 0}, {1, 1, 1}), "a");
  open(box_triangles({5, 0, 0}, {6, 2, 2}), "b");
  ClipCurves rec;
  ASSERT_EQ(make_clip_curves(&rec, 2, 0.5), 1);
  const auto sets = sets_of(rec);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_DOUBLE_EQ(clip_curves_length(rec), 4.0 + 6.0);
}

TEST_F(ClipCurvesTest, SavedCopyIsNamedWithItsSuffix) {
  open(box_triangles({0, 0, 0}, {1, 1, 1}));
  ClipCurves rec;
  ASSERT_EQ(make_clip_curves(&rec, 2, 0.5), 1);
  const int before = rec_datalen(model_buffer);
  int32_t* plain = add_clip_curves_to_model(rec, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(get_record_name(plain), "Clip curves");
  int32_t* minus_z = add_clip_curves_to_model(rec, "-Z");
  ASSERT_NE(minus_z, nullptr);
  EXPECT_STREQ(get_record_name(minus_z), "Clip curves -Z");
  EXPECT_EQ(get_last_child(model_buffer), minus_z);
  EXPECT_EQ(rec_datalen(model_buffer), before + 2 * static_cast<int32_t>(rec.size()));
  EXPECT_EQ(add_clip_curves_to_model(ClipCurves{}, nullptr), nullptr);
}

TEST_F(ClipCurvesTest, TheTreesTrianglesCutAsAScanOfAllOfThem) {
  // logo.stl's object cut from its mesh's tree and its triangles as one
  // facet set scanned whole: the same segments at every level.
  const char* d = std::getenv("RV_TEST_DATA");
  const std::filesystem::path logo =
      std::filesystem::path(d ? d : "../shared/data") / "openscad" / "logo.stl";
  ASSERT_TRUE(read_into_model(logo, 1));
  int32_t* object = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    rec_for_each_child(g, [&](int32_t* o) {
      if (!object && rec_subtype(o) == ICSURF) object = o;
      return true;
    });
    return true;
  });
  ASSERT_NE(object, nullptr);
  // The object's box, measured and kept by the first cut.
  float box[6];
  ASSERT_TRUE(visible_section_box(box));
  std::vector<Triangle> tris;
  ASSERT_EQ(for_each_object_triangle(
                object,
                [](const ObjectTriangle& t, void* user) {
                  Triangle f;
                  for (std::size_t k = 0; k < 3; ++k)
                    for (std::size_t i = 0; i < 3; ++i) f[k][i] = static_cast<float>(t.corner[k][i]);
                  static_cast<std::vector<Triangle>*>(user)->push_back(f);
                },
                &tris),
            1);
  std::vector<int32_t> set = facet_set(tris);
  for (int axis = 0; axis < 3; ++axis) {
    const auto a = static_cast<std::size_t>(axis);
    std::size_t cut = 0;
    for (int i = 1; i < 40; ++i) {
      const double level = box[a] + (box[a + 3] - box[a]) * i / 40.0;
      const std::vector<float> from_tree = section_segments(object, axis, level);
      EXPECT_EQ(from_tree, section_segments(set.data(), axis, level)) << "axis " << axis << " level " << level;
      cut += from_tree.empty() ? 0 : 1;
    }
    EXPECT_EQ(cut, 39u) << axis;
  }
}

TEST_F(ClipCurvesTest, LevelsAreTheSameForAnyNumberOfThreads) {
  const char* d = std::getenv("RV_TEST_DATA");
  const std::filesystem::path logo =
      std::filesystem::path(d ? d : "../shared/data") / "openscad" / "logo.stl";
  ASSERT_TRUE(read_into_model(logo, 1));
  float box[6];
  ASSERT_TRUE(visible_section_box(box));
  std::vector<double> levels;
  for (int i = 0; i < 150; ++i) levels.push_back(box[2] + (box[5] - box[2]) * (i + 0.5) / 150);
  std::vector<ClipCurves> one;
  {
    tbb::global_control only(tbb::global_control::max_allowed_parallelism, 1);
    one = clip_curves_at_levels(2, levels);
  }
  const std::vector<ClipCurves> all = clip_curves_at_levels(2, levels);
  ASSERT_EQ(one.size(), all.size());
  std::size_t cut = 0;
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i], all[i]) << "level " << i;
    cut += one[i].empty() ? 0 : 1;
  }
  EXPECT_EQ(cut, levels.size());
}

}  // namespace

}  // namespace model_ops_clip_curves_test
