#include <gtest/gtest.h>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/vrb_records.h"

namespace surfaces_kernel_vrb_records_test {

namespace {

class VrbRecords : public KernelTest {};

TEST_F(VrbRecords, FreshElementIsAnEmptyBumpBridge) {
  KernelOperation op;
  BlendSpecialPoint* e = new_bump_bridge();
  EXPECT_EQ(e->kind, 7);
  EXPECT_EQ(e->side, -1);
  EXPECT_EQ(e->first_position, nullptr);
  EXPECT_EQ(e->trace, nullptr);
  EXPECT_EQ(e->owner, nullptr);
  EXPECT_EQ(e->count, 0);
  EXPECT_EQ(e->setback_before, -1.0);
  EXPECT_EQ(e->second_spine, -1.0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e->small_second_params[i], -1.0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(e->block_b[i], -1.0);
}

TEST_F(VrbRecords, ElementsLinkBeforeAndAfter) {
  KernelOperation op;
  BlendSpecialPoint* a = new_blend_special_point_after(nullptr);
  EXPECT_EQ(a->next, a);
  EXPECT_EQ(a->previous, a);
  BlendSpecialPoint* b = new_blend_special_point_after(a);
  BlendSpecialPoint* c = new_blend_special_point_before(a);
  // Ring a -> b -> c -> a.
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(a->previous, c);
  EXPECT_EQ(c->previous, b);
  EXPECT_EQ(b->previous, a);
}

}  // namespace

}  // namespace surfaces_kernel_vrb_records_test
