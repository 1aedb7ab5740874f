#include "core/alloc.h"

#include "core/plot_view.h"
#include "core/zero_words.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "core/core_defaults.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "platform/process.h"

int32_t* model_buffer = nullptr;
std::size_t model_buffer_capacity = kModelBufferMinWords;
int32_t* work_buffer = nullptr;
std::size_t work_buffer_capacity = kWorkBufferMinWords;

int32_t* evaluation_buffer = nullptr;
std::size_t evaluation_buffer_size = kEvaluationBufferWords;
int32_t* drawing_list_buffer = nullptr;
std::size_t drawing_list_capacity = kDrawingListWords;
std::size_t drawing_list_fill = 0;
int32_t* surface_buffer_a = nullptr;
std::size_t surface_buffer_a_size = kSurfaceBufferWords;
int32_t* surface_buffer_b = nullptr;
std::size_t surface_buffer_b_size = kSurfaceBufferWords;

int fixed_arena_megabytes = 0;

namespace {

struct AllocState {
  int ready_marker = 0;
  std::array<int32_t*, kBlockTableSize> table{};
  std::size_t table_count = 0;  // only grows; released blocks leave empty slots
  long live_blocks = 0;         // kept for inspection only
  std::size_t fail_from = 0;     // test support: 0 = off
};

AllocState g;

constexpr std::size_t kMaxWords = std::numeric_limits<std::size_t>::max() / 4;

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool simulated_failure(std::size_t n) { return g.fail_from != 0 && n >= g.fail_from; }

int32_t* sys_alloc(std::size_t n) {
  if (simulated_failure(n) || n > kMaxWords) return nullptr;
  return static_cast<int32_t*>(std::malloc(std::max<std::size_t>(n, 1) * 4));
}

int32_t* sys_resize(int32_t* block, std::size_t n) {
  if (simulated_failure(n) || n > kMaxWords) return nullptr;
  return static_cast<int32_t*>(std::realloc(block, std::max<std::size_t>(n, 1) * 4));
}

// block grown to n words (n above old_words), the words past old_words zero;
// null when that fails (block stays). A fresh zeroed block leaves its room
// untouched (pages fault in where written) and copies the old words; a
// resize clears the new words instead: whichever writes fewer is taken.
int32_t* sys_grow_zeroed(int32_t* block, std::size_t old_words, std::size_t n) {
  if (simulated_failure(n) || n > kMaxWords) return nullptr;
  if (block && old_words > n - old_words) {
    auto* grown = static_cast<int32_t*>(std::realloc(block, n * 4));
    if (grown) std::memset(grown + old_words, 0, (n - old_words) * 4);
    return grown;
  }
  auto* fresh = static_cast<int32_t*>(std::calloc(n, 4));
  if (fresh && block) {
    std::memcpy(fresh, block, old_words * 4);
    std::free(block);
  }
  return fresh;
}

// Clears the table entries that hold a block (by address value).
void forget_block(std::uintptr_t block) {
  for (std::size_t i = 0; i < g.table_count; ++i)
    if (addr(g.table[i]) == block) g.table[i] = nullptr;
}

void release(int32_t*& block) {
  if (!block) return;
  forget_block(addr(block));
  std::free(block);
  --g.live_blocks;
  block = nullptr;
}

// A released tracked block must not stay behind in a buffer variable.
void drop_buffer_variables(const int32_t* block) {
  struct Slot {
    int32_t** p;
    std::size_t* size;
  };
  const Slot slots[] = {{&model_buffer, &model_buffer_capacity},
                        {&work_buffer, &work_buffer_capacity},
                        {&evaluation_buffer, &evaluation_buffer_size},
                        {&drawing_list_buffer, &drawing_list_capacity},
                        {&surface_buffer_a, &surface_buffer_a_size},
                        {&surface_buffer_b, &surface_buffer_b_size}};
  for (const Slot& s : slots) {
    if (*s.p == block) {
      *s.p = nullptr;
      *s.size = 0;
    }
  }
}

}  // namespace

std::size_t words_to_bytes(std::size_t n) { return n > kMaxWords ? std::numeric_limits<std::size_t>::max() : n * 4; }

int32_t* alloc_words(std::size_t n) {
  if (g.ready_marker != kMemoryReadyMarker) fatal_internal_error(1186);
  int32_t* block = sys_alloc(n);
  if (!block) out_of_memory_exit(words_to_bytes(n));
  std::memset(block, 0, std::max<std::size_t>(n, 1) * 4);
  ++g.live_blocks;
  if (g.table_count < kBlockTableSize) g.table[g.table_count++] = block;
  return block;
}

void free_words(int32_t* block) { release(block); }

void zero_words(int32_t* block, std::size_t n) {
  if (!block || n == 0) return;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) {
    std::memset(block, 0, n * 4);
    return;
  }
  const std::size_t page = static_cast<std::size_t>(page_size);
  const std::uintptr_t from = addr(block), to = from + n * 4;
  const std::uintptr_t first = (from + page - 1) / page * page, last = to / page * page;
  if (first >= last ||
      madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(block, 0, n * 4);
    return;
  }
  std::memset(block, 0, first - from);
  std::memset(reinterpret_cast<void*>(last), 0, to - last);
}

void zero_words_keeping(int32_t* block, std::size_t n, std::size_t keep) {
  if (!block || n == 0) return;
  const long page_size = sysconf(_SC_PAGESIZE);
  keep = std::min(keep, n);
  if (page_size <= 0 || keep == 0) {
    zero_words(block, n);
    return;
  }
  const std::size_t page = static_cast<std::size_t>(page_size);
  const std::uintptr_t from = addr(block), to = from + n * 4;
  const std::uintptr_t kept = std::min((from + keep * 4 + page - 1) / page * page, to);
  std::memset(block, 0, kept - from);
  zero_words(reinterpret_cast<int32_t*>(kept), (to - kept) / 4);
}

int32_t* init_model_arena(std::size_t n) {
  int32_t* arena = sys_alloc(n);
  if (!arena) {
    fatal_internal_error(1185);
    return nullptr;
  }
  g.live_blocks = 1;
  std::memset(arena, 0, std::max<std::size_t>(n, 1) * 4);
  g.ready_marker = kMemoryReadyMarker;
  return arena;
}

bool memory_is_ready() { return g.ready_marker == kMemoryReadyMarker; }

void reset_block_table() {
  g.table.fill(nullptr);
  g.table_count = 0;
}

void free_tracked_blocks() {
  for (std::size_t i = 0; i < g.table_count; ++i) {
    int32_t* block = g.table[i];
    if (!block) continue;
    g.table[i] = nullptr;
    drop_buffer_variables(block);
    std::free(block);
    --g.live_blocks;
  }
}

void preallocate_fixed_arenas() {
  if (fixed_arena_megabytes <= 0) return;
  const std::size_t words = static_cast<std::size_t>(fixed_arena_megabytes) * 1000000u / 4u;
  if (!model_buffer) model_buffer = init_model_arena(words);
  if (!work_buffer) work_buffer = alloc_words(words);
  model_buffer_capacity = words;
  work_buffer_capacity = words;
}

int grow_model_buffer(int32_t** p, int32_t** buffer, std::size_t n) {
  if (fixed_arena_megabytes > 0 || !buffer) return 0;
  n = std::max(n, kModelBufferMinWords);
  if (*buffer && n <= model_buffer_capacity) return 1;  // never shrinks
  const std::uintptr_t old_start = addr(*buffer);
  const bool rebase = p && *p && *buffer;
  const std::ptrdiff_t distance =
      rebase ? static_cast<std::ptrdiff_t>(addr(*p) - old_start) / 4 : 0;
  const std::size_t old_capacity = *buffer ? model_buffer_capacity : 0;
  int32_t* grown = sys_grow_zeroed(*buffer, old_capacity, n);
  if (!grown) return 0;
  if (!old_start) ++g.live_blocks;
  forget_block(old_start);
  *buffer = grown;
  if (rebase) *p = grown + distance;
  model_buffer_capacity = n;
  return 1;
}

int grow_model_buffer_or_exit(int32_t** p, int32_t** buffer, std::size_t n) {
  if (!grow_model_buffer(p, buffer, n)) out_of_memory_exit(words_to_bytes(n));
  return 1;
}

int grow_work_buffer(int32_t** buffer, std::size_t* capacity, std::size_t n) {
  if (!buffer || !capacity) return 0;
  if (fixed_arena_megabytes > 0 && *buffer && *buffer == work_buffer) return 1;
  n = std::max(n, kWorkBufferMinWords);
  if (*buffer && n <= *capacity) return 1;  // never shrinks
  const std::uintptr_t old_start = addr(*buffer);
  const std::size_t old_capacity = *buffer ? *capacity : 0;
  int32_t* grown = sys_grow_zeroed(*buffer, old_capacity, n);
  if (!grown) return 0;
  if (!old_start) ++g.live_blocks;
  forget_block(old_start);
  *buffer = grown;
  *capacity = n;
  return 1;
}

// The caller writes n words: a fixed arena that holds fewer ends the process
// as a failed growth does.
int grow_work_buffer_or_exit(int32_t** buffer, std::size_t* capacity, std::size_t n) {
  if (!grow_work_buffer(buffer, capacity, n) || *capacity < n) out_of_memory_exit(words_to_bytes(n));
  return 1;
}

void release_work_buffer_room(int32_t** buffer, std::size_t* capacity) {
  if (fixed_arena_megabytes > 0 || !buffer || !*buffer || !capacity) return;
  const std::size_t n = kWorkBufferMinWords;
  if (*capacity <= n) return;
  // The buffer's own variable keeps it; the table forgets the old address.
  forget_block(addr(*buffer));
  int32_t* kept = sys_resize(*buffer, n);
  if (!kept) return;
  std::memset(kept, 0, n * 4);
  *buffer = kept;
  *capacity = n;
}

void out_of_memory_exit(std::size_t bytes) {
  char head[160];
  std::snprintf(head, sizeof head,
                "SORRY - run out of memory space !!!\r\n%zu Mbytes requested, but not available\r\n",
                bytes / 1048576u);
  std::string text = head;
  text += "EXITING NOW";
  MsgBoxOk(text.c_str());
  plot_device_shutdown();
  process_exit(kFatalExitCode);
}

void free_model_arenas() {
  release(model_buffer);
  release(work_buffer);
  release(evaluation_buffer);
  release(surface_buffer_a);
  release(surface_buffer_b);
}

void model_block_init() {
  // A repeated set-up keeps the view's 2D windows.
  const bool again = core_defaults_initialized;
  CoreViewWindows saved{};
  if (again) saved = core_view_windows_save();

  core_defaults_init();

  if (!model_buffer) {
    if (model_buffer_capacity == 0) model_buffer_capacity = kModelBufferMinWords;
    model_buffer = init_model_arena(model_buffer_capacity);
  }
  if (!work_buffer) {
    if (work_buffer_capacity == 0) work_buffer_capacity = kWorkBufferMinWords;
    work_buffer = alloc_words(work_buffer_capacity);
  }
  if (!evaluation_buffer) {
    if (evaluation_buffer_size == 0) evaluation_buffer_size = kEvaluationBufferWords;
    evaluation_buffer = alloc_words(evaluation_buffer_size + 100);
  }
  if (!model_buffer || !work_buffer || !evaluation_buffer) {
    std::fputs("Hmmm...\n", stderr);
    plot_device_shutdown();
    process_exit(-1);
  }
  init_record(model_buffer, NODE, ROOT);

  if (again) core_view_windows_restore(saved);
}

std::size_t block_table_count() { return g.table_count; }

bool block_table_holds(const int32_t* block) {
  if (!block) return false;
  for (std::size_t i = 0; i < g.table_count; ++i)
    if (g.table[i] == block) return true;
  return false;
}

long live_block_count() { return g.live_blocks; }

void core_memory_reset() {
  free_model_arenas();
  release(drawing_list_buffer);
  free_tracked_blocks();
  g = AllocState{};
  model_buffer_capacity = kModelBufferMinWords;
  work_buffer_capacity = kWorkBufferMinWords;
  evaluation_buffer_size = kEvaluationBufferWords;
  drawing_list_capacity = kDrawingListWords;
  drawing_list_fill = 0;
  surface_buffer_a_size = kSurfaceBufferWords;
  surface_buffer_b_size = kSurfaceBufferWords;
  fixed_arena_megabytes = 0;
}

void alloc_simulate_failure_from(std::size_t words) { g.fail_from = words; }
