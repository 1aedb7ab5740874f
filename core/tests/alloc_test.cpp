#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_state.h"
#include "core/msgout.h"
#include "core/shell.h"
#include "core/zero_words.h"

#include <sys/mman.h>
#include <unistd.h>

namespace core_alloc_test {

namespace {

class Alloc : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { reset_all(); }
  static void reset_all() {
    core_state_reset();
  }
};

std::vector<int> g_query_msgs;
int continue_query(std::vector<QueryField>& fields, bool) {
  for (QueryField& f : fields) {
    g_query_msgs.push_back(f.msg);
    if (f.kind == 2) f.int_value = 1;
  }
  return 1;
}

void install_continue() {
  g_query_msgs.clear();
  ShellServices s = shell_services_headless();
  s.run_query = continue_query;
  shell_services_install(s);
}

bool all_zero(const int32_t* p, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (p[i] != 0) return false;
  return true;
}

const char* const kOutOfMemory11 =
    "SORRY - run out of memory space !!!\r\n11 Mbytes requested, but not available\r\nEXITING NOW";
std::string g_expected_box;
int box_checks_text(const char* text) {
  std::fprintf(stderr, text && g_expected_box == text ? "OOM-TEXT-OK\n" : "OOM-TEXT-WRONG\n");
  return 1;
}
void expect_box_text(const char* text) {
  g_expected_box = text;
  ShellServices s = shell_services_headless();
  s.msg_box_ok = box_checks_text;
  shell_services_install(s);
}

}  // namespace

TEST_F(Alloc, GrowersReachTheirMinimumAndAddZeros) {
  struct Case {
    bool model;
    std::size_t capacity, request, expected;
  };
  const Case cases[] = {
      {true, 500000, 10, 800000},
      {true, 800000, 1000000, 1000000},
      {true, 1000000, 900000, 1000000},  // never shrinks
      {true, 800000, 3000000, 3000000},  // a fresh zeroed block, the old words copied
      {false, 300000, 10, 400000},
      {false, 400000, 600000, 600000},
      {false, 600000, 10, 600000},
      {false, 400000, 2000000, 2000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.model ? "model " : "work ") << c.capacity << " + " << c.request);
    core_memory_reset();
    model_buffer = init_model_arena(c.capacity);
    model_buffer_capacity = c.capacity;
    int32_t** buffer = &model_buffer;
    std::size_t* capacity = &model_buffer_capacity;
    if (!c.model) {
      work_buffer = alloc_words(c.capacity);
      work_buffer_capacity = c.capacity;
      buffer = &work_buffer;
      capacity = &work_buffer_capacity;
    }
    (*buffer)[0] = 11;
    (*buffer)[c.capacity - 1] = 7;
    if (c.model)
      ASSERT_EQ(grow_model_buffer_or_exit(nullptr, buffer, c.request), 1);
    else
      ASSERT_EQ(grow_work_buffer_or_exit(buffer, capacity, c.request), 1);
    EXPECT_EQ(*capacity, c.expected);
    EXPECT_EQ((*buffer)[0], 11);
    EXPECT_EQ((*buffer)[c.capacity - 1], 7);
    EXPECT_TRUE(all_zero(*buffer, c.capacity, c.expected));
  }
}

// Zeroing a span of several pages inside a block: whole pages are handed
// back, the partial ends cleared, the words around the span kept.
TEST_F(Alloc, ZeroWordsClearsTheSpanAndKeepsItsNeighbours) {
  model_buffer = init_model_arena(16);
  const std::size_t n = 5 * 4096 + 37;
  int32_t* block = alloc_words(n);
  std::memset(block, 0x55, n * 4);
  zero_words(block + 1, n - 2);
  EXPECT_EQ(block[0], 0x55555555);
  EXPECT_EQ(block[n - 1], 0x55555555);
  EXPECT_TRUE(all_zero(block, 1, n - 1));
  zero_words(block, 0);
  zero_words(nullptr, 5);
  EXPECT_EQ(block[0], 0x55555555);
  free_words(block);
}

// Zeroing a refilled buffer wherever its block starts in a page: every word
// reads zero, the pages that held the kept words stay, later pages go back.
TEST_F(Alloc, ZeroWordsKeepingLeavesTheKeptPagesInPlace) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = 16, page_words = page / 4;
  void* room = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(room, MAP_FAILED);
  madvise(room, pages * page, MADV_NOHUGEPAGE);
  auto* base = static_cast<int32_t*>(room);
  const auto resident = [&](std::size_t p) {
    unsigned char v = 0;
    return mincore(static_cast<char*>(room) + p * page, page, &v) == 0 && (v & 1) != 0;
  };
  struct Case {
    std::size_t start;  // words into the first page
    std::size_t keep;
  } cases[] = {{4, 200},    {page_words - 4, 200},         {page_words - 4, 3 * page_words},
               {100, 0},    {page_words / 2, page_words}, {0, 13 * page_words + 5},
               {8, 1u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SCOPED_TRACE(c.keep);
    int32_t* block = base + c.start;
    const std::size_t n = (pages - 1) * page_words;
    std::memset(room, 0x55, pages * page);
    zero_words_keeping(block, n, c.keep);
    const std::size_t keep = std::min(c.keep, n);
    const std::size_t last_kept = (c.start + keep + page_words - 1) / page_words;  // pages [0, last_kept)
    for (std::size_t p = 0; p < pages; ++p) {  // before any read maps a page again
      const bool whole_inside = p * page_words >= c.start && (p + 1) * page_words <= c.start + n;
      EXPECT_EQ(resident(p), p < last_kept || !whole_inside) << "page " << p;
    }
    EXPECT_TRUE(all_zero(block, 0, n));
    if (c.start > 0) {
      EXPECT_EQ(block[-1], 0x55555555);
    }
    EXPECT_EQ(block[n], 0x55555555);
  }
  munmap(room, pages * page);
}

TEST_F(Alloc, BlockTableOnlyGrowsAndStopsAtItsSize) {
  model_buffer = init_model_arena(16);
  EXPECT_FALSE(block_table_holds(model_buffer));  // the arena is not recorded
  reset_block_table();
  std::vector<int32_t*> blocks;
  for (std::size_t i = 0; i < kBlockTableSize + 5; ++i) blocks.push_back(alloc_words(1));
  EXPECT_EQ(block_table_count(), kBlockTableSize);
  EXPECT_TRUE(block_table_holds(blocks[kBlockTableSize - 1]));
  EXPECT_FALSE(block_table_holds(blocks[kBlockTableSize]));

  free_words(blocks[0]);  // leaves an empty slot that is not reused
  int32_t* later = alloc_words(1);
  EXPECT_EQ(block_table_count(), kBlockTableSize);
  EXPECT_FALSE(block_table_holds(later));
  EXPECT_FALSE(block_table_holds(blocks[0]));

  const long live = live_block_count();
  free_tracked_blocks();  // blocks 1..999
  EXPECT_EQ(live_block_count(), live - static_cast<long>(kBlockTableSize - 1));
  EXPECT_FALSE(block_table_holds(blocks[1]));
  for (std::size_t i = kBlockTableSize; i < blocks.size(); ++i) free_words(blocks[i]);
  free_words(later);
}

TEST_F(Alloc, GrownWorkBlockLeavesTheTable) {
  model_buffer = init_model_arena(16);
  work_buffer = alloc_words(300000);
  work_buffer_capacity = 300000;
  ASSERT_TRUE(block_table_holds(work_buffer));
  ASSERT_EQ(grow_work_buffer(&work_buffer, &work_buffer_capacity, 10), 1);
  EXPECT_FALSE(block_table_holds(work_buffer));
  free_tracked_blocks();  // must not touch the grown block
  ASSERT_NE(work_buffer, nullptr);
  work_buffer[399999] = 1;
}

// A work buffer whose content went elsewhere gives its room back down to the
// least size, zero; one no larger, and a fixed arena, keep theirs.
TEST_F(Alloc, ReleasedWorkBufferRoomGoesBackToTheLeastSize) {
  model_buffer = init_model_arena(16);
  work_buffer = alloc_words(10);
  work_buffer_capacity = 10;
  ASSERT_EQ(grow_work_buffer(&work_buffer, &work_buffer_capacity, 3000000), 1);
  work_buffer[0] = 7;
  work_buffer[2999999] = 7;
  release_work_buffer_room(&work_buffer, &work_buffer_capacity);
  EXPECT_EQ(work_buffer_capacity, kWorkBufferMinWords);
  EXPECT_TRUE(all_zero(work_buffer, 0, kWorkBufferMinWords));
  int32_t* kept = work_buffer;
  release_work_buffer_room(&work_buffer, &work_buffer_capacity);
  EXPECT_EQ(work_buffer, kept);
  EXPECT_EQ(work_buffer_capacity, kWorkBufferMinWords);
}

TEST_F(Alloc, FixedArenaKeepsItsWorkBufferRoom) {
  fixed_arena_megabytes = 4;
  preallocate_fixed_arenas();
  int32_t* before = work_buffer;
  work_buffer[5] = 3;
  release_work_buffer_room(&work_buffer, &work_buffer_capacity);
  EXPECT_EQ(work_buffer, before);
  EXPECT_EQ(work_buffer_capacity, 1000000u);
  EXPECT_EQ(work_buffer[5], 3);
}

TEST_F(Alloc, AllocBeforeSetUpAsksAndContinues) {
  install_continue();
  ASSERT_FALSE(memory_is_ready());
  int32_t* block = alloc_words(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(g_query_msgs, std::vector<int>{1663});
  EXPECT_TRUE(all_zero(block, 0, 64));
  EXPECT_FALSE(memory_is_ready());
  free_words(block);
}

TEST_F(Alloc, AllocBeforeSetUpEndsWhenNotContinued) {
  EXPECT_EXIT(alloc_words(4), testing::ExitedWithCode(kFatalExitCode), "");
}

TEST_F(Alloc, FailedRequestNamesItsMegabytesAndExitsNonZero) {
  model_buffer = init_model_arena(800000);
  work_buffer = alloc_words(400000);
  model_buffer_capacity = 800000;
  work_buffer_capacity = 400000;
  alloc_simulate_failure_from(1000000);
  EXPECT_EXIT(
      {
        expect_box_text(kOutOfMemory11);
        alloc_words(3000000);
      },
      testing::ExitedWithCode(1), "OOM-TEXT-OK");
  EXPECT_EXIT(
      {
        expect_box_text(kOutOfMemory11);
        grow_model_buffer_or_exit(nullptr, &model_buffer, 3000000);
      },
      testing::ExitedWithCode(1), "OOM-TEXT-OK");
  EXPECT_EXIT(
      {
        expect_box_text(kOutOfMemory11);
        grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, 3000000);
      },
      testing::ExitedWithCode(1), "OOM-TEXT-OK");
  // A refused growth leaves the buffer as it was.
  int32_t* before = model_buffer;
  EXPECT_EQ(grow_model_buffer(nullptr, &model_buffer, 3000000), 0);
  EXPECT_EQ(model_buffer, before);
  EXPECT_EQ(model_buffer_capacity, 800000u);
}

TEST_F(Alloc, FixedArenasRefuseModelGrowth) {
  fixed_arena_megabytes = 4;
  preallocate_fixed_arenas();
  ASSERT_TRUE(memory_is_ready());
  ASSERT_NE(model_buffer, nullptr);
  ASSERT_NE(work_buffer, nullptr);
  EXPECT_EQ(model_buffer_capacity, 1000000u);
  EXPECT_EQ(work_buffer_capacity, 1000000u);

  int32_t* before = model_buffer;
  EXPECT_EQ(grow_model_buffer(nullptr, &model_buffer, 10), 0);
  EXPECT_EQ(model_buffer, before);
  // The work buffer is answered as done without growing.
  EXPECT_EQ(grow_work_buffer(&work_buffer, &work_buffer_capacity, 5000000), 1);
  EXPECT_EQ(work_buffer_capacity, 1000000u);
  // Other buffers still grow.
  int32_t* other = alloc_words(10);
  std::size_t other_capacity = 10;
  EXPECT_EQ(grow_work_buffer(&other, &other_capacity, 10), 1);
  EXPECT_EQ(other_capacity, 400000u);
  free_words(other);

  EXPECT_EXIT(
      {
        expect_box_text(
            "SORRY - run out of memory space !!!\r\n0 Mbytes requested, but not available\r\nEXITING NOW");
        int32_t* p = model_buffer;
        grow_model_buffer_or_exit(&p, &model_buffer, 10);
      },
      testing::ExitedWithCode(1), "OOM-TEXT-OK");
  // Room the work buffer's arena holds is answered; more ends the process,
  // since the caller would write past the arena.
  EXPECT_EQ(grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, 1000000), 1);
  EXPECT_EXIT(
      {
        expect_box_text(
            "SORRY - run out of memory space !!!\r\n19 Mbytes requested, but not available\r\nEXITING NOW");
        grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, 5000000);
      },
      testing::ExitedWithCode(1), "OOM-TEXT-OK");
}

TEST_F(Alloc, FreeModelArenasReleasesTheBuffers) {
  model_block_init();
  ASSERT_NE(model_buffer, nullptr);
  ASSERT_NE(surface_buffer_a, nullptr);
  free_model_arenas();
  EXPECT_EQ(model_buffer, nullptr);
  EXPECT_EQ(work_buffer, nullptr);
  EXPECT_EQ(evaluation_buffer, nullptr);
  EXPECT_EQ(surface_buffer_a, nullptr);
  EXPECT_EQ(surface_buffer_b, nullptr);
  EXPECT_TRUE(memory_is_ready());  // the marker stays
}

TEST_F(Alloc, ModelBlockInitEndsWhenTheModelArenaIsMissing) {
  EXPECT_EXIT(
      {
        install_continue();  // continue after fatal error 1185
        alloc_simulate_failure_from(800000);
        model_block_init();
      },
      testing::ExitedWithCode(255), "Hmmm\\.\\.\\.");
}

}  // namespace core_alloc_test
