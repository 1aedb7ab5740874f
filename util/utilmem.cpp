// Allocator, memory-release callbacks, error texts and typed handles.
#include "util/utilmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Memory-release callback table: grows a slot at a time, slots never removed.
struct ReleaseTable {
  int count = 0;
  MemoryReleaseCallback* callbacks = nullptr;
  void** args = nullptr;
  int busy = 0;
};
ReleaseTable g_release;

UtilHandleKindOps g_kind_ops[4] = {};
bool g_kind_set[4] = {};

const UtilHandleKindOps* kind_ops(int kind) {
  if (kind < 1 || kind > 3 || !g_kind_set[kind]) return nullptr;
  return &g_kind_ops[kind];
}

}  // namespace

void* mm_malloc(std::size_t size) {
  if (size == 0) return nullptr;
  void* p;
  while ((p = std::malloc(size)) == nullptr) {
    if (!release_memory_callbacks()) {
      std::fputs("mm_malloc: no more memory available\n", stderr);
      return nullptr;
    }
  }
  std::memset(p, 0, size);
  return p;
}

void* mm_realloc(void* block, std::size_t old_size, std::size_t new_size) {
  if (new_size == 0) return block;
  void* p;
  for (;;) {
    p = block ? std::realloc(block, new_size) : std::malloc(new_size);
    if (p) break;
    if (!release_memory_callbacks()) {
      std::fputs("mm_realloc: no more memory available\n", stderr);
      return nullptr;
    }
  }
  if (!block) old_size = 0;
  if (new_size > old_size) std::memset(static_cast<char*>(p) + old_size, 0, new_size - old_size);
  return p;
}

void mm_free(void* block, std::size_t) {
  if (block) std::free(block);
}

char* util_strdup(const char* text) {
  if (!text) return nullptr;
  return ::strdup(text);
}

int register_memory_release_callback(MemoryReleaseCallback callback, void* arg) {
  ReleaseTable& t = g_release;
  if (t.busy) return -1;
  t.busy = 1;
  for (int i = 0; i < t.count; ++i) {
    if (t.callbacks[i] == nullptr) {
      t.callbacks[i] = callback;
      t.args[i] = arg;
      t.busy = 0;
      return i;
    }
  }
  const std::size_t n = static_cast<std::size_t>(t.count);
  auto* cbs = static_cast<MemoryReleaseCallback*>(
      mm_realloc(t.callbacks, n * sizeof(MemoryReleaseCallback), (n + 1) * sizeof(MemoryReleaseCallback)));
  if (!cbs) {
    t.busy = 0;
    return -1;
  }
  t.callbacks = cbs;
  auto* args = static_cast<void**>(mm_realloc(t.args, n * sizeof(void*), (n + 1) * sizeof(void*)));
  if (!args) {
    // The callback array already has the extra (empty) slot; the count stays.
    t.busy = 0;
    return -1;
  }
  t.args = args;
  t.callbacks[n] = callback;
  t.args[n] = arg;
  t.count = static_cast<int>(n + 1);
  t.busy = 0;
  return static_cast<int>(n);
}

int release_memory_callbacks() {
  ReleaseTable& t = g_release;
  if (t.busy) return 0;
  t.busy = 1;
  int freed = 0;
  for (int i = 0; i < t.count; ++i)
    if (t.callbacks[i]) freed |= t.callbacks[i](t.args[i]);
  t.busy = 0;
  return freed;
}

void reset_memory_release_callbacks() {
  std::free(g_release.callbacks);
  std::free(g_release.args);
  g_release = ReleaseTable{};
}

const char* util_error_text(int errnum) {
  static char buffer[68];
  if (errnum >= 0) {
    if (const char* s = ::strerrordesc_np(errnum)) return s;
  }
  std::snprintf(buffer, sizeof buffer, "unknown error code d=%d, x=%x", errnum, static_cast<unsigned>(errnum));
  return buffer;
}

const char* util_status_text(int) { return "<unknown code>"; }

void util_handle_set_kind_ops(int kind, const UtilHandleKindOps* ops) {
  if (kind < 1 || kind > 3) return;
  g_kind_set[kind] = ops != nullptr;
  g_kind_ops[kind] = ops ? *ops : UtilHandleKindOps{};
}

UtilHandle* new_util_handle(int kind, void* data) {
  auto* h = static_cast<UtilHandle*>(mm_malloc(sizeof(UtilHandle)));
  if (!h) return nullptr;
  h->kind = kind;
  h->data = data;
  return h;
}

void free_util_handle(UtilHandle* handle) {
  if (!handle) return;
  if (handle->data) {
    const UtilHandleKindOps* ops = kind_ops(handle->kind);
    if (ops && ops->release)
      ops->release(handle);
    else
      mm_free(handle->data);
    handle->data = nullptr;
  }
  mm_free(handle);
}

SplineContext* util_handle_context(const UtilHandle* handle) {
  if (!handle) return nullptr;
  const UtilHandleKindOps* ops = kind_ops(handle->kind);
  if (handle->kind == UTIL_HANDLE_CONTEXT) return static_cast<SplineContext*>(handle->data);
  return ops && ops->context ? ops->context(handle) : nullptr;
}

BasisObject* util_handle_basis_object(const UtilHandle* handle) {
  if (!handle) return nullptr;
  const UtilHandleKindOps* ops = kind_ops(handle->kind);
  if (handle->kind == UTIL_HANDLE_BASIS) return static_cast<BasisObject*>(handle->data);
  return ops && ops->basis_object ? ops->basis_object(handle) : nullptr;
}
