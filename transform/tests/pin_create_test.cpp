// Pin shells made through the transform library's hooks: faceted primitives
// of the pin kinds, turned onto the pick direction, fixed at the pick point.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/entity.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "model/io/mesh_model_file.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/ops/connect_pins.h"
#include "model/ops/model_init.h"
#include "model/ops/transform_hooks.h"
#include "transform/mesh_op_hooks.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/tests/transform_fixture.h"

namespace transform_pin_create_test {

namespace {

class PinCreate : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    model_init();
    set_primitives_dir(RV_PRIMITIVES_DIR);
    PrimitiveServices& s = primitive_services();
    s.read_model_file = read_model_file_aux;
    // The new shell's node becomes the current one, as the document's tree
    // rebuild makes it.
    s.add_to_model = [](int32_t* rec) {
      ModelNode* n = model_node_for_entity(rec);
      model_node_link(n, root_);
      current_node = n;
    };
    primitive_params_reset();
    transform_hooks_reset();
    install_mesh_op_transform_hooks();
    root_ = model_node_for_entity(model_buffer);
    model_node_link(root_, nullptr);
  }
  void TearDown() override {
    model_list_reset();
    free_contexts(model_buffer);
    primitive_services_reset();
    primitive_params_reset();
    transform_hooks_reset();
    set_primitives_dir(nullptr);
    TransformModelTest::TearDown();
  }
  static std::array<float, 6> box(int32_t* rec) {
    std::array<float, 6> b{};
    set_bbox_force_recompute(1);
    get_record_bbox3d(rec, b.data(), 0);
    set_bbox_force_recompute(0);
    return b;
  }
  static inline ModelNode* root_ = nullptr;
};

TEST_F(PinCreate, PinsLieAlongTheNegatedPickDirectionAboutThePoint) {
  const float point[3] = {1, 2, 3};
  struct Case {
    int type;
    float dir[3];
    int32_t kind;
    int axis;          // of the pin's length
    float lo, hi;      // along it
  };
  for (const Case& c : {Case{3, {0, 0, -1}, kKindPinCylinder, 2, -2, 8},
                        Case{3, {-1, 0, 0}, kKindPinCylinder, 0, -4, 6},
                        Case{3, {0, 0, 1}, kKindPinCylinder, 2, -2, 8},
                        Case{4, {0, 1, 0}, kKindPinCone, 1, -3, 7}}) {
    ASSERT_EQ(pin_create(c.type, 4, 10, point, c.dir, 1, 0), 1);
    int32_t* shell = last_primitive_shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(get_record_word20(shell), c.kind);
    const std::array<float, 6> b = box(shell);
    EXPECT_NEAR(b[static_cast<std::size_t>(c.axis)], c.lo, 1e-3) << c.type << " " << c.axis;
    EXPECT_NEAR(b[static_cast<std::size_t>(c.axis + 3)], c.hi, 1e-3) << c.type << " " << c.axis;
    for (int k = 0; k < 3; ++k) {
      if (k == c.axis) continue;
      EXPECT_GE(b[static_cast<std::size_t>(k)], point[k] - 2 - 1e-3);
      EXPECT_LE(b[static_cast<std::size_t>(k + 3)], point[k] + 2 + 1e-3);
    }
    double fix[3];
    ASSERT_EQ(get_object_fixpoint(fix), 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fix[k], point[k], 1e-6);
    float rgb[3];
    entity_get_color(model_node_entity(current_node), rgb);
    EXPECT_NEAR(rgb[2], mesh_op_colours().connector[2], 0.01);
  }
}

TEST_F(PinCreate, BallCentredJustAboveThePointAndFixedAtIt) {
  const float point[3] = {0, 0, 5};
  const float dir[3] = {0, 0, -1};
  ASSERT_EQ(pin_create(2, 6, 10, point, dir, 1, 0), 1);
  int32_t* shell = last_primitive_shell();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(get_record_word20(shell), kKindPinSphere);
  const std::array<float, 6> b = box(shell);
  EXPECT_NEAR((b[2] + b[5]) / 2, 5.001, 1e-4);
  double fix[3];
  ASSERT_EQ(get_object_fixpoint(fix), 1);
  EXPECT_NEAR(fix[2], 5.0, 1e-9);
  // The group made for it counts as a connectors group.
  EXPECT_EQ(is_connectors_group(model_node_entity(current_node)) ||
                is_connectors_group(find_parent_record(shell, model_buffer)),
            1);
}

TEST_F(PinCreate, NoPrimitiveMakerMakesNothing) {
  transform_hooks_reset();
  const float point[3] = {0, 0, 0};
  const float dir[3] = {0, 0, -1};
  EXPECT_EQ(pin_create(3, 4, 10, point, dir, 1, 0), 0);
}

}  // namespace

}  // namespace transform_pin_create_test
