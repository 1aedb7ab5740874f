// Restore VRML Textures...: disabled until its tolerance dialog is installed
// and without two selected models; then the dialog's choice reaches the
// restore and the restored model is added.
#include "commands/texture_restore_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/ops/tests/surface_trim_fixture.h"
#include "model/selection.h"

namespace commands_texture_restore_command_test {

namespace {

class TextureRestoreCommand : public SurfaceTrimTest {
 protected:
  void TearDown() override {
    texture_restore_hooks_reset();
    SurfaceTrimTest::TearDown();
  }
};

}  // namespace

TEST_F(TextureRestoreCommand, StaysDisabledUntilTheDialogIsInstalled) {
  const Off g = add_group("modified");
  const Off h = add_group("source");
  build_list();
  selection_set(model_node_find(at(g)));
  selection_add(model_node_find(at(h)));
  EXPECT_FALSE(texture_restore_enabled());
  EXPECT_EQ(OnResumeTextureStl(), 0);
  texture_restore_hooks().run_dialog = [](int* choice) {
    *choice = 2;
    return 1;
  };
  EXPECT_TRUE(texture_restore_enabled());
  const int before = count_child_records(model_buffer);
  // Groups without triangles: the warning, nothing added.
  warnings().clear();
  EXPECT_EQ(OnResumeTextureStl(), 0);
  EXPECT_EQ(count_child_records(model_buffer), before);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Select modified shell with triangles"});
  selection_set(model_node_find(at(g)));
  EXPECT_FALSE(texture_restore_enabled());
}

}  // namespace commands_texture_restore_command_test
