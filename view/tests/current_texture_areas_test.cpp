// The current surface's texture areas: counted, added and deleted through
// the current node, which may stand on the surface or on one of its areas.
#include <gtest/gtest.h>

#include <vector>

#include "core/header_fields.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/selection.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_records.h"
#include "view/current_texture_areas.h"
#include "view/display_values.h"

namespace view_current_texture_areas_test {

using namespace texture_fixtures;

class CurrentTextureAreas : public TextureModelTest {
 protected:
  void SetUp() override {
    TextureModelTest::SetUp();
    model_with({surface(5, 7), texture_space({area(0, 0, 1, 1)}), surface(5, 7)});
    objects_ = link_model_nodes();
  }
  std::vector<ModelNode*> objects_;
};

TEST_F(CurrentTextureAreas, CountedFromTheSurfaceOrItsArea) {
  current_node = nullptr;
  EXPECT_EQ(count_current_texture_areas(), -1);
  EXPECT_EQ(get_current_texture_area(0), nullptr);
  EXPECT_EQ(add_current_texture_area(), 0);
  current_node = model_list_head->next;  // the group
  EXPECT_EQ(count_current_texture_areas(), -1);
  current_node = objects_[1];
  EXPECT_EQ(count_current_texture_areas(), 0);
  current_node = objects_[0]->next;  // the area
  EXPECT_EQ(count_current_texture_areas(), 1);
  EXPECT_EQ(get_current_texture_area(0), model_node_entity(current_node));
}

TEST_F(CurrentTextureAreas, AddedAndDeletedWithTheirNodes) {
  current_node = objects_[0]->next;
  ASSERT_EQ(add_current_texture_area(), 1);
  EXPECT_EQ(count_current_texture_areas(), 2);
  EXPECT_EQ(model_node_entity(objects_[0]->next->next), get_current_texture_area(1));
  // The second surface's node still stands on it.
  EXPECT_EQ(rec_subtype(model_node_entity(objects_[1])), SURFACE);
  ASSERT_EQ(delete_current_texture_area(0), 1);  // the current area's own node
  EXPECT_EQ(current_node, objects_[0]);
  ASSERT_EQ(delete_current_texture_area(0), 1);
  EXPECT_EQ(count_current_texture_areas(), 0);
  EXPECT_FALSE(has_texture_list(model_node_entity(objects_[0])));
  EXPECT_EQ(delete_current_texture_area(0), 0);
  EXPECT_EQ(objects_[0]->next, objects_[1]);
  // The markers' flag is the frames' display value.
  EXPECT_EQ(texture_markers_shown, 1);
  texture_markers_shown = 0;
  EXPECT_EQ(display_values().show_texture_arrows, 0);
  display_values() = DisplayValues{};
  EXPECT_EQ(texture_markers_shown, 1);
  EXPECT_EQ(get_view_document_path(), "");
}

}  // namespace view_current_texture_areas_test
