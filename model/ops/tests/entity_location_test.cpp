#include <gtest/gtest.h>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/entity_location.h"
#include "model/io/entity_names.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_entity_location_test {

namespace {

bool same(const EntityLocation& a, const EntityLocation& b) {
  return a.group == b.group && a.object == b.object && a.sub == b.sub;
}

class EntityLocationTest : public ModelTreeTest {};

TEST_F(EntityLocationTest, ProjectGroupIsNotCounted) {
  add_group("part1");
  const Off g2 = add_group("part2");
  add_polyhd(g2, 2);
  ASSERT_TRUE(model_set_filename("/tmp/model.rv"));  // a Project group first
  int32_t* project = model_buffer + rec_headlen(model_buffer);
  ASSERT_FALSE(group_is_listed(project));
  int32_t* second = rec_end(rec_end(project));
  ASSERT_STREQ(get_record_name(second), "part2");
  EntityLocation loc;
  ASSERT_EQ(entity_locate(second, &loc), 1);
  EXPECT_TRUE(same(loc, {2, 0, 0}));
  EXPECT_EQ(entity_from_location({2, 0, 0}), second);
  EXPECT_EQ(entity_child_index(model_buffer, second), 2);
  EXPECT_EQ(entity_child_index(model_buffer, project), 0);
}

TEST_F(EntityLocationTest, LevelsAndRoot) {
  const Off g = add_group("g");
  add_child(g, MISCDATA, FILE_NAME);  // not a listed object
  add_polyhd(g, 1);
  const Off c = add_curve_set(g, 4);
  add_points(c, POLYL3, 3);
  EntityLocation loc;
  ASSERT_EQ(entity_locate(model_buffer, &loc), 1);
  EXPECT_TRUE(same(loc, {0, 0, 0}));
  ASSERT_EQ(entity_locate(at(c), &loc), 1);
  EXPECT_TRUE(same(loc, {1, 2, 0}));
  int32_t* second_line = get_nth_child(at(c), 2);
  ASSERT_EQ(entity_locate(second_line, &loc), 1);
  EXPECT_TRUE(same(loc, {1, 2, 2}));
  EXPECT_EQ(entity_from_location(loc), second_line);
  EXPECT_EQ(entity_from_location({1, 2, 9}), second_line);  // last child
  EXPECT_EQ(entity_from_location({0, 3, 1}), model_buffer);
  EXPECT_EQ(entity_child_index(at(g), at(c)), 2);
  EXPECT_EQ(entity_child_index(at(c), second_line), 2);

  std::vector<int32_t> outside = header(NODE, GROUP);
  EXPECT_EQ(entity_locate(outside.data(), &loc), 0);
  EXPECT_EQ(entity_child_index(outside.data(), at(c)), 0);
}

TEST_F(EntityLocationTest, DeletedObjectsFallBack) {
  const Off g = add_group("g");
  add_polyhd(g, 1, 0);
  add_polyhd(g, 1, 10);
  add_polyhd(g, 1, 20);
  struct Case {
    int locate;   // 1-based object to locate
    int remove;   // 1-based object to delete
    int expect;   // 1-based object (after the delete) the location resolves to
  };
  for (const Case& k : {Case{1, 2, 1}, Case{2, 2, 2}, Case{3, 3, 2}}) {
    SCOPED_TRACE(k.locate * 10 + k.remove);
    // Fresh copy of the three objects each round.
    while (rec_datalen(model_buffer) > 0) delete_record(model_buffer + rec_headlen(model_buffer), model_buffer);
    const Off gg = add_group("g");
    for (int i = 0; i < 3; ++i) add_polyhd(gg, 1, 10.0f * i);
    EntityLocation loc;
    ASSERT_EQ(entity_locate(get_nth_child(at(gg), k.locate), &loc), 1);
    ASSERT_EQ(delete_record(get_nth_child(at(gg), k.remove), model_buffer), 1);
    EXPECT_EQ(entity_from_location(loc), get_nth_child(at(gg), k.expect));
  }
}

TEST_F(EntityLocationTest, GroupBeyondTheLastAndDifferences) {
  const Off g1 = add_group("a");
  add_polyhd(g1, 1);
  const Off g2 = add_group("b");
  const Off o1 = add_polyhd(g2, 1);
  const Off o2 = add_polyhd(g2, 1, 5);
  add_group("SCENE", SCENE);  // never listed
  EXPECT_EQ(entity_from_location({7, 0, 0}), at(g2));
  EXPECT_EQ(entity_from_location({7, 1, 0}), at(o1));

  EntityLocation d;
  ASSERT_EQ(entity_location_diff(at(o1), at(o2), &d), 1);
  EXPECT_TRUE(same(d, {0, 1, 0}));
  int32_t* out = nullptr;
  ASSERT_EQ(entity_from_location_diff(at(o2), d, &out), 1);
  EXPECT_EQ(out, at(o2));  // nothing after the last object
  ASSERT_EQ(entity_from_location_diff(at(o1), d, &out), 1);
  EXPECT_EQ(out, at(o2));
  std::vector<int32_t> stray = header(NODE, POLYHD);
  EXPECT_EQ(entity_location_diff(at(o1), stray.data(), &d), 0);
  EXPECT_EQ(entity_from_location_diff(stray.data(), d, &out), 0);
}

TEST_F(EntityLocationTest, ListingRules) {
  const Off empty = add_group("empty");
  EXPECT_TRUE(group_is_listed(at(empty)));
  const Off dim = add_group("dim", DIMENSIONING);
  EXPECT_FALSE(group_is_listed(at(dim)));
  const Off misc = add_group("misc");
  add_child(misc, MISCDATA, TEXT_STR);
  EXPECT_TRUE(group_is_listed(at(misc)));  // all MISCDATA, but no Project record
  const Off g = add_group("g");
  const Off p = add_polyhd(g, 1);
  EXPECT_TRUE(object_is_listed(at(p)));
  set_record_word20(at(p), 27);
  EXPECT_FALSE(object_is_listed(at(p)));
  const Off plain = add_child(g, NODE, CURVESET);  // no curve kind
  EXPECT_FALSE(object_is_listed(at(plain)));
  const Off frame = add_points(plain, POLYL3, 2, FRAME);
  EXPECT_FALSE(subobject_is_listed(at(frame)));
  const Off line = add_points(plain, POLYG3, 2);
  EXPECT_TRUE(subobject_is_listed(at(line)));
}

}  // namespace

}  // namespace model_ops_entity_location_test
