#include "app/model_tree_build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/tests/model_tree_fixture.h"

namespace {

struct Item {
  void* parent;
  TreeItemSpec spec;
};

class RecordingSink : public ModelTreeSink {
 public:
  std::vector<Item> items;
  int progress_begins = 0, progress_ends = 0;
  std::string title;
  void* AddItem(void* parent, const TreeItemSpec& spec) override {
    items.push_back({parent, spec});
    return reinterpret_cast<void*>(items.size());  // 1-based handle
  }
  void ProgressBegin(const std::string& t) override {
    ++progress_begins;
    title = t;
  }
  void ProgressEnd() override { ++progress_ends; }
};

class ModelTreeBuildTest : public ModelTreeTest {};

TEST_F(ModelTreeBuildTest, OnlyRootGivesOneAllItemWithIcon9) {
  RecordingSink sink;
  EXPECT_EQ(build_model_tree(sink), 1);
  ASSERT_EQ(sink.items.size(), 1u);
  EXPECT_EQ(sink.items[0].parent, nullptr);
  EXPECT_EQ(sink.items[0].spec.text, "All");
  EXPECT_EQ(sink.items[0].spec.icon, 9);
  EXPECT_EQ(sink.progress_begins, 0);
  ASSERT_NE(model_list_head, nullptr);
  EXPECT_EQ(model_list_head->tree_kind, 4);
  EXPECT_EQ(model_list_head->tree_item, reinterpret_cast<void*>(1));
  EXPECT_EQ(model_node_entity(model_list_head), model_buffer);
}

TEST_F(ModelTreeBuildTest, GroupsAreNumberedAndObjectsHangUnderThem) {
  const Off g = add_group("block");
  add_polyhd(g, 2, 0, "mesh");
  add_group("second");
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  ASSERT_GE(sink.items.size(), 3u);
  EXPECT_EQ(sink.items[1].spec.text, "1. block");
  EXPECT_EQ(sink.items[1].parent, reinterpret_cast<void*>(1));
  EXPECT_EQ(sink.items[2].spec.level, 2);
  EXPECT_EQ(sink.items[2].parent, reinterpret_cast<void*>(2));
  EXPECT_EQ(sink.items.back().spec.text, "2. second");
  // The list holds one node per item, in item order.
  EXPECT_EQ(model_list_count(), sink.items.size());
}

TEST_F(ModelTreeBuildTest, ContourIsLabelledByItsHeight) {
  struct Case {
    float z;
    const char* text;
  };
  for (const Case& c : {Case{12.5f, "Z=12.500"}, Case{-0.25f, "Z=-0.250"}, Case{2e30f, "Z=Infinity"}}) {
    model_list_reset();
    const Off g = add_group("slices");
    const Off obj = add_child(g, NODE, CURVESET);
    set_record_word20(at(obj), 48);
    std::vector<int32_t> r = header(POLYL3, PDATA);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : {0.0f, 0.0f, c.z, 1.0f, 0.0f, c.z}) r.push_back(float_word(v));
    r[W_DATALEN] = 6;
    lastinsert(at(obj), model_buffer, r.data());
    EXPECT_EQ(tree_object_text(at(obj), 1), c.text);
    core_memory_reset();
    model_init();
    model_block_init();
  }
}

TEST_F(ModelTreeBuildTest, ProgressFromAThousandObjectsOrHundredThousandTriangles) {
  struct Case {
    int objects, triangles;
    bool shows;
  } cases[] = {{999, 99999, false}, {1000, 0, true}, {0, 100000, true}, {999, 0, false}, {0, 99999, false}};
  for (const Case& c : cases)
    EXPECT_EQ(tree_build_shows_progress(c.objects, c.triangles), c.shows) << c.objects << " " << c.triangles;
}

TEST_F(ModelTreeBuildTest, ABuildOfAThousandMeshObjectsShowsRendering) {
  const Off g = add_group("many");
  for (int i = 0; i < 999; ++i) add_polyhd(g, 1);
  {
    RecordingSink sink;
    ASSERT_EQ(build_model_tree(sink), 1);
    EXPECT_EQ(sink.progress_begins, 0);
  }
  model_list_reset();
  add_polyhd(g, 1);
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  EXPECT_EQ(sink.progress_begins, 1);
  EXPECT_EQ(sink.progress_ends, 1);
  EXPECT_EQ(sink.title, "Rendering");
}

TEST_F(ModelTreeBuildTest, IconsFollowVisibility) {
  const Off g = add_group("g");
  const Off o = add_polyhd(g, 1);
  const int shown = tree_icon_number(1, at(o));
  const int hidden = tree_icon_number(0, at(o));
  EXPECT_NE(shown, hidden);
  EXPECT_EQ(tree_icon_number(1, model_buffer), 9);
  EXPECT_EQ(tree_icon_number(0, model_buffer), 9);
}

}  // namespace
