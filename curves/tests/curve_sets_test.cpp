#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "curves/curve_sets.h"

namespace curves_curve_sets_test {

Words list_of(int32_t subtype, const std::vector<Words>& kids) {
  return node_list(subtype, get_header_length_for_subtype(subtype), kids);
}

Words curve(std::vector<float> xyz = {0, 0, 0, 1, 0, 0}) {
  return point_list(POLYL3, PDATA, get_header_length_for_subtype(PDATA), xyz);
}

Words file_name() {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(FILE_NAME)), 0);
  init_record(w.data(), LONGTEXT, FILE_NAME);
  return w;
}

// A model in a roomy vector standing in for the model buffer.
class CurveSets : public testing::Test {
 protected:
  void use(const Words& root) {
    words_ = root;
    words_.resize(words_.size() + 4096, 0);
    saved_ = model_buffer;
    saved_capacity_ = model_buffer_capacity;
    model_buffer = words_.data();
    model_buffer_capacity = words_.size();
  }
  void TearDown() override {
    if (!words_.empty()) {
      model_buffer = saved_;
      model_buffer_capacity = saved_capacity_;
    }
  }
  std::vector<int32_t*> kids(int32_t* r) { return child_records(r); }

  Words words_;
  int32_t* saved_ = nullptr;
  std::size_t saved_capacity_ = 0;
};

TEST_F(CurveSets, TypesAndObjectKinds) {
  use(list_of(ROOT, {list_of(GROUP, {list_of(BUILD, {})})}));
  struct Case {
    int asked;
    int32_t subtype, kind;
  };
  const Case cases[] = {{314, DPROJSET, 78}, {305, SECTIONSET, 79}, {316, TMPSET, 31},
                        {312, TMPSET, 31},   {0, TMPSET, 31}};
  for (const Case& c : cases) {
    int32_t* surface = kids(kids(model_buffer)[0]).back();
    int32_t* set = make_curve_set(surface, c.asked);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(rec_listtype(set), NODE);
    EXPECT_EQ(rec_subtype(set), c.subtype);
    EXPECT_EQ(get_record_word20(set), c.kind);
    EXPECT_EQ(curve_set_kind_of(set), c.subtype);
  }
}

TEST_F(CurveSets, Placement) {
  use(list_of(ROOT, {list_of(GROUP, {file_name(), list_of(BUILD, {})})}));
  int32_t* group = kids(model_buffer)[0];
  // No sets yet: after the file name, which stays first.
  ASSERT_NE(make_curve_set(group, 312), nullptr);
  group = kids(model_buffer)[0];
  EXPECT_EQ(rec_subtype(kids(group)[0]), FILE_NAME);
  EXPECT_EQ(rec_subtype(kids(group)[1]), TMPSET);
  // A profile set goes first too (no other profile set yet), after the name.
  ASSERT_NE(make_curve_set(kids(group)[2], 314), nullptr);
  group = kids(model_buffer)[0];
  EXPECT_EQ(rec_subtype(kids(group)[1]), DPROJSET);
  // A section set goes after the last profile set; a general one after the
  // last section set.
  ASSERT_NE(make_curve_set(group, 305), nullptr);
  ASSERT_NE(make_curve_set(group, 312), nullptr);
  group = kids(model_buffer)[0];
  std::vector<int32_t> order;
  for (int32_t* c : kids(group)) order.push_back(rec_subtype(c));
  EXPECT_EQ(order, (std::vector<int32_t>{FILE_NAME, DPROJSET, SECTIONSET, TMPSET, TMPSET, BUILD}));
  EXPECT_EQ(rec_totlen(model_buffer), rec_headlen(model_buffer) + rec_totlen(group));
}

TEST_F(CurveSets, RootGivesNothing) {
  use(list_of(ROOT, {list_of(GROUP, {})}));
  const int32_t before = rec_totlen(model_buffer);
  EXPECT_EQ(make_curve_set(model_buffer, 314), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), before);
  EXPECT_EQ(make_curve_set(nullptr, 314), nullptr);
}

// The model-list shifts asked for: (offset, words).
std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> g_shifts;

TEST_F(CurveSets, NewSetMovesTheListEntriesBehind) {
  use(list_of(ROOT, {list_of(GROUP, {list_of(BUILD, {})})}));
  g_shifts.clear();
  const auto saved = core_hooks().model_list_shift_from;
  core_hooks().model_list_shift_from = [](const int32_t* from, std::ptrdiff_t words) {
    g_shifts.emplace_back(from - model_buffer, words);
  };
  int32_t* set = make_curve_set(kids(model_buffer)[0], 312);
  core_hooks().model_list_shift_from = saved;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(g_shifts, (std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>>{
                          {set - model_buffer, rec_totlen(set)}}));
}

TEST_F(CurveSets, KindOfAndHints) {
  use(list_of(ROOT, {list_of(GROUP, {list_of(DPROJSET, {curve()})}),
                     list_of(GROUP, {list_of(DPROJSET, {}), list_of(SECTIONSET, {curve()})}),
                     list_of(GROUP, {list_of(SPROJSET, {curve()})})}));
  std::vector<int32_t*> g = kids(model_buffer);
  int32_t* c1 = kids(kids(g[0])[0])[0];
  EXPECT_EQ(curve_set_kind_of(c1), DPROJSET);
  EXPECT_EQ(curve_set_kind_of(kids(kids(g[1])[1])[0]), SECTIONSET);
  EXPECT_EQ(curve_set_kind_of(kids(kids(g[2])[0])[0]), SPROJSET);
  EXPECT_EQ(curve_set_kind_of(g[0]), 0);
  EXPECT_EQ(curve_set_kind_of(model_buffer), 0);
  // A copy in a work buffer is in no set.
  Words work(c1, c1 + rec_totlen(c1));
  EXPECT_EQ(curve_set_kind_of(work.data()), 0);
  EXPECT_EQ(group_curve_set_hint(c1), 2);
  EXPECT_EQ(group_curve_set_hint(g[1]), 1);
  EXPECT_EQ(group_curve_set_hint(g[2]), 1);
}

TEST(CurvePlane, OfTheViewKind) {
  const int planes[] = {1, 2, 3, 1, 2, 3};
  for (int v = 0; v < 6; ++v) EXPECT_EQ(view_kind_plane(v), planes[v]) << v;
  for (int v : {-1, 6, 99}) EXPECT_EQ(view_kind_plane(v), 0) << v;
}

TEST(CurveSetKinds, ObjectKindOfTheSubtype) {
  EXPECT_EQ(curve_set_object_kind(SECTIONSET), 79);
  EXPECT_EQ(curve_set_object_kind(DPROJSET), 78);
  EXPECT_EQ(curve_set_object_kind(SPROJSET), 104);
  EXPECT_EQ(curve_set_object_kind(TMPSET), 31);
  EXPECT_EQ(curve_set_object_kind(INTERSET3), 31);
}

TEST(CurvePlane, FromViewOrBox) {
  for (int v : {0, 3}) EXPECT_EQ(curve_plane_of(v, nullptr), 1);
  for (int v : {1, 4}) EXPECT_EQ(curve_plane_of(v, nullptr), 2);
  for (int v : {2, 5, -1}) EXPECT_EQ(curve_plane_of(v, nullptr), 3);
  Words flat_y = curve({0, 2, 0, 1, 2, 5, 3, 2, 1});
  EXPECT_EQ(curve_plane_of(-1, flat_y.data()), 2);
  EXPECT_EQ(curve_plane_of(4, flat_y.data()), 2);
  EXPECT_EQ(curve_plane_of(0, flat_y.data()), 1);
  Words flat_z = curve({0, 0, 7, 1, 2, 7});
  EXPECT_EQ(curve_plane_of(-1, flat_z.data()), 3);
  Words solid = curve({0, 0, 0, 1, 2, 3});
  EXPECT_EQ(curve_plane_of(-1, solid.data()), 1);
}

}  // namespace curves_curve_sets_test
