// The printer platform as a model shape: the box from its corners, the
// cylinder centred over its base, both in the platform's group, fixed and
// drawn as wireframe, the user's primitive settings kept.
#include "transform/platform_shapes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>

#include "core/entity.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/header_fields.h"
#include "model/io/mesh_model_file.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/ops/tests/tool_sandbox.h"
#include "transform/model_utils.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/tests/transform_fixture.h"

namespace transform_platform_shapes_test {

namespace {

class PlatformShapes : public TransformModelTest, public ToolSandbox {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    model_init();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_platform_shapes", {}));
    set_primitives_dir(RV_PRIMITIVES_DIR);
    PrimitiveServices& s = primitive_services();
    s.read_model_file = read_model_file_aux;
    s.add_to_model = [](int32_t* rec) {
      ModelNode* n = model_node_for_entity(rec);
      model_node_link(n, model_list_tail());
      current_node = n;
    };
    primitive_params_reset();
    model_node_link(model_node_for_entity(model_buffer), nullptr);
  }
  void TearDown() override {
    model_list_reset();
    free_contexts(model_buffer);
    primitive_services_reset();
    primitive_params_reset();
    set_primitives_dir(nullptr);
    leave_sandbox();
    TransformModelTest::TearDown();
  }
  static std::array<float, 6> box(int32_t* rec) {
    std::array<float, 6> b{};
    set_bbox_force_recompute(1);
    get_record_bbox3d(rec, b.data(), 0);
    set_bbox_force_recompute(0);
    return b;
  }
};

struct PlatformCase {
  int shape;
  std::array<float, 6> values;
  std::array<float, 6> box;
  int32_t kind;
};

TEST_F(PlatformShapes, BoxFromItsCornersAndCylinderCentredOverItsBase) {
  const PlatformCase cases[] = {
      {0, {0, 0, 0, 250, 250, 200}, {0, 0, 0, 250, 250, 200}, kPlatformBoxKind},
      {0, {-10, 5, 2, 90, 55, 12}, {-10, 5, 2, 90, 55, 12}, kPlatformBoxKind},
      {1, {0, 0, 0, 300, 150, 0}, {-150, -150, 0, 150, 150, 300}, kPlatformCylinderKind},
  };
  BoxParams user;
  get_box_params(&user);
  user.x_length = 7;
  set_box_params(user);
  for (const PlatformCase& c : cases) {
    SCOPED_TRACE(c.shape);
    int32_t* group = platform_group_create("Printer A");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(record_name(group), "Printer A");
    EXPECT_EQ(entity_get_draw_flags(group, 0) & 0xff, kPlatformDrawFlags);
    const std::ptrdiff_t at = group - model_buffer;
    int32_t* holder = platform_shape_create(c.shape, c.values.data());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder, model_buffer + at);
    int32_t* shell = last_primitive_shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(entity_get_kind(shell), c.kind);
    EXPECT_EQ(entity_get_draw_flags(shell, 0) & 0xff, kPlatformDrawFlags);
    const std::array<float, 6> b = box(shell);
    // The cylinder is faceted: its box may sit a little inside the circle.
    const float tol = c.shape == 0 ? 1e-3f : 2.0f;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b[k], c.box[k], k == 2 || k == 5 ? 1e-3f : tol) << k;
  }
  BoxParams kept;
  get_box_params(&kept);
  EXPECT_EQ(kept.x_length, 7);
}

TEST_F(PlatformShapes, TheShapeGoesIntoThePlatformsGroupOfAModelWithoutNodes) {
  model_list_reset();
  current_node = nullptr;
  int32_t* group = platform_group_create("Printer B");
  ASSERT_NE(group, nullptr);
  const std::ptrdiff_t at = group - model_buffer;
  const float v[6] = {0, 0, 0, 10, 10, 5};
  EXPECT_EQ(platform_shape_create(0, v), model_buffer + at);
  // The model holds the platform's group alone, with the box in it.
  EXPECT_EQ(rec_children(model_buffer).size(), 1u);
  EXPECT_EQ(rec_children(model_buffer + at).size(), 1u);
}

// Transforms leave the platform alone: its group, its shell and what the
// group holds; not other parts, not the root; a missing entity neither.
TEST_F(PlatformShapes, EntitiesThatHoldThePlatform) {
  int32_t* group = platform_group_create("Printer C");
  ASSERT_NE(group, nullptr);
  const Off group_at = group - model_buffer;
  const float v[6] = {0, 0, 0, 10, 10, 5};
  ASSERT_NE(platform_shape_create(0, v), nullptr);
  const Off part = add_group("part");
  const Off cube = add_cube(part, 20);
  int32_t* shell = last_primitive_shell();
  ASSERT_NE(shell, nullptr);
  const Off shell_at = shell - model_buffer;
  struct Row {
    const int32_t* rec;
    bool holds;
  } rows[] = {
      {nullptr, true},
      {at(group_at), true},
      {at(shell_at), true},
      {at(part), false},
      {at(cube), false},
      {model_buffer, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(entity_holds_platform(rows[i].rec), rows[i].holds) << i;
}

TEST_F(PlatformShapes, UnknownShapeMakesNothing) {
  ASSERT_NE(platform_group_create("P"), nullptr);
  const float v[6] = {0, 0, 0, 1, 1, 1};
  EXPECT_EQ(platform_shape_create(2, v), nullptr);
}

}  // namespace

}  // namespace transform_platform_shapes_test
