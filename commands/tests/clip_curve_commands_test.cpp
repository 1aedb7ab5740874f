#include "commands/clip_curve_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/clip_curves.h"
#include "model/ops/tests/box_stl.h"
#include "view/clip_curve_view.h"

namespace commands_clip_curve_commands_test {

namespace {

class ClipCurveCommands : public DocumentCommandTest {
 protected:
  ClipCurveCommands() : DocumentCommandTest("clip_curve_commands_test", {}) {}
  void TearDown() override {
    free_all_clip_curves();
    model_release_meshes();
    DocumentCommandTest::TearDown();
  }
  // A box x 0.5..3.5 (or from..to) opened and shown in the tree, its group
  // current.
  void open_box(float from = 0.5f, float to = 3.5f) {
    const std::filesystem::path p = dir_ / "box.stl";
    box_stl::write_text_stl(p, box_stl::box_triangles({from, 0, 0}, {to, 2, 2}), "box");
    int32_t* current = nullptr;
    ASSERT_TRUE(read_into_model(p, 1, &current));
    current_document()->RebuildModelTree(1, 0, current, 1, 1);
    ASSERT_NE(current_node, nullptr);
  }
  static std::vector<const int32_t*> roots() {
    std::vector<const int32_t*> out;
    rec_for_each_child(model_buffer, [&](const int32_t* c) {
      out.push_back(c);
      return true;
    });
    return out;
  }
};

TEST_F(ClipCurveCommands, SaveClipCurvesKeepsEachPlaneWithItsSuffix) {
  open_box();
  EXPECT_FALSE(menu_command_enabled(handler_, ID_EDIT_SAVE_CLIPDATA));
  ASSERT_EQ(make_clip_curves(&clip_curve_slot(0), 0, 2.0), 1);
  ASSERT_EQ(make_clip_curves(&clip_curve_slot(clip_curve_axis_slot(2, 0)), 2, 0.5), 1);
  EXPECT_TRUE(menu_command_enabled(handler_, ID_EDIT_SAVE_CLIPDATA));
  const std::size_t before = roots().size();
  ASSERT_TRUE(run_menu_command(handler_, ID_EDIT_SAVE_CLIPDATA));
  const std::vector<const int32_t*> after = roots();
  ASSERT_EQ(after.size(), before + 2);
  EXPECT_STREQ(get_record_name(after[before]), "Clip curves");
  EXPECT_STREQ(get_record_name(after[before + 1]), "Clip curves -Z");
  EXPECT_EQ(rec_subtype(after[before + 1]), COLLECTION);
  EXPECT_EQ(undo_name(), "Save Clip Curves");
  EXPECT_TRUE(doc_->IsModified());
  // The slots stay: the view still draws them.
  EXPECT_TRUE(clip_curves_present());
}

TEST_F(ClipCurveCommands, SliceVisibleCutsAcrossXAtTheWholeUnitsInsideTheModel) {
  open_box();
  const std::size_t before = roots().size();
  ASSERT_TRUE(run_menu_command(handler_, ID_SLICE_DIRECT));
  const std::vector<const int32_t*> after = roots();
  ASSERT_EQ(after.size(), before + 1);
  const int32_t* slices = after.back();
  EXPECT_STREQ(get_record_name(slices), "Clip curves");
  std::vector<float> levels;
  rec_for_each_child(slices, [&](const int32_t* set) {
    EXPECT_EQ(rec_subtype(set), INTERSET3);
    const int32_t* line = rec_data(const_cast<int32_t*>(set));
    levels.push_back(word_float(line[rec_headlen(line)]));
    return true;
  });
  EXPECT_EQ(levels, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(undo_name(), "Slice Visible");
}

TEST_F(ClipCurveCommands, OnlyTheMinusZSetGivesOneSuffixedSet) {
  open_box();
  ASSERT_EQ(make_clip_curves(&clip_curve_slot(clip_curve_axis_slot(2, 0)), 2, 1.0), 1);
  const std::size_t before = roots().size();
  ASSERT_TRUE(run_menu_command(handler_, ID_EDIT_SAVE_CLIPDATA));
  const std::vector<const int32_t*> after = roots();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_STREQ(get_record_name(after.back()), "Clip curves -Z");
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), after.back());
}

// A model from x 0 to 200 is cut at the 201 levels 0, 1, ..., 200; its end
// faces lie in the planes at 0 and 200, so sections come from 1 to 199.
TEST_F(ClipCurveCommands, SliceVisibleOfAModelFrom0To200Takes201Levels) {
  open_box(0, 200);
  const std::vector<double> levels = slice_visible_levels(0, 1.0);
  ASSERT_EQ(levels.size(), 201u);
  EXPECT_EQ(levels.front(), 0.0);
  EXPECT_EQ(levels.back(), 200.0);
  ASSERT_TRUE(run_menu_command(handler_, ID_SLICE_DIRECT));
  const int32_t* slices = roots().back();
  EXPECT_STREQ(get_record_name(slices), "Clip curves");
  std::vector<float> cut;
  rec_for_each_child(slices, [&](const int32_t* set) {
    const int32_t* line = rec_data(const_cast<int32_t*>(set));
    cut.push_back(word_float(line[rec_headlen(line)]));
    return true;
  });
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.size(), 199u);
  EXPECT_EQ(cut.front(), 1.0f);
  EXPECT_EQ(cut.back(), 199.0f);
}

}  // namespace

}  // namespace commands_clip_curve_commands_test
