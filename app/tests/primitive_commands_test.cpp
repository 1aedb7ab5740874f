#include "app/primitive_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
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
#include "mesh/mesh_ops.h"
#include "model/io/stl_records.h"
#include "model/ops/model_init.h"
#include "model/ops/support_ops.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/tests/transform_fixture.h"
#include "transform/transform_values.h"
#include "view/scene.h"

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

// The five pane cameras' targets.
std::array<std::array<double, 3>, 5> pane_targets() {
  std::array<std::array<double, 3>, 5> out{};
  for (int p = 0; p < 5; ++p) out[p] = view_panes().camera[p].target;
  return out;
}
constexpr std::array<double, 3> kAway = {1e4, 1e4, 1e4};
void move_targets_away() {
  for (PaneCamera& c : view_panes().camera) c.target = kAway;
}
bool near(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double tol = 1e-3 * (1 + std::abs(b[0]) + std::abs(b[1]) + std::abs(b[2]));
  return std::abs(a[0] - b[0]) < tol && std::abs(a[1] - b[1]) < tol && std::abs(a[2] - b[2]) < tol;
}

// Two models apart: the first new object fits every pane of the four-pane
// layout to the scene, a later one only the active pane to the current node.
TEST_F(PrimitiveCommands, TheFirstPrimitiveFitsAllPanesALaterOneTheActivePaneToTheCurrentNode) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  // The meshes the files bring are freed with the test.
  struct FreeMeshes {
    ~FreeMeshes() {
      rec_for_each_child(model_buffer, [](int32_t* g) {
        if (rec_subtype(g) == ICKTXT) release_mesh_topology(g);
        return true;
      });
    }
  } free_meshes;
  ASSERT_NE(read_data_file("openscad/LetterBlock.stl", true), nullptr);
  int32_t* block = read_data_file("admesh/block.stl", false);
  ASSERT_NE(block, nullptr);
  build_list();
  view_panes_reset();
  view_panes().four_view = 1;
  view_panes().active_pane = 2;

  move_targets_away();
  current_node = nullptr;
  add_primitive_to_model(block);
  double lo[3], hi[3];
  ASSERT_TRUE(scene_model_box(lo, hi));
  const std::array<double, 3> scene = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  for (int p = 0; p < 5; ++p) EXPECT_TRUE(near(pane_targets()[p], scene)) << p;

  const std::ptrdiff_t first = select_first_mesh_group();
  ASSERT_GE(first, 0);
  float b[6];
  set_bbox_force_recompute(1);
  ASSERT_TRUE(get_record_bbox3d(model_buffer + first, b, 0));
  set_bbox_force_recompute(0);
  const std::array<double, 3> model = {(b[0] + b[3]) / 2.0, (b[1] + b[4]) / 2.0, (b[2] + b[5]) / 2.0};
  ASSERT_FALSE(near(model, scene));
  move_targets_away();
  add_primitive_to_model(model_buffer + first);
  for (int p = 0; p < 5; ++p) EXPECT_TRUE(near(pane_targets()[p], p == 2 ? model : kAway)) << p;
  EXPECT_EQ(adding_objects(), 0);
  view_panes_reset();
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
