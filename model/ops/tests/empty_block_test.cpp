#include "model/ops/empty_block.h"

#include <gtest/gtest.h>

#include <string>

#include "core/finders.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_empty_block_test {

struct BlockAnswer {
  bool ok = true;
  float x = 0, y = 0, z = 0;
  int representation = 0;
};
BlockAnswer& offered() {
  static BlockAnswer b;
  return b;
}
int fake_block(float* x, float* y, float* z, int* representation) {
  offered() = {offered().ok, *x, *y, *z, *representation};
  return offered().ok;
}

class EmptyBlock : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    set_primitives_dir(RV_PRIMITIVES_DIR);
    offered() = BlockAnswer{};
    ShellServices s = shell_services_headless();
    s.surface_dialogs.run_empty_block_dialog = fake_block;
    shell_services_install(s);
  }
  void TearDown() override {
    shell_services_reset();
    set_primitives_dir(nullptr);
    ModelTreeTest::TearDown();
  }
};

TEST_F(EmptyBlock, SizeIsTwiceTheExtentRoundedUp) {
  const Off g = add_group("ring_gold.sce");
  // A facet from (0, 0, 0) to (4.2, 1, 0.5).
  add_list(add_child(g, NODE, POLYHD), POLYG3, {0, 0, 0, 4.2f, 0, 0, 4.2f, 1, 0.5f});
  const EmptyBlockPlan p = plan_empty_block(at(g));
  EXPECT_EQ(p.size[0], 9);
  EXPECT_EQ(p.size[1], 3);
  EXPECT_EQ(p.size[2], 2);
  EXPECT_NEAR(p.centre[0], 2.1, 1e-6);
  EXPECT_EQ(p.representation, 1);
  EXPECT_EQ(p.name, "ring_gold.block");
}

TEST_F(EmptyBlock, FlatCurveSetGetsTheFixedBlockAndRootIsAll) {
  const Off g = add_group("sketch");
  add_list(add_child(g, NODE, CURVESET), POLYL2, {0, 0, 5, 5, 10, 0});
  const EmptyBlockPlan p = plan_empty_block(at(g));
  EXPECT_EQ(p.size, (std::array<float, 3>{200, 200, 100}));
  EXPECT_EQ(p.centre, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(p.representation, 2);
  EXPECT_EQ(plan_empty_block(model_buffer).name, "ALL.block");
}

TEST_F(EmptyBlock, BlockIsInsertedAfterTheGroupScaledFromThePrimitive) {
  const Off g = add_group("part");
  add_list(add_child(g, NODE, POLYHD), POLYG3, {0, 0, 0, 4.2f, 0, 0, 4.2f, 1, 0.5f});
  int32_t* block = create_empty_block(at(g));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(get_record_name(block), "part.block");
  EXPECT_EQ(get_record_word20(block), kEmptyBlockKind);
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(block, box, 0));
  EXPECT_NEAR(box[0], 2.1 - 4.5, 1e-4);
  EXPECT_NEAR(box[3], 2.1 + 4.5, 1e-4);
  EXPECT_NEAR(box[5] - box[2], 2, 1e-4);
  const auto groups = children(model_buffer);
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(groups[1], block);
  int32_t* found = block;
  EXPECT_EQ(find_first_in_group(&found, model_buffer, POLYHD), 1);
}

TEST_F(EmptyBlock, CancelAndAMissingPrimitiveLeaveTheModel) {
  const Off g = add_group("part");
  add_list(add_child(g, NODE, CURVESET), POLYL3, {0, 0, 0, 1, 1, 1});
  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  offered().ok = false;
  EXPECT_EQ(create_empty_block(at(g)), nullptr);
  offered().ok = true;
  set_primitives_dir("/nonexistent-primitives");
  EXPECT_EQ(create_empty_block(at(g)), nullptr);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
}

}  // namespace model_ops_empty_block_test
