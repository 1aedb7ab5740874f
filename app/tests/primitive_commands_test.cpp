#include "app/primitive_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "app/command_ids.h"
#include "app/undo_history.h"
#include "model/io/undo_snapshots.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "transform/transform_state.h"
#include "core/edition.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "model/io/stl_records.h"
#include "model/ops/model_init.h"
#include "model/ops/support_ops.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/tests/transform_fixture.h"
#include "transform/transform_values.h"

namespace app_primitive_commands_test {

namespace {

int g_runs = 0;

class PrimitiveCommands : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    model_init();
    set_primitives_dir(RV_PRIMITIVES_DIR);
    primitive_params_reset();
    g_runs = 0;
  }
  void TearDown() override {
    set_support_primitive_maker(nullptr);
    primitive_services_reset();
    primitive_dialog_hooks_reset();
    primitive_params_reset();
    transform_values_reset();
    edition_reset();
    set_primitives_dir(nullptr);
    TransformModelTest::TearDown();
  }
};

}  // namespace

TEST_F(PrimitiveCommands, SupportBoxComesFromTheStoredBlockWhichIsPutBack) {
  install_primitive_services();
  volume_support_values() = VolumeSupportValues{};
  ASSERT_EQ(volume_support_primitive(1, 10, 10, 1, 3, 4, 25), 1);
  int32_t* shell = last_primitive_shell();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(get_record_word20(shell), 58);  // a faceted box
  std::array<float, 6> b{};
  set_bbox_force_recompute(1);
  get_record_bbox3d(shell, b.data(), 0);
  set_bbox_force_recompute(0);
  const std::array<float, 6> want = {-2, -1, 10, 8, 9, 26};  // 10 x 10 x 16 about (3, 4, 18)
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(b[k], want[k], 1e-3) << k;
  BoxParams now;
  get_box_params(&now);
  EXPECT_EQ(now.x_length, 2.0);
  EXPECT_EQ(now.z, 0.0);
}

TEST_F(PrimitiveCommands, CommandsSetTheTypeAndOpenTheDialog) {
  EXPECT_FALSE(primitive_commands_enabled());  // no dialog
  primitive_dialog_hooks().run = [] { return ++g_runs, 1; };
  g_edition.edition = 1;
  EXPECT_EQ(run_primitive_command(ID_MARRANT_CONE), 0);  // not in this edition
  g_edition.edition = 2;
  g_edition.mvp_flag = 1;
  EXPECT_EQ(run_primitive_command(ID_MARRANT_CONE), 1);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(get_primitive_type(), kPrimitiveCone);
  EXPECT_EQ(get_primitive_faceted(), 1);  // the built edition facets
  g_edition.mvp_flag = 0;
  set_primitive_faceted(0);
  EXPECT_EQ(run_primitive_command(ID_MARRANT_TORUS), 1);
  EXPECT_EQ(get_primitive_type(), kPrimitiveTorus);
  EXPECT_EQ(get_primitive_faceted(), 0);
  // In Large-STL mode only Yes to leaving it goes on.
  static int answer;
  shell_services().msg_box_yes_no_cancel = [](const char*) { return answer; };
  large_stl_read = 1;
  answer = 2;
  EXPECT_EQ(run_primitive_command(ID_MARRANT_BOX), 0);
  EXPECT_EQ(g_runs, 2);
  EXPECT_EQ(large_stl_read, 1);
  answer = 1;
  EXPECT_EQ(run_primitive_command(ID_MARRANT_BOX), 1);
  EXPECT_EQ(g_runs, 3);
  EXPECT_EQ(large_stl_read, 0);
  EXPECT_EQ(get_primitive_type(), kPrimitiveBox);
  shell_services_reset();
}

TEST_F(PrimitiveCommands, TheFirstPrimitiveFitsAllPanesALaterOneTheCurrentNode) {
  static int all;
  static ModelNode* fitted;
  all = 0;
  fitted = nullptr;
  primitive_fit_hooks().fit_all_panes = [] { ++all; };
  primitive_fit_hooks().fit_node = [](ModelNode* n) { fitted = n; };
  current_node = nullptr;
  const std::vector<Off> cubes = part_of_cubes({0});
  current_node = nullptr;
  add_primitive_to_model(at(cubes[0]));
  EXPECT_EQ(all, 1);
  EXPECT_EQ(fitted, nullptr);
  select_only(cubes[0]);
  add_primitive_to_model(at(cubes[0]));
  EXPECT_EQ(all, 1);
  EXPECT_EQ(fitted, node_of(cubes[0]));
  EXPECT_EQ(adding_objects(), 0);
  primitive_fit_hooks_reset();
}

TEST_F(PrimitiveCommands, PlacementLoopsAndAnEmptyModelRecordNoPrimitiveStep) {
  const std::filesystem::path tmp = std::filesystem::path(testing::TempDir()) / "primitive_steps";
  std::filesystem::create_directories(tmp);
  undo_snapshots_reset();
  ASSERT_TRUE(temp_dir_set(tmp));
  undo_history().Init();
  const auto steps = [] { return undo_history().count(); };
  struct Case {
    const char* what;
    int PlacementFlags::*flag;
  } cases[] = {{"volume support", &PlacementFlags::volume_support},
               {"drain hole", &PlacementFlags::drain_scale},
               {"pin", &PlacementFlags::pin_scale},
               {"connector pin", &PlacementFlags::connector_pin}};
  record_create_primitive_step();
  EXPECT_EQ(steps(), 0) << "empty model";
  part_of_cubes({0});
  for (const Case& c : cases) {
    placement_flags() = PlacementFlags{};
    placement_flags().*c.flag = 1;
    record_create_primitive_step();
    EXPECT_EQ(steps(), 0) << c.what;
  }
  placement_flags() = PlacementFlags{};
  record_create_primitive_step();
  EXPECT_EQ(steps(), 1);
  std::string name;
  ASSERT_EQ(undo_history().UndoName(&name), 1);
  EXPECT_EQ(name, "Create Primitive");
  undo_history().ClearAll();
  undo_snapshots_reset();
  std::filesystem::remove_all(tmp);
}

}  // namespace app_primitive_commands_test
