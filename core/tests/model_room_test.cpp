#include "core/model_room.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/core_state.h"

namespace core_model_room_test {

namespace {

struct Relocation {
  int calls = 0;
  const int32_t* old_base = nullptr;
  int32_t* new_base = nullptr;
};
Relocation g_moved;

// A fresh memory state whose relocation hook is watched.
void watched_reset() {
  core_state_reset();
  g_moved = {};
  core_hooks().model_list_relocate = [](const int32_t* old_base, int32_t* new_base) {
    ++g_moved.calls;
    g_moved.old_base = old_base;
    g_moved.new_base = new_base;
  };
}

class ModelRoom : public ::testing::Test {
 protected:
  void TearDown() override { core_state_reset(); }
};

}  // namespace

TEST_F(ModelRoom, GrowsOnlyWhenNeededAndTellsOfAMove) {
  enum Setup { kPlain, kFixedArena, kFailingStore };
  struct Case {
    const char* what;
    Setup setup;
    std::size_t extra;  // words asked beyond the capacity
    int answer;
  };
  const Case cases[] = {
      {"enough room", kPlain, 0, 1},
      {"growth", kPlain, 3000000, 1},
      {"fixed arena", kFixedArena, 1, 0},
      {"the store fails", kFailingStore, 3000000, 0},
  };
  for (const Case& c : cases) {
    watched_reset();
    if (c.setup == kFixedArena) {
      fixed_arena_megabytes = 4;
      preallocate_fixed_arenas();
    } else {
      model_block_init();
    }
    ASSERT_NE(model_buffer, nullptr) << c.what;
    model_buffer[5] = 77;
    if (c.setup == kFailingStore) alloc_simulate_failure_from(1000000);
    int32_t* const old = model_buffer;
    const std::size_t capacity = model_buffer_capacity;
    int32_t* pos = model_buffer + 5;
    EXPECT_EQ(model_buffer_room(capacity + c.extra, &pos), c.answer) << c.what;
    EXPECT_EQ(*pos, 77) << c.what;
    if (c.answer == 0 || c.extra == 0) {
      EXPECT_EQ(model_buffer, old) << c.what;
      EXPECT_EQ(model_buffer_capacity, capacity) << c.what;
      EXPECT_EQ(g_moved.calls, 0) << c.what;
      continue;
    }
    EXPECT_GE(model_buffer_capacity, capacity + c.extra) << c.what;
    EXPECT_EQ(pos, model_buffer + 5) << c.what;
    if (model_buffer == old) {
      EXPECT_EQ(g_moved.calls, 0) << c.what;
    } else {
      EXPECT_EQ(g_moved.calls, 1) << c.what;
      EXPECT_EQ(g_moved.old_base, old) << c.what;
      EXPECT_EQ(g_moved.new_base, model_buffer) << c.what;
    }
  }
}

}  // namespace core_model_room_test
