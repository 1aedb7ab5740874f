#include "surfaces/kernel/kernel_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_kernel_memory_test {

namespace {

using KernelMemory = KernelTest;

std::vector<void*> blocks_of(KernelChain* chain) {
  std::vector<void*> out;
  // RELMEM-free walk through the dump: the chain lists its blocks newest first.
  std::FILE* f = std::tmpfile();
  kernel_set_trace(f, false, nullptr);
  dump_chain(chain);
  kernel_set_trace(nullptr, false, nullptr);
  std::rewind(f);
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    void* head = nullptr;
    void* p = nullptr;
    if (std::sscanf(line, "    - [%p] %p", &head, &p) == 2) out.push_back(p);
  }
  std::fclose(f);
  return out;
}

TEST_F(KernelMemory, BlocksAreAlignedAndListedNewestFirst) {
  KernelChain chain;
  void* a = GIVMEM(&chain, 3);
  void* b = GIVMEM(&chain, 0);
  void* c = GIVMEM(&chain, 100);
  for (void* p : {a, b, c}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(blocks_of(&chain), (std::vector<void*>{c, b, a}));
  EXPECT_EQ(RELMEM(&chain, b), 0);
  EXPECT_EQ(blocks_of(&chain), (std::vector<void*>{c, a}));
  EXPECT_EQ(free_chain(&chain), &chain);
  EXPECT_EQ(chain.head, nullptr);
}

TEST_F(KernelMemory, TooLargeARequestLeavesTheChainUnchanged) {
  KernelChain chain;
  void* a = GIVMEM(&chain, 8);
  EXPECT_EQ(GIVMEM(&chain, kKernelMaxBlock + 1), nullptr);
  EXPECT_EQ(GIVMEM(&chain, SIZE_MAX - 4), nullptr);
  EXPECT_EQ(blocks_of(&chain), (std::vector<void*>{a}));
}

TEST_F(KernelMemory, ReleasingAForeignPointerWarnsAndKeepsTheChain) {
  KernelChain one, other;
  void* a = GIVMEM(&one, 8);
  void* b = GIVMEM(&other, 8);
  char want[64];
  std::snprintf(want, sizeof want, "MEMORY_WRN: RELMEM(%p) error\n", b);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RELMEM(&one, b), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
  std::snprintf(want, sizeof want, "MEMORY_WRN: SYSMEM(%p) error\n", b);
  testing::internal::CaptureStdout();
  EXPECT_EQ(SYSMEM(&one, b), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
  EXPECT_EQ(blocks_of(&one), (std::vector<void*>{a}));
}

TEST_F(KernelMemory, SysmemHandsTheBlockToTheCaller) {
  KernelChain chain;
  void* a = GIVMEM(&chain, 32);
  void* b = GIVMEM(&chain, 32);
  EXPECT_EQ(SYSMEM(&chain, a), 0);
  EXPECT_EQ(blocks_of(&chain), (std::vector<void*>{b}));
  free_chain(&chain);
  static_cast<char*>(a)[31] = 1;  // still the caller's
  EXPECT_EQ(free_sysmem_block(a), 1);
}

TEST_F(KernelMemory, SpliceMovesTheSourceInFrontOfTheTarget) {
  KernelChain source, target;
  void* t1 = GIVMEM(&target, 8);
  splice_chain(&source, &target);
  EXPECT_EQ(blocks_of(&target), (std::vector<void*>{t1}));
  EXPECT_EQ(source.head, nullptr);
  void* s1 = GIVMEM(&source, 8);
  void* s2 = GIVMEM(&source, 8);
  splice_chain(&source, &target);
  EXPECT_EQ(source.head, nullptr);
  EXPECT_EQ(blocks_of(&target), (std::vector<void*>{s2, s1, t1}));
  splice_chain(&target, &target);
  EXPECT_EQ(blocks_of(&target), (std::vector<void*>{s2, s1, t1}));
}

TEST_F(KernelMemory, ReleaseInAnyOrderFollowsTheBlocksChain) {
  KernelChain source, target;
  void* t1 = GIVMEM(&target, 8);
  void* t2 = GIVMEM(&target, 8);
  void* s1 = GIVMEM(&source, 8);
  void* s2 = GIVMEM(&source, 8);
  void* s3 = GIVMEM(&source, 8);
  EXPECT_EQ(RELMEM(&source, s2), 0);  // from the middle
  splice_chain(&source, &target);
  char want[64];
  std::snprintf(want, sizeof want, "MEMORY_WRN: RELMEM(%p) error\n", s1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RELMEM(&source, s1), 1);  // moved with the splice
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
  EXPECT_EQ(RELMEM(&target, t2), 0);
  EXPECT_EQ(RELMEM(&target, s3), 0);  // the newest
  EXPECT_EQ(blocks_of(&target), (std::vector<void*>{s1, t1}));
  EXPECT_EQ(RELMEM(&target, t1), 0);  // the oldest
  EXPECT_EQ(blocks_of(&target), (std::vector<void*>{s1}));
  void* t3 = GIVMEM(&target, 8);
  EXPECT_EQ(blocks_of(&target), (std::vector<void*>{t3, s1}));
  kernel_chain_drop(&target);
  std::snprintf(want, sizeof want, "MEMORY_WRN: RELMEM(%p) error\n", t3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RELMEM(&target, t3), 1);  // handed over: no longer the chain's
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
  free_sysmem_block(t3);
  free_sysmem_block(s1);
}

TEST_F(KernelMemory, TraceWritesEachOperation) {
  KernelChain chain, other;
  std::FILE* f = std::tmpfile();
  kernel_set_trace(f, true, &chain);
  void* a = GIVMEM(&chain, 8);
  GIVMEM(&other, 8);  // filtered out
  EXPECT_EQ(RELMEM(&chain, a), 0);
  kernel_set_trace(nullptr, false, nullptr);
  std::rewind(f);
  std::string text;
  char line[256];
  while (std::fgets(line, sizeof line, f)) text += line;
  std::fclose(f);
  char want[512];
  const void* c = &chain;
  std::snprintf(want, sizeof want,
                "GIVMEM[%p] %p\nMemory chain from head %p\n    - [%p] %p\n"
                "Memory chain from head %p\n    - [%p] %p\nRELMEM[%p] %p\nMemory chain from head %p\n",
                c, a, c, c, a, c, c, a, c, a, c);
  EXPECT_EQ(text, want);
}

TEST_F(KernelMemory, MarkersShadowAndWarn) {
  testing::internal::CaptureStdout();
  define_marker(7);
  define_marker(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MEMORY_WRN: MARKER-id (7) already defined\n");
  EXPECT_EQ(new_marker_id(), 8 | 0x40000000);
  try {
    jump_to_marker(7, 3);
    FAIL();
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.marker, 7);
  }
  EXPECT_EQ(undefine_marker(7), 0);
  EXPECT_EQ(undefine_marker(7), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(undefine_marker(7), 1);
  EXPECT_EQ(jump_to_marker(7, 3), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MEMORY_WRN: MARKER-id (7) undefined\nMEMORY_WRN: MARKER-id (7) undefined\n");
}

TEST_F(KernelMemory, CallocZeroesAndChecksTheProduct) {
  KernelOperation op;
  auto* p = static_cast<unsigned char*>(kernel_calloc(5, 7));
  for (int i = 0; i < 35; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_THROW(kernel_calloc(SIZE_MAX / 2, 4), KernelError);
}

// Allocates at every level, then fails five calls down.
void deep(int level, int code) {
  if (level > 5) return;
  kernel_alloc(64 * static_cast<std::size_t>(level + 1));
  if (level == 5) kernel_memory_error(code);
  deep(level + 1, code);
}

int run_operation(int code, std::size_t* blocks_at_catch) {
  KernelOperation op;
  try {
    kernel_alloc(16);
    deep(1, code);
  } catch (const KernelError& e) {
    if (e.marker != 1) throw;
    *blocks_at_catch = kernel_chain_length(op.chain());
    return e.code;
  }
  return 0;
}

TEST_F(KernelMemory, AnErrorDeepDownEmptiesTheChainAndReturnsItsCode) {
  KernelChain* before = kernel_context().current_chain;
  std::size_t blocks = 99;
  EXPECT_EQ(run_operation(2, &blocks), 2);
  EXPECT_EQ(blocks, 0u);
  EXPECT_EQ(kernel_context().current_chain, before);
  EXPECT_TRUE(kernel_context().markers.empty());
  // The next run starts clean.
  KernelOperation op;
  void* p = kernel_alloc(8);
  EXPECT_EQ(kernel_chain_length(op.chain()), 1u);
  EXPECT_EQ(kernel_free(p), 0);
  EXPECT_EQ(op.chain()->head, nullptr);
}

TEST_F(KernelMemory, KeptResultsOutliveTheOperation) {
  void* result = nullptr;
  {
    KernelOperation op;
    void* record = kernel_alloc(8);
    result = kernel_alloc(40);
    EXPECT_EQ(kernel_free(record), 0);
    op.keep_results();
  }
  static_cast<char*>(result)[39] = 2;
  free_sysmem_block(result);
}

TEST_F(KernelMemory, OutsideAnOperationTheErrorStillLeaves) {
  kernel_alloc(8);
  testing::internal::CaptureStdout();
  try {
    kernel_memory_error(5);
    FAIL();
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 5);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MEMORY_WRN: MARKER-id (1) undefined\n");
  EXPECT_EQ(kernel_context().default_chain.head, nullptr);
}

}  // namespace

}  // namespace surfaces_kernel_kernel_memory_test
