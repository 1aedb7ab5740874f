#include "commands/texture_delete_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/macros.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"

namespace commands_texture_delete_command_test {

using namespace texture_fixtures;

namespace {

class DeleteTextures : public TextureModelTest {
 protected:
  static std::vector<ModelNode*> surfaces_with(const std::vector<int>& areas) {
    return surfaces_with_areas(areas);
  }
  static int areas_of(ModelNode* n) { return entity_texture_box(model_node_entity(n)); }
  static int area_nodes() {
    int count = 0;
    for (ModelNode* n = model_list_head; n; n = n->next)
      if (entity_is_texture_box(model_node_entity(n))) ++count;
    return count;
  }
};

}  // namespace

TEST_F(DeleteTextures, TheSelectedSurfacesLoseTheirAreasAndTheirItems) {
  std::vector<ModelNode*> s = surfaces_with({2, 0, 3});
  select_nodes(s);
  ASSERT_TRUE(textures_delete_enabled());
  ASSERT_EQ(area_nodes(), 5);
  OnTexturesDelete();
  EXPECT_TRUE(warnings().empty());
  // The nodes behind the deleted lists still stand on their surfaces.
  for (ModelNode* n = model_list_head; n; n = n->next) ASSERT_NE(model_node_entity(n), nullptr);
  EXPECT_EQ(area_nodes(), 0);
  for (ModelNode* n = model_list_head; n; n = n->next) {
    if (n->name && n->name[0] == 'S') {
      EXPECT_EQ(areas_of(n), 0) << n->name;
    }
  }
}

TEST_F(DeleteTextures, OneSurfaceSelectedLosesItsAreas) {
  std::vector<ModelNode*> s = surfaces_with({2, 1});
  select_nodes({s[0]});
  OnTexturesDelete();
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(area_nodes(), 1);
}

TEST_F(DeleteTextures, TheModelSelectedLosesEveryArea) {
  surfaces_with({1, 2});
  select_nodes({model_list_head});
  OnTexturesDelete();
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(area_nodes(), 0);
}

TEST_F(DeleteTextures, DisabledWhileAMacroIsRecordedOrWithoutANode) {
  std::vector<ModelNode*> s = surfaces_with({1});
  select_nodes({});
  EXPECT_FALSE(textures_delete_enabled());
  select_nodes(s);
  macro_recording = 1;
  EXPECT_FALSE(textures_delete_enabled());
  macro_recording = 0;
  EXPECT_TRUE(textures_delete_enabled());
}

TEST_F(DeleteTextures, DisabledForASingleTriangleModel) {
  surfaces_with({1});
  // The group made a triangle model (kind 1: a mesh without errors).
  ModelNode* group = model_list_head->next;
  ASSERT_NE(group, nullptr);
  set_record_word20(model_node_entity(group), 1);
  select_nodes({group});
  EXPECT_FALSE(textures_delete_enabled());
  OnTexturesDelete();
  EXPECT_EQ(area_nodes(), 1);
  // With a second node selected the triangle model no longer stands alone.
  select_nodes({group, model_list_head->next->next});
  EXPECT_TRUE(textures_delete_enabled());
}

}  // namespace commands_texture_delete_command_test
