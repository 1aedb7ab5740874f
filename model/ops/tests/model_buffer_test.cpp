#include <gtest/gtest.h>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/records.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/ops/tests/model_store_fixture.h"

namespace model_ops_model_buffer_test {

namespace {

using ModelBufferGrowth = ModelStoreTest;

}  // namespace

TEST_F(ModelBufferGrowth, GrowsAtTwoThirdsOfTheCapacity) {
  struct Case {
    int32_t model_words, work_words;
    std::size_t capacity_after;
  };
  const Case cases[] = {
      {450000, 100000, 825000},  // 550,000 >= 533,333: 1.5 x 550,000
      {400000, 100000, 800000},  // 500,000 stays
      {433333, 100000, 800000},  // 533,333: 1.5 x that is below the store's minimum
  };
  for (const Case& c : cases) {
    core_memory_reset();
    model_block_init();
    ASSERT_EQ(model_buffer_capacity, 800000u);
    if (!work_buffer) grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, 400000);
    init_record(work_buffer, NODE, GROUP);
    // The trees' lengths are what counts; the words themselves stay zero.
    model_buffer[W_DATALEN] = c.model_words - rec_headlen(model_buffer);
    work_buffer[W_DATALEN] = c.work_words - rec_headlen(work_buffer);
    int32_t* pos = model_buffer + 1000;
    pos[0] = 77;
    int32_t* wpos = work_buffer + 500;
    wpos[0] = 55;
    ASSERT_EQ(model_buffer_reserve(&pos, &wpos), 1);
    EXPECT_EQ(model_buffer_capacity, c.capacity_after) << c.model_words;
    EXPECT_EQ(*pos, 77);
    EXPECT_EQ(*wpos, 55);
    if (c.capacity_after > 800000u) {
      EXPECT_GE(work_buffer_capacity, c.capacity_after / 2);
    }
  }
}

TEST_F(ModelBufferGrowth, ResizeNeverShrinksAndWorkReserveGrowsByHalf) {
  model_buffer_resize(nullptr, 10);
  EXPECT_EQ(model_buffer_capacity, 800000u);
  model_buffer_resize(nullptr, 900000);
  EXPECT_EQ(model_buffer_capacity, 900000u);
  work_buffer_reserve(600000);
  EXPECT_EQ(work_buffer_capacity, 900000u);
}

}  // namespace model_ops_model_buffer_test
