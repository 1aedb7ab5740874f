#include "util/utilmem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

// A request that no allocator grants; the sanitizer runtime must answer null
// instead of aborting.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace util_utilmem_test {

namespace {

constexpr std::size_t kHuge = std::size_t{1} << 52;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class UtilMemTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_memory_release_callbacks(); }
};

TEST_F(UtilMemTest, MallocOfZeroIsNullAndSilent) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(mm_malloc(0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(UtilMemTest, BlocksAreZeroFilled) {
  auto* p = static_cast<unsigned char*>(mm_malloc(100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
  mm_free(p, 100);
  auto* q = static_cast<unsigned char*>(mm_realloc(nullptr, 0, 40));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], 0);
  mm_free(q);
  mm_free(nullptr);
}

TEST_F(UtilMemTest, ReallocZeroesOnlyTheGrownPart) {
  auto* p = static_cast<unsigned char*>(mm_malloc(16));
  std::memset(p, 0xab, 16);
  p = static_cast<unsigned char*>(mm_realloc(p, 16, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0xab);
  for (int i = 16; i < 64; ++i) EXPECT_EQ(p[i], 0);
  std::memset(p, 0xcd, 64);
  p = static_cast<unsigned char*>(mm_realloc(p, 64, 16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0xcd);
  // A new size of 0 keeps the block.
  EXPECT_EQ(mm_realloc(p, 16, 0), p);
  mm_free(p);
}

TEST_F(UtilMemTest, FailedAllocationReportsOnceWithoutCallbacks) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(mm_malloc(kHuge), nullptr);
  // (the sanitizer runtime may add a warning line of its own)
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "mm_malloc: no more memory available\n"), 1);

  void* p = mm_malloc(8);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mm_realloc(p, 8, kHuge), nullptr);
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "mm_realloc: no more memory available\n"), 1);
  mm_free(p);  // still ours after the failure
}

struct Reserve {
  int calls = 0;
  int frees_left = 0;
};

int release_reserve(void* arg) {
  auto* r = static_cast<Reserve*>(arg);
  ++r->calls;
  if (r->frees_left == 0) return 0;
  --r->frees_left;
  return 1;
}

TEST_F(UtilMemTest, CallbacksRunUntilNothingIsFreed) {
  Reserve a{0, 1}, b{0, 0};
  EXPECT_EQ(register_memory_release_callback(release_reserve, &a), 0);
  EXPECT_EQ(register_memory_release_callback(release_reserve, &b), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mm_malloc(kHuge), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "mm_malloc: no more memory available"), 1);
  // First run: a frees, so a retry; second run: nothing freed. Every
  // callback runs on every run.
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 2);
}

int allocating_callback(void* arg) {
  ++*static_cast<int*>(arg);
  // The nested run finds the table busy and calls nothing.
  EXPECT_EQ(register_memory_release_callback(allocating_callback, arg), -1);
  return mm_malloc(kHuge) != nullptr;
}

TEST_F(UtilMemTest, CallbackThatAllocatesDoesNotRecurse) {
  int calls = 0;
  ASSERT_EQ(register_memory_release_callback(allocating_callback, &calls), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mm_malloc(kHuge), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count_of(err, "mm_malloc: no more memory available\n"), 2);
}

TEST_F(UtilMemTest, TableGrowsSlotBySlot) {
  static Reserve reserves[40];
  for (int i = 0; i < 40; ++i) EXPECT_EQ(register_memory_release_callback(release_reserve, &reserves[i]), i);
  reserves[39].frees_left = 1;
  EXPECT_EQ(release_memory_callbacks(), 1);
  for (const Reserve& r : reserves) EXPECT_EQ(r.calls, 1);
}

TEST(UtilErrorText, Table) {
  struct Case {
    int errnum;
    const char* text;
  } cases[] = {
      {-1, "unknown error code d=-1, x=ffffffff"},
      {100000, "unknown error code d=100000, x=186a0"},
      {INT32_MIN, "unknown error code d=-2147483648, x=80000000"},
      {ENOENT, "No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_STREQ(util_error_text(c.errnum), c.text) << c.errnum;
}

TEST(UtilStatusText, EveryCodeIsUnknown) {
  for (int code : {0, 6, 7, 13, 99}) EXPECT_STREQ(util_status_text(code), "<unknown code>");
}

TEST(UtilStrdup, CopiesOrGivesNull) {
  EXPECT_EQ(util_strdup(nullptr), nullptr);
  char* s = util_strdup("spline");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "spline");
  mm_free(s);
}

// Fake context and basis types for the handle accessors.
struct FakeBasis {
  SplineContext* context;
};
int g_released[4];

void release_context(UtilHandle* h) {
  ++g_released[1];
  mm_free(h->data);
}
void release_basis(UtilHandle* h) {
  ++g_released[2];
  mm_free(h->data);
}
BasisObject* context_current_basis(const UtilHandle* h) {
  return reinterpret_cast<BasisObject*>(static_cast<char*>(h->data) + 1);
}
SplineContext* basis_context(const UtilHandle* h) { return static_cast<FakeBasis*>(h->data)->context; }

TEST(UtilHandle, KindsLeadToTheirObjects) {
  const UtilHandleKindOps context_ops{release_context, nullptr, context_current_basis};
  const UtilHandleKindOps basis_ops{release_basis, basis_context, nullptr};
  util_handle_set_kind_ops(UTIL_HANDLE_CONTEXT, &context_ops);
  util_handle_set_kind_ops(UTIL_HANDLE_BASIS, &basis_ops);

  void* ctx_data = mm_malloc(16);
  UtilHandle* ctx = new_util_handle(UTIL_HANDLE_CONTEXT, ctx_data);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->kind, 1);
  auto* fake = static_cast<FakeBasis*>(mm_malloc(sizeof(FakeBasis)));
  fake->context = static_cast<SplineContext*>(ctx_data);
  UtilHandle* basis = new_util_handle(UTIL_HANDLE_BASIS, fake);
  UtilHandle* opaque = new_util_handle(9, mm_malloc(24));

  EXPECT_EQ(util_handle_context(ctx), ctx_data);
  EXPECT_EQ(util_handle_context(basis), static_cast<void*>(ctx_data));
  EXPECT_EQ(util_handle_context(opaque), nullptr);
  EXPECT_EQ(util_handle_context(nullptr), nullptr);
  EXPECT_EQ(util_handle_basis_object(basis), static_cast<void*>(fake));
  EXPECT_EQ(util_handle_basis_object(ctx), context_current_basis(ctx));
  EXPECT_EQ(util_handle_basis_object(opaque), nullptr);

  free_util_handle(basis);
  free_util_handle(ctx);
  free_util_handle(opaque);  // opaque data goes with mm_free
  free_util_handle(nullptr);
  EXPECT_EQ(g_released[1], 1);
  EXPECT_EQ(g_released[2], 1);

  // A handle whose data was taken away releases nothing.
  UtilHandle* empty = new_util_handle(UTIL_HANDLE_BASIS, nullptr);
  free_util_handle(empty);
  EXPECT_EQ(g_released[2], 1);

  util_handle_set_kind_ops(UTIL_HANDLE_CONTEXT, nullptr);
  util_handle_set_kind_ops(UTIL_HANDLE_BASIS, nullptr);
}

}  // namespace

}  // namespace util_utilmem_test
