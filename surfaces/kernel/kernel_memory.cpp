#include "surfaces/kernel/kernel_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "surfaces/kernel/kernel_context.h"

// Header of a block: the next (older) and previous (newer) blocks and the
// chain that holds it, so that a block leaves its chain without a walk.
struct KernelBlock {
  KernelBlock* next;
  KernelBlock* previous;
  KernelChain* owner;
  void* reserved;
};

namespace {

constexpr std::size_t kHeader = 32;
static_assert(sizeof(KernelBlock) == kHeader);

void* user_of(KernelBlock* b) { return reinterpret_cast<unsigned char*>(b) + kHeader; }

KernelBlock* block_of(void* p) { return reinterpret_cast<KernelBlock*>(static_cast<unsigned char*>(p) - kHeader); }

bool tracing(const KernelChain* chain) {
  const KernelContext& k = kernel_context();
  return k.trace_stream && (!k.trace_filter || k.trace_filter == chain);
}

// Unlinks the block of user pointer p; null when p is not in the chain. A
// block that names the chain as its owner leaves at once; any other pointer is
// looked for along the chain.
KernelBlock* unlink(KernelChain* chain, void* p) {
  KernelBlock* b = nullptr;
  if (p && block_of(p)->owner == chain) {
    b = block_of(p);
  } else {
    for (KernelBlock* c = chain->head; c && !b; c = c->next)
      if (user_of(c) == p) b = c;
    if (!b) return nullptr;
  }
  if (b->previous)
    b->previous->next = b->next;
  else
    chain->head = b->next;
  if (b->next) b->next->previous = b->previous;
  b->next = b->previous = nullptr;
  b->owner = nullptr;
  return b;
}

void chain_warning(const char* op, void* p) {
  std::FILE* out = kernel_context().trace_stream;
  std::fprintf(out ? out : stdout, "MEMORY_WRN: %s(%p) error\n", op, p);
}

// Newest definition of id in the marker list, or end.
std::vector<int>::iterator find_marker(int id) {
  std::vector<int>& m = kernel_context().markers;
  auto it = std::find(m.rbegin(), m.rend(), id);
  return it == m.rend() ? m.end() : std::prev(it.base());
}

void undefined_warning(int id) { std::printf("MEMORY_WRN: MARKER-id (%d) undefined\n", id); }

}  // namespace

KernelChain::~KernelChain() { free_chain(this); }

int init_chain(KernelChain* chain) {
  chain->head = nullptr;
  return 0;
}

void* GIVMEM(KernelChain* chain, std::size_t length) {
  if (length > kKernelMaxBlock) return nullptr;
  const std::size_t bytes = (kHeader + length + 15) & ~std::size_t{15};
  auto* b = static_cast<KernelBlock*>(std::aligned_alloc(16, bytes));
  if (!b) return nullptr;
  b->next = chain->head;
  b->previous = nullptr;
  b->owner = chain;
  b->reserved = nullptr;
  if (chain->head) chain->head->previous = b;
  chain->head = b;
  void* p = user_of(b);
  if (tracing(chain)) {
    std::fprintf(kernel_context().trace_stream, "GIVMEM[%p] %p\n", static_cast<void*>(chain), p);
    if (kernel_context().trace_dump) dump_chain(chain);
  }
  return p;
}

int RELMEM(KernelChain* chain, void* p) {
  const KernelContext& k = kernel_context();
  if (k.trace_stream && k.trace_dump) dump_chain(chain);
  const bool trace = tracing(chain);
  if (trace) std::fprintf(k.trace_stream, "RELMEM[%p] %p\n", static_cast<void*>(chain), p);
  KernelBlock* b = unlink(chain, p);
  if (!b) {
    chain_warning("RELMEM", p);
    return 1;
  }
  std::free(b);
  if (trace && k.trace_dump) dump_chain(chain);
  return 0;
}

int SYSMEM(KernelChain* chain, void* p) {
  const KernelContext& k = kernel_context();
  const bool trace = tracing(chain);
  if (trace) std::fprintf(k.trace_stream, "SYSMEM[%p] %p\n", static_cast<void*>(chain), p);
  if (!unlink(chain, p)) {
    chain_warning("SYSMEM", p);
    return 1;
  }
  if (trace && k.trace_dump) dump_chain(chain);
  return 0;
}

int free_sysmem_block(void* p) {
  if (p) std::free(block_of(p));
  return 1;
}

KernelChain* free_chain(KernelChain* chain) {
  KernelBlock* b = chain->head;
  chain->head = nullptr;
  while (b) {
    KernelBlock* next = b->next;
    std::free(b);
    b = next;
  }
  return chain;
}

void splice_chain(KernelChain* source, KernelChain* target) {
  if (!source->head || source == target) return;
  KernelBlock* last = source->head;
  for (;; last = last->next) {
    last->owner = target;
    if (!last->next) break;
  }
  last->next = target->head;
  if (target->head) target->head->previous = last;
  target->head = source->head;
  source->head = nullptr;
}

void dump_chain(KernelChain* chain) {
  std::FILE* out = kernel_context().trace_stream;
  if (!out) out = stdout;
  std::fprintf(out, "Memory chain from head %p\n", static_cast<void*>(chain));
  for (KernelBlock* b = chain->head; b; b = b->next)
    std::fprintf(out, "    - [%p] %p\n", static_cast<void*>(chain), user_of(b));
}

void kernel_chain_drop(KernelChain* chain) {
  for (KernelBlock* b = chain->head; b; b = b->next) b->owner = nullptr;
  chain->head = nullptr;
}

std::size_t kernel_chain_length(const KernelChain* chain) {
  std::size_t n = 0;
  for (const KernelBlock* b = chain->head; b; b = b->next) ++n;
  return n;
}

void* kernel_alloc(std::size_t length) {
  void* p = GIVMEM(kernel_context().current_chain, length);
  if (!p) kernel_memory_error(2);
  return p;
}

void* kernel_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > kKernelMaxBlock / size) kernel_memory_error(2);
  void* p = kernel_alloc(count * size);
  std::fill_n(static_cast<unsigned char*>(p), count * size, static_cast<unsigned char>(0));
  return p;
}

int kernel_free(void* p) { return RELMEM(kernel_context().current_chain, p); }

void kernel_memory_error(int code) {
  KernelContext& k = kernel_context();
  free_chain(k.current_chain);
  jump_to_marker(k.current_marker_id, code);
  throw KernelError(code == 0 ? 1 : code, k.current_marker_id);
}

void define_marker(int id) {
  KernelContext& k = kernel_context();
  if (find_marker(id) != k.markers.end()) std::printf("MEMORY_WRN: MARKER-id (%d) already defined\n", id);
  k.markers.push_back(id);
  k.marker_counter = std::max(k.marker_counter, id);
}

int undefine_marker(int id) {
  auto it = find_marker(id);
  if (it == kernel_context().markers.end()) {
    undefined_warning(id);
    return 1;
  }
  kernel_context().markers.erase(it);
  return 0;
}

int jump_to_marker(int id, int status) {
  if (find_marker(id) == kernel_context().markers.end()) {
    undefined_warning(id);
    return 1;
  }
  throw KernelError(status == 0 ? 1 : status, id);
}

int new_marker_id() {
  KernelContext& k = kernel_context();
  k.marker_counter = (k.marker_counter + 1) & 0x3fffffff;
  return k.marker_counter | 0x40000000;
}

bool KernelOperation::enter(KernelChain* chain) {
  KernelContext& k = kernel_context();
  k.current_chain = chain;
  k.current_marker_id = 1;
  k.patch_window = 0;
  if (find_marker(1) != k.markers.end()) return false;
  define_marker(1);
  return true;
}

KernelOperation::KernelOperation()
    : previous_chain_(kernel_context().current_chain),
      previous_marker_(kernel_context().current_marker_id),
      own_marker_(enter(&chain_)) {}

KernelOperation::~KernelOperation() {
  KernelContext& k = kernel_context();
  if (own_marker_) undefine_marker(1);
  free_chain(&chain_);
  k.current_chain = previous_chain_;
  k.current_marker_id = previous_marker_;
}

void kernel_set_trace(std::FILE* stream, bool dump, const KernelChain* filter) {
  KernelContext& k = kernel_context();
  k.trace_stream = stream;
  k.trace_dump = dump;
  k.trace_filter = filter;
}
